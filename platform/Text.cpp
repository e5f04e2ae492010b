#include "platform/Text.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

// Ends a variadic argument list on every way out, exceptions included.
struct VaListEnd {
    va_list& args;
    ~VaListEnd() { va_end(args); }
};

// One "C" locale for the whole process, made on first use and kept.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// Switches the calling thread to the "C" locale for its lifetime; the
// process-wide locale and other threads are untouched.
class ScopedCLocale {
public:
    ScopedCLocale() : m_previous(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_previous); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::string FormatV(const char* fmt, va_list args) {
    ScopedCLocale cLocale;
    char small[256];
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(small, sizeof small, fmt, measure);
    va_end(measure);
    if (length < 0)
        throw std::runtime_error(std::string("Format: invalid format \"") + fmt + "\"");
    if (static_cast<size_t>(length) < sizeof small)
        return std::string(small, static_cast<size_t>(length));

    std::string text(static_cast<size_t>(length), '\0');
    // The string owns length + 1 bytes, so the terminator has its place.
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const VaListEnd end{args};
    return FormatV(fmt, args);
}

int CompareMultibyte(std::string_view a, std::string_view b) {
    // char_traits<char>::compare is memcmp: unsigned bytes.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string FirstUtf8Characters(std::string_view text, size_t count) {
    size_t end = 0, characters = 0;
    for (; end < text.size(); ++end) {
        const bool starts = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (starts && characters++ == count) break;
    }
    return std::string(text.substr(0, end));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

std::string TrimLeft(std::string_view text, std::string_view chars) {
    const size_t first = text.find_first_not_of(chars);
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text, std::string_view chars) {
    const size_t last = text.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string Trim(std::string_view text, std::string_view chars) {
    const size_t first = text.find_first_not_of(chars);
    if (first == std::string_view::npos)
        return std::string();
    const size_t last = text.find_last_not_of(chars);
    return std::string(text.substr(first, last - first + 1));
}

double TextToDouble(std::string_view text) {
    const std::string terminated(text);  // strtod_l needs the terminator
    return strtod_l(terminated.c_str(), nullptr, CLocale());
}

void CrLfWriter::Write(std::string_view text) {
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
        m_out.write(text.data() + start, static_cast<std::streamsize>(lf - start));
        m_out.write("\r\n", 2);
        start = lf + 1;
    }
    m_out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

void CrLfWriter::WriteLine(std::string_view text) {
    Write(text);
    m_out.write("\r\n", 2);
}

void CrLfWriter::Printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const VaListEnd end{args};
    Write(FormatV(fmt, args));
}

}  // namespace platform
