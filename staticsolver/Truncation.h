// Conversion of doubles to the 32-bit integers of the caller's records.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace basalt {

/// Truncation toward zero; values beyond the int32 range saturate and NaN
/// gives 0, instead of an undefined conversion.
inline int32_t TruncToInt32(double x)
{
    if (std::isnan(x)) return 0;
    constexpr double lo = double(std::numeric_limits<int32_t>::min());
    constexpr double hi = double(std::numeric_limits<int32_t>::max());
    if (x <= lo) return std::numeric_limits<int32_t>::min();
    if (x >= hi) return std::numeric_limits<int32_t>::max();
    return int32_t(x);
}

}  // namespace basalt
