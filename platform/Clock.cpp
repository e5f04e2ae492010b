#include "platform/Clock.h"

#include "platform/Text.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

uint64_t TickCountMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool TraceEnabled() {
    const char* value = std::getenv("VESTREL_TRACE");
    return value && *value && std::strcmp(value, "0") != 0;
}

void Trace(const char* fmt, ...) {
    if (!TraceEnabled())
        return;
    va_list args;
    va_start(args, fmt);
    std::string line;
    try {
        line = Format("[vestrel %llu] ", static_cast<unsigned long long>(TickCountMs())) +
               FormatV(fmt, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    // One write per line, so lines of several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
