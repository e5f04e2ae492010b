// Between-epoch differences of the stored single-difference epochs: phase
// changes with loss-of-lock flags and the change of the modelled range.
#pragma once

#include <cstdint>

#include "Epoch.h"

namespace basalt {

inline constexpr double kMaxEpochGap = 300.0;   // s; farther apart, no phase change is formed

/// Change of one phase between two epochs; returns 1 (suspect) when either
/// value is absent, a signal is weak or the lock counter changed. Identical
/// phases get a tiny change from a process-wide counter so that no change is
/// exactly zero (absent).
uint8_t TimeDiffValue(int snrMin, double before, uint8_t snrBefore, uint32_t lockBefore, double after,
                      uint8_t snrAfter, uint32_t lockAfter, double* change);
/// Puts the tie counter back to its state at process start.
void ResetTieCounter();

/// Differences `current` against `previous` into `delta` (suspect flags in
/// the lock counters of slots 0-2, phase changes in the phase arrays), then
/// makes `previous` a copy of `current`. The number of satellites written.
int DifferenceInTime(CEpoch* previous, const CEpoch* current, CEpoch* delta);

}  // namespace basalt
