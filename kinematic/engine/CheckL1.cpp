// The L1 check: first-frequency ambiguities formed against each system's
// first satellite with the wide lanes known, checked by a small position
// solution before the satellites are taken as L1-fixed. Its plain form
// judges the same solution without candidate integers and leaves the
// satellites' fix flags alone.
#include "engine/LaneCheck.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
// Guards the division by f1 - f2 in the wide-lane range; both frequencies are in Hz.
constexpr double kMinFreqGapHz = 100000000.0;
constexpr double kCommonIonoLimitM = 0.1;
constexpr double kFloatFractionLimit = 0.3;
constexpr int kL1EventKind = 10;
constexpr int kMarkToleranceMm = 20;
constexpr int kLineSize = 512;

}  // namespace

// amb[i] is the wide-lane integer of sats[i]. On success the kept satellites are packed to the
// front of sats and their count is returned; amb is not packed with them, so the two no longer
// match by index.
int CRtkEngine::CheckL1(uint8_t mode, int count, uint8_t* sats, const double* amb, Vec3& pos, double& rms)
{
    return RunL1Check(false, mode, count, sats, amb, pos, rms);
}

int CRtkEngine::CheckL1Plain(uint8_t mode, int count, uint8_t* sats, const double* amb, Vec3& pos, double& rms)
{
    return RunL1Check(true, mode, count, sats, amb, pos, rms);
}

