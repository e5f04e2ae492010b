// Shared pieces of the fix checks: how the checks read a satellite state,
// the entry of one checked satellite, the candidate integer beside the
// rounded one, the mark of a checked satellite and the closing log line.
#pragma once

#include "CarrierMath.h"
#include "KinraTypes.h"
#include "engine/RtkSatState.h"

#include <cmath>
#include <cstdint>

namespace kinra {

class CCheckSolver;

// A satellite the ionosphere checks judged: |I| (m) and its class (0 not
// tested, 1 inconsistent, 2 large but consistent).
struct FixedIonoEntry {
    int sat;
    double absIono;
    uint8_t kind;
};

namespace lane {

// The carrier and code of frequency k (0..2) are usable this epoch.
inline bool Valid(const RtkSatState& s, int k)
{
    return s.hasFreq[k] != 0;
}
// Receiver lock counter of frequency k as the step record gave it.
inline int Lock(const RtkSatState& s, int k)
{
    return s.obs.lock[k];
}
// Signal quality compared with the engine's minimum: the first signal
// strength (dB-Hz).
inline int Signal(const RtkSatState& s)
{
    return s.snr[0];
}
// Carrier index of the third carrier's partner in the extra-wide lane:
// the first carrier when the engine's partner byte is 1, else the second.
inline int PartnerOf(uint8_t ewPartner)
{
    return ewPartner == 1 ? 0 : 1;
}
// The third carrier and its partner have held lock for minLock epochs and
// the lock markers did not change this epoch.
inline bool EwLocked(const RtkSatState& s, int partner, int minLock)
{
    return s.hasFreq[2] != 0 && s.obs.lock[2] >= minLock && s.IsLockUnchanged() && s.hasFreq[partner] != 0 &&
           s.obs.lock[partner] >= minLock;
}
// The satellite takes part in this epoch's double differences.
inline bool InDD(const RtkSatState& s)
{
    return s.inUse != 0;
}
inline bool Present(double v)
{
    return std::fabs(v) >= 1e-20;
}

// Cached range and line-of-sight row (four elements) at t.
inline bool Cache(const RtkSatState& s, double t, double& range, double row[4])
{
    double term = 0.0;
    return s.timed.Get(t, range, term, row);
}

// Cycles of the fixed L1 and L2 carriers less the range computed at the
// cached position moved by correction.
inline bool FixedLaneTerms(const RtkSatState& s, double t, const Vec3& correction, double lambda1, double lambda2,
                           double& a, double& b)
{
    double range = 0.0;
    double row[4] = {};
    if (!Cache(s, t, range, row))
        return false;
    range += correction.x * row[0] + correction.y * row[1] + correction.z * row[2];
    a = s.carrier[0] - s.ambL1 - range / lambda1;
    b = s.carrier[1] - (s.ambL1 - s.ambWL) - range / lambda2;
    return true;
}

inline Vec3 Add(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline double Dot3(const Vec3& a, const double row[4])
{
    return a.x * row[0] + a.y * row[1] + a.z * row[2];
}
inline double Dist2(const Vec3& a, const Vec3& b)
{
    const Vec3 d = a.Minus(b);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The integer on the other side of the float value from its rounded value
// F: round(v - 0.5), or round(v + 0.5) when that is F again. Returns the
// step from F to it (+1 or -1).
inline int SecondNearestDirection(double v, int f)
{
    int s = RoundToInt(v - 0.5);
    if (s == f)
        s = RoundToInt(v + 0.5);
    return s - f;
}

// Mark of a checked satellite: ' ' accepted, '*' flagged but its residual
// (in whole units, truncated) lies within the tolerance, '!' removed.
inline char Mark(bool bad, int residualUnits, int toleranceUnits)
{
    if (!bad)
        return ' ';
    return std::abs(residualUnits) <= toleranceUnits ? '*' : '!';
}

// One satellite of a lane check.
struct Entry {
    int sat = 0;
    double obs = 0.0;            // m
    double computed = 0.0;       // m, cached range
    double weight = 1.0;
    uint8_t bad = 0;
    int column = 0;              // system column, order of first appearance
    bool reference = false;
    double floatDiff = 0.0;      // cycles
    int fixedDiff = 0;
    int direction = 0;           // towards the second-nearest integer
    double shift = 0.0;          // m, direction times the lane wavelength
    double row[4] = {};
};

inline constexpr int kMaxEntries = 40;
inline constexpr double kGrossLimitM = 333333.0;
inline constexpr double kNoRms = 99.9;
// Representative satellite of each system's carriers in the extra-wide
// lane (GPS, BDS-2, BDS-3, Galileo); GLONASS takes no part.
inline constexpr int kEwFrequencySat[4] = {1, 141, 159, 71};
// No range for the satellite in a range index table.
inline constexpr uint8_t kNoRange = 255;

// Columns of the systems in the order the list meets them.
struct SystemColumns {
    int systemOf[kSystemCount] = {-1, -1, -1, -1, -1};
    int count = 0;
    int ColumnOf(int system) const
    {
        for (int i = 0; i < count; ++i) {
            if (systemOf[i] == system)
                return i;
        }
        return -1;
    }
    int Add(int system)
    {
        systemOf[count] = system;
        return count++;
    }
    int Unknowns() const { return count + 3; }
};

// The extra-wide-lane reference of a system's block: value[i] is each
// satellite's lane value less its range (or code) in lane cycles, flags[i]
// keeps a satellite out of the vote. The first satellite that most others
// meet within 0.3 cycles moves to the front; false when none agrees with
// any other.
bool ChooseByAgreement(int kept, uint8_t* sats, uint8_t* flags, const double* value);

// Puts the entries into the solver: the line of sight, a 1 in the system's
// clock column; entries whose misfit passes the gross limit are flagged.
// Returns the number of flagged entries.
int FillSolver(CCheckSolver& solver, Entry* entries, int n, int unknowns);

// The extra-wide-lane checks' solver: reset with the limits both of them
// use and filled with the entries. Returns the number of flagged entries.
int FillExtraWideSolver(CCheckSolver& solver, Entry* entries, int n, int unknowns);

}  // namespace lane
}  // namespace kinra
