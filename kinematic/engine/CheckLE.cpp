// Two operations on a freshly fixed solution: the check of the second-
// minus-third-carrier lane (its double differences must lie near integers
// once the fixed solution's correction is applied) and the extension of L1
// fixes to satellites whose wide lane is fixed, from a fixed neighbour.
#include "engine/LaneCheck.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

// The log level under which the verdict line, its fractions and the closing newline of the check
// are printed.
constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kFixType = 4;
constexpr int kGlonass = 4;
// Lock demanded on both the second and the third carrier; a satellite with 30 on one and 29 on the
// other stays out of the check.
constexpr int kLeMinLock = 30;
constexpr double kLeFractionLimit = 0.25;
constexpr int kLeMinPairs = 4;
// Has to be exceeded, so a pass is counted from six stored entries on, references included.
constexpr int kLePassedSats = 5;
constexpr double kMaxExtendQuality = 0.2;
constexpr int kExtendMinLock = 31;
// Start value of the nearest-neighbour search: the first fixed entry of the right system with a
// smaller gap replaces it.
constexpr double kNoNeighbour = 99.0;
constexpr double kExtendFractionLimit = 0.25;

bool HasLeCarriers(const RtkSatState& s)
{
    return lane::Present(s.carrier[1]) && lane::Present(s.carrier[2]) && lane::Lock(s, 1) >= kLeMinLock &&
           lane::Lock(s, 2) >= kLeMinLock;
}

}  // namespace

// Returns 0 only as a verdict against the solution. A solution of another type and one with fewer
// than four pairs both return 1, meaning that nothing was held against it. On return sats and amb
// hold the references with 0 and the passing satellites with their integers; both arrays need room
// for lane::kMaxEntries.
uint8_t CRtkEngine::CheckByLE(const Vec3& correction, int& count, uint8_t* sats, int* amb)
{
    count = 0;
    if (m_solutionType != kFixType)
        return 1;
    uint8_t collected[lane::kMaxEntries];
    int systemOf[lane::kMaxEntries];
    int perSystem[kSystemCount] = {};
    int n = 0;
    int lastRef = -1;
    const int rows = CountDDSats();
    // One row can add two entries, its reference and its satellite, hence the demand for two free
    // places before a row is read.
    for (int i = 0; i < rows && n + 2 <= lane::kMaxEntries; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref))
            continue;
        // GLONASS satellites transmit on differing frequencies, while the lane wavelength below
        // comes from the reference and serves its whole system. The range test also protects the
        // index into perSystem.
        const int system = SatSystemOf(s->satId);
        if (system < 0 || system >= kSystemCount || system == kGlonass)
            continue;
        // Consecutive rows share a reference, so it is entered once, when it changes, and ahead of
        // its satellites.
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            if (HasLeCarriers(*ref)) {
                collected[n] = static_cast<uint8_t>(ref->satId);
                systemOf[n++] = system;
                ++perSystem[system];
            }
        }
        if (s != ref && HasLeCarriers(*s)) {
            collected[n] = static_cast<uint8_t>(s->satId);
            systemOf[n++] = system;
            ++perSystem[system];
        }
    }

    // Each system's block is rotated by the Kalman epoch count so that the
    // reference of the check moves from epoch to epoch.
    uint8_t rotated[lane::kMaxEntries];
    // With an epoch count of 6 and a block of four, the order becomes 2, 3, 0, 1. The counter is
    // then 2 and carries into the next block, where it is reduced by that block's size.
    int counter = m_kalman.GetEpochCount();
    for (int i = 0; i < n; ++i) {
        int start = i;
        while (start > 0 && systemOf[start - 1] == systemOf[i])
            --start;
        // The size is counted over the whole system while start is found by walking back over
        // equal neighbours, so the entries of a system must be contiguous for start + counter to
        // stay inside its block.
        const int size = perSystem[systemOf[i]];
        counter = size > 0 ? counter % size : 0;
        rotated[i] = collected[start + counter];
        ++counter;
    }

    int pairs = 0;
    int bad = 0;
    double sum = 0.0;
    double fractions[lane::kMaxEntries];
    int refSystem = -1;
    double lambdaLE = 0.0;
    double r0 = 0.0;
    double c0 = 0.0;
    for (int i = 0; i < n; ++i) {
        RtkSatState* s = FindSatState(rotated[i]);
        double range = 0.0;
        double row[4] = {};
        if (s == nullptr || !lane::Cache(*s, m_epochTime, range, row))
            continue;
        const double moved = range + lane::Dot3(correction, row);
        const int system = SatSystemOf(rotated[i]);
        // The first usable entry of a system becomes its reference, with integer 0. If its state,
        // range or frequencies fail, refSystem is unchanged and the next entry of that system is
        // tried instead.
        if (system != refSystem) {
            int32_t f2 = 0;
            int32_t f3 = 0;
            GetCarrierFreq(rotated[i], nullptr, &f2, &f3);
            if (f2 == f3)
                continue;
            refSystem = system;
            lambdaLE = kSpeedOfLight / (static_cast<double>(f2) - f3);
            r0 = (s->carrier[1] - s->carrier[2]) * lambdaLE;
            c0 = moved;
            sats[count] = rotated[i];
            amb[count++] = 0;
            continue;
        }
        // The measured lane difference to the reference, less the difference of the corrected
        // ranges, in lane cycles. What remains should be the integer ambiguity.
        const double f = ((s->carrier[1] - s->carrier[2]) * lambdaLE - r0 - moved + c0) / lambdaLE;
        const int k = RoundToInt(f);
        const double h = std::fabs(f - k);
        sum += h;
        fractions[pairs++] = h;
        // A value of 12.1 rounds to 12 with fraction 0.1 and is stored; 12.3 has fraction 0.3 and
        // counts as bad, though it still enters the mean.
        if (h > kLeFractionLimit) {
            ++bad;
        } else {
            sats[count] = rotated[i];
            amb[count++] = k;
        }
    }
    if (pairs < kLeMinPairs)
        return 1;
    // A third of bad pairs is enough to fail: 2 of 6 fails, 2 of 7 passes.
    const uint8_t pass = bad * 3 >= pairs ? 0 : 1;
    m_log.Printf(kLogLevel, "#Check by LE[%d], sigma:%4.2lf nAmb:%2d nBad:%2d; ", pass, sum / pairs, pairs, bad);
    for (int i = 0; i < pairs; ++i)
        m_log.Printf(kLogLevel, "[%.2lf]", fractions[i]);
    m_log.Printf(kLogLevel, "\n");
    return pass;
}

