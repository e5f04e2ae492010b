// Fields of a most-significant-bit-first bit string, as navigation
// messages pack them. Bits past the end read as 0.
#pragma once

#include <cstddef>
#include <cstdint>

class BitReader {
public:
    BitReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_bits(size * 8) {}

    // `count` (1-32) bits from bit `position` (0 = top bit of byte 0).
    uint32_t Unsigned(size_t position, int count) const {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            const size_t bit = position + static_cast<size_t>(i);
            const uint32_t b = bit < m_bits ? (m_bytes[bit / 8] >> (7 - bit % 8)) & 1u : 0u;
            v = (v << 1) | b;
        }
        return v;
    }
    // Two's complement.
    int32_t Signed(size_t position, int count) const {
        const uint32_t v = Unsigned(position, count);
        if (count >= 32) return static_cast<int32_t>(v);
        return (v >> (count - 1)) & 1u ? static_cast<int32_t>(v | ~((1u << count) - 1u)) : static_cast<int32_t>(v);
    }

private:
    const uint8_t* m_bytes;
    size_t m_bits;
};