int CRtkEngine::RunL1Check(bool plain, uint8_t mode, int count, uint8_t* sats, const double* amb, Vec3& pos,
                           double& rms)
{
    // Set first, so the early returns before the solve hand back a defined value.
    rms = lane::kNoRms;
    if (CheckSetting(49, 100000) < m_baseDistanceM)
        return 0;
    const int t = static_cast<int>(m_epochTime);
    double ionoC = 0.0;
    if (mode == 0) {
        if (!plain && m_satModel != nullptr && m_satModel->GetValue2952() == 0 && m_kalmanTripleFlag == 1)
            return 0;
        ionoC = m_satModel != nullptr ? m_satModel->GetIonoC() : 0.0;
        // This first pass only counts the corrections, because the gate below must be settled
        // before satellites are admitted.
        int corrected = 0;
        for (int i = 0; i < count && m_context != nullptr; ++i) {
            double c = 0.0;
            if (m_context->GetSatCorrection(t, sats[i], c))
                ++corrected;
        }
        if (m_satModel != nullptr)
            m_tripleFastFix = m_satModel->UpdateTripleFastFix(static_cast<int>(m_epochTime * 1000.0), m_tripleFastFix,
                                                              m_baseDistanceM);
        // With the fast fix on, at least seven corrections and half the satellites (rounded down)
        // are needed: 7 of 15 pass, 7 of 20 do not.
        if (m_tripleFastFix != 0 && (corrected < count / 2 || corrected <= 6))
            return 0;
        m_log.Printf(kLogLevel, "Triple Fast Fix, %d, %d, %5.3lf\n", m_tripleFastFix, corrected, ionoC);
    }

    // Admission: one entry per usable satellite; the first of a system is
    // its reference.
    lane::Entry entries[lane::kMaxEntries];
    lane::SystemColumns systems;
    double refWL[kSystemCount] = {};
    double refC[kSystemCount] = {};
    int32_t refF1[kSystemCount] = {};
    int32_t refF2[kSystemCount] = {};
    int n = 0;
    m_correctedCount = 0;
    for (int i = 0; i < count && n < lane::kMaxEntries; ++i) {
        RtkSatState* s = FindSatState(sats[i]);
        const int system = SatSystemOf(sats[i]);
        if (s == nullptr || !lane::Valid(*s, 0) || system < 0 || system >= kSystemCount)
            continue;
        double iono = 0.0;
        if (mode == 0) {
            double c = 0.0;
            if (m_context != nullptr && m_context->GetSatCorrection(t, sats[i], c)) {
                iono = c;
                // A satellite without a correction gets in with iono 0: freely when the fast fix
                // is on, otherwise only if its own value lies within 0.1 m of the common one.
                ++m_correctedCount;
            } else if (m_tripleFastFix == 0 && std::fabs(s->ionoL1 - ionoC) > kCommonIonoLimitM) {
                continue;
            }
        }
        lane::Entry e;
        if (!lane::Cache(*s, m_epochTime, e.computed, e.row))
            continue;
        e.sat = sats[i];
        e.weight = s->snrWeight;
        int column = systems.ColumnOf(system);
        if (column < 0) {
            int32_t f1 = 0;
            int32_t f2 = 0;
            GetCarrierFreq(sats[i], &f1, &f2, nullptr);
            // Tested before the column is added, so a satellite refused here leaves its system
            // open for the next one to become the reference.
            if (std::fabs(static_cast<double>(f1) - f2) < kMinFreqGapHz)
                continue;
            column = systems.Add(system);
            refF1[column] = f1;
            refF2[column] = f2;
            e.reference = true;
        }
        const double f1 = refF1[column];
        const double f2 = refF2[column];
        const double lambda1 = kSpeedOfLight / f1;
        // The ionosphere delays the wide-lane range by f1/f2 times its first-frequency size but
        // advances the carrier, hence the opposite signs here and in c. With iono 0.10 m, f1/f2 =
        // 1.283 and lambda1 = 0.19 m, wl loses 0.128 m and c gains 0.53 cycles.
        const double wl = (s->carrier[0] - s->carrier[1] - amb[i]) * kSpeedOfLight / (f1 - f2) - f1 * iono / f2;
        const double c = s->carrier[0] + iono / lambda1;
        e.column = column;
        if (e.reference) {
            refWL[column] = wl;
            refC[column] = c;
        } else {
            // The wide-lane range stands in for geometry and clock, so what remains is the L1
            // integer relative to the reference. A value of 12.36 rounds to 12 and, being 0.36
            // away, is flagged bad.
            e.floatDiff = (c - refC[column]) - (wl - refWL[column]) / lambda1;
            e.fixedDiff = RoundToInt(e.floatDiff);
            if (!plain)
                e.direction = lane::SecondNearestDirection(e.floatDiff, e.fixedDiff);
            if (std::fabs(e.floatDiff - e.fixedDiff) > kFloatFractionLimit)
                e.bad = 1;
        }
        // Taking off only the difference leaves the reference's own integer in each range of the
        // system, a common amount that the system's clock column absorbs.
        e.obs = (c - e.fixedDiff) * lambda1;
        e.shift = e.direction * lambda1;
        entries[n++] = e;
    }

    const int unknowns = systems.Unknowns();
    CCheckSolver solver;
    solver.Reset(unknowns, 1, lane::kGrossLimitM, 0.05, 0.005, 0.03, 0.05);
    const int flagged = lane::FillSolver(solver, entries, n, unknowns);
    // At least two spare unflagged rows are needed to judge the solution: with 5 unknowns and one
    // flagged row, n must be 8.
    if (n - unknowns - flagged < 2) {
        m_log.Printf(kLogLevel, "E0703, L1 Check, Sat=%d, Slip=%d, System=%d\n", n, flagged, unknowns);
        return 0;
    }
    double shifts[lane::kMaxEntries];
    for (int i = 0; i < n; ++i)
        shifts[i] = entries[i].shift;
    int movedCount = 0;
    int moved[lane::kMaxEntries];
    const int bad = plain ? solver.Solve(unknowns) : solver.SolveWeighted(unknowns, shifts, &movedCount, moved);
    const Vec3 correction = solver.GetPosition();
    rms = solver.GetVariance();
    const double pdop = solver.GetSigma();
    // Half of the satellites offered, not just of those admitted, must survive, and at most a
    // third of the entries may be bad. With count 12 and n 9, three bad entries pass and four
    // fail. On failure pos is left untouched.
    if (pdop > CheckSetting(72, 10) || rms > 0.03 || (n - bad) * 2 < count || n < 3 * bad) {
        m_log.Printf(kLogLevel, "E0704, L1 Check, Sat=%d, Slip=%d, System=%d, Sigma=%6.3lf, PDOP=%4.1lf\n", n, bad,
                     unknowns, rms, pdop);
        return 0;
    }
    // The solve gives an offset from the point the ranges were computed at, so the same point must
    // be added back.
    pos = lane::Add(mode == 1 ? m_basePos : m_predictedPos, correction);
    // For the entries it lists as moved the solver took the second-nearest integer, so fixedDiff
    // has to follow before it is stored as l1Amb.
    for (int k = 0; k < movedCount; ++k) {
        if (moved[k] >= 0 && moved[k] < n)
            entries[moved[k]].fixedDiff += entries[moved[k]].direction;
    }

    // The plain form leaves here, before the standby count, the removed total or any satellite's
    // flag is written.
    if (plain)
        return KeepPlainL1(solver, entries, n, unknowns, bad, rms, sats, pos);

    // The marks are accepted outright when the step position confirms the
    // solution; otherwise by the large residuals.
    int errors = 0;
    bool accepted = true;
    m_standbyCount = 0;
    if (!(m_stepCount[1] >= 1 && lane::Dist2(pos, m_predictedPos) < 0.01)) {
        int standby = 0;
        for (int i = 0; i < n; ++i) {
            int sat = 0;
            int kind = 0;
            int column = 0;
            double r = 0.0;
            solver.GetObsInfo(i, &sat, &kind, &column, &r);
            if (entries[i].reference && std::fabs(r) > 0.05) {
                // Each integer of the system was formed against this satellite, so a poor
                // reference spoils them all; setting standby to n makes the test below fail for
                // certain.
                standby = n;
                break;
            }
            if (std::fabs(r) > 0.1) {
                ++standby;
                if (entries[i].bad == 0)
                    ++errors;
            }
        }
        m_standbyCount = standby;
        // One error is tolerated per three spare rows. With n 12, bad 1 and 5 unknowns s is 2, so
        // three errors reject the marks if rms * pdop exceeds 0.1; five standbys reject them in
        // any case.
        const int s = (n - bad - unknowns) / 3;
        accepted = !(n < 3 * standby || (s < errors && rms * pdop > 0.1));
        if (!accepted)
            m_log.Printf(kLogLevel, "E0705, L1 Check, Sat=%d, Standby=%d, Error=%d\n", n, standby, errors);
    }

    uint8_t kept[lane::kMaxEntries];
    int keptCount = 0;
    int removed = 0;
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int kind = 0;
        int column = 0;
        double r = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &column, &r);
        RtkSatState* s = FindSatState(entries[i].sat);
        if (s == nullptr)
            continue;
        // Cleared before the mark is judged, so a satellite that is removed or not accepted does
        // not keep a flag from an earlier check.
        s->l1Fixed = 0;
        const bool isBad = kind != CCheckSolver::kUsed;
        const char mark = lane::Mark(isBad, TruncToInt(r * 1000.0), kMarkToleranceMm);
        if (mark == '!') {
            ++removed;
        } else if (accepted) {
            s->l1Fixed = 1;
            // The integer is relative to the system's reference, so it has meaning only in
            // differences within that system.
            s->l1Amb = entries[i].fixedDiff;
            kept[keptCount++] = static_cast<uint8_t>(entries[i].sat);
        }
        AddEpochEvent(kL1EventKind, entries[i].sat, isBad, r, static_cast<uint8_t>(mark),
                      entries[i].floatDiff - entries[i].fixedDiff);
    }
    // The total carries over from earlier calls, so repeated removals add up: with n 10 a total of
    // 4 meets the distance test's last condition (10 < 12).
    m_removedTotal += removed;
    const bool distanceTest = mode == 0 && m_satModel != nullptr && m_satModel->ReachesThreshold(m_baseDistanceM) &&
                              n < 3 * m_removedTotal;
    return CloseL1Check(keptCount, kept, distanceTest, n, unknowns, bad, errors, rms, sats, pos);
}

