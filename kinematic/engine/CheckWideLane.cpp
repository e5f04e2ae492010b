// The two wider lanes of the fix checks: the extra-wide lane (third carrier
// with its partner) fixed from the codes, and the wide lane (first minus
// second carrier), each checked by a small position solution. The float
// road chains them into the L1 check.
#include "engine/LaneCheck.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/RtkEngine.h"
#include "engine/WeekTime.h"

namespace kinra {
namespace {

// Each check turns its satellites into a list of lane::Entry, where the first one accepted of a
// system becomes that system's reference. CCheckSolver solves the list for a position offset and
// one further unknown per system, and the residuals, read back by entry index, decide which
// satellites keep their integer. Results leave two ways: through the sats, amb, pos and rms
// arguments, and through the satellite states, whose fixed flags and integers are overwritten.
// CheckFloatFix runs CheckEW, CheckLW and CheckL1 in that order because each reads the integers
// that the stage before left in the same arrays.
constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr double kMinFreqGapHz = 100000000.0;
constexpr int kMaxBaseDistanceM = 200000;
constexpr double kCommonIonoLimitM = 0.15;
constexpr double kFractionLimit = 0.3;
constexpr double kCandidateLimit = 0.2;
constexpr double kImpliedIonoLimitM = 0.05;
constexpr int kCodeResidualLimitDm = 40;
constexpr int kWideEventKind = 11;
constexpr int kExtraWideEventKind = 15;
constexpr int kWideToleranceCm = 8;
constexpr int kLineSize = 512;
constexpr int kEwSystems[4] = {0, 1, 2, 3};
constexpr int kEwCodeLimitDm = 20;
constexpr double kEwIonoLimitM = 0.4;
constexpr int kFloatFixStepCount = 1;
constexpr int kFloatFixGapS = 60;
constexpr double kFloatFixAgreeSq = 0.36;

}  // namespace

namespace lane {

// Tries the satellites, save the last, for the one whose value differs from the most other
// unflagged ones by nearly a whole number, and swaps it to the front. With values 5.10, 7.05 and
// 3.62, the difference 1.95 is within 0.3 of 2 and agrees, while -1.48 is 0.48 from -1 and
// doesn't, so the first scores 1. A tie keeps the earlier satellite, so the input order matters.
// Without an agreeing pair it returns false and leaves the arrays alone.
bool ChooseByAgreement(int kept, uint8_t* sats, uint8_t* flags, const double* value)
{
    int unflagged = 0;
    for (int i = 0; i < kept; ++i)
        unflagged += flags[i] == 0 ? 1 : 0;
    int best = -1;
    int bestCount = 0;
    for (int j = 0; j + 1 < kept; ++j) {
        if (flags[j] != 0)
            continue;
        int agree = 0;
        for (int l = 0; l < kept; ++l) {
            if (l == j || flags[l] != 0)
                continue;
            const double v = value[l] - value[j];
            if (std::fabs(v - RoundToInt(v)) <= 0.3)
                ++agree;
        }
        if (agree > bestCount) {
            bestCount = agree;
            best = j;
        }
        if (agree == unflagged - 1)
            break;
    }
    if (best < 0)
        return false;
    if (best > 0) {
        const uint8_t sat = sats[0];
        const uint8_t flag = flags[0];
        sats[0] = sats[best];
        flags[0] = flags[best];
        sats[best] = sat;
        flags[best] = flag;
    }
    return true;
}

}  // namespace lane

// amb comes in holding the extra-wide integers, one for each satellite of sats, and goes out
// holding the wide-lane integers of the kept satellites. Both arrays are overwritten from the
// front, so they match only up to the returned count.
int CRtkEngine::CheckLW(uint8_t strict, int count, uint8_t* sats, double* amb, Vec3& pos, double& rms)
{
    return RunWideCheck(strict != 0 ? WideSolve::kStrict : WideSolve::kCheck, count, sats, amb, pos, rms);
}

int CRtkEngine::CheckLWPlain(int count, uint8_t* sats, double* amb, Vec3& pos, double& rms)
{
    return RunWideCheck(WideSolve::kPlain, count, sats, amb, pos, rms);
}

int CRtkEngine::RunWideCheck(WideSolve kind, int count, uint8_t* sats, double* amb, Vec3& pos, double& rms)
{
    const bool plain = kind == WideSolve::kPlain;
    // These two gates return before rms is written, so after a 0 the caller may still hold the rms
    // of an earlier stage, as CheckFloatFix does.
    if (m_baseDistanceM > kMaxBaseDistanceM || CheckSetting(49, 100000) == 0)
        return 0;
    if (m_satModel != nullptr && m_satModel->GetIonoB() > 0.2)
        return 0;
    rms = lane::kNoRms;
    const double ionoC = m_satModel != nullptr ? m_satModel->GetIonoC() : 0.0;
    const int p = lane::PartnerOf(m_ewPartner);

    lane::Entry entries[lane::kMaxEntries];
    lane::SystemColumns systems;
    int32_t refF[kSystemCount][3] = {};
    double refW[kSystemCount] = {};
    double refE[kSystemCount] = {};
    double refL[kSystemCount][3] = {};
    int refAmb[kSystemCount] = {};
    int n = 0;
    for (int i = 0; i < count && n < lane::kMaxEntries; ++i) {
        RtkSatState* s = FindSatState(sats[i]);
        const int system = SatSystemOf(sats[i]);
        if (s == nullptr || system < 0 || system >= kSystemCount)
            continue;
        const double d = s->ionoL1 - ionoC;
        if (std::abs(s->codeResDeci[0]) > kCodeResidualLimitDm || s->obs.IsL1Changed() || s->obs.IsL2Changed() ||
            !lane::Valid(*s, 0) || !lane::Valid(*s, 1) || std::fabs(d) > kCommonIonoLimitM)
            continue;
        lane::Entry e;
        if (!lane::Cache(*s, m_epochTime, e.computed, e.row))
            continue;
        e.sat = sats[i];
        e.weight = s->snrWeight;
        int column = systems.ColumnOf(system);
        const double w = s->carrier[0] - s->carrier[1];
        const int ambRounded = RoundToInt(amb[i]);
        if (column < 0) {
            int32_t f[3] = {};
            GetCarrierFreq(sats[i], &f[0], &f[1], &f[2]);
            // Lanes between close carriers are left out: 1575.42 and 1227.60 MHz are 347.82 MHz
            // apart and pass, while a gap of 51.15 MHz doesn't. The satellite is skipped before a
            // column is added, so the next one of the system can become the reference.
            if (std::fabs(static_cast<double>(f[0]) - f[1]) < kMinFreqGapHz)
                continue;
            column = systems.Add(system);
            for (int k = 0; k < 3; ++k) {
                refF[column][k] = f[k];
                refL[column][k] = s->carrier[k];
            }
            refW[column] = w;
            refE[column] = (s->carrier[p] - s->carrier[2]) - ambRounded;
            refAmb[column] = ambRounded;
            s->wlAmbDD = 0;
            e.reference = true;
        }
        const double f1 = refF[column][0];
        const double f2 = refF[column][1];
        const double fp = refF[column][p];
        const double f3 = refF[column][2];
        const double lambdaW = kSpeedOfLight / (f1 - f2);
        const double lambdaE = kSpeedOfLight / (fp - f3);
        e.column = column;
        int o = 0;
        if (!e.reference) {
            const double dL1 = s->carrier[0] - refL[column][0];
            const double dL2 = s->carrier[1] - refL[column][1];
            const double dL3 = s->carrier[2] - refL[column][2];
            const double r = ((s->carrier[p] - s->carrier[2]) - ambRounded - refE[column]) * lambdaE;
            int candidate = 0;
            if (!plain && !TripleWideCandidate(m_ewPartner, system, refF[column][0] / 1000, refF[column][1] / 1000,
                                               refF[column][2] / 1000, r, ambRounded - refAmb[column], dL1, dL2, dL3,
                                               kCandidateLimit, &candidate))
                e.bad = 1;
            // The extra-wide range r replaces the geometry, which leaves the wide-lane integer
            // against the reference. At 1575.42 and 1227.60 MHz lambdaW is about 0.862 m, so a
            // carrier difference of 12.10 cycles and r = 6.00 m give 12.10 - 6.96 = 5.14, rounded
            // to 5.
            const double v = (w - refW[column]) - r / lambdaW;
            o = RoundToInt(v);
            if (plain)
                candidate = o;
            if (m_kalmanTripleFlag == 0) {
                // The fixed wide lane gives the range from which the first carrier's integer
                // follows, and n1 - o is the second's. What the two carriers then still differ by
                // is the L1 ionosphere that this choice of o implies; more than 5 cm drops the
                // satellite altogether instead of flagging it.
                const int n1 = RoundToInt(dL1 - (w - refW[column] - o) * lambdaW * f1 / kSpeedOfLight);
                const int n2 = n1 - o;
                const double implied = ((dL1 - n1) / f1 - (dL2 - n2) / f2) * kSpeedOfLight *
                                       IonoFactor(refF[column][0], refF[column][1]);
                if (std::fabs(implied) > kImpliedIonoLimitM)
                    continue;
            }
            const int second = o + (plain ? 0 : lane::SecondNearestDirection(v, o));
            e.direction = second - o;
            if (plain && std::fabs(v - o) > kFractionLimit) {
                e.bad = 1;
            } else if (o != candidate) {
                if (second == candidate) {
                    // direction must be taken before o is overwritten, as it has to lead from the
                    // new integer back to the old one: with o = 5 and candidate 6 it becomes -1,
                    // so a later move by the solver turns 6 into 5 again.
                    e.direction = o - candidate;
                    o = candidate;
                } else if (std::fabs(v - o) > kFractionLimit) {
                    e.bad = 1;
                }
            }
            e.floatDiff = v;
            s->wlAmbDD = o;
        }
        e.fixedDiff = o;
        // The wide lane carries the L1 ionosphere enlarged by f1 / f2, about 1.283 for 1575.42 and
        // 1227.60 MHz, so d = 0.10 m takes off 0.128 m. The reference's own integer isn't known
        // here; being common to its system, it falls into that system's clock unknown.
        e.obs = (w - o) * lambdaW - f1 * d / f2;
        e.shift = e.direction * lambdaW;
        entries[n++] = e;
    }
    return SolveWideLane(kind, 0, entries, n, systems.Unknowns(), sats, amb, pos, rms);
}

// Takes the wide-lane integers in amb as given and only tests them, so it sets neither a second
// candidate nor a flag on an entry. Mode 0 applies the ionosphere gate and correction; other modes
// use the carriers uncorrected, and mode 1 makes SolveWideLane add the offset to the base
// position. It needs at least four satellites.
int CRtkEngine::VerifyLW(uint8_t mode, int count, uint8_t* sats, double* amb, Vec3& pos, double& rms)
{
    if (count <= 3 || m_baseDistanceM > kMaxBaseDistanceM || CheckSetting(49, 100000) == 0)
        return 0;
    double ionoC = 0.0;
    if (mode == 0) {
        if (m_satModel != nullptr && m_satModel->GetIonoB() > 0.2)
            return 0;
        ionoC = m_satModel != nullptr ? m_satModel->GetIonoC() : 0.0;
    }
    rms = lane::kNoRms;
    lane::Entry entries[lane::kMaxEntries];
    lane::SystemColumns systems;
    int32_t refF[kSystemCount][2] = {};
    int n = 0;
    for (int i = 0; i < count && n < lane::kMaxEntries; ++i) {
        RtkSatState* s = FindSatState(sats[i]);
        const int system = SatSystemOf(sats[i]);
        if (s == nullptr || system < 0 || system >= kSystemCount)
            continue;
        double d = 0.0;
        if (mode == 0) {
            d = s->ionoL1 - ionoC;
            if (std::fabs(d) > kCommonIonoLimitM)
                continue;
        }
        lane::Entry e;
        if (!lane::Cache(*s, m_epochTime, e.computed, e.row))
            continue;
        e.sat = sats[i];
        e.weight = s->snrWeight;
        int column = systems.ColumnOf(system);
        if (column < 0) {
            column = systems.Add(system);
            GetCarrierFreq(sats[i], &refF[column][0], &refF[column][1], nullptr);
            e.reference = true;
        }
        const double f1 = refF[column][0];
        const double f2 = refF[column][1];
        if (!(std::fabs(f1 - f2) > 0.0))
            continue;
        e.column = column;
        e.fixedDiff = RoundToInt(amb[i]);
        e.floatDiff = e.fixedDiff;
        e.obs = (s->carrier[0] - s->carrier[1] - e.fixedDiff) * kSpeedOfLight / (f1 - f2) - f1 * d / f2;
        entries[n++] = e;
    }
    return SolveWideLane(WideSolve::kVerify, mode, entries, n, systems.Unknowns(), sats, amb, pos, rms);
}

// Shared end of the wide-lane checks: solve, judge, then publish. The order matters, since the
// fixed flags, the removal count and the fix position are written only after the last rejecting
// return, so a refusal here changes none of them. pos and rms may already be changed by then.
int CRtkEngine::SolveWideLane(WideSolve kind, uint8_t mode, lane::Entry* entries, int n, int unknowns, uint8_t* sats,
                              double* amb, Vec3& pos, double& rms)
{
    const bool verify = kind == WideSolve::kVerify;
    // The verification and the plain check solve without candidates.
    const bool plainSolve = verify || kind == WideSolve::kPlain;
    CCheckSolver solver;
    solver.Reset(unknowns, 1, lane::kGrossLimitM, 0.2, 0.04, 0.08, 0.1);
    const int flagged = lane::FillSolver(solver, entries, n, unknowns);
    if (n - unknowns - flagged < 2) {
        m_log.Printf(kLogLevel, "E0733, LW Check, nSat=%d, nBad=%d, nSystem=%d\n", n, flagged, unknowns);
        return 0;
    }
    double shifts[lane::kMaxEntries];
    for (int i = 0; i < n; ++i)
        shifts[i] = entries[i].shift;
    int movedCount = 0;
    int moved[lane::kMaxEntries];
    const int bad = plainSolve ? solver.Solve(unknowns) : solver.SolveWeighted(unknowns, shifts, &movedCount, moved);
    const Vec3 correction = solver.GetPosition();
    rms = solver.GetVariance();
    const double pdop = solver.GetSigma();
    // Removed observations have to be outweighed by surplus ones: 0, 1, 2 and 3 removed give 0, 2,
    // 3 and 4. With 8 entries and 4 unknowns the surplus is 4, so two removals pass and three are
    // refused.
    const int allowance = bad < 2 ? 2 * bad : bad + 1;
    if (pdop > CheckSetting(10, 10) || rms > 0.08 || allowance >= n - unknowns) {
        m_log.Printf(kLogLevel, "E0734, LW Check, Sat:%d, System:%d, Slip:%d, Sigma=%6.3lf, PDOP=%4.1lf\n", n,
                     unknowns, bad, rms, pdop);
        return 0;
    }
    pos = lane::Add(mode == 1 ? m_basePos : m_predictedPos, correction);
    // moved holds solver positions that are used as entry indices, so entries must keep the order
    // in which they were filled in. The integer has to follow before it is stored in the states
    // and amb, or it would disagree with the solved position.
    for (int k = 0; k < movedCount; ++k) {
        if (moved[k] >= 0 && moved[k] < n)
            entries[moved[k]].fixedDiff += entries[moved[k]].direction;
    }

    int errors = 0;
    // The scan is skipped when m_stepCount[1] is at least 1 and the position lies within 0.6 m of
    // the prediction; errors then stays 0. A bad reference spoils the differences formed against
    // it, so it sets errors to n, which exceeds the number of systems and forces a refusal.
    if (kind != WideSolve::kPlain && !(m_stepCount[1] >= 1 && lane::Dist2(pos, m_predictedPos) < 0.36)) {
        for (int i = 0; i < n; ++i) {
            int sat = 0;
            int kind = 0;
            int column = 0;
            double r = 0.0;
            solver.GetObsInfo(i, &sat, &kind, &column, &r);
            if (entries[i].reference && std::fabs(r) > 0.2) {
                errors = n;
                break;
            }
            if (!entries[i].reference && std::fabs(r) > 0.1 && entries[i].bad == 0)
                ++errors;
        }
    }
    const int systemCount = unknowns - 3;
    if (kind == WideSolve::kPlain) {
        // Without the error scan the solve's own outliers judge it.
        if (bad > (n - 3) / 2) {
            m_log.Printf(kLogLevel, "E0736, LW Check Error. Sat=%d, Bad=%d, System=%d\n", n, bad, unknowns);
            return 0;
        }
    } else if (kind == WideSolve::kStrict) {
        if (errors > 0 || rms > 0.04 || movedCount > 0 || pdop > 4.0) {
            m_log.Printf(kLogLevel, "E0736, LW Check Error. Sat=%d, Error=%d, System=%d, RMS:%6.3lf\n", n, errors,
                         unknowns, rms);
            return 0;
        }
    } else if (errors > systemCount || flagged > (n - 3) / 2) {
        m_log.Printf(kLogLevel, "E0736, LW Check Error. Sat=%d, Error=%d, System=%d\n", n, errors, unknowns);
        return 0;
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
        // Cleared first, so a satellite marked '!' ends without a fix. Any other mark stores the
        // integer, but only a blank one puts the satellite into the returned list, which can
        // therefore be shorter than the set of fixed satellites.
        s->wlFixed = 0;
        const bool isBad = kind != CCheckSolver::kUsed;
        const char mark = lane::Mark(isBad, TruncToInt(r * 100.0), kWideToleranceCm);
        if (mark == '!') {
            ++removed;
        } else {
            s->wlFixed = 1;
            s->wlAmb = entries[i].fixedDiff;
            if (mark == ' ' && sats != nullptr) {
                if (amb != nullptr)
                    amb[keptCount] = entries[i].fixedDiff;
                kept[keptCount++] = static_cast<uint8_t>(entries[i].sat);
            }
        }
        AddEpochEvent(kWideEventKind, entries[i].sat, isBad, r, static_cast<uint8_t>(mark), entries[i].floatDiff);
    }
    for (int i = 0; i < keptCount; ++i)
        sats[i] = kept[i];
    m_removedTotal += removed;
    const double keptPdop = ComputePdop(keptCount, kept);
    // Poor geometry of the kept satellites empties only the returned list; their states stay
    // fixed.
    if (!verify && keptPdop > CheckSetting(73, 8))
        keptCount = 0;
    if (errors <= systemCount)
        SetFixTimeAndPos(m_epochTime, pos);
    char line[kLineSize];
    FormatCheckLine(line, kLineSize, 'W', n, unknowns, bad, errors, rms, keptPdop, pos.x, pos.y, pos.z,
                    pos.EllipsoidalHeight(), nullptr);
    m_log.Printf(kLogLevel, "%s", line);
    return keptCount;
}

int CRtkEngine::CollectEWSats(const CSystemDDBuilder& builder, uint8_t* sats, int minLock)
{
    const int p = lane::PartnerOf(m_ewPartner);
    int n = 0;
    const int ref = builder.GetRefIndex();
    const RtkSatState* r = ref > 0 ? FindSatState(ref) : nullptr;
    if (r != nullptr && lane::Valid(*r, 1) && lane::Valid(*r, 2) && lane::Lock(*r, 1) >= minLock &&
        lane::Lock(*r, 2) >= minLock && r->IsLockUnchanged())
        sats[n++] = static_cast<uint8_t>(ref);
    for (int i = 0; i < builder.GetSatCount() && n < lane::kMaxEntries; ++i) {
        const int index = builder.GetSatAt(i);
        if (index == ref)
            continue;
        const uint8_t sat = static_cast<uint8_t>(index);
        if (IsEWLocked(sat, p, minLock))
            sats[n++] = sat;
    }
    return n;
}

bool CRtkEngine::IsEWLocked(int sat, int partner, int minLock)
{
    if (!IsSatIndex(sat) || m_holdCounter[sat] != 0)
        return false;
    const RtkSatState* s = FindSatState(sat);
    return s != nullptr && lane::InDD(*s) && lane::EwLocked(*s, partner, minLock);
}

int CRtkEngine::CountLockedSats(int count, const uint8_t* sats, int minLock)
{
    const int p = lane::PartnerOf(m_ewPartner);
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += IsEWLocked(sats[i], p, minLock) ? 1 : 0;
    return n;
}

// Filters sats in place and moves the one that agrees best to the front. Each value is the
// extra-wide carrier less the first code in cycles of that lane, so two satellites with good codes
// differ by nearly a whole number. A code residual above codeLimit decimetres sets the flag: the
// satellite stays in the list but neither votes nor leads. The result is 0 when the frequency gap
// is zero or too wide, or when no two unflagged satellites agree.
int CRtkEngine::ChooseEWReference(int n, int32_t f1, int32_t f2, int32_t f3, int codeLimit, uint8_t* sats,
                                  uint8_t* flags)
{
    const int p = lane::PartnerOf(m_ewPartner);
    const double fp = p == 0 ? f1 : f2;
    if (std::fabs(fp - f3) > kMinFreqGapHz || !(std::fabs(fp - f3) > 0.0))
        return 0;
    const double lambdaE = kSpeedOfLight / (fp - f3);
    int kept = 0;
    double value[lane::kMaxEntries];
    for (int i = 0; i < n && kept < lane::kMaxEntries; ++i) {
        const RtkSatState* s = FindSatState(sats[i]);
        if (s == nullptr || !lane::Valid(*s, 0) || !lane::Valid(*s, 1) || !lane::Valid(*s, 2))
            continue;
        sats[kept] = sats[i];
        flags[kept] = std::abs(s->codeResDeci[0]) > codeLimit ? 1 : 0;
        value[kept] = (s->carrier[p] - s->carrier[2]) - s->code[0] / lambdaE;
        ++kept;
    }
    return lane::ChooseByAgreement(kept, sats, flags, value) ? kept : 0;
}

// Without ranges the integers come from the codes; with ranges they come from the range at a test
// point, and rangeIndex must then be given too. The loop has no bound of its own, so entries needs
// room for listCount items and lambdaE for one value per system. Satellites that yield no clear
// integer are left out instead of flagged.
int CRtkEngine::ExtraWideEntries(int listCount, const uint8_t* list, const double* ranges, const uint8_t* rangeIndex,
                                 lane::Entry* entries, lane::SystemColumns& systems, double* lambdaE)
{
    const int p = lane::PartnerOf(m_ewPartner);
    double refK[kSystemCount] = {};
    double refCode[kSystemCount][3] = {};
    int refRes[kSystemCount][3] = {};
    double refRange[kSystemCount] = {};
    double ionoTerm[kSystemCount] = {};   // cycles per metre of L1 ionosphere
    int n = 0;
    for (int i = 0; i < listCount; ++i) {
        RtkSatState* s = FindSatState(list[i]);
        const int system = SatSystemOf(list[i]);
        lane::Entry e;
        if (s == nullptr || !lane::Cache(*s, m_epochTime, e.computed, e.row) || std::fabs(s->ionoL1) > kEwIonoLimitM)
            continue;
        if (ranges != nullptr) {
            // The given range at the test point replaces the cached one.
            if (!IsSatIndex(list[i]) || rangeIndex[list[i]] == lane::kNoRange)
                continue;
            e.computed = ranges[rangeIndex[list[i]]];
        }
        e.sat = list[i];
        e.weight = s->snrWeight;
        double k = s->carrier[p] - s->carrier[2];
        int column = systems.ColumnOf(system);
        if (column < 0) {
            int32_t f[3] = {};
            GetCarrierFreq(list[i], &f[0], &f[1], &f[2]);
            const double fp = f[p];
            if (!(std::fabs(fp - f[2]) > 0.0))
                continue;
            column = systems.Add(system);
            lambdaE[column] = kSpeedOfLight / (fp - f[2]);
            // The ionosphere advances each carrier by its L1 delay times f1 squared / (f c)
            // cycles, so the lane sees the difference of two such terms. For 1575.42, 1227.60 and
            // 1176.45 MHz this is about -0.293 cycles per metre, and 0.40 m on L1 shifts the lane
            // by 0.117 cycles.
            ionoTerm[column] = static_cast<double>(f[0]) * f[0] * (1.0 / fp - 1.0 / f[2]) / kSpeedOfLight;
            refK[column] = k;
            refRange[column] = e.computed;
            for (int c = 0; c < 3; ++c) {
                refCode[column][c] = s->code[c];
                refRes[column][c] = s->codeResDeci[c];
            }
            e.reference = true;
        } else {
            // The float value from the range, or from the first code whose
            // residuals on both satellites are small.
            bool taken = false;
            // A given range needs one pass. Otherwise the three codes are tried in turn until one
            // has residuals below 2 m on both satellites and a float value within 0.3 of an
            // integer, for example 9.10 - 11.70 / 5.861 = 7.10, fixed to 7.
            for (int c = 0; c < (ranges != nullptr ? 1 : 3) && !taken; ++c) {
                double v = 0.0;
                if (ranges != nullptr) {
                    v = k - refK[column] - (e.computed - refRange[column]) / lambdaE[column];
                } else {
                    if (std::abs(s->codeResDeci[c]) >= kEwCodeLimitDm ||
                        std::abs(refRes[column][c]) >= kEwCodeLimitDm)
                        continue;
                    v = k - refK[column] - (s->code[c] - refCode[column][c]) / lambdaE[column];
                }
                const int f = RoundToInt(v);
                if (std::fabs(v - f) > 0.3)
                    continue;
                e.floatDiff = v;
                e.fixedDiff = f;
                e.direction = lane::SecondNearestDirection(v, f);
                taken = true;
            }
            if (!taken)
                continue;
        }
        e.column = column;
        // The correction comes after refK was saved and the integer was fixed, so both of those
        // use the raw carriers and only the observation is freed of the ionosphere.
        k += ionoTerm[column] * s->ionoL1;
        e.obs = (k - e.fixedDiff) * lambdaE[column];
        e.shift = e.direction * lambdaE[column];
        entries[n++] = e;
    }
    return n;
}

int CRtkEngine::CheckEW(double& rms, uint8_t* sats, double* amb, Vec3& pos)
{
    if (m_baseDistanceM > kMaxBaseDistanceM)
        return 0;
    rms = lane::kNoRms;
    const int minLock = CheckSetting(27, 28);
    uint8_t list[lane::kMaxEntries];
    int listCount = 0;
    int counter = m_kalman.GetEpochCount();
    for (int k = 0; k < 4; ++k) {
        const CSystemDDBuilder* builder = BuilderOfSystem(kEwSystems[k]);
        uint8_t block[lane::kMaxEntries];
        uint8_t flags[lane::kMaxEntries];
        int m = CollectEWSats(*builder, block, minLock);
        if (m > 1) {
            int32_t f[3] = {};
            GetCarrierFreq(lane::kEwFrequencySat[k], &f[0], &f[1], &f[2]);
            m = ChooseEWReference(m, f[0], f[1], f[2], kEwCodeLimitDm, block, flags);
        }
        // The block is copied in a circle from counter % m, and ExtraWideEntries takes the first
        // usable satellite as reference: with 4 satellites and an epoch count of 10 the first
        // block's order is 2, 3, 0, 1. An empty block never reaches the modulo.
        for (int i = 0; i < m && listCount < lane::kMaxEntries; ++i) {
            list[listCount++] = block[counter % m];
            ++counter;
        }
    }

    lane::Entry entries[lane::kMaxEntries];
    lane::SystemColumns systems;
    double lambdaE[kSystemCount] = {};
    const int n = ExtraWideEntries(listCount, list, nullptr, nullptr, entries, systems, lambdaE);

    const int unknowns = systems.Unknowns();
    CCheckSolver solver;
    const int flagged = lane::FillExtraWideSolver(solver, entries, n, unknowns);
    if (n - unknowns - flagged < 2) {
        m_log.Printf(kLogLevel, "E0733, EW Check, Sat=%d, Bad=%d, System=%d\n", n, flagged, unknowns);
        return 0;
    }
    double shifts[lane::kMaxEntries];
    for (int i = 0; i < n; ++i)
        shifts[i] = entries[i].shift;
    int movedCount = 0;
    int moved[lane::kMaxEntries];
    const int bad = solver.SolveWeighted(unknowns, shifts, &movedCount, moved);
    const Vec3 correction = solver.GetPosition();
    rms = solver.GetVariance();
    const double pdop = solver.GetSigma();
    if (pdop > CheckSetting(10, 10) || rms > 0.5) {
        m_log.Printf(kLogLevel, "E0774, EW Check, Sat=%d, Bad=%d, System=%d, PDOP=%5.1lf, sigma=%5.3lf\n", n, bad,
                     unknowns, pdop, rms);
        return 0;
    }
    pos = lane::Add(m_predictedPos, correction);
    for (int k = 0; k < movedCount; ++k) {
        if (moved[k] >= 0 && moved[k] < n)
            entries[moved[k]].fixedDiff += entries[moved[k]].direction;
    }

    int keptCount = 0;
    int removed = 0;
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int kind = 0;
        int column = 0;
        double r = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &column, &r);
        RtkSatState* s = FindSatState(entries[i].sat);
        // A reference off by more than 1 m makes the integers of its system doubtful, so nothing
        // is returned as kept, though pos and rms are already set.
        if (entries[i].reference && std::fabs(r) > 1.0) {
            keptCount = 0;
            break;
        }
        s->ewResidualCm = TruncToInt(r * 100.0);
        const bool isBad = kind != CCheckSolver::kUsed;
        // The tolerance is a fifth of the lane in centimetres: a lane of 5.861 m gives 117 cm.
        const char mark = lane::Mark(isBad, s->ewResidualCm, TruncToInt(20.0 * lambdaE[entries[i].column]));
        if (mark == '!') {
            s->ewFixed = 0;
            s->hasFreq[2] = 0;
            ++removed;
        } else {
            s->ewFixed = 1;
            s->ewAmb = entries[i].fixedDiff;
            if (mark == ' ') {
                if (sats != nullptr && amb != nullptr) {
                    sats[keptCount] = static_cast<uint8_t>(entries[i].sat);
                    amb[keptCount] = entries[i].fixedDiff;
                }
                ++keptCount;
            }
        }
        AddEpochEvent(kExtraWideEventKind, entries[i].sat, isBad, r, static_cast<uint8_t>(mark),
                      entries[i].floatDiff);
    }
    m_removedTotal += removed;
    SaveEWPosition(m_epochTime, pos);
    char line[kLineSize];
    FormatCheckLine(line, kLineSize, 'E', n, unknowns, bad, removed, rms, pdop, pos.x, pos.y, pos.z,
                    pos.EllipsoidalHeight(), nullptr);
    m_log.Printf(kLogLevel, "%s", line);
    return keptCount;
}

