// The heading engine's single-satellite rounding checks and their drivers.
#include "engine/heading/HeadingRounding.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/heading/HeadingEngine.h"

#include <cmath>

namespace kinra {
namespace {

// One satellite's rounding: n is the whole number of cycles taken, step the change to n that the
// solver may choose instead, and fixedObsM the range in metres that the carrier gives once n is
// removed.
struct SingleRow {
    int sat = 0;
    int n = 0;
    int step = 0;
    double value = 0.0;       // cycles
    double lambda = 0.0;
    double offsetM = 0.0;
    double fixedObsM = 0.0;
    bool doubtful = false;
};

}  // namespace

// Rounds each satellite's carrier against its expected range, solves for a position correction
// from the fixed ranges, and keeps the roundings that agree with it. The list and ranges are
// rewritten in place. An early return of 0 leaves count as it was, so the two drivers clear it
// themselves.
int CHeadingEngine::RoundSingles(bool wideLane, int* count, uint8_t* list, double* ranges, const Vec3& base,
                                 const Vec3& rover, double* rms)
{
    *rms = 99.9;
    // Set-ups 3 and 4 have the antennas on one rigid mount.
    const bool rigid = m_setupCode == 3 || m_setupCode == 4;
    const double distanceLimit = wideLane ? 0.1 : (rigid ? 0.03 : 0.05);
    const double t = m_epochTime;
    SingleRow rows[kMaxEpochSats];
    double inRanges[kMaxEpochSats] = {};
    int nRows = 0;
    for (int i = 0; i < *count && i < kMaxEpochSats; ++i) {
        const int sat = list[i];
        const int system = SatSystemOf(sat);
        const RtkSatState* s = FindSatState(sat);
        if (system < 0 || system == kHeadingGlonass || s == nullptr || !IsCarrierUsable(*s, 0))
            continue;
        const int32_t f1 = m_carriers.f1[sat], f2 = m_carriers.f2[sat];
        // The row is counted only at the end of the loop body, so one abandoned halfway is
        // overwritten by the next satellite.
        SingleRow& row = rows[nRows];
        row.sat = sat;
        if (wideLane) {
            if (!IsCarrierUsable(*s, 1) || m_averagedCount[system] <= 0 || f1 <= 0 || f2 <= 0 || f1 == f2)
                continue;
            row.value = s->carrier[0] - s->carrier[1];
            // The wide lane is the difference of two carriers and has a longer wave, about 0.86 m
            // for GPS L1 and L2. Equal frequencies were refused above because they would divide by
            // zero.
            row.lambda = kSpeedOfLight / (static_cast<double>(f1) - f2);
            row.offsetM = m_averagedOffset[system];
        } else {
            if (m_seededCount[system] <= 0 || f1 <= 0)
                continue;
            row.value = s->carrier[0];
            row.lambda = kSpeedOfLight / f1;
            row.offsetM = m_seededOffset[system];
        }
        // With a wavelength of 0.2 m, a range of 20 m, an offset of 1 m and a value of 102.1
        // cycles, x is 102.1 - 95 = 7.1. Rounded to 7, it gives a fixed range of 95.1 * 0.2 + 1 =
        // 20.02 m.
        const double x = row.value - (ranges[i] - row.offsetM) / row.lambda;
        row.doubtful = RoundCarrier(x, row.n, row.step);
        row.fixedObsM = (row.value - row.n) * row.lambda + row.offsetM;
        inRanges[nRows] = ranges[i];
        ++nRows;
    }

    CCheckSolver solver;
    if (wideLane)
        solver.Reset(3, 1, kHeadingGrossLimit, 0.2, 0.05, 0.05, 0.1);
    else
        solver.Reset(3, 1, kHeadingGrossLimit, 0.03, 0.005, 0.03, 0.05);
    double jumps[CCheckSolver::kMaxObs] = {};
    int obsRow[CCheckSolver::kMaxObs] = {};
    for (int k = 0; k < nRows && solver.GetObsCount() < CCheckSolver::kMaxObs; ++k) {
        SingleRow& row = rows[k];
        RtkSatState* s = FindSatState(row.sat);
        double range = 0.0, term = 0.0, los[4] = {};
        if (!s->timed.Get(t, range, term, los))
            continue;
        // A fixed range too far from the stored one is entered with the kOff flag, like a doubtful
        // rounding. It stays in the solver's list, so its residual can be judged afterwards.
        if (std::fabs(row.fixedObsM - range) > kHeadingGrossLimit)
            row.doubtful = true;
        const int at = solver.GetObsCount();
        solver.AddObs(row.sat, row.fixedObsM, range, s->snrWeight, row.doubtful ? CCheckSolver::kOff : 0, 0, 3, los);
        // A jump is a whole number of cycles; the offset is in both values.
        jumps[at] = row.step * row.lambda;
        // Satellites without a stored range are passed over, so solver positions and row numbers
        // can differ. This table leads back from one to the other.
        obsRow[at] = k;
    }
    int switchedCount = 0;
    int switched[CCheckSolver::kMaxObs] = {};
    const int bad = solver.SolveWeighted(3, jumps, &switchedCount, switched);
    const int nObs = solver.GetObsCount();
    const Vec3 v = solver.GetPosition();
    *rms = solver.GetVariance();
    const double pdop = solver.GetSigma();
    // Without a context the limit is 0, and any positive PDOP fails the check.
    const int pdopLimit = GetContext() != nullptr ? GetContext()->Settings().GetValue188() : 0;
    if (pdop > pdopLimit || *rms > (wideLane ? 0.1 : 0.03)) {
        m_log.Printf(64, wideLane ? "E0773, VW Check, Sat=%2d, System=%d, Bad=%d, Sigma=%6.3lf, PDOP=%4.1lf\n"
                                  : "E0714, V1 Check, Sat=%2d, System=%d, Bad=%d, Sigma=%6.3lf, PDOP=%4.1lf\n",
                     nObs, 3, bad, *rms, pdop);
        return 0;
    }
    // The solved vector is a correction to the rover position. For a known length of 0.238 m on
    // the rigid mount, the first-frequency check accepts lengths from about 0.208 to 0.268 m.
    const double d = Vec3{rover.x + v.x, rover.y + v.y, rover.z + v.z}.Minus(base).Norm();
    if (std::fabs(d - m_knownLength) > distanceLimit) {
        if (!wideLane)
            m_log.Printf(64, "E0716, Distance Check. Limit 0.1m, d=%5.2lf !\n", d);
        return 0;
    }
    for (int k = 0; k < switchedCount; ++k) {
        if (switched[k] >= 0 && switched[k] < nObs) {
            SingleRow& row = rows[obsRow[switched[k]]];
            // Takes over the jumps the solver chose. A row at n = 7 with a step of 1 goes to 8,
            // and its range of 20.02 m drops by one wavelength of 0.2 m to 19.82 m. This must
            // happen before the integers are stored below.
            row.n += row.step;
            row.fixedObsM = (row.value - row.n) * row.lambda + row.offsetM;
        }
    }

    int accepted = 0, rejects = 0;
    for (int i = 0; i < nObs; ++i) {
        const SingleRow& row = rows[obsRow[i]];
        int sat = 0, kind = 0, clock = 0;
        double residual = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &clock, &residual);
        // Doubtful rows must prove themselves by their residual. It is cut to whole units first,
        // so 20.9 mm still passes the first-frequency limit of 20, and 10.9 cm the wide-lane limit
        // of 10.
        const bool keep = !row.doubtful || (wideLane ? TruncToInt(std::fabs(residual) * 100.0) <= 10
                                                     : TruncToInt(std::fabs(residual) * 1000.0) <= 20);
        uint8_t& flag = wideLane ? m_wideRounded[row.sat] : m_l1Rounded[row.sat];
        if (!keep) {
            flag = 0;
            ++rejects;
            continue;
        }
        flag = 1;
        (wideLane ? m_wideRoundedInt : m_l1RoundedInt)[row.sat] = row.n;
        // The first-frequency check that follows takes only the clean
        // wide-lane roundings, at their fixed ranges.
        if (wideLane && row.doubtful)
            continue;
        list[accepted] = static_cast<uint8_t>(row.sat);
        // The wide-lane pass hands on its fixed ranges, which the first-frequency pass then rounds
        // against. The first-frequency pass returns the ranges it was given, from the copy made
        // before this list was overwritten.
        ranges[accepted] = wideLane ? row.fixedObsM : inRanges[obsRow[i]];
        ++accepted;
    }
    if (!wideLane) {
        // A rigid mount allows one rejected satellite; otherwise a third of them may fail, so 2
        // out of 8. The wide-lane pass has no such limit.
        const int allowed = rigid ? 1 : nObs / 3;
        if (rejects > allowed || nObs - rejects < kHeadingMinAccepted)
            accepted = 0;
    }
    m_log.Printf(64,
                 wideLane ? "LW Check. (Sat,Bad, PDOP) = (%2d, %2d, %4.1lf), (rms, x,y,z, d) = "
                            "(%8.3lf,%8.3lf,%8.3lf,%8.3lf,%9.3lf)\n"
                          : "V1 Check. (Sat,Bad, PDOP) = (%2d, %2d, %4.1lf), (rms, x,y,z, d) = "
                            "(%8.3lf,%8.3lf,%8.3lf,%8.3lf,%9.3lf)\n",
                 nObs, bad, pdop, *rms, v.x, v.y, v.z, d);
    *count = accepted;
    return accepted;
}

