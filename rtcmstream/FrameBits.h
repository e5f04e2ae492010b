// Fields of an RTCM 3 frame: bit 0 is the top bit of the preamble, most
// significant bit first. Bits past the frame's end read as 0, so a short
// frame gives zeros rather than bytes that are not its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rtcmstream {

// `count` (1-32) bits from bit `first`.
inline uint32_t Bits(std::span<const uint8_t> frame, size_t first, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const size_t bit = first + static_cast<size_t>(i);
        const uint32_t b = bit / 8 < frame.size() ? (frame[bit / 8] >> (7 - bit % 8)) & 1u : 0u;
        value = value << 1 | b;
    }
    return value;
}

// The message number (bits 24-35).
inline int MessageNumber(std::span<const uint8_t> frame) { return static_cast<int>(Bits(frame, 24, 12)); }

}  // namespace rtcmstream
