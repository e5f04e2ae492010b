// Carrier counts that turned over. The messages carry a carrier as a
// 32-bit count of 1/256 cycle: a count that runs over its end comes back
// 2^24 cycles away (a first carrier's count turns over with every 3200 km
// of range). Such a turn is no slip: the whole cycles take it and the held
// integers still refer to the carrier.
#pragma once

#include "CarrierMath.h"

#include <cmath>
#include <cstdint>

namespace kinra {

inline constexpr double kCountTurnCycles = 16777216.0;

// The whole cycles (a multiple of 2^24) that bring a carrier, whole-cycle
// offset plus phase in cycles of freqHz, within gapM metres of its code;
// 0 when it lies there already or when no turn brings it there.
inline int32_t CountTurnOffset(int32_t offset, double phase, double code, double freqHz, double gapM)
{
    const double lambda = kSpeedOfLight / freqHz;
    const double missM = (offset + phase) * lambda - code;
    const double turns = std::round(missM / (kCountTurnCycles * lambda));
    if (turns == 0.0 || !(std::fabs(missM - turns * kCountTurnCycles * lambda) <= gapM))
        return 0;
    return -static_cast<int32_t>(turns * kCountTurnCycles);
}

}  // namespace kinra
