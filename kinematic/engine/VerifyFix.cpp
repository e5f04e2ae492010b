// Confirmation of fixes before an epoch is reported as fixed: the filter's
// wide lanes and L1 ambiguities through the lane checks, fixes from the
// known baseline of the settings, and the position comparisons they need.
#include "engine/LaneCheck.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/RtkEngine.h"
#include "engine/WeekTime.h"

namespace kinra {
namespace {

// Confirms an ambiguity fix in two stages, wide lanes first and L1 after them, and accepts L1 when
// its position agrees with the wide-lane one. The wide lanes come from the filter's states or from
// rounding at the known baseline. A stage writes its surviving satellites and integers back into
// the arrays it was given, and these are the input of the next stage. Both routes return 3 for a
// new L1 fix; the filter route also returns 2 for wide lanes alone. The position comparisons keep
// offsets from the previous call in the engine, so an extra call changes the next answer.
constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kFixType = 4;
// Tenths of a metre, refused from the limit on: a code residual of 4.0 m passes and 4.1 m does
// not.
constexpr int kCodeResidualLimitDm = 41;
constexpr int kMaxBaseDistanceM = 200000;
constexpr double kKnownIonoLimitM = 0.15;
constexpr double kFractionLimit = 0.2;
constexpr int kWideEventKind = 11;
constexpr int kKnownToleranceCm = 10;
constexpr int kLineSize = 512;

}  // namespace

// Returns 0 with count 0 when the wide lanes fail, 2 when they hold, and 3 when L1 holds too and
// the solution was not fixed already. With a fixed solution a good L1 check still sets count to
// the L1 satellites but the result stays 2, so 2 does not mean that L1 failed.
int CRtkEngine::VerifyFix(uint8_t mode, double& rms, int& count, uint8_t* sats)
{
    rms = 99.0;
    const int minSignal = MinSignal();
    uint8_t list[lane::kMaxEntries];
    double amb[lane::kMaxEntries];
    int kept = 0;
    for (int i = 0; i < count && kept < lane::kMaxEntries; ++i) {
        const RtkSatState* s = FindSatState(sats[i]);
        if (s == nullptr || std::abs(s->codeResDeci[0]) >= kCodeResidualLimitDm || lane::Signal(*s) < minSignal ||
            s->wlAmbValid == 0 || !lane::Valid(*s, 0) || !lane::Valid(*s, 1))
            continue;
        list[kept] = sats[i];
        amb[kept++] = s->ambWL;
    }
    // Too few survivors void the list: 9 of 20 are dropped, while 13 of 30 go on although they are
    // under half. VerifyLW is called even with an empty list.
    if (kept < count / 2 && kept <= 12)
        kept = 0;
    count = 0;
    Vec3 posLW;
    const int w = VerifyLW(mode, kept, list, amb, posLW, rms);
    if (w <= 0)
        return 0;
    int n = 0;
    CountSatsBySystem(w, n, list, amb, 2);
    count = n;
    m_checkedCount = n;
    for (int i = 0; i < n; ++i)
        sats[i] = list[i];
    int result = 2;
    Vec3 posL1;
    const int c = CheckL1(mode, count, sats, amb, posL1, rms);
    // Seconds since the last fix across the week's end: at 10 s with the last fix at 604790 s the
    // difference of -604780 becomes 20.
    const int dt = static_cast<int>(FoldWeekS(static_cast<int>(m_epochTime) - m_lastFixTime));
    // Testing c first keeps the position of a failed L1 check out of the offset history that
    // IsPositionConsistent updates.
    if (c > 0 && IsPositionConsistent(dt, posLW, posL1)) {
        m_l1CheckedCount = c;
        count = c;
        if (m_solutionType != kFixType) {
            m_fixSource = 2;
            result = 3;
        }
    }
    return result;
}

// Counts the calls in a row that left the offset nearly unchanged. The limit applies to a squared
// distance, so 0.01 means 10 cm. The new offset is stored either way, so a slow drift does not end
// the run but a single jump sets it back to 0.
int CRtkEngine::TrackOffsetStability(double dx, double dy, double dz, double limit)
{
    const Vec3 d{dx, dy, dz};
    if (lane::Dist2(d, m_prevL1Offset) < limit)
        ++m_steadyOffsetCount;
    else
        m_steadyOffsetCount = 0;
    m_prevL1Offset = d;
    return m_steadyOffsetCount;
}

bool CRtkEngine::IsPositionConsistent(int dt, const Vec3& posLW, const Vec3& posL1)
{
    // This test stands first because it must update the history on every call. Three small changes
    // in a row accept the position however large the offset itself is.
    const Vec3 d = m_predictedPos.Minus(posL1);
    if (TrackOffsetStability(d.x, d.y, d.z, 0.01) >= 3)
        return true;
    const double b = d.x * d.x + d.y * d.y + d.z * d.z;
    if (m_stepCount[1] > 0 && b < 0.01)
        return true;
    const double e = lane::Dist2(posLW, posL1);
    if (m_stepCount[1] > 0 && b < 0.04 && e < 0.04)
        return true;
    // What is left needs the two lanes within 10 cm of each other, and either more than 10 s since
    // the last fix or no steps counted. Lanes 8 cm apart pass after 30 s, but after 5 s they fail
    // once m_stepCount[1] is not 0.
    return !((dt <= 10 && m_stepCount[1] != 0) || e >= 0.01);
}

// Places the rover at the base plus the known baseline, rounds the wide lanes there and lets L1
// confirm them. The return is 3 for a new L1 fix and otherwise 0, even when the solution was fixed
// already and count and sats received the L1 satellites.
int CRtkEngine::CheckFixL1LW(double& rms, int& count, uint8_t* sats)
{
    rms = 99.0;
    ClearFixFlags();
    int result = 0;
    const SavedPosition known = m_context != nullptr ? m_context->Settings().GetKnownBasePosition() : SavedPosition{};
    const Vec3 baseline{known.x, known.y, known.z};
    const Vec3 rover = lane::Add(m_basePos, baseline);
    const Vec3 offset = m_predictedPos.Minus(m_basePos).Minus(baseline);
    uint8_t list[lane::kMaxEntries];
    double predicted[lane::kMaxEntries];
    int n = 0;
    for (int i = 0; i < count && n < lane::kMaxEntries; ++i) {
        const RtkSatState* s = FindSatState(sats[i]);
        double range = 0.0;
        double row[4] = {};
        if (s == nullptr || !lane::Valid(*s, 0) || !lane::Valid(*s, 1) || !lane::Cache(*s, m_epochTime, range, row))
            continue;
        list[n] = sats[i];
        // The range belongs to the predicted position; taking off the offset along the row moves
        // it to the known rover. An offset of 2 m with a row component of 0.5 takes off 1 m.
        predicted[n++] = range - lane::Dot3(offset, row);
    }
    Vec3 posLW;
    const int w = VerifyLWAtKnown(n, list, predicted, rover, posLW, rms);
    if (w > 0) {
        int kept = 0;
        CountSatsBySystem(w, kept, list, predicted, 2);
        SetFixTimeAndPos(m_epochTime, posLW);
        Vec3 posL1;
        // VerifyLWAtKnown has replaced the ranges in predicted by fixed wide-lane integers, which
        // is what CheckL1 expects as its ambiguities.
        const int c = CheckL1(0, kept, list, predicted, posL1, rms);
        if (c <= 0) {
            m_checkedCount = 0;
        } else if (lane::Dist2(posL1, posLW) < 0.16 && lane::Dist2(posL1, rover) < 0.04) {
            // The limits are squares: L1 lies within 40 cm of the wide-lane position and within 20
            // cm of the known rover.
            m_checkedCount = c;
            for (int i = 0; i < c; ++i)
                sats[i] = list[i];
            m_l1CheckedCount = c;
            count = c;
            if (m_solutionType != kFixType) {
                result = 3;
                m_fixSource = 3;
                m_knownFixFlag = 1;
            }
        } else {
            m_checkedCount = 0;
        }
    }
    if (m_context != nullptr)
        m_context->Settings().SetOption48(0);
    return result;
}

int CRtkEngine::CheckWideFixL1LW(double& rms, int& count, uint8_t* sats)
{
    // The same check keeping the extra-wide-lane fixes: they do not depend
    // on the first two carriers.
    uint8_t ew[kSlots];
    uint8_t marker[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        ew[i] = m_slots[i].ewAmbValid;
        marker[i] = m_slots[i].fastFixMarker[0];
    }
    const int result = CheckFixL1LW(rms, count, sats);
    // Restored after the check because CheckFixL1LW begins by clearing the fix flags. Slots are
    // matched by index, so satellites must not change slots in between.
    for (int i = 0; i < kSlots; ++i) {
        m_slots[i].ewAmbValid = ew[i];
        m_slots[i].fastFixMarker[0] = marker[i];
    }
    return result;
}

// On entry predicted holds ranges at knownRover in metres; on success its first elements are the
// integers of the kept satellites, in cycles and in the order of sats. Returns their number, or 0
// when refused.
int CRtkEngine::VerifyLWAtKnown(int n, uint8_t* sats, double* predicted, const Vec3& knownRover, Vec3& pos,
                                double& rms)
{
    if (m_baseDistanceM > kMaxBaseDistanceM || CheckSetting(49, 100000) == 0)
        return 0;
    if (m_satModel != nullptr && m_satModel->GetIonoB() > 0.2)
        return 0;
    rms = lane::kNoRms;
    const int t = static_cast<int>(m_epochTime);
    lane::Entry entries[lane::kMaxEntries];
    lane::SystemColumns systems;
    int32_t refF[kSystemCount][2] = {};
    double refW[kSystemCount] = {};
    double refPredicted[kSystemCount] = {};
    int badCount = 0;
    int m = 0;
    for (int i = 0; i < n && m < lane::kMaxEntries; ++i) {
        RtkSatState* s = FindSatState(sats[i]);
        const int system = SatSystemOf(sats[i]);
        if (s == nullptr || system < 0 || system >= kSystemCount || std::abs(s->codeResDeci[0]) >= 41 ||
            !lane::Valid(*s, 0) || !lane::Valid(*s, 1))
            continue;
        double iono = 0.0;
        if (m_context != nullptr)
            m_context->GetSatCorrection(t, sats[i], iono);
        if (std::fabs(iono) > kKnownIonoLimitM)
            continue;
        lane::Entry e;
        double range = 0.0;
        if (!lane::Cache(*s, m_epochTime, range, e.row))
            continue;
        e.sat = sats[i];
        e.weight = s->snrWeight;
        e.computed = predicted[i];
        int column = systems.ColumnOf(system);
        const double w = s->carrier[0] - s->carrier[1];
        // The first usable satellite of a system becomes its reference, so the order of sats
        // decides the choice. Its integer counts as 0 and the others are rounded relative to it.
        if (column < 0) {
            column = systems.Add(system);
            GetCarrierFreq(sats[i], &refF[column][0], &refF[column][1], nullptr);
            refW[column] = w;
            refPredicted[column] = predicted[i];
            s->wlAmbDD = 0;
            e.reference = true;
        }
        const double f1 = refF[column][0];
        const double f2 = refF[column][1];
        if (!(std::fabs(f1 - f2) > 0.0))
            continue;
        const double lambdaW = kSpeedOfLight / (f1 - f2);
        e.column = column;
        if (!e.reference) {
            // With a wavelength of 0.862 m, a carrier difference of 12.1 cycles and a range
            // difference of 4.31 m (5.0 cycles) give 7.1, fixed to 7. A result of 7.3 would be
            // counted as bad.
            const double v = (w - refW[column]) - (predicted[i] - refPredicted[column]) / lambdaW;
            const int o = RoundToInt(v);
            if (std::fabs(v - o) > kFractionLimit) {
                ++badCount;
                continue;
            }
            e.floatDiff = v;
            e.fixedDiff = o;
            s->wlAmbDD = o;
        }
        // Removing the integer leaves the same reference ambiguity in all satellites of a column,
        // which that column's unknown can absorb. The ionosphere enters the wide lane scaled by f1
        // / f2, about 1.28 for GPS L1 and L2, so 0.10 m takes off 0.128 m.
        e.obs = (w - e.fixedDiff) * lambdaW - f1 * iono / f2;
        entries[m++] = e;
    }
    if (badCount >= 5 && badCount > n / 3)
        return 0;
    const int unknowns = systems.Unknowns();
    CCheckSolver solver;
    solver.Reset(unknowns, 1, lane::kGrossLimitM, 0.2, 0.04, 0.08, 0.1);
    badCount += lane::FillSolver(solver, entries, m, unknowns);
    if (m - unknowns - badCount < 2) {
        m_log.Printf(kLogLevel, "E0733, LW Check, nSat=%d, nBad=%d, nSystem=%d\n", m, badCount, unknowns);
        return 0;
    }
    const int bad = solver.Solve(unknowns);
    const Vec3 correction = solver.GetPosition();
    rms = solver.GetVariance();
    const double pdop = solver.GetSigma();
    // Rejected rows weigh extra against the redundancy: 0, 1, 2 and 3 of them count as 0, 2, 3 and
    // 4. With 9 rows and 5 unknowns, 2 rejected rows pass and 3 do not.
    const int allowance = bad < 2 ? 2 * bad : bad + 1;
    if (pdop > CheckSetting(10, 10) || rms > 0.08 || allowance >= m - unknowns || correction.Norm() > 0.5) {
        m_log.Printf(kLogLevel, "E0734, LW Check, Sat:%d, System:%d, Slip:%d, Sigma=%6.3lf, PDOP=%4.1lf, dis=%5.1lf\n",
                     m, unknowns, bad, rms, pdop, correction.Norm());
        return 0;
    }
    pos = lane::Add(knownRover, correction);
    // A pass of its own, so that no wlFixed or wlAmb is changed before the whole solution is
    // accepted.
    int errors = 0;
    for (int i = 0; i < m; ++i) {
        int sat = 0;
        int kind = 0;
        int column = 0;
        double r = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &column, &r);
        if (kind == CCheckSolver::kUsed && std::fabs(r) > 0.2)
            ++errors;
    }
    if (errors > unknowns - 3 || badCount > (m - 3) / 2) {
        m_log.Printf(kLogLevel, "E0736, LW Verify Error. Sat=%d, Error=%d, System=%d\n", m, errors, unknowns);
        return 0;
    }
    int kept = 0;
    for (int i = 0; i < m; ++i) {
        int sat = 0;
        int kind = 0;
        int column = 0;
        double r = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &column, &r);
        RtkSatState* s = FindSatState(entries[i].sat);
        s->wlFixed = 0;
        const bool isBad = kind != CCheckSolver::kUsed;
        const char mark = lane::Mark(isBad, TruncToInt(r * 100.0), kKnownToleranceCm);
        // Three grades: '!' leaves the satellite unfixed, a blank fixes and returns it, and
        // another mark fixes it but keeps it out of the returned list.
        if (mark != '!') {
            s->wlFixed = 1;
            s->wlAmb = entries[i].fixedDiff;
        }
        if (mark == ' ') {
            sats[kept] = static_cast<uint8_t>(entries[i].sat);
            predicted[kept++] = entries[i].fixedDiff;
        }
        AddEpochEvent(kWideEventKind, entries[i].sat, isBad, r, static_cast<uint8_t>(mark), entries[i].floatDiff);
    }
    // Measured against the satellites passed in, not the rows solved: of 15 at least 7 must be
    // kept.
    if (kept < n / 2)
        return 0;
    char line[kLineSize];
    FormatCheckLine(line, kLineSize, 'W', m, unknowns, bad, errors, rms, pdop, pos.x, pos.y, pos.z,
                    pos.EllipsoidalHeight(), nullptr);
    m_log.Printf(kLogLevel, "%s", line);
    return kept;
}