// Returns how far the chain came: 0 without an extra-wide result, 1 when the wide lane fails or
// disagrees with the known position, 2 when it holds but L1 doesn't, and 3 when L1 starts a fast
// fix. A passing L1 under solution type 4 also gives 2, with checkCount set, so callers must read
// both. checkSats and amb are working arrays that the stages overwrite.
int CRtkEngine::CheckFloatFix(double* rms, int* checkCount, uint8_t* checkSats)
{
    *rms = 99.0;
    *checkCount = 0;
    double amb[lane::kMaxEntries] = {};
    Vec3 posEW;
    const int a = CheckEW(*rms, checkSats, amb, posEW);
    if (a <= 0)
        return 0;
    int count = 0;
    CountSatsBySystem(a, count, checkSats, amb, 2);
    Vec3 posLW;
    const int b = CheckLW(0, count, checkSats, amb, posLW, *rms);
    if (b < 1) {
        *checkCount = 0;
        return 1;
    }
    const int gap = static_cast<int>(FoldWeekS(static_cast<int>(m_epochTime) - m_lastFixTime));
    bool consistent = m_stepCount[1] >= kFloatFixStepCount && lane::Dist2(posLW, m_predictedPos) < kFloatFixAgreeSq;
    // The extra-wide position is the fallback judge only when no step was counted or m_lastFixTime
    // lies more than 60 s back; otherwise a wide lane that contradicts the prediction is refused.
    if (!consistent && (gap > kFloatFixGapS || m_stepCount[1] == 0))
        consistent = lane::Dist2(posLW, posEW) < kFloatFixAgreeSq;
    if (!consistent)
        return 1;
    CountSatsBySystem(b, count, checkSats, amb, 2);
    m_fastFixCounts[0] = count;
    Vec3 posL1;
    const int c = CheckL1(0, count, checkSats, amb, posL1, *rms);
    if (c > 0 && IsPositionConsistent(gap, posLW, posL1)) {
        m_fastFixCounts[1] = c;
        *checkCount = c;
        if (m_solutionType != 4) {
            m_fastFix = 1;
            return 3;
        }
    }
    return 2;
}

}  // namespace kinra
