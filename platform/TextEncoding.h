// Conversions between our UTF-8 text and the encodings of files written by
// the Windows program: its ANSI code page 936 (GBK) and UTF-16 little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when the bytes are well-formed UTF-8: shortest forms only, no
// surrogate code points, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Code page 936 text to UTF-8. A byte sequence that is not GBK becomes one
// U+FFFD replacement character per bad byte, so a damaged name still reads.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 text to code page 936. A character that GBK cannot hold becomes '?',
// as the Windows conversion writes its default character; an invalid UTF-8
// byte becomes '?' as well.
std::string Utf8ToGbk(std::string_view utf8);

// UTF-16 little-endian bytes (no byte-order mark expected; one is kept as
// U+FEFF) to UTF-8. An unpaired surrogate or an odd last byte becomes U+FFFD.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> utf16le);

// UTF-8 text to UTF-16 little-endian bytes, without a byte-order mark.
// An invalid UTF-8 byte becomes U+FFFD.
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view utf8);

// Text from a file that may come from the Windows program: valid UTF-8 is
// kept as it is, anything else is read as code page 936.
std::string LegacyToUtf8(std::string_view bytes);

}  // namespace platform
