// Rounding of a float carrier value onto whole cycles, shared by the
// heading engine's checks.
#pragma once

#include "CarrierMath.h"
#include "engine/RtkSatState.h"

#include <cmath>

namespace kinra {

// The heading checks leave GLONASS out: its carriers differ by channel.
inline constexpr int kHeadingGlonass = 4;
// Rows whose observation and model differ by more are gross.
inline constexpr double kHeadingGrossLimit = 333333.0;
// Fewer confirmed satellites than this confirm nothing.
inline constexpr int kHeadingMinAccepted = 6;

inline bool IsCarrierUsable(const RtkSatState& s, int frequency)
{
    return (s.obsFlags[frequency] & 0x81) != 0;
}

// n = x rounded half away from zero; step = the way (+1 or -1) to the
// second-nearest integer. True when x lies more than 0.3 cycles from n.
inline bool RoundCarrier(double x, int& n, int& step)
{
    n = RoundToInt(x);
    int other = RoundToInt(x - 0.5);
    if (other == n)
        other = RoundToInt(x + 0.5);
    step = other - n;
    return std::fabs(x - n) > 0.3;
}

}  // namespace kinra