int CRtkEngine::CheckLE(const Vec3& /*pos*/, const Vec3& correction)
{
    int count = 0;
    uint8_t sats[lane::kMaxEntries];
    int amb[lane::kMaxEntries];
    const uint8_t pass = CheckByLE(correction, count, sats, amb);
    if (pass != 0 && count > kLePassedSats)
        ++m_ewPassCount;
    return pass;
}

// Fixes are written into the satellite states; the return value is 0 on both paths. Satellites
// fixed here do not join the fixed list, so they do not serve as neighbours later in the same
// call.
int CRtkEngine::ExtendFixFromNeighbours(uint8_t noModel, uint8_t thresholdReached, double quality, double cx,
                                        double cy, double cz)
{
    if (quality > kMaxExtendQuality)
        return 0;
    const bool correctionMode = noModel == 0 && m_satModel != nullptr && thresholdReached == 1;
    // The test shift: quality metres east, north and up at the predicted
    // position, in ECEF.
    Blh blh;
    blh.FromXyz(m_predictedPos.x, m_predictedPos.y, m_predictedPos.z);
    const double sb = std::sin(blh.latRad);
    const double cb = std::cos(blh.latRad);
    const double sl = std::sin(blh.lonRad);
    const double cl = std::cos(blh.lonRad);
    // The sum of the east, north and up unit vectors, scaled by quality. Its projection on a
    // satellite's row tells how a position error of that size would act on its range.
    const Vec3 shift{(-sl - sb * cl + cb * cl) * quality, (cl - sb * sl + cb * sl) * quality, (cb + sb) * quality};
    const Vec3 correction{cx, cy, cz};
    const int minSignal = MinSignal();

    struct Item {
        RtkSatState* s;
        double projection;
        int system;
    };
    Item fixed[lane::kMaxEntries];
    Item unfixed[lane::kMaxEntries];
    int nFixed = 0;
    int nUnfixed = 0;
    int lastRef = -1;
    bool refUsable = false;
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref)
            continue;
        if (!lane::InDD(*s) || lane::Signal(*s) < minSignal || !lane::Valid(*s, 0) || !lane::Valid(*s, 1) ||
            !lane::Present(s->carrier[0]) || !lane::Present(s->carrier[1]) || s->wlAmbValid == 0)
            continue;
        const int system = SatSystemOf(s->satId);
        double range = 0.0;
        double row[4] = {};
        // A reference without both carriers, a wide-lane fix and a cached range disables its whole
        // group until the reference changes. A usable one joins the fixed list without a test of
        // l1AmbValid.
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            refUsable = lane::Present(ref->carrier[0]) && lane::Present(ref->carrier[1]) && ref->wlAmbValid != 0 &&
                        lane::Cache(*ref, m_epochTime, range, row);
            if (refUsable && nFixed < lane::kMaxEntries)
                fixed[nFixed++] = Item{ref, lane::Dot3(shift, row), system};
        }
        if (!refUsable || !lane::Cache(*s, m_epochTime, range, row))
            continue;
        const Item item{s, lane::Dot3(shift, row), system};
        if (s->l1AmbValid != 0) {
            if (nFixed < lane::kMaxEntries)
                fixed[nFixed++] = item;
        } else if (lane::Lock(*s, 0) >= kExtendMinLock && nUnfixed < lane::kMaxEntries) {
            unfixed[nUnfixed++] = item;
        }
    }

    const int t = static_cast<int>(m_epochTime);
    for (int u = 0; u < nUnfixed; ++u) {
        const Item* best = nullptr;
        double bestGap = kNoNeighbour;
        for (int f = 0; f < nFixed; ++f) {
            // Similar projections mean that a position error largely cancels between the two
            // satellites, so the smallest gap within the same system wins.
            const double gap = std::fabs(fixed[f].projection - unfixed[u].projection);
            if (fixed[f].system == unfixed[u].system && gap < bestGap) {
                best = &fixed[f];
                bestGap = gap;
            }
        }
        if (best == nullptr)
            continue;
        RtkSatState& su = *unfixed[u].s;
        const RtkSatState& sf = *best->s;
        double dIono = 0.0;
        // Without corrections for both satellites this one is skipped; outside this mode the
        // difference stays zero and the formulas below run unchanged.
        if (correctionMode) {
            double iu = 0.0;
            double ifix = 0.0;
            if (m_context == nullptr || !m_context->GetSatCorrection(t, su.satId, iu) ||
                !m_context->GetSatCorrection(t, sf.satId, ifix))
                continue;
            dIono = iu - ifix;
        }
        double rangeU = 0.0;
        double rangeF = 0.0;
        double rowU[4] = {};
        double rowF[4] = {};
        // Both satellites passed lane::Cache at this epoch time while being collected, so the
        // results are not tested again.
        lane::Cache(su, m_epochTime, rangeU, rowU);
        lane::Cache(sf, m_epochTime, rangeF, rowF);
        const double cu = rangeU + m_fourthTermScale * rowU[3] + lane::Dot3(correction, rowU);
        const double cf = rangeF + m_fourthTermScale * rowF[3] + lane::Dot3(correction, rowF);
        int32_t g1 = 0;
        int32_t g2 = 0;
        int32_t f1u = 0;
        int32_t f2u = 0;
        GetCarrierFreq(sf.satId, &g1, &g2, nullptr);
        GetCarrierFreq(su.satId, &f1u, &f2u, nullptr);
        // These are the divisors used below: both wide-lane differences, the neighbour's first
        // frequency and the second frequency of su.
        if (g1 == g2 || f1u == f2u || g1 == 0 || f2u == 0)
            continue;
        const double wf = (sf.carrier[0] - sf.carrier[1] - sf.ambWL) * kSpeedOfLight / (static_cast<double>(g1) - g2);
        const double lf = (sf.carrier[0] - sf.ambL1) * kSpeedOfLight / g1;
        const double wu = (su.carrier[0] - su.carrier[1] - su.ambWL) * kSpeedOfLight / (static_cast<double>(f1u) - f2u) -
                          static_cast<double>(f1u) / f2u * dIono;
        // The ionosphere advances the carrier: the first carrier with the
        // delay difference added back is the one the neighbour's range
        // predicts (subtracting it would count the difference twice).
        const double c1 = su.carrier[0] + f1u * dIono / kSpeedOfLight;
        // First estimate, free of computed ranges: the neighbour's L1 range plus the difference of
        // the wide-lane ranges predicts this satellite's L1 range.
        const int a = RoundToInt(c1 - (wu - wf + lf) * f1u / kSpeedOfLight);
        // Second estimate, from the difference of the corrected computed ranges instead of the
        // wide lanes.
        const double x = c1 - (sf.carrier[0] - sf.ambL1) - (cu - cf) * f1u / kSpeedOfLight;
        const int k = RoundToInt(x);
        // Both ways must give the same integer. With x at 105.2 and a at 105 the fix is taken;
        // with a at 106, or x at 105.3, it is not.
        if (std::fabs(x - k) < kExtendFractionLimit && k == a) {
            su.ambL1 = k;
            su.l1AmbValid = 1;
            su.wlRestartFlag = 1;
        }
    }
    return 0;
}

}  // namespace kinra
