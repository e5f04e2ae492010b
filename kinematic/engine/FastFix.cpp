// Fast fixing: when the position is already known well, a satellite's
// double-difference range predicts its carrier, and the carrier minus the
// prediction is a float ambiguity taken as fixed when it lies close to an
// integer and fits the other lanes.
#include "engine/LaneCheck.h"

#include "KinraTrace.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kGlonass = 4;
// The largest position sigma (m) at which a wide lane may be rounded. A GPS L1/L2 wide lane is
// about 0.86 m long, so 0.3 m is already some 0.35 cycle, more than the fraction limit below
// accepts.
constexpr double kMaxWideSigmaM = 0.3;
constexpr double kMaxL1SigmaM = 0.05;
constexpr double kMinWeight = 0.3;
constexpr int kMinLock = 28;
// Without a remembered correction for both satellites, pass 1 of the wide-lane fix leaves the
// ionosphere at zero. This limit on the gap between their cached terms keeps that assumption from
// being used where it would bend the rounding.
constexpr double kCachedIonoGapM = 0.2;
constexpr double kWideFractionLimit = 0.3;
constexpr double kTripleCandidateLimit = 0.2;
constexpr double kCorrectionAgreementM = 0.05;
constexpr double kGeometryFreeLimit = 0.3;
constexpr double kKnownFractionLimit = 0.25;

// Double-differenced L1 ionosphere (m) of the fixed L1 and wide-lane
// ambiguities (n1, nw of the satellite; the reference's own values).
double FixedLaneIono(const RtkSatState& s, const RtkSatState& r, double n1, double nw, int32_t f1, int32_t f2,
                     int32_t g1, int32_t g2)
{
    // Each carrier loses its integer and becomes a range in metres, the L2 integer being N1 - Nw.
    // Range and clocks cancel in a - b, which leaves the ionosphere. An n1 wrong by one at a fixed
    // nw moves a by 0.190 m and b by 0.244 m on GPS L1/L2, so a - b shifts by only 0.054 m before
    // scaling.
    const double a = (s.carrier[0] - n1) * kSpeedOfLight / f1 - (r.carrier[0] - r.ambL1) * kSpeedOfLight / g1;
    const double b = (s.carrier[1] - (n1 - nw)) * kSpeedOfLight / f2 -
                     (r.carrier[1] - (r.ambL1 - r.ambWL)) * kSpeedOfLight / g2;
    return (a - b) * IonoFactor(f1, f2);
}

}  // namespace

// Adding Nw to the second carrier leaves both carriers with the same integer N1, which is why the
// wide lane must be fixed first. The wavelength has to be c / (f1 - f2) of the same satellite. On
// GPS L1/L2 one cycle of N1 is then worth only about 0.107 m, against 0.19 m on L1 alone.
double CombineDualFreq(double carrier1, double carrier2, double ambiguity, double f1, double f2, double wavelength)
{
    // f1 phi1 - f2 (phi2 + Nw) over f1 + f2, in wide-lane wavelengths: the
    // range plus N1 c / (f1 + f2), free of the first-order ionosphere.
    return (f1 * carrier1 - f2 * (carrier2 + ambiguity)) / (f1 + f2) * wavelength;
}

// FastFixL1 calls this when a plausible integer disagrees with the remembered ionosphere. The
// correction value stays as it is and only its stored time moves back, so repeated disagreements
// add up.
void CRtkContext::AgeSatCorrection(int index)
{
    // The table holds indexes 0..203: a 204 would write past it.
    if (IsSatIndex(index))
        m_corrTimeMs[index] -= 60;
}

