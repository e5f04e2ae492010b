// The heading engine's direction search input and the check that turns a
// found direction into integer ambiguities.
#include "engine/heading/HeadingEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/EngineGeometry.h"
#include "engine/heading/HeadingRounding.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kMinPairElevationDeg = 15;
// Sight lines more than about 97 degrees apart make a flat, poor cone.
constexpr double kMaxPairChord = 1.5;
// Compared with the solver's GetVariance value, which the function also hands back through rms.
constexpr double kV1RmsLimit = 0.03;
// Metres by which the solved vector's length may differ from m_knownLength.
constexpr double kDistanceLimitM = 0.02;
// A doubtful rounding still stands when its residual is this many mm at most.
constexpr int kDoubtfulResidualMm = 20;
// In wide-lane cycles. The distance to the nearest integer cannot exceed 0.5, so only misfits
// between 0.3 and 0.5 count.
constexpr double kWideFraction = 0.3;

// One pair's rounding, carried from the first loop of CheckDirectionFix through the solve to
// acceptance. x is the integer estimate in cycles before rounding, n its rounded value and step
// the signed move to the second-nearest integer; fixedObsM and stepM hold the fixed range and that
// move in metres.
struct RoundedRow {
    int sat = 0;
    int ref = 0;
    int n = 0;
    int step = 0;
    double x = 0.0;
    double fixedObsM = 0.0;
    double stepM = 0.0;
    double ddL1 = 0.0;
    bool doubtful = false;
};

}  // namespace

// Goes through the rotated list once and holds only the current system's reference, so satellites
// of one system must be adjacent: a system that came up again would take a second reference. The
// length of each sight-line difference becomes the entry's scale.
int CHeadingEngine::CollectDirectionPairs(DirectionVoteList& search, bool wideLane, double latitude, double longitude,
                                          double t, int count, const uint8_t* list)
{
    search.Clear();
    const StationTrig station = StationTrig::Of(latitude, longitude);
    // The reference of each system changes from second to second.
    uint8_t ordered[kMaxEpochSats] = {};
    const int n = RotateBySystemBy(t, count < kMaxEpochSats ? count : kMaxEpochSats, list, ordered);
    int added = 0;
    int refSystem = -1;
    const RtkSatState* ref = nullptr;
    double refLos[3] = {}, refL1 = 0.0, refWide = 0.0;
    for (int k = 0; k < n; ++k) {
        const int sat = ordered[k];
        const int system = SatSystemOf(sat);
        if (system == kHeadingGlonass || system < 0)
            continue;
        RtkSatState* state = FindSatState(sat);
        if (state == nullptr || !IsCarrierUsable(*state, 0) || (wideLane && !IsCarrierUsable(*state, 1)) ||
            state->elevationDeg < kMinPairElevationDeg)
            continue;
        double range = 0.0, term = 0.0, los[4] = {};
        if (!state->timed.Get(t, range, term, los))
            continue;
        const double l1 = state->carrier[0];
        // Zero stands in for a missing second frequency. That can happen only in a first-frequency
        // search, because the test above drops such satellites when wideLane is set.
        const double wide = IsCarrierUsable(*state, 1) ? state->carrier[0] - state->carrier[1] : 0.0;
        // The first usable satellite of a system becomes its reference and adds no entry. Its own
        // m_referenceOf is 0, which makes CheckDirectionFix pass over it if it is listed.
        if (system != refSystem) {
            refSystem = system;
            ref = state;
            for (int i = 0; i < 3; ++i)
                refLos[i] = los[i];
            refL1 = l1;
            refWide = wide;
            m_referenceOf[sat] = 0;
            continue;
        }
        // Kept for CheckDirectionFix, which must form its double differences against the same
        // reference as the search did.
        m_referenceOf[sat] = ref->satId;
        const double d[3] = {los[0] - refLos[0], los[1] - refLos[1], los[2] - refLos[2]};
        double length = 0.0, azimuth = 0.0, elevation = 0.0;
        ComputeAzimuthElevation(station, d, length, azimuth, elevation);
        if (length > kMaxPairChord)
            continue;
        // A full list returns -1, so only stored entries are counted.
        if (search.AddSat(sat, length, azimuth, elevation, l1 - refL1, wide - refWide) >= 0)
            ++added;
    }
    return added;
}

