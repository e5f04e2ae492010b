#include "obs/RinexText.h"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <locale.h>
#include <vector>

#include "api/OutputFiles.h"

namespace obsmill {

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        std::vector<char> buf(size_t(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
        out.assign(buf.data(), size_t(n));
    }
    va_end(ap2);
    return out;
}

std::string PadRight(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

CAppendFile::CAppendFile(const std::string& path) : m_path(path), m_file(OpenOutputForAppend(path)) {}

CAppendFile::~CAppendFile() {
    // Buffered lines reach the file only here: a full disk shows at close.
    if (m_file && std::fclose(m_file) != 0) NoteOutputFailure(m_path, errno ? errno : EIO);
}

void CAppendFile::Failed() {
    NoteOutputFailure(m_path, errno ? errno : EIO);
    std::fclose(m_file);
    m_file = nullptr;
}

void CAppendFile::Line(const std::string& text) {
    if (!m_file) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size() ||
        std::fwrite("\r\n", 1, 2, m_file) != 2)
        Failed();
}

CCLocaleScope::CCLocaleScope() : m_previous(nullptr), m_cLocale(nullptr) {
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c) {
        m_cLocale = c;
        m_previous = uselocale(c);
    }
}

CCLocaleScope::~CCLocaleScope() {
    if (m_cLocale) {
        uselocale(static_cast<locale_t>(m_previous));
        freelocale(static_cast<locale_t>(m_cLocale));
    }
}

}  // namespace obsmill