// Fixes wide lanes in two passes and returns how many were fixed. Pass 1 needs the position: (dx,
// dy, dz) moves the modelled ranges linearly from where they were taken. Pass 2 tries what is
// still open from the extra-wide lane and uses neither the shift nor the ranges.
int CRtkEngine::FastFixLW(uint8_t noModel, double sigma, double dx, double dy, double dz)
{
    if (sigma > kMaxWideSigmaM)
        return 0;
    // Limit (m) on the ionosphere implied by a candidate together with fixed L1 integers. It is
    // used only where the satellite and its reference both hold an L1 fix; other candidates pass
    // without this test.
    const double limit = (noModel != 0 || m_satModel == nullptr) ? 0.05 : (m_kalmanTripleFlag != 0 ? 0.5 : 0.1);
    const Vec3 shift{dx, dy, dz};
    const int t = static_cast<int>(m_epochTime);
    const int minSignal = MinSignal();
    const int rows = CountDDSats();
    int fixes = 0;

    // Pass 1: dual-frequency rounding.
    int lastRef = -1;
    // The reference's terms below are kept from row to row and rebuilt when the reference changes.
    // While refOk is false, every row of that reference is skipped.
    bool refOk = false;
    double refRange = 0.0;
    double refW = 0.0;
    double refCorr = 0.0;
    bool refHasCorr = false;
    double refCachedIono = 0.0;
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref)
            continue;
        if (!lane::InDD(*s) || lane::Signal(*s) < minSignal || s->snrWeight < kMinWeight)
            continue;
        // A lane fixed fast sets this flag. If the lane is open again when the satellite next
        // comes here, this pass only clears the flag and waits one more call before rounding it
        // anew.
        if (s->fastFixHold != 0) {
            s->fastFixHold = 0;
            continue;
        }
        // The satellite's integer is counted from the reference's, so an unfixed reference lane
        // gives nothing to round against. Lanes already fixed are left untouched.
        if (m_holdCounter[s->satId] != 0 || !lane::Valid(*s, 0) || !lane::Valid(*s, 1) || lane::Lock(*s, 0) < kMinLock ||
            lane::Lock(*s, 1) < kMinLock || !lane::Present(s->carrier[0]) || !lane::Present(s->carrier[1]) ||
            s->wlAmbValid != 0 || ref->wlAmbValid == 0)
            continue;
        int32_t g1 = 0;
        int32_t g2 = 0;
        GetCarrierFreq(ref->satId, &g1, &g2, nullptr);
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            double row[4] = {};
            double term = 0.0;
            refOk = lane::Present(ref->carrier[0]) && lane::Present(ref->carrier[1]) && g1 != g2 &&
                    ref->timed.Get(m_epochTime, refRange, term, row);
            refCachedIono = term;
            refRange += lane::Dot3(shift, row);
            refHasCorr = m_context != nullptr && m_context->GetSatCorrection(t, ref->satId, refCorr);
            // Kept in metres, not cycles, because the satellite and the reference may have
            // different wavelengths, as with GLONASS. When g1 equals g2 the quotient is
            // meaningless, but refOk is then false and it is not used.
            refW = (ref->carrier[0] - ref->carrier[1] - ref->ambWL) * kSpeedOfLight / (static_cast<double>(g1) - g2);
        }
        if (!refOk)
            continue;
        double corr = 0.0;
        const bool hasCorr = m_context != nullptr && m_context->GetSatCorrection(t, s->satId, corr);
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        double range = 0.0;
        double term = 0.0;
        double row[4] = {};
        if (f1 == f2 || !s->timed.Get(m_epochTime, range, term, row))
            continue;
        const double lambdaW = kSpeedOfLight / (static_cast<double>(f1) - f2);
        double iono = 0.0;
        if (hasCorr && refHasCorr)
            iono = corr - refCorr;
        else if (std::fabs(term - refCachedIono) > kCachedIonoGapM)
            continue;
        // The wide-lane carrier range carries the L1 ionosphere with a plus sign, scaled by f1 /
        // f2. On GPS L1/L2 a difference of 0.10 m adds 0.128 m, or about 0.15 of a wide-lane
        // cycle.
        const double r = range + lane::Dot3(shift, row) + static_cast<double>(f1) / f2 * iono;
        const double nf = ((s->carrier[0] - s->carrier[1]) * lambdaW - refW - r + refRange) / lambdaW;
        const int n = RoundToInt(nf);
        if (s->l1AmbValid != 0 && ref->l1AmbValid != 0 &&
            std::fabs(FixedLaneIono(*s, *ref, s->ambL1, n, f1, f2, g1, g2)) > limit)
            continue;
        // For example, nf = -12.18 rounds to -12 and its 0.18 is accepted, while nf = 7.40 misses
        // 7 by 0.40 and stays open.
        if (std::fabs(nf - n) < kWideFractionLimit) {
            s->wlAmbValid = 1;
            s->ambWL = n;
            s->fastFixHold = 1;
            ++fixes;
            m_log.Printf(kLogLevel, ">>> LW-Fast, id:%3d, diff:%4.2lf,                 , F: %10.2lf, W: %7d <<<\n",
                         s->satId, std::fabs(nf - n), s->ambWL, n);
        }
    }

    // Pass 2: the triple-frequency cascade from the extra-wide lane.
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref)
            continue;
        if (!lane::InDD(*s) || m_holdCounter[s->satId] != 0 || !lane::Valid(*s, 0) || !lane::Valid(*s, 1) ||
            !lane::Valid(*s, 2) || !lane::Present(s->carrier[0]) || !lane::Present(s->carrier[1]) ||
            !lane::Present(s->carrier[2]) || s->wlAmbValid != 0 || s->ewAmbValid == 0 || ref->wlAmbValid == 0 ||
            ref->ewAmbValid == 0)
            continue;
        const int system = SatSystemOf(ref->satId);
        // The differences below are taken in cycles between two satellites, which needs equal
        // frequencies. GLONASS satellites transmit on different ones, so they are left to pass 1.
        if (system == kGlonass || !lane::Present(ref->carrier[0]) || !lane::Present(ref->carrier[1]) ||
            !lane::Present(ref->carrier[2]))
            continue;
        int32_t f[3] = {};
        GetCarrierFreq(ref->satId, &f[0], &f[1], &f[2]);
        if (f[1] == f[2])
            continue;
        const double l1 = s->carrier[0] - ref->carrier[0];
        const double l2 = s->carrier[1] - ref->carrier[1];
        const double l3 = s->carrier[2] - ref->carrier[2];
        // With its integer removed, the extra-wide lane gives the range difference in metres from
        // the carriers alone. That stands in for the modelled range when the shorter wide lane is
        // searched.
        const double e = (l2 - l3 - s->ambEWL) * kSpeedOfLight / (static_cast<double>(f[1]) - f[2]);
        int nw = 0;
        if (!TripleWideCandidate(m_ewPartner, system, f[0] / 1000, f[1] / 1000, f[2] / 1000, e, s->ambEWL, l1, l2, l3,
                                 kTripleCandidateLimit, &nw))
            continue;
        if (s->l1AmbValid != 0 && ref->l1AmbValid != 0 &&
            std::fabs(FixedLaneIono(*s, *ref, s->ambL1, nw, f[0], f[1], f[0], f[1])) > limit)
            continue;
        s->wlAmbValid = 1;
        s->ambWL = nw;
        s->fastFixHold = 1;
        ++fixes;
        m_log.Printf(kLogLevel, ">>> Triple-LW-Fast, id:%3d, Amb: %10.2lf <<<\n", s->satId, s->ambWL);
    }
    return fixes;
}

