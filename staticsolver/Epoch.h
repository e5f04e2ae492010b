// The solver's working epoch: a station or differenced epoch followed by the
// per-satellite geometry that the epoch code solution fills.
#pragma once

#include <cstdint>

#include "Basaltdll.h"

namespace basalt {

inline constexpr int kEpochSlots = 60;

struct CEpoch {
    tag_StaticEpoch epoch;
    uint8_t pairFlags[kEpochSlots];        // bits 0-5: code/phase of signal slots 0, 1, 2
    uint8_t geometryReady[kEpochSlots];    // 1 when the geometry below was filled
    double sdRange[kEpochSlots];           // (rover range - rover clock term) - (base range - base clock term), m
    double roverRange[kEpochSlots];        // satellite to rover, m
    double baseSecondDelay[kEpochSlots];   // ionosphere at the base, m
    double roverSecondDelay[kEpochSlots];
    double baseFirstDelay[kEpochSlots];    // troposphere and relativistic delay at the base, m
    double roverFirstDelay[kEpochSlots];
    double satX[kEpochSlots];              // satellite seen from the rover, ECEF m
    double satY[kEpochSlots];
    double satZ[kEpochSlots];
    double roverMapping[kEpochSlots];      // wet mapping at the rover, at most 20
    // Rover time tag minus the epoch's (base) time, s. Receivers tag their
    // epochs up to milliseconds apart; the rover's satellites must be taken
    // at the rover's own tag or its code position drifts by metres.
    double roverTagOffset;
    double baseClock;                      // s
    double roverClock;                     // s
};

/// Zero-fills the whole epoch.
void ClearEpoch(CEpoch& e);

}  // namespace basalt