// Returns 1 for a confirmed position, 0 for undecided and a negative reason otherwise. The
// evidence is that the offset from the predicted position repeats between attempts, so the offset
// is stored before any refusal.
int CRtkEngine::CompareWithSaved(uint8_t useDistance, int count, double t, const int* refSats, const Vec3& pos)
{
    const int dt = static_cast<int>(FoldWeekS(static_cast<int>(t) - m_lastFixTime));
    const Vec3 d = pos.Minus(m_predictedPos);
    const Vec3 dd = d.Minus(m_prevCheckOffset);
    m_prevCheckOffset = d;
    if (refSats != nullptr) {
        const int dt2 = static_cast<int>(FoldWeekS(static_cast<int>(t) - m_comparisonTime));
        m_comparisonTime = static_cast<int>(t);
        // The offset kept from the previous comparison was taken against
        // its references: within a minute of a reference change it cannot
        // confirm this fix. (Refusing the same references instead would
        // refuse every first fix of a run whose references stay, since each
        // attempt renews the comparison time.)
        bool same = true;
        for (int i = 0; i < kBuilders; ++i)
            same = same && refSats[i] == m_savedRefs[i];
        if (dt2 < 60 && !same)
            return -100;
    }
    int result = 0;
    // The change of the offset must stay under 20 cm, not the offset: 3 m in the same direction
    // twice confirms.
    if (dd.x * dd.x + dd.y * dd.y + dd.z * dd.z < 0.04)
        result = 1;
    else if (m_stepCount[1] > 0 && dt <= 60)
        result = -101;
    if (result == 1 && count >= 4)
        m_comparisonValue = pos.EllipsoidalHeight();
    if (result == 0) {
        if (useDistance != 1)
            return -102;
        const double s = pos.Minus(m_basePos).Norm();
        const double q = pos.Norm() - m_basePos.Norm();
        const double diff = std::fabs(s - m_comparisonValue);
        m_comparisonValue = s;
        // A q of 60 m over a distance of 100 m passes whatever diff is. With q at 80 m diff
        // decides: 0.03 passes, 0.1 stays undecided and 0.3 gives -103.
        if (diff < 0.05 || q < 0.707 * s)
            result = 1;
        else if (diff > 0.2)
            result = -103;
    }
    return result;
}

}  // namespace kinra