// Rounds L1 integers for satellites whose wide lane is already fixed, so FastFixLW has to run
// first. A candidate must pass the ionosphere limit, the fraction threshold, the remembered
// correction where there is one, and the geometry-free check. Returns the number of new fixes.
int CRtkEngine::FastFixL1(uint8_t noModel, uint8_t ionoFree, double sigma, double dx, double dy, double dz)
{
    if (sigma > kMaxL1SigmaM)
        return 0;
    const bool modelled = noModel == 0 && m_satModel != nullptr;
    const bool ionoFreeForm = modelled && ionoFree == 1;
    // The ionosphere-free form does not feel the ionosphere in its rounding, so it can accept a
    // larger one. In the plain form 0.05 m is already about a quarter of a 0.19 m GPS L1 cycle.
    const double limit = ionoFreeForm ? 0.3 : 0.05;
    double threshold = 0.1;
    const Vec3 shift{dx, dy, dz};
    const int t = static_cast<int>(m_epochTime);
    const int minSignal = MinSignal();
    const int rows = CountDDSats();
    int fixes = 0;
    int lastRef = -1;
    bool refOk = false;
    double refRange = 0.0;
    double refTerm = 0.0;
    double refW = 0.0;
    double refCorr = 0.0;
    bool refHasCorr = false;
    int32_t g1 = 0;
    int32_t g2 = 0;
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref)
            continue;
        if (s->l1AmbValid != 0 || !lane::InDD(*s) || lane::Signal(*s) < minSignal || !lane::Valid(*s, 0) ||
            !lane::Valid(*s, 1) || s->wlAmbValid == 0)
            continue;
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            GetCarrierFreq(ref->satId, &g1, &g2, nullptr);
            double row[4] = {};
            double term = 0.0;
            refOk = lane::Valid(*ref, 0) && lane::Valid(*ref, 1) && g1 != g2 &&
                    ref->timed.Get(m_epochTime, refRange, term, row);
            refRange += m_fourthTermScale * row[3] + lane::Dot3(shift, row);
            refHasCorr = m_context != nullptr && m_context->GetSatCorrection(t, ref->satId, refCorr);
            const double lambdaW = kSpeedOfLight / (static_cast<double>(g1) - g2);
            // The reference term must be in the same form as nf below, or the two would not
            // cancel. The cast comes before the sum because two L-band frequencies in Hz, such as
            // 1575420000 + 1227600000, exceed the int32 range.
            if (ionoFreeForm)
                refTerm = CombineDualFreq(ref->carrier[0], ref->carrier[1], ref->ambWL, g1, g2, lambdaW) -
                          ref->ambL1 * kSpeedOfLight / (static_cast<double>(g1) + g2);
            else
                refTerm = (ref->carrier[0] - ref->ambL1) * kSpeedOfLight / g1;
            refW = (ref->carrier[0] - ref->carrier[1] - ref->ambWL) * lambdaW;
        }
        if (!refOk)
            continue;
        double corr = 0.0;
        const bool hasCorr = m_context != nullptr && m_context->GetSatCorrection(t, s->satId, corr);
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        double range = 0.0;
        double term = 0.0;
        double row[4] = {};
        if (f1 == f2 || !s->timed.Get(m_epochTime, range, term, row))
            continue;
        const double r = range + m_fourthTermScale * row[3] + lane::Dot3(shift, row);
        const double lambda1 = kSpeedOfLight / f1;
        double nf = 0.0;
        if (ionoFreeForm) {
            const double combination =
                CombineDualFreq(s->carrier[0], s->carrier[1], s->ambWL, f1, f2, kSpeedOfLight / (static_cast<double>(f1) - f2));
            nf = (combination - refTerm - r + refRange) * (static_cast<double>(f1) + f2) / kSpeedOfLight;
        } else {
            // The ionosphere shortens a carrier range, so the filter's estimate of the difference
            // is added back before dividing by the wavelength.
            nf = (s->carrier[0] * lambda1 - refTerm - r + (s->kalmanIono - ref->kalmanIono) + refRange) / lambda1;
        }
        const int n = RoundToInt(nf);
        const double iono = FixedLaneIono(*s, *ref, n, s->ambWL, f1, f2, g1, g2);
        if (std::fabs(iono) > limit) {
            m_log.Printf(kLogLevel, "FastFix-Iono: %3d-%3d, (If: %5.2lf, < Limit: %5.2lf), Amb: %10.2lf\n", s->satId,
                         ref->satId, iono, limit, nf);
            continue;
        }
        // The negated comparison also rejects a nf that is not a number.
        if (!(std::fabs(nf - n) < threshold))
            continue;
        // hasCorr can only be true when the context exists, so the call inside needs no null
        // check. Only the satellite's correction is aged, not the reference's, and only after the
        // integer has passed the fraction test.
        if (hasCorr && refHasCorr && std::fabs(iono - (corr - refCorr)) > kCorrectionAgreementM) {
            m_context->AgeSatCorrection(s->satId);
            TraceOut("FastFix-Memo: %3d-%3d, Amb: %10.3lf, (If-Im: %5.2lf < %5.2lf)\n", s->satId, ref->satId, nf,
                     iono - (corr - refCorr), kCorrectionAgreementM);
            continue;
        }
        // The wide-lane range holds +f1 / f2 of the L1 ionosphere and the L1 carrier holds -1 of
        // it. Taking off (f1 / f2 + 1) times iono turns one into the other, so what remains
        // against the L1 carrier should be the integer alone, without using the modelled range.
        const double wide = (s->carrier[0] - s->carrier[1] - s->ambWL) * kSpeedOfLight / (static_cast<double>(f1) - f2);
        // The carriers' difference holds the difference of the two L1
        // integers, so the new integer is compared net of the reference's.
        const double geometryFree = s->carrier[0] - static_cast<double>(f1) / g1 * ref->carrier[0] -
                                    ((wide - refW) - (static_cast<double>(f1) / f2 + 1.0) * iono) * f1 / kSpeedOfLight -
                                    (n - ref->ambL1);
        if (std::fabs(geometryFree) > kGeometryFreeLimit)
            continue;
        // Each fix tightens the test for the rows after it: once a satellite is fixed at 0.06, the
        // next must come closer than 0.06. The outcome therefore depends on the order of the rows.
        threshold = std::fabs(nf - n);
        s->l1AmbValid = 1;
        s->newL1Fix = 1;
        s->ambL1 = n;
        ++fixes;
        m_log.Printf(kLogLevel, ">>> L1-Fast, id:%3d, diff:%4.2lf, Iono: %10.2lf, F: %10.2lf, N: %7d <<<\n", s->satId,
                     std::fabs(nf - n), iono, nf, n);
    }
    return fixes;
}