int CHeadingEngine::CheckL1Rounding(int* count, uint8_t* list, double* ranges, const Vec3& base, const Vec3& rover,
                                    double* rms)
{
    return RoundSingles(false, count, list, ranges, base, rover, rms);
}

int CHeadingEngine::CheckWideRounding(int* count, uint8_t* list, double* ranges, const Vec3& base,
                                      const Vec3& rover, double* rms)
{
    return RoundSingles(true, count, list, ranges, base, rover, rms);
}

// Returns 3 when the check passes and 0 when it fails. An already fixed solution also gets 0,
// though the list and the checked count are still filled, so read those and not the return value
// alone.
int CHeadingEngine::RunV1Check(const Vec3& base, const Vec3& rover, int* count, uint8_t* list, double* ranges,
                               double* rms)
{
    *rms = 99.0;
    m_checkedCount = 0;
    m_l1CheckedCount = CheckL1Rounding(count, list, ranges, base, rover, rms);
    if (m_l1CheckedCount < 1) {
        m_checkedCount = 0;
        *count = 0;
        return 0;
    }
    *count = m_l1CheckedCount;
    return m_solutionType == 4 ? 0 : 3;
}

int CHeadingEngine::RunWideThenV1Check(const Vec3& base, const Vec3& rover, int* count, uint8_t* list,
                                       double* ranges, double* rms)
{
    *rms = 99.0;
    m_checkedCount = 0;
    m_l1CheckedCount = 0;
    // This pass narrows the list and sharpens the ranges in place, and the first-frequency pass
    // below works on what is left.
    const int wide = CheckWideRounding(count, list, ranges, base, rover, rms);
    if (wide < 1) {
        *count = 0;
        return 0;
    }
    m_checkedCount = wide;
    const int l1 = CheckL1Rounding(count, list, ranges, base, rover, rms);
    if (l1 < 1) {
        // Both counts must fall together: a wide-lane pass without a first-frequency pass is
        // reported as nothing checked.
        m_checkedCount = 0;
        *count = 0;
        return 0;
    }
    m_l1CheckedCount = l1;
    *count = l1;
    // Unlike RunV1Check, a pass on an already fixed solution is reported here, as 2.
    return m_solutionType == 4 ? 2 : 3;
}

}  // namespace kinra
