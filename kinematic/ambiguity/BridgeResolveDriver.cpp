// The re-solve route to a bridge fix: extra-wide lane, wide lane and L1
// solved from the geometry of slot D, each widened to every usable
// satellite and checked with the integers found.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "SatIndex.h"

#include <cmath>
#include <cstring>

namespace kinra {

namespace {

// Steps from long to short combined wavelengths, so that each position found narrows the integer
// search of the next lane. The collectors and choosers pick satellites from slot D and put a
// reference at the front of the list. FixByResolves drives the chain: each solve fills a satellite
// list with parallel values, KeepSystems thins both in place, and the position found feeds the
// next widening and check. Progress is carried in a local kind and in m_state, and both exits and
// success pass through one closing step that may still try the stored L1 integers.
constexpr double kAbsent = 1e-20;
constexpr double kMaxEwlSplitHz = 100000000.0;
constexpr double kAgreeLimit = 0.3;   // cycles
constexpr double kFixedRadiusLimit = 0.25;

// Distance to the nearest integer, from 0 to 0.5 cycle: 2.8 gives 0.2.
double Fraction(double x) { return std::fabs(x - RoundToInt(x)); }

// The winner of a candidate list: the satellite whose combination minus
// code agrees (to 0.3 cycle of an integer) with most others; swapped to the
// front. 0 when none agrees with another.
int ChooseByAgreement(int n, uint8_t* list, uint8_t* marks, const double* b, const double* code, const bool* hasCode,
                      double lambda)
{
    int best = 0;
    int winner = -1;
    // The last entry is not tried as a winner, though it still votes for the others. A list of one
    // therefore skips the loop and returns 0.
    for (int j = 0; j + 1 < n; ++j) {
        if (marks[j] || !hasCode[j])
            continue;
        int agree = 0;
        int unmarked = 0;
        for (int l = 0; l < n; ++l) {
            if (marks[l])
                continue;
            ++unmarked;
            if (l == j || !hasCode[l])
                continue;
            // Differencing against candidate j removes what both satellites share, and dividing by
            // lambda turns code metres into cycles. With lambda 0.862 m, a carrier difference of
            // 5.1 and a code difference of 1.724 m give 5.1 - 2.0 = 3.1, which is 0.1 from an
            // integer and counts as agreement.
            const double x = (b[l] - b[j]) - (code[l] - code[j]) / lambda;
            if (Fraction(x) < kAgreeLimit)
                ++agree;
        }
        // The strict comparison keeps the earliest candidate on a tie.
        if (agree > best) {
            best = agree;
            winner = j;
        }
        // Every other unmarked satellite agrees, so no later candidate could score higher.
        if (agree == unmarked - 1)
            break;
    }
    if (winner < 0)
        return 0;
    // Only list and marks are swapped. The callers' b and code arrays no longer match the list
    // order after this and must not be read by index again.
    std::swap(list[0], list[winner]);
    std::swap(marks[0], marks[winner]);
    return n;
}

}  // namespace

// Drops satellites of systems with fewer than minimum members and compacts the arrays in place,
// keeping their order. The return value is the number of systems that pass, while the number of
// satellites goes to count. With minimum 2, five satellites of one system and one of another leave
// count 5 and return 1.
int CBridgeSolver::KeepSystems(int n, int* count, uint8_t* satellites, double* values, int minimum)
{
    int perSystem[kSystemCount] = {};
    for (int i = 0; i < n; ++i) {
        const int g = SatSystemOf(satellites[i]);
        if (g >= 0 && g < kSystemCount)
            ++perSystem[g];
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const int g = SatSystemOf(satellites[i]);
        if (g < 0 || g >= kSystemCount || perSystem[g] < minimum)
            continue;
        // kept never runs ahead of i, so an entry is not overwritten before it has been read.
        satellites[kept] = satellites[i];
        if (values != nullptr)
            values[kept] = values[i];
        ++kept;
    }
    if (count != nullptr)
        *count = kept;
    int systems = 0;
    for (int c : perSystem)
        systems += c >= minimum ? 1 : 0;
    return systems;
}

int CBridgeSolver::CollectEwlCandidates(int system, uint8_t* out, int minimum) const
{
    // The carrier paired with the third one: index 0 when the frequency flag is 1, otherwise index
    // 1. ChooseEwlReference makes the same choice from the same flag, and the two must stay in
    // step.
    const int sel = m_flags[kFlagFrequency] == 1 ? 0 : 1;
    int n = 0;
    for (int i = 0; i < m_slotD.count && i < kMaxEpochSats; ++i) {
        const BridgeSatEntry& e = m_slotD.entries[i];
        if (!e.used || SatSystemOf(e.satellite) != system)
            continue;
        if (!e.valid[2] || e.signal[2] < minimum || !e.valid[sel] || e.signal[sel] < minimum)
            continue;
        out[n++] = e.satellite;
    }
    return n;
}

int CBridgeSolver::CollectWideLaneCandidates(int system, uint8_t* out, int minimum) const
{
    int n = 0;
    for (int i = 0; i < m_slotD.count && i < kMaxEpochSats; ++i) {
        const BridgeSatEntry& e = m_slotD.entries[i];
        if (!e.used || SatSystemOf(e.satellite) != system)
            continue;
        if (!e.valid[0] || !e.valid[1] || e.signal[0] < minimum || e.signal[1] < minimum)
            continue;
        out[n++] = e.satellite;
    }
    return n;
}

int CBridgeSolver::ChooseEwlReference(int n, int f1, int f2, int f3, int /*limit*/, uint8_t* list,
                                      uint8_t* marks) const
{
    const bool first = m_flags[kFlagFrequency] == 1;
    // 1227600000 - 1176450000 is 51150000 Hz, a wavelength of about 5.86 m. 1575420000 -
    // 1176450000 is 398970000 Hz, over the limit, so that pair returns 0. The zero test also
    // protects the division below.
    const double d = first ? static_cast<double>(f1) - f3 : static_cast<double>(f2) - f3;
    if (std::fabs(d) > kMaxEwlSplitHz || d == 0.0)
        return 0;
    // A negative d gives a negative lambda, which matches the sign of the carrier difference
    // formed in the same order below.
    const double lambda = kSpeedOfLight / d;
    std::memset(marks, 0, static_cast<size_t>(n));
    int kept = 0;
    double b[kMaxEpochSats] = {};
    double code[kMaxEpochSats] = {};
    bool hasCode[kMaxEpochSats] = {};
    for (int i = 0; i < n && i < kMaxEpochSats; ++i) {
        const BridgeSatEntry* e = m_slotD.FindSat(list[i]);
        if (e == nullptr || !e->valid[0] || !e->valid[1] || !e->valid[2])
            continue;
        // Unusable satellites are squeezed out of the caller's list, so only the first kept
        // entries are meaningful afterwards, and that is the count returned on success.
        list[kept] = list[i];
        b[kept] = (first ? e->carrier[0] : e->carrier[1]) - e->carrier[2];
        code[kept] = e->code[0];
        // A code value of practically zero means no measurement; such a satellite stays in the
        // list but neither votes nor wins.
        hasCode[kept] = std::fabs(e->code[0]) >= kAbsent;
        ++kept;
    }
    return ChooseByAgreement(kept, list, marks, b, code, hasCode, lambda);
}

int CBridgeSolver::ChooseWideLaneReference(int n, int f1, int f2, int /*limit*/, uint8_t* list, uint8_t* marks) const
{
    const double d = static_cast<double>(f1) - f2;
    if (d == 0.0)
        return 0;
    const double lambda = kSpeedOfLight / d;
    std::memset(marks, 0, static_cast<size_t>(n));
    int kept = 0;
    double b[kMaxEpochSats] = {};
    double code[kMaxEpochSats] = {};
    bool hasCode[kMaxEpochSats] = {};
    for (int i = 0; i < n && i < kMaxEpochSats; ++i) {
        const BridgeSatEntry* e = m_slotD.FindSat(list[i]);
        if (e == nullptr || !e->valid[0] || !e->valid[1])
            continue;
        list[kept] = list[i];
        b[kept] = e->carrier[0] - e->carrier[1];
        code[kept] = e->code[0];
        hasCode[kept] = true;
        ++kept;
    }
    return ChooseByAgreement(kept, list, marks, b, code, hasCode, lambda);
}

int CBridgeSolver::FixByResolves(int tag)
{
    m_state = 0;
    {
        Blh b;
        b.FromXyz(m_referencePosition.x, m_referencePosition.y, m_referencePosition.z);
        Log("-- Bridge Fixed: (xyz:%14.3lf %14.3lf %14.3lf, h:%8.3lf)\n", m_referencePosition.x,
            m_referencePosition.y, m_referencePosition.z, b.heightM);
    }
    double variance = 99.0;
    int kind = 0;
    uint8_t list[kMaxEpochSats] = {};
    double values[kMaxEpochSats] = {};
    int count = 0;
    Vec3 ewlPosition;
    Vec3 wlPosition;
    Vec3 l1Position;
    int source = 0;

    // Captures by reference, so every early return sees the kind and variance reached by then.
    auto finish = [&]() {
        if (m_state == 4) {
            CompareIntegers();
            Log("-- Compare Flag: %d\n", m_ambMap.compareCount);
            // Without the radius check passed, an L1 fix stands only if at least two integers
            // compare; otherwise the state falls back to 0.
            if (m_fixedCheck == 0 && m_ambMap.compareCount < 2)
                m_state = 0;
        }
        if (kind < 2)
            m_matchMod3 = static_cast<uint8_t>(m_matchCounter % 3);
        // Last chance for runs that stopped before an L1 fix: solve again from stored integers. A
        // failure resets them, so they are not reused on the next call.
        if (kind < 3 && m_flags[kFlagL1Resolve] && m_ambMap.compareCount > 1) {
            const int n = ResolveL1Stored(&l1Position, &variance);
            if (n > 0) {
                m_solveCounters[1] = n;
                m_solvePosition = l1Position;
                m_state = 4;
                kind = 3;
                Log("-- Bridge Fix*!\n");
            } else {
                ResetIntegers();
            }
        }
        return kind;
    };

    // Wide lane from the extra-wide lane, or directly from the geometry.
    int n = SolveEwl(&variance, list, values, &ewlPosition);
    if (n > 0) {
        KeepSystems(n, &count, list, values, 2);
        kind = 1;
        // Overwrites n, so the test below catches both a failed extra-wide lane and a wide lane
        // that failed after it.
        n = SolveWideLane(0, count, list, values, &wlPosition, &variance);
        source = 1;
    }
    if (n <= 0 && m_flags[kFlagRetryDirect]) {
        n = SolveWideLaneDirect(&variance, list, values, &wlPosition);
        source = 2;
    }
    if (n <= 0)
        return finish();
    KeepSystems(n, &count, list, values, 2);
    kind = 2;
    // Widening and thinning rewrite list and values in place, so the set that solved the wide lane
    // is kept for the fallback below.
    uint8_t savedList[kMaxEpochSats];
    double savedValues[kMaxEpochSats];
    std::memcpy(savedList, list, sizeof list);
    std::memcpy(savedValues, values, sizeof values);
    const int savedCount = count;

    // The wide lane widened to every usable satellite and checked.
    Vec3 d = wlPosition.Minus(m_matchPosition);
    n = ExtendWideLane(variance, count, list, values, d);
    KeepSystems(n, &count, list, values, 2);
    n = CheckWideLaneFix(0, count, list, values, d, &wlPosition, &variance);
    // Zero from the check rejects only the widened set, and work goes on with the saved one. A
    // negative result ends the run instead.
    if (n == 0) {
        std::memcpy(list, savedList, sizeof list);
        std::memcpy(values, savedValues, sizeof values);
        count = savedCount;
        n = savedCount;
    }
    if (n <= 0)
        return finish();
    KeepSystems(n, &count, list, values, 2);
    RotateBySystem(count, list, values);
    m_solveCounters[0] = count;
    kind = 2;
    // 2 records a wide lane reached through the extra-wide lane, 3 one solved directly. The value
    // remains if a later L1 step fails and the stored solve does not succeed.
    m_state = source == 1 ? 2 : 3;

    // L1 from the wide lane, widened and checked.
    n = SolveL1(0, count, list, values, &l1Position, &variance);
    if (n <= 0)
        return finish();
    d = l1Position.Minus(m_matchPosition);
    const int m = ExtendL1(variance, count, list, values, d);
    KeepSystems(m, &count, list, values, 2);
    const int k = CheckL1Fix(0, count, list, values, d, &l1Position, &variance);
    if (k <= 0)
        return finish();
    if (!PositionsAgree(wlPosition, l1Position))
        return finish();
    LogIonoCheck(k, list);
    // Taken again because CheckL1Fix receives l1Position by pointer and may have moved it since
    // the previous offset.
    d = l1Position.Minus(m_matchPosition);
    if (CheckL1Consistency(k, list, tag, d.x, d.y, d.z, variance) == 0) {
        Log("-- L1 fast fix check fail!\n");
        return finish();
    }
    if (l1Position.Norm() - m_referencePosition.Norm() < kFixedRadiusLimit) {
        m_fixedCheck = 1;
        Log("Bridge Fixed!\n");
    } else {
        m_fixedCheck = 0;
        Log("Bridge Unchecked!\n");
    }
    m_solveCounters[1] = m;
    m_solvePosition = l1Position;
    m_state = 4;
    kind = 3;
    return finish();
}

}  // namespace kinra