// Unlike the pairs, singles keep the list order and have no elevation limit. The scale is the
// sight line's own length and the phases go in undifferenced.
int CHeadingEngine::CollectDirectionSingles(DirectionVoteList& search, bool wideLane, double latitude,
                                            double longitude, double t, int count, const uint8_t* list)
{
    search.Clear();
    const StationTrig station = StationTrig::Of(latitude, longitude);
    int added = 0;
    for (int k = 0; k < count; ++k) {
        const int sat = list[k];
        const int system = SatSystemOf(sat);
        if (system < 0 || system == kHeadingGlonass)
            continue;
        if ((wideLane ? m_averagedCount[system] : m_seededCount[system]) < 1)
            continue;
        RtkSatState* state = FindSatState(sat);
        if (state == nullptr || !IsCarrierUsable(*state, 0) || (wideLane && !IsCarrierUsable(*state, 1)))
            continue;
        // Wipes a pairing left by an earlier pair search. CheckDirectionFix skips satellites whose
        // reference is 0.
        m_referenceOf[sat] = 0;
        double range = 0.0, term = 0.0, los[4] = {};
        if (!state->timed.Get(t, range, term, los))
            continue;
        double length = 0.0, azimuth = 0.0, elevation = 0.0;
        ComputeAzimuthElevation(station, los, length, azimuth, elevation);
        const double wide = IsCarrierUsable(*state, 1) ? state->carrier[0] - state->carrier[1] : 0.0;
        if (search.AddSat(sat, length, azimuth, elevation, state->carrier[0], wide) >= 0)
            ++added;
    }
    return added;
}

