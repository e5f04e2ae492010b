#include "coords/SolveLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/AsideFile.h"

void AppendFormat(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        const size_t old = out.size();
        out.resize(old + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + old, static_cast<size_t>(n) + 1, format, args);
        out.resize(old + static_cast<size_t>(n));
    }
    va_end(args);
}

bool WriteTextModeFile(const std::string& path, const std::string& text) {
    // Written aside and renamed into place: a failed write keeps the
    // previous log, and a pipe of the log's name is replaced, never
    // opened (its open would wait for a reader for ever).
    platform::AsideFile file(path);
    if (!file.IsOpen()) return false;
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    file.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.Commit();
}
