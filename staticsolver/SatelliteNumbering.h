// Satellite numbering of the static solver: one integer index decides the
// system, the carriers and the orbit that serves a satellite.
//   1-37 GPS, 38-61 GLONASS (slot = index - 37), 71-106 Galileo,
//   141-203 BDS, 211-273 and 281-343 further BDS signal sets (folded onto
//   141-203), 401-801 further slots (carriers only).
#pragma once

namespace basalt {

inline constexpr double kSpeedOfLight = 299792458.0;   // m/s, IS-GPS-200 Table 20-IV

/// Entries of every per-satellite table (indexes 0..800). Index 801 lies in
/// the carrier-only range but has no table row; callers refuse it.
inline constexpr int kSatTableSize = 801;

inline constexpr bool IsTableIndex(int index) { return index >= 0 && index < kSatTableSize; }

/// System codes, also the codes of the solver's satellite groups.
enum SystemCode : int { kSysNone = -1, kSysGps = 0, kSysBds = 1, kSysGlonass = 2, kSysGalileo = 3 };

/// The BDS satellite behind an extra signal set (281-343 -> -140, 211-273 ->
/// -70); every other index is kept. Orbits and clocks are looked up folded.
int FoldIndex(int index);

/// System code of an index, kSysNone outside the system ranges.
int SystemOf(int index);

}  // namespace basalt
