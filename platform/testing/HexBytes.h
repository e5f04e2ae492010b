// Bytes written as hex text ("FF FF 01 00"), for golden-byte tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtest {

// Pairs of hex digits; blanks between them are ignored.
inline std::vector<std::uint8_t> HexToBytes(std::string_view hex) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (const char c : hex) {
        if (c == ' ') continue;
        const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// The same bytes in a std::string, for APIs that take text.
inline std::string HexToString(std::string_view hex) {
    const std::vector<std::uint8_t> bytes = HexToBytes(hex);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace vtest
