// The per-satellite ionosphere correction table (millimetres, one value
// and its time per satellite index, one update time per system) and the
// smoothing that merges a fixed epoch's estimates into it. The table is
// the one receiver corrections also fill; it lives in the solver context.
#pragma once

#include <cstdint>

namespace kinra {

struct SatCorrectionTable {
    int32_t* timeMs = nullptr;        // [204], ms of week; 0 = none
    float* valueMm = nullptr;         // [204]
    int32_t* systemTimeMs = nullptr;  // [5], last update per system code
};

// Merges the new values (m) of one system into the table at timeMs: both
// sets are levelled to their common part first, so only the differences
// between satellites are kept; a consistent set is blended with the old
// values (time constant by activity level), an inconsistent one replaces
// them when it holds more satellites. Returns the number of values
// stored, 0 when none, -1 when the new values spread 400 mm or more.
int SmoothSatCorrections(SatCorrectionTable table, int activityLevel, int timeMs, int system, int count,
                         const uint8_t* sats, const double* valuesM);

}  // namespace kinra
