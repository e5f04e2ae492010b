// Signed bit fields of navigation messages, on top of GetBits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/BitReader.h"

namespace obsmill {

inline constexpr double kNavPi = 3.1415926535898;   // IS-GPS-200 20.3.3.4.3.3, BDS ICD 5.2.4.10

// Two's complement field of count bits.
inline int64_t SignedBits(const uint8_t* buffer, size_t sizeBytes, int pos, int count) {
    const uint64_t v = GetBits(buffer, sizeBytes, pos, count);
    if (count <= 0 || count >= 64) return int64_t(v);
    const uint64_t sign = uint64_t(1) << (count - 1);
    return (v & sign) ? int64_t(v) - int64_t(uint64_t(1) << count) : int64_t(v);
}

// Sign-magnitude field of count bits (GLONASS): the top bit is the sign.
inline int64_t SignMagnitudeBits(const uint8_t* buffer, size_t sizeBytes, int pos, int count) {
    if (count <= 1) return 0;
    const int64_t magnitude = int64_t(GetBits(buffer, sizeBytes, pos + 1, count - 1));
    return GetBits(buffer, sizeBytes, pos, 1) ? -magnitude : magnitude;
}

// Two's complement of a value already assembled from count bits.
inline int64_t ToSigned(uint64_t v, int count) {
    const uint64_t sign = uint64_t(1) << (count - 1);
    return (v & sign) ? int64_t(v) - int64_t(uint64_t(1) << count) : int64_t(v);
}

}  // namespace obsmill
