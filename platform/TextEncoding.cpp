#include "platform/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

// Windows code page 936 is GBK with the euro sign at 0x80; glibc's CP936
// table matches it byte for byte.
constexpr const char* kGbk = "CP936";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16Le = "UTF-16LE";
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";      // U+FFFD
constexpr std::string_view kUtf16LeReplacement{"\xFD\xFF", 2};     // U+FFFD

// Length of the well-formed UTF-8 character that starts at pos, 0 when the
// bytes there are not one (stray continuation, overlong form, surrogate,
// beyond U+10FFFF, cut short).
size_t Utf8CharLength(std::string_view s, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return 1;
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;       // no overlong three-byte forms
        if (b0 == 0xED) hi = 0x9F;       // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;       // no overlong four-byte forms
        if (b0 == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (s.size() - pos < len) return 0;
    if (byte(pos + 1) < lo || byte(pos + 1) > hi) return 0;
    for (size_t i = 2; i < len; ++i)
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    return len;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("text conversion from ") + from + " to " + to +
                                     " is not available");
    }
    ~Iconv() { iconv_close(m_cd); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts the whole input. Where iconv stops at a sequence it cannot
    // convert (or that is cut short at the end), the replacement is written
    // and skipBad(rest) input bytes are passed over.
    template <class SkipBad>
    void Run(std::string_view in, std::string& out, std::string_view replacement, SkipBad skipBad) {
        char* src = const_cast<char*>(in.data());  // iconv does not write its input
        size_t left = in.size();
        char buf[4096];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t rc = iconv(m_cd, &src, &left, &dst, &room);
            const int err = errno;
            out.append(buf, static_cast<size_t>(dst - buf));
            if (rc != static_cast<size_t>(-1) || err == E2BIG) continue;
            out.append(replacement);
            const size_t skip = std::min(left, std::max<size_t>(1, skipBad(std::string_view(src, left))));
            src += skip;
            left -= skip;
        }
    }

private:
    iconv_t m_cd;
};

std::string DecodeToUtf8(const char* from, std::string_view in, size_t badUnit) {
    std::string out;
    out.reserve(in.size() + in.size() / 2);
    Iconv(kUtf8, from).Run(in, out, kUtf8Replacement, [badUnit](std::string_view) { return badUnit; });
    return out;
}

// Converts UTF-8 to another encoding. Only well-formed runs reach iconv, so
// a stop inside a run is a character the target cannot hold.
std::string EncodeFromUtf8(const char* to, std::string_view utf8, std::string_view replacement) {
    Iconv cd(to, kUtf8);
    std::string out;
    out.reserve(utf8.size() * 2);
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        while (pos < utf8.size()) {
            const size_t len = Utf8CharLength(utf8, pos);
            if (len == 0) break;
            pos += len;
        }
        cd.Run(utf8.substr(start, pos - start), out, replacement,
               [](std::string_view rest) { return Utf8CharLength(rest, 0); });
        if (pos < utf8.size()) {
            out.append(replacement);
            ++pos;
        }
    }
    return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t len = Utf8CharLength(bytes, pos);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::string GbkToUtf8(std::string_view gbk) {
    return DecodeToUtf8(kGbk, gbk, 1);
}

std::string Utf8ToGbk(std::string_view utf8) {
    return EncodeFromUtf8(kGbk, utf8, "?");
}

std::string Utf16LeToUtf8(std::span<const std::uint8_t> utf16le) {
    const std::string_view in(reinterpret_cast<const char*>(utf16le.data()), utf16le.size());
    return DecodeToUtf8(kUtf16Le, in, 2);
}

std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view utf8) {
    const std::string out = EncodeFromUtf8(kUtf16Le, utf8, kUtf16LeReplacement);
    return {out.begin(), out.end()};
}

std::string LegacyToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return GbkToUtf8(bytes);
}

}  // namespace platform
