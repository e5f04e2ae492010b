#include "obs/RinexText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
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

void AppendFixed(std::string& out, double v, int width, int decimals) {
    static constexpr uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    // Outside these magnitudes and precisions the integer path below could
    // overflow: printf itself writes them.
    if (!std::isfinite(v) || decimals < 0 || decimals > 8 || width < 0 || width > 64 ||
        std::fabs(v) >= std::min(1e15, 1e18 / kPowersOfTen[decimals])) {
        out += Format("%*.*f", width, decimals, v);
        return;
    }
    // |v| = m 2^-shift exactly, m below 2^53 and shift positive at these
    // magnitudes; read from the bits (subnormals have no hidden bit).
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = int((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    if (biased != 0) m |= uint64_t(1) << 52;
    const int shift = biased != 0 ? 1075 - biased : 1074;
    using Wide = unsigned __int128;
    const Wide scaled = Wide(m) * kPowersOfTen[decimals];  // below 2^80
    uint64_t units = 0;                                    // v times 10^decimals, rounded
    if (shift < 128) {
        const Wide whole = scaled >> shift;
        const Wide rest = scaled - (whole << shift);
        const Wide half = Wide(1) << (shift - 1);
        units = uint64_t(whole);
        if (rest > half || (rest == half && (units & 1) != 0)) ++units;
    }
    char digits[32];
    int n = 0;
    do {
        digits[n++] = char('0' + units % 10);
        units /= 10;
    } while (units != 0 || n <= decimals);
    char text[40];
    int len = 0;
    if (std::signbit(v)) text[len++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        if (i == decimals - 1) text[len++] = '.';
        text[len++] = digits[i];
    }
    if (len < width) out.append(size_t(width - len), ' ');
    out.append(text, size_t(len));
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