// Rounds each pair against its predicted range, solves the vector from the rounded ranges, then
// keeps the roundings the solution supports. ranges[i] belongs to list[i]; the list is read
// completely before accepted satellites overwrite it. The two early returns leave count and list
// as they came.
int CHeadingEngine::CheckDirectionFix(int* count, uint8_t* list, const double* ranges, double* rms)
{
    *rms = 99.9;
    const double t = m_epochTime;
    RoundedRow rows[kMaxEpochSats];
    int nRows = 0;
    for (int i = 0; i < *count && nRows < kMaxEpochSats; ++i) {
        const int sat = list[i];
        const int refSat = GetReferenceOf(sat);
        if (refSat <= 0 || SatSystemOf(sat) == kHeadingGlonass)
            continue;
        const RtkSatState* s = FindSatState(sat);
        const RtkSatState* r = FindSatState(refSat);
        const int32_t f1 = m_carriers.f1[sat];
        if (s == nullptr || r == nullptr || f1 <= 0)
            continue;
        const double lambda1 = kSpeedOfLight / f1;
        RoundedRow& row = rows[nRows++];
        row.sat = sat;
        row.ref = refSat;
        row.ddL1 = s->carrier[0] - r->carrier[0];
        // With ddL1 = 12.4 cycles, a predicted range of 0.38 m and a wavelength of 0.19 m, x is
        // 12.4 - 2 = 10.4. If n comes back as 10, the fixed range is 2.4 cycles, or 0.456 m.
        row.x = row.ddL1 - ranges[i] / lambda1;
        row.doubtful = RoundCarrier(row.x, row.n, row.step);
        row.fixedObsM = (row.ddL1 - row.n) * lambda1;
        row.stepM = row.step * lambda1;
    }

    CCheckSolver solver;
    solver.Reset(3, 1, kHeadingGrossLimit, 0.03, 0.005, 0.03, 0.05);
    double jumps[CCheckSolver::kMaxObs] = {};
    int obsRow[CCheckSolver::kMaxObs] = {};
    for (int k = 0; k < nRows; ++k) {
        RoundedRow& row = rows[k];
        RtkSatState* s = FindSatState(row.sat);
        RtkSatState* r = FindSatState(row.ref);
        double rangeS = 0.0, rangeR = 0.0, term = 0.0, losS[4] = {}, losR[4] = {};
        if (!s->timed.Get(t, rangeS, term, losS) || !r->timed.Get(t, rangeR, term, losR))
            continue;
        const double design[3] = {losS[0] - losR[0], losS[1] - losR[1], losS[2] - losR[2]};
        const double computed = rangeS - rangeR;
        // A range far from the a-priori geometry only makes the row doubtful; its residual can
        // still save it below.
        if (std::fabs(row.fixedObsM - computed) > kHeadingGrossLimit)
            row.doubtful = true;
        const int at = solver.GetObsCount();
        if (at >= CCheckSolver::kMaxObs)
            break;
        // Doubtful rows enter with kOff instead of being left out, so they count in nObs and their
        // residual can be judged after the solve.
        solver.AddObs(row.sat, row.fixedObsM, computed, s->snrWeight, row.doubtful ? CCheckSolver::kOff : 0, 0, 3,
                      design);
        jumps[at] = row.stepM;
        // Rows without a timed range are skipped, so observation and row indices can differ; this
        // maps one back to the other.
        obsRow[at] = k;
    }
    int switchedCount = 0;
    int switched[CCheckSolver::kMaxObs] = {};
    const int bad = solver.SolveWeighted(3, jumps, &switchedCount, switched);
    const int nObs = solver.GetObsCount();
    const Vec3 v = solver.GetPosition();
    *rms = solver.GetVariance();
    const double pdop = solver.GetSigma();
    const int pdopLimit = GetContext() != nullptr ? GetContext()->Settings().GetValue188() : 0;
    // Three components are solved, so nObs - 3 is the redundancy, and it must be at least twice
    // the bad count: 9 observations pass with 3 bad and fail with 4. Without a context the PDOP
    // limit is 0, which refuses every positive PDOP.
    if (pdop > pdopLimit || *rms > kV1RmsLimit || nObs - 3 < 2 * bad) {
        m_log.Printf(64, "E0714, V1 Check, Sat=%2d, System=%d, Bad=%d, Sigma=%6.3lf, PDOP=%4.1lf\n", nObs, 3, bad,
                     *rms, pdop);
        return 0;
    }
    const double d = v.Norm();
    // The known length is not passed to the solver, which makes it an independent test of the
    // integers as a set.
    if (std::fabs(d - m_knownLength) > kDistanceLimitM) {
        m_log.Printf(64, "E0716, Distance Check. Limit 0.1m, d=%5.2lf !\n", d);
        return 0;
    }
    // The solve found these to fit at their second-nearest integer.
    for (int k = 0; k < switchedCount; ++k) {
        // Has to come before the loop below, which stores n and also uses it for the wide-lane
        // comparison.
        if (switched[k] >= 0 && switched[k] < nObs) {
            RoundedRow& row = rows[obsRow[switched[k]]];
            row.n += row.step;
        }
    }

    int accepted = 0, rejects = 0, lastRef = 0;
    for (int i = 0; i < nObs; ++i) {
        RoundedRow& row = rows[obsRow[i]];
        // A change of reference puts the new one in the list ahead of its satellites. Its integer
        // is 0, so a satellite's n is the double-difference integer itself.
        if (row.ref != lastRef) {
            lastRef = row.ref;
            m_l1Rounded[row.ref] = 1;
            m_l1RoundedInt[row.ref] = 0;
            list[accepted++] = static_cast<uint8_t>(row.ref);
        }
        int sat = 0, kind = 0, clock = 0;
        double residual = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &clock, &residual);
        // Truncation to whole millimetres lets 0.0205 m pass as 20 and stops 0.0215 m as 21. Rows
        // that are not doubtful are kept whatever their residual.
        const bool keep = !row.doubtful || TruncToInt(std::fabs(residual) * 1000.0) <= kDoubtfulResidualMm;
        if (!keep) {
            m_l1Rounded[row.sat] = 0;
            ++rejects;
            continue;
        }
        m_l1Rounded[row.sat] = 1;
        m_l1RoundedInt[row.sat] = row.n;
        list[accepted++] = static_cast<uint8_t>(row.sat);
        const RtkSatState* s = FindSatState(row.sat);
        const RtkSatState* r = FindSatState(row.ref);
        const int32_t f1 = m_carriers.f1[row.sat], f2 = m_carriers.f2[row.sat];
        if (IsCarrierUsable(*s, 0) && IsCarrierUsable(*s, 1) && IsCarrierUsable(*r, 0) && IsCarrierUsable(*r, 1) && f1 > 0 && f2 > 0) {
            // The wide lane must agree with the rounded first frequency.
            const double ddWide = (s->carrier[0] - s->carrier[1]) - (r->carrier[0] - r->carrier[1]);
            // Turns the fixed first-frequency range into wide-lane cycles and removes it, which
            // should leave an integer. With 1575.42 and 1227.60 MHz, 2.4 cycles become about 0.53;
            // a ddWide of 3.58 then gives 3.05, only 0.05 off.
            const double w = ddWide - (row.ddL1 - row.n) * (static_cast<double>(f1) - f2) / f1;
            // A misfit counts towards the rejects, but the satellite stays in the list.
            if (std::fabs(w - RoundToInt(w)) > kWideFraction)
                ++rejects;
        }
    }
    // Integer division: 12 observations allow 3 rejects, while 5 allow none.
    if (rejects > (nObs - 3) / 3 || nObs - rejects < kHeadingMinAccepted)
        accepted = 0;
    m_log.Printf(64,
                 "V1 Check. (Sat,Bad, PDOP) = (%2d, %2d, %4.1lf), (rms, x,y,z, d) = "
                 "(%8.3lf,%8.3lf,%8.3lf,%8.3lf,%9.3lf)\n",
                 nObs, bad, pdop, *rms, v.x, v.y, v.z, d);
    *count = accepted;
    // Includes the references. JudgeShift reads this count when it decides whether a new fix is
    // vouched for.
    m_l1CheckedCount = accepted;
    return accepted >= 4 ? 3 : 0;
}

}  // namespace kinra
