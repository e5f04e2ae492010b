// Text helpers over UTF-8 std::string: printf-style formatting, byte-order
// comparison, trimming, a CR LF line writer and number reading that no
// locale can change.
#pragma once

#include <cstdarg>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

// printf-style formatting into a string of any length. Numbers always use
// the "C" conventions (decimal point, no grouping) whatever locale the
// program has set, so texts written to files never change with the user.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// The "multibyte compare": unsigned byte order of the UTF-8 texts.
// Negative, zero or positive like strcmp.
int CompareMultibyte(std::string_view a, std::string_view b);

// Equality that ignores the case of ASCII letters only; other bytes must
// match exactly (used for extensions and settings key names).
bool EqualsNoCase(std::string_view a, std::string_view b);

// The text up to its `count`-th UTF-8 character, never cutting one in two
// (a byte that continues a character stays with it).
std::string FirstUtf8Characters(std::string_view text, size_t count);

// The characters that Trim removes by default: blank, tab, CR, LF, VT, FF.
inline constexpr std::string_view kBlankChars = " \t\r\n\v\f";

std::string TrimLeft(std::string_view text, std::string_view chars = kBlankChars);
std::string TrimRight(std::string_view text, std::string_view chars = kBlankChars);
std::string Trim(std::string_view text, std::string_view chars = kBlankChars);

// Reads a number the way atof does (leading blanks skipped, the longest
// numeric prefix taken, 0 when there is none) but always with a decimal
// point, never a locale's decimal comma.
double TextToDouble(std::string_view text);

// Writes text as a Windows text-mode stream would: every LF becomes CR LF.
// Files that the program has always written this way keep their format.
class CrLfWriter {
public:
    explicit CrLfWriter(std::ostream& out) : m_out(out) {}

    void Write(std::string_view text);
    void WriteLine(std::string_view text);
    void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // False once any write has failed (disk full, closed stream).
    bool Good() const { return m_out.good(); }

private:
    std::ostream& m_out;
};

}  // namespace platform
