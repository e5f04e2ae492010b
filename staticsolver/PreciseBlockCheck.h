// Limits of the precise-orbit store, checked before any block is taken.
#pragma once

#include <cstdint>

namespace basalt {

inline constexpr int kPreciseBlockCapacity = 288;   // blocks 0..287: three days at 900 s
inline constexpr int kPreciseSatCapacity = 288;     // satellites listed with block 0

/// True when block `index` with its satellite list fits the store: the index
/// lies in 0..287 and, for block 0 (which lists the satellites), the list
/// holds at most 288 entries and is present when n > 0.
bool PreciseBlockFits(int32_t index, uint16_t n, const uint16_t* sats);

}  // namespace basalt