int CRtkEngine::CloseL1Check(int keptCount, const uint8_t* kept, bool dropAll, int n, int unknowns, int bad,
                             int errors, double rms, uint8_t* sats, const Vec3& pos)
{
    const double keptPdop = ComputePdop(keptCount, kept);
    // The geometry is judged again on the kept satellites alone, by default against a tighter
    // limit (8) than the one for the solve (10).
    if (keptPdop > CheckSetting(73, 8) || dropAll)
        keptCount = 0;
    if (keptCount == 0) {
        m_log.Printf(kLogLevel, "E0706, L1 Check, Sat=%d, Slip=%d, Sigma=%6.3lf, PDOP=%4.1lf, Removed=%d\n", n, bad,
                     rms, keptPdop, m_removedTotal);
    } else {
        // sats is rewritten only on success; when the count drops to zero the caller's list stays
        // as it was.
        for (int i = 0; i < keptCount; ++i)
            sats[i] = kept[i];
    }
    char line[kLineSize];
    FormatCheckLine(line, kLineSize, '1', n, unknowns, bad, errors, rms, keptPdop, pos.x, pos.y, pos.z,
                    pos.EllipsoidalHeight(), nullptr);
    m_log.Printf(kLogLevel, "%s", line);
    return keptCount;
}

int CRtkEngine::KeepPlainL1(const CCheckSolver& solver, const lane::Entry* entries, int n, int unknowns, int bad,
                            double rms, uint8_t* sats, const Vec3& pos)
{
    // Only the entries the solve kept are taken; the satellites' own fix
    // flags stay as they were.
    uint8_t kept[lane::kMaxEntries] = {};
    int keptCount = 0;
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int kind = 0;
        int column = 0;
        double r = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &column, &r);
        // Both tests are needed: kind carries the solver's verdict, while bad also holds the flags
        // set before the solve for a poor fraction or a gross residual.
        if (kind == CCheckSolver::kUsed && entries[i].bad == 0)
            kept[keptCount++] = static_cast<uint8_t>(entries[i].sat);
    }
    // The solve's outliers stand as the errors of the closing line.
    return CloseL1Check(keptCount, kept, false, n, unknowns, bad, bad, rms, sats, pos);
}

}  // namespace kinra