// Rounds extra-wide lanes as if the rover stood at the saved fixed baseline. It returns 0 only
// when too many satellites contradict that position; a 1 does not mean that integers were stored.
// The caller must make sure that a baseline has been saved.
int CRtkEngine::FixFromKnownPosition()
{
    const Vec3 known = lane::Add(m_basePos, m_savedFixedBaseline);
    // The cached ranges are linear about m_predictedPos, which MoveRangesToRover sets to the step
    // position, so that has to run before this.
    const Vec3 shift = known.Minus(m_predictedPos);
    uint8_t list[2 * lane::kMaxEntries];
    int amb[2 * lane::kMaxEntries];
    int listed = 0;
    int refs = 0;
    int bad = 0;
    int lastRef = -1;
    bool refOk = false;
    double lambdaE = 0.0;
    double refE = 0.0;
    const int rows = CountDDSats();
    // One row can add two entries, a new reference and its satellite, so room for both is required
    // before the row is read.
    for (int i = 0; i < rows && listed + 2 <= 2 * lane::kMaxEntries; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref || SatSystemOf(s->satId) == kGlonass)
            continue;
        double range = 0.0;
        double row[4] = {};
        if (!lane::InDD(*s) || !lane::Valid(*s, 1) || !lane::Valid(*s, 2) || !lane::Present(s->carrier[1]) ||
            !lane::Present(s->carrier[2]) || !lane::Cache(*s, m_epochTime, range, row))
            continue;
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            int32_t f2 = 0;
            int32_t f3 = 0;
            GetCarrierFreq(ref->satId, nullptr, &f2, &f3);
            double refRange = 0.0;
            double refRow[4] = {};
            refOk = lane::Present(ref->carrier[1]) && lane::Present(ref->carrier[2]) && f2 != f3 &&
                    lane::Cache(*ref, m_epochTime, refRange, refRow);
            if (refOk) {
                lambdaE = kSpeedOfLight / (static_cast<double>(f2) - f3);
                // The reference's own integer stays inside refE and is listed as 0; the
                // satellites' integers are thus double differences against it.
                refE = (ref->carrier[1] - ref->carrier[2]) * lambdaE - (refRange + lane::Dot3(shift, refRow));
                list[listed] = static_cast<uint8_t>(ref->satId);
                amb[listed++] = 0;
                ++refs;
            }
        }
        if (!refOk)
            continue;
        const double d = (s->carrier[1] - s->carrier[2]) * lambdaE - (range + lane::Dot3(shift, row)) - refE;
        const double ne = d / lambdaE;
        const int k = RoundToInt(ne);
        // On GPS L2/L5 the extra-wide lane is about 5.86 m long, so a quarter cycle tolerates
        // about 1.47 m of position and carrier error together.
        if (std::fabs(ne - k) < kKnownFractionLimit) {
            list[listed] = static_cast<uint8_t>(s->satId);
            amb[listed++] = k;
        } else {
            ++bad;
        }
    }
    // References count as listed too. With two bad satellites, six entries are needed, for example
    // one reference and five agreeing satellites.
    if (listed < 3 * bad)
        return 0;
    // Fewer than three agreeing satellites beyond the references store nothing, though the
    // position still counts as not contradicted. The integers go to ewAmb, apart from the ambEWL
    // that FastFixLW reads.
    if (listed >= refs + 3) {
        for (int i = 0; i < listed; ++i) {
            RtkSatState* s = FindSatState(list[i]);
            if (s != nullptr) {
                s->ewFixed = 1;
                s->ewAmb = amb[i];
            }
        }
    }
    return 1;
}

}  // namespace kinra
