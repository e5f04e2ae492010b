// Per-epoch residual records of one satellite group, as the caller reads
// them: millimetres in 16 bits, at most 60 satellites, absent entries
// -32768. SatelliteGroup::AddResidualRecords fills them from the marks the
// equation builds leave in the arcs; the result rows themselves are built by
// CStaticSolve::AddResultRow.
#pragma once

#include <memory>

#include "Basaltdll.h"

namespace basalt {

inline constexpr int kResidualRecordSize = 556;
inline constexpr int kResidualSatCapacity = 60;
inline constexpr int16_t kResidualAbsent = -32768;

/// A fresh record for an epoch at `epochTimeS` (s of week; 0 for an epoch
/// outside the epoch table): no satellites, every series absent. Null when
/// memory is lacking.
std::unique_ptr<tag_ServerResidual> NewResidualRecord(double epochTimeS);

/// Adds one satellite's residuals (m) of the first and second series, a
/// value of magnitude 1e-20 or less counting as absent. False when both are
/// absent or the record already holds 60 satellites (nothing is added).
bool AddResidualMarks(tag_ServerResidual& record, int sat, double firstM, double secondM);

}  // namespace basalt
