// The bridge re-solves: after a gap, the integer cycle changes of the
// double-differenced ambiguities are found kind by kind (extra-wide lane,
// wide lane, L1) from the carrier changes of slot D and confirmed by
// solving the rover position with the check solver.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"

#include <cmath>
#include <cstdlib>

namespace kinra {

namespace {

// In metres. It is compared with observed minus range before the system's bias has been solved, so
// it must leave room for that bias.
constexpr double kGrossLimit = 333333.0;
// SolveEwl treats a code value smaller than this as missing and goes on to the next code.
constexpr double kAbsent = 1e-20;
// Each solve stores this in the caller's variance first, so an early return leaves a value above
// all the acceptance limits used here.
constexpr double kNoVariance = 99.9;
// A system reference needs its first two carriers apart by 100 MHz, else
// its wide lane is meaningless.
constexpr double kMinLaneSplitHz = 100000000.0;
// The solved position must keep the saved position's geocentric radius.
constexpr double kMaxRadiusChange = 0.2;

// The check solver's settings of one re-solve (after the unknown count).
struct SolverLimits {
    int minExtra;
    double outlierThreshold;
    double sigmaFloor;
    double rmsLimit;
    double residualLimit;
};
// The outlier and residual limits shrink with the lane's wavelength: 1.0 for the extra-wide lane,
// 0.2 and 0.1 for the wide lane, 0.05 for L1.
constexpr SolverLimits kEwlLimits{2, 1.0, 0.08, 0.4, 1.0};
// Besides SolveWideLane, the solves with given integers use this set: CheckWideLaneFix, CheckL1Fix
// and ResolveL1Stored.
constexpr SolverLimits kWideLimits{1, 0.2, 0.04, 0.08, 0.1};
constexpr SolverLimits kDirectLimits{2, 0.2, 0.08, 0.08, 0.1};
constexpr SolverLimits kL1Limits{1, 0.05, 0.005, 0.03, 0.05};

// Direction of the second-nearest integer of x: -1 or +1.
int AlternativeOffset(double x)
{
    // For 3.2 the nearest is 3; 2.7 also rounds to 3, so 3.7 decides and gives 4, hence +1. For
    // 2.8 the nearest is 3 and 2.3 rounds to 2, hence -1.
    const int nearest = RoundToInt(x);
    int second = RoundToInt(x - 0.5);
    if (second == nearest)
        second = RoundToInt(x + 0.5);
    return second - nearest;
}

// Distance to the nearest integer in cycles, from 0 to 0.5: both 7.8 and 8.2 give 0.2.
double Fraction(double x) { return std::fabs(x - RoundToInt(x)); }

double Dot3(const double* a, const Vec3& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }

struct ResolveObs {
    BridgeSatEntry* entry = nullptr;
    int sat = 0;
    int system = 0;
    int group = 0;          // the system's bias unknown (0-based after the position)
    bool isReference = false;
    // Carrier or lane combination in cycles; lambda turns it into metres once N is taken off.
    double combination = 0.0;
    double lambda = 0.0;
    // Integer taken off the combination. Where a solve searches the integers itself, the reference
    // has 0 and the others count relative to it. Any constant shared by a whole group goes into
    // the group's bias.
    int N = 0;
    // Step from N to the second-nearest integer. It is 0 where the integers are given, which
    // leaves the solver no alternative.
    int M = 0;
    // A bad observation stays in the set and is handed to the solver as excluded, so its residual
    // can still be judged afterwards.
    bool bad = false;
    int mark = 0;           // SolveEwl: 1 disagreeing, 2 geometry only
};

// The observations of one re-solve, grouped by system in the order their
// references were met.
struct ResolveSet {
    ResolveObs obs[CCheckSolver::kMaxObs];
    int count = 0;
    int systems = 0;
    // Changes only when a reference is added. A satellite refused as reference thus leaves the
    // system open and the next candidate gets its turn. A system that comes back after another one
    // starts a second group with its own bias.
    int lastSystem = -1;

    bool Full() const { return count >= CCheckSolver::kMaxObs; }
    // Starts a new system group when the satellite's system changes.
    bool IsNewSystem(int system) const { return system != lastSystem; }
    // The caller must have tested Full(), as the array bound is not checked here. The first
    // observation of a system must be added as its reference, because the group index is derived
    // from the number of references so far.
    ResolveObs& Add(BridgeSatEntry& e, int system, bool isReference, double combination, double lambda, int N, int M,
                    bool bad)
    {
        if (isReference) {
            lastSystem = system;
            ++systems;
        }
        ResolveObs& o = obs[count++];
        o.entry = &e;
        o.sat = e.satellite;
        o.system = system;
        o.group = systems - 1;
        o.isReference = isReference;
        o.combination = combination;
        o.lambda = lambda;
        o.N = N;
        o.M = M;
        o.bad = bad;
        return o;
    }
    int BadCount() const
    {
        int bad = 0;
        for (int i = 0; i < count; ++i)
            bad += obs[i].bad ? 1 : 0;
        return bad;
    }
    // Closes the gaps in place and keeps the order. References carry mark 0, so dropping mark 1 or
    // 2 leaves them in and the group numbers stay valid.
    void Drop(int mark)
    {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            if (obs[i].mark != mark)
                obs[kept++] = obs[i];
        }
        count = kept;
    }
};

struct SolveOutcome {
    int obsCount = 0;
    int unknowns = 0;
    int rejected = 0;
    double variance = kNoVariance;
    double dilution = 99.99;
    Vec3 correction;
};

double Observed(const ResolveObs& o) { return (o.combination - o.N) * o.lambda; }

// Fills the check solver with the set and solves it (weighted with the
// alternative integers as jumps, or plain).
SolveOutcome RunSolve(CCheckSolver& solver, ResolveSet& set, const SolverLimits& limits, bool weighted)
{
    // The set is changed by the solve: observations may turn bad here, and in a weighted solve N
    // may move to its alternative. Callers must therefore read N after this call and not before.
    SolveOutcome out;
    // Three position unknowns and one bias per system group, so two groups make five.
    out.unknowns = set.systems + 3;
    solver.Reset(out.unknowns, limits.minExtra, kGrossLimit, limits.outlierThreshold, limits.sigmaFloor,
                 limits.rmsLimit, limits.residualLimit);
    double jumps[CCheckSolver::kMaxObs] = {};
    for (int i = 0; i < set.count; ++i) {
        ResolveObs& o = set.obs[i];
        const double observed = Observed(o);
        if (std::fabs(observed - o.entry->range) > kGrossLimit)
            o.bad = true;
        double row[CCheckSolver::kMaxUnknowns] = {};
        for (int k = 0; k < 3; ++k)
            row[k] = o.entry->lineOfSight[k];
        row[3 + o.group] = 1.0;
        // Bad observations are added too, marked as excluded, so that the solver's index equals
        // the set's index. ResultOf and the list of changed integers both depend on that match.
        solver.AddObs(o.sat, observed, o.entry->range, o.entry->weight, o.bad ? CCheckSolver::kExcluded : CCheckSolver::kUsed,
                      o.group, out.unknowns, row);
        // The jump is in metres: what the observation would shift by if N moved by M.
        jumps[i] = o.M * o.lambda;
    }
    if (weighted) {
        int listed = 0;
        int list[CCheckSolver::kMaxObs] = {};
        out.rejected = solver.SolveWeighted(out.unknowns, jumps, &listed, list);
        // For the observations the solver lists, the alternative integer is taken over: N = 5 with
        // M = -1 becomes 4. M keeps its sign, so it no longer points to the other candidate
        // afterwards.
        for (int j = 0; j < listed; ++j) {
            if (list[j] >= 0 && list[j] < set.count)
                set.obs[list[j]].N += set.obs[list[j]].M;
        }
    } else {
        out.rejected = solver.Solve(out.unknowns);
    }
    out.obsCount = solver.GetObsCount();
    out.correction = solver.GetPosition();
    out.variance = solver.GetVariance();
    // The dilution is what callers hold against limits from 8 to 20 and log as PDOP, while the
    // variance is what they log as sigma.
    out.dilution = solver.GetSigma();
    return out;
}

// The slip term of the acceptance tests.
int SlipTerm(int rejected) { return rejected < 2 ? 2 * rejected : rejected + 1; }

struct ObsResult {
    bool bad = false;
    double residual = 0.0;
};

// Index i is the position in the set. Bad covers both what was excluded before the solve and what
// the solver itself put aside.
ObsResult ResultOf(const CCheckSolver& solver, int i)
{
    int sat = 0;
    int kind = 0;
    int clock = 0;
    double residual = 0.0;
    solver.GetObsInfo(i, &sat, &kind, &clock, &residual);
    return ObsResult{kind != CCheckSolver::kUsed, residual};
}

}  // namespace

void CBridgeSolver::LogSolvedPosition(const Vec3& p)
{
    Blh b;
    b.FromXyz(p.x, p.y, p.z);
    Log(" (xyz:%14.3lf %14.3lf %14.3lf, h:%8.3lf)", p.x, p.y, p.z, b.heightM);
}

// Compares distances from the coordinate origin, so a height error shows almost in full while a
// shift along the ground shows little. It thus lets the rover move but not change height by much.
bool CBridgeSolver::RadiusKept(const Vec3& p) const
{
    return std::fabs(p.Norm() - m_referencePosition.Norm()) <= kMaxRadiusChange;
}

// Lists candidates system by system, each list started at a place that depends on the match
// counter. The solves take the first usable candidate of a system as its reference, so another
// counter value can try another reference.
int CBridgeSolver::BuildRotatedCandidates(bool ewl, uint8_t* out)
{
    // The carriers of each system's first index stand for the system.
    static constexpr int kFirstIndex[4] = {1, 141, 159, 71};
    // The position runs on from one system to the next. With a counter of 7 and five candidates
    // the order is 2, 3, 4, 0, 1, and the next system starts from 2.
    int p = m_matchCounter;
    int total = 0;
    for (int g = 0; g < 4; ++g) {
        uint8_t list[kMaxEpochSats] = {};
        uint8_t marks[kMaxEpochSats] = {};
        int c = ewl ? CollectEwlCandidates(g, list, 28) : CollectWideLaneCandidates(g, list, 28);
        if (c > 1) {
            int32_t f[3];
            GetCarriers(kFirstIndex[g], f);
            c = ewl ? ChooseEwlReference(c, f[0], f[1], f[2], 0, list, marks)
                    : ChooseWideLaneReference(c, f[0], f[1], 0, list, marks);
        }
        // An empty list skips the loop, so the modulo never sees a zero count.
        for (int i = 0; i < c && total < kMaxEpochSats; ++i) {
            p %= c;
            out[total++] = list[p];
            ++p;
        }
    }
    return total;
}

// Finds each satellite's integer twice, from code and from geometry, and lets the number of
// disagreements decide which source to believe. The surviving set is solved for position and
// system biases, and the integers that fit are stored in slot D. Returns the number of satellites
// that fit cleanly; 0 means failure, though position may already have been written.
int CBridgeSolver::SolveEwl(double* variance, uint8_t* satsOut, double* intsOut, Vec3* position)
{
    Log("-- Bridge Sovle LE:");
    if (variance != nullptr)
        *variance = kNoVariance;
    uint8_t cand[kMaxEpochSats] = {};
    const int nc = BuildRotatedCandidates(true, cand);
    const int sel = m_flags[kFlagFrequency] == 1 ? 0 : 1;

    ResolveSet set;
    const BridgeSatEntry* ref = nullptr;
    double d0 = 0.0;
    double g0 = 0.0;
    double lambda = 0.0;
    int disagreements = 0;
    for (int i = 0; i < nc && !set.Full(); ++i) {
        BridgeSatEntry* e = m_slotD.FindSat(cand[i]);
        if (e == nullptr || !e->used)
            continue;
        const int g = SatSystemOf(e->satellite);
        const double d = e->carrier[sel] - e->carrier[2];
        if (set.IsNewSystem(g)) {
            int32_t f[3];
            GetCarriers(e->satellite, f);
            // Equal carriers would give a division by zero. Skipping leaves the system without a
            // reference, so the next candidate is tried.
            if (f[sel] == f[2])
                continue;
            lambda = kSpeedOfLight / (static_cast<double>(f[sel]) - f[2]);
            ref = e;
            d0 = d;
            g0 = e->range + e->projection;
            set.Add(*e, g, true, d, lambda, 0, 0, false);
            continue;
        }
        bool codeOk = false;
        double x = 0.0;
        // The first code present on both satellites that lands within 0.3 cycle of an integer is
        // used; the remaining ones are not consulted.
        for (int k = 0; k < 3 && !codeOk; ++k) {
            if (std::fabs(e->code[k]) < kAbsent || std::fabs(ref->code[k]) < kAbsent)
                continue;
            const double xk = (d - d0) - (e->code[k] - ref->code[k]) / lambda;
            if (Fraction(xk) < 0.3) {
                x = xk;
                codeOk = true;
            }
        }
        // The same difference with the predicted ranges in place of the code. It is as good as the
        // match position, while the code version does not depend on that position.
        const double xg = (d - d0) - ((e->range + e->projection) - g0) / lambda;
        const bool geometryOk = Fraction(xg) < 0.3;
        int mark = 0;
        // Four cases follow. If both agree, the code value is used unmarked. If they differ, say
        // 4.1 from geometry and 5.2 from code, 5 is kept under mark 1. Geometry alone gives mark
        // 2. Code alone stays unmarked but counts as a disagreement, and with neither the
        // satellite is left out.
        if (geometryOk && codeOk) {
            if (RoundToInt(xg) != RoundToInt(x)) {
                ++disagreements;
                mark = 1;
            }
        } else if (geometryOk) {
            x = xg;
            mark = 2;
        } else if (codeOk) {
            ++disagreements;
        } else {
            continue;
        }
        set.Add(*e, g, false, d, lambda, RoundToInt(x), AlternativeOffset(x), false).mark = mark;
    }
    // Few disagreements: the geometry holds and the code is the outlier.
    if (disagreements < 4) {
        set.Drop(1);
        m_flags[kFlagRetryDirect] = 1;
    } else {
        // With four or more disagreements the geometry is doubted instead: satellites resting on
        // it alone go, and those with mark 1 stay with their code integer.
        set.Drop(2);
        m_flags[kFlagRetryDirect] = 0;
    }

    const int bad = set.BadCount();
    CCheckSolver solver;
    // At least two observations more than unknowns are needed, or outliers could not be told
    // apart. With two systems, that is 5 unknowns, seven usable observations are required.
    if (set.count - (set.systems + 3) - bad <= 1) {
        Log(" Sat=%d, Bad=%d, System=%d\n", set.count, bad, set.systems);
        return 0;
    }
    const SolveOutcome s = RunSolve(solver, set, kEwlLimits, true);
    if (variance != nullptr)
        *variance = s.variance;
    if (s.dilution > 20.0 || s.variance > 0.5) {
        Log(" Sat=%d, Bad=%d, System=%d, PDOP=%5.1lf, sigma=%5.3lf\n", s.obsCount, s.rejected, s.unknowns, s.dilution,
            s.variance);
        return 0;
    }
    // The ranges belong to the match position, so the solved correction is added to it.
    const Vec3 solved{m_matchPosition.x + s.correction.x, m_matchPosition.y + s.correction.y,
                      m_matchPosition.z + s.correction.z};
    if (position != nullptr)
        *position = solved;
    LogSolvedPosition(solved);

    // A system whose reference does not fit is rejected whole.
    bool rejectedGroup[CCheckSolver::kMaxObs] = {};
    // This runs as a pass of its own so that a group is known to be rejected before any of its
    // entries is written. Those entries then keep the bridge state they had.
    for (int i = 0; i < set.count; ++i) {
        if (set.obs[i].isReference && std::fabs(ResultOf(solver, i).residual) > 1.5)
            rejectedGroup[set.obs[i].group] = true;
    }
    int count = 0;
    for (int i = 0; i < set.count; ++i) {
        ResolveObs& o = set.obs[i];
        BridgeSatEntry& e = *o.entry;
        const ObsResult r = ResultOf(solver, i);
        if (rejectedGroup[o.group]) {
            Log(" %3d#", o.sat);
            continue;
        }
        if (!r.bad) {
            Log(" %3d ", o.sat);
            e.bridged[kKindEwl] = 1;
            e.bridgedIntegers[kKindEwl] = o.N;
            if (satsOut != nullptr && intsOut != nullptr) {
                satsOut[count] = static_cast<uint8_t>(o.sat);
                intsOut[count] = o.N;
            }
            // The limit is a fifth of a wavelength, in centimetres. At 5.86 m, the GPS lane of L2
            // and L5, it is 117 cm. Beyond it the bridge is cleared and the third carrier is
            // marked invalid.
            ++count;
        } else if (std::abs(TruncToInt(r.residual * 100.0)) > TruncToInt(20.0 * o.lambda)) {
            Log(" %3d!", o.sat);
            e.bridged[kKindEwl] = 0;
            e.valid[2] = 0;
        } else {
            Log(" %3d*", o.sat);
            // A moderate misfit still stores the integer, but the satellite is neither counted nor
            // put in the output lists.
            e.bridged[kKindEwl] = 1;
            e.bridgedIntegers[kKindEwl] = o.N;
        }
    }
    if (count > 0)
        Log("; Pass[%d]\n", count);
    else
        Log("\n");
    return count;
}

// Resolves the wide lane from geometry alone, without extra-wide integers, and so depends on a
// good match position. For that reason the result must also keep the saved radius. The output
// lists are optional and the count is kept without them.
int CBridgeSolver::SolveWideLaneDirect(double* variance, uint8_t* satsOut, double* intsOut, Vec3* position)
{
    Log("-- Bridge Sovle Lw:");
    if (variance != nullptr)
        *variance = kNoVariance;
    uint8_t cand[kMaxEpochSats] = {};
    const int nc = BuildRotatedCandidates(false, cand);

    ResolveSet set;
    double w0 = 0.0;
    double g0 = 0.0;
    double lambda = 0.0;
    for (int i = 0; i < nc && !set.Full(); ++i) {
        BridgeSatEntry* e = m_slotD.FindSat(cand[i]);
        if (e == nullptr || !e->used)
            continue;
        const int g = SatSystemOf(e->satellite);
        const double w = e->carrier[0] - e->carrier[1];
        if (set.IsNewSystem(g)) {
            int32_t f[3];
            GetCarriers(e->satellite, f);
            if (f[0] == f[1])
                continue;
            lambda = kSpeedOfLight / (static_cast<double>(f[0]) - f[1]);
            w0 = w;
            g0 = e->range + e->projection;
            set.Add(*e, g, true, w, lambda, 0, 0, false);
            continue;
        }
        // Predicted ranges stand in for the true ones. On the GPS L1 and L2 lane of 0.86 m, the
        // 0.3 cycle allowed below is about 26 cm of combined error.
        const double x = (w - w0) - ((e->range + e->projection) - g0) / lambda;
        if (Fraction(x) >= 0.3)
            continue;
        set.Add(*e, g, false, w, lambda, RoundToInt(x), AlternativeOffset(x), false);
    }

    const int bad = set.BadCount();
    CCheckSolver solver;
    if (set.count - (set.systems + 3) - bad <= 1) {
        Log(" Sat=%d, Bad=%d, System=%d\n", set.count, bad, set.systems);
        return 0;
    }
    const SolveOutcome s = RunSolve(solver, set, kDirectLimits, true);
    if (variance != nullptr)
        *variance = s.variance;
    if (s.dilution > 20.0 || s.variance > 0.5) {
        Log(" Sat=%d, Bad=%d, System=%d, PDOP=%5.1lf, sigma=%5.3lf\n", s.obsCount, s.rejected, s.unknowns, s.dilution,
            s.variance);
        return 0;
    }
    const Vec3 solved{m_matchPosition.x + s.correction.x, m_matchPosition.y + s.correction.y,
                      m_matchPosition.z + s.correction.z};
    if (position != nullptr)
        *position = solved;
    LogSolvedPosition(solved);

    int count = 0;
    bool aborted = false;
    for (int i = 0; i < set.count && !aborted; ++i) {
        ResolveObs& o = set.obs[i];
        BridgeSatEntry& e = *o.entry;
        const ObsResult r = ResultOf(solver, i);
        // Unlike in SolveEwl, one misfitting reference ends the whole solve. Entries handled
        // before that keep what was written to them; the returned count is set to 0.
        if (o.isReference && std::fabs(r.residual) > 1.5) {
            Log(" %3d#", o.sat);
            aborted = true;
        } else if (!r.bad) {
            Log(" %3d ", o.sat);
            e.bridged[kKindWl] = 1;
            e.bridgedIntegers[kKindWl] = o.N;
            if (satsOut != nullptr && intsOut != nullptr) {
                satsOut[count] = static_cast<uint8_t>(o.sat);
                intsOut[count] = o.N;
            }
            ++count;
        } else if (std::abs(TruncToInt(r.residual * 100.0)) > TruncToInt(20.0 * o.lambda)) {
            Log(" %3d!", o.sat);
            e.bridged[kKindWl] = 0;
            e.valid[2] = 0;
        } else {
            Log(" %3d*", o.sat);
            e.bridged[kKindWl] = 1;
            e.bridgedIntegers[kKindWl] = o.N;
        }
    }
    // The radius is tested after the entries and position have been written, so a caller must go
    // by the returned count.
    if (aborted || !RadiusKept(solved))
        count = 0;
    if (count > 0)
        Log("; Pass[%d]\n", count);
    else
        Log("\n");
    return count;
}

// On entry sats and ints hold satellites with their extra-wide integers; on return their first
// entries hold the accepted satellites with wide-lane integers. The overwrite is harmless to the
// solve because the inputs have been copied into the set by then, and the set has at most n
// members.
int CBridgeSolver::SolveWideLane(int /*unused*/, int n, uint8_t* sats, double* ints, Vec3* position, double* variance)
{
    Log("-- Bridge Sovle LW:");
    if (variance != nullptr)
        *variance = kNoVariance;
    const int sel = m_flags[kFlagFrequency] == 1 ? 0 : 1;
    ResolveSet set;
    double lambdaE = 0.0;
    double lambdaW = 0.0;
    double w0 = 0.0;
    double e0 = 0.0;
    int ewl0 = 0;
    double c0[3] = {};
    int32_t f[3] = {};
    for (int i = 0; sats != nullptr && ints != nullptr && i < n && !set.Full(); ++i) {
        BridgeSatEntry* e = m_slotD.FindSat(sats[i]);
        if (e == nullptr || !e->valid[0] || !e->valid[1])
            continue;
        const int g = SatSystemOf(e->satellite);
        const double w = e->carrier[0] - e->carrier[1];
        const int ewl = RoundToInt(ints[i]);
        // With its integer removed, the extra-wide combination measures range up to a bias common
        // to the system. That bias cancels in the difference to the reference.
        const double ew = (e->carrier[sel] - e->carrier[2]) - ewl;
        if (set.IsNewSystem(g)) {
            GetCarriers(e->satellite, f);
            if (std::fabs(static_cast<double>(f[0]) - f[1]) < kMinLaneSplitHz || f[sel] == f[2])
                continue;
            lambdaE = kSpeedOfLight / (static_cast<double>(f[sel]) - f[2]);
            lambdaW = kSpeedOfLight / (static_cast<double>(f[0]) - f[1]);
            w0 = w;
            e0 = ew;
            ewl0 = ewl;
            for (int k = 0; k < 3; ++k)
                c0[k] = e->carrier[k];
            set.Add(*e, g, true, w, lambdaW, 0, 0, false);
            continue;
        }
        // Range difference to the reference in metres, free of the match position. Its noise is
        // that of the extra-wide lane, so a second derivation is asked for below.
        const double R = (ew - e0) * lambdaE;
        int candidate = 0;
        bool bad = !WideLaneFromEwl(m_flags[kFlagFrequency], g, f[0] / 1000, f[1] / 1000, f[2] / 1000, R, ewl - ewl0,
                                    e->carrier[0] - c0[0], e->carrier[1] - c0[1], e->carrier[2] - c0[2], 0.3,
                                    &candidate);
        // Wide-lane ambiguity relative to the reference, as a real number.
        const double x = (w - w0) - R / lambdaW;
        int N = RoundToInt(x);
        int M = AlternativeOffset(x);
        if (N != candidate) {
            // The other derivation wins if it names the second-nearest integer. For x = 4.45, N is
            // 4 and M is +1; a candidate of 5 makes N 5 and M -1, so that the solver can still
            // step back to 4.
            if (N + M == candidate) {
                N = candidate;
                M = -M;
            } else if (std::fabs(x - N) > 0.3) {
                bad = true;
            }
        }
        set.Add(*e, g, false, w, lambdaW, N, M, bad);
    }

    const int bad = set.BadCount();
    CCheckSolver solver;
    if (set.count - (set.systems + 3) - bad <= 1) {
        Log(" nSat=%d, nBad=%d, nSystem=%d\n", set.count, bad, set.systems);
        return 0;
    }
    const SolveOutcome s = RunSolve(solver, set, kWideLimits, true);
    if (variance != nullptr)
        *variance = s.variance;
    // SlipTerm gives 0, 2, 3, 4 for 0, 1, 2, 3 rejected. With 9 observations and 5 unknowns the
    // spare is 4, so two rejections pass and three fail.
    if (s.dilution > 15.0 || s.variance > 0.08 || SlipTerm(s.rejected) >= s.obsCount - s.unknowns) {
        Log(" Sat:%d, System:%d, Slip:%d, Sigma=%6.3lf, PDOP=%4.1lf\n", s.obsCount, s.unknowns, s.rejected, s.variance,
            s.dilution);
        return 0;
    }
    const Vec3 solved{m_matchPosition.x + s.correction.x, m_matchPosition.y + s.correction.y,
                      m_matchPosition.z + s.correction.z};
    if (position != nullptr)
        *position = solved;
    LogSolvedPosition(solved);

    bool rejectedGroup[CCheckSolver::kMaxObs] = {};
    int count = 0;
    for (int i = 0; i < set.count; ++i) {
        ResolveObs& o = set.obs[i];
        BridgeSatEntry& e = *o.entry;
        // Works in a single pass because a group's reference is its first member. Once it fails,
        // the rest of the group is passed over and keeps its earlier bridge state.
        if (rejectedGroup[o.group]) {
            Log(" %3d", o.sat);
            continue;
        }
        e.bridged[kKindWl] = 0;
        const ObsResult r = ResultOf(solver, i);
        char mark = ' ';
        // An observation the solver put aside is still accepted while its residual is under 9 cm;
        // it gets a star and counts like the others.
        if (r.bad)
            mark = std::abs(TruncToInt(r.residual * 100.0)) < 9 ? '*' : '!';
        Log(" %3d%c", o.sat, mark);
        if (mark == '!') {
            if (o.isReference)
                rejectedGroup[o.group] = true;
            continue;
        }
        e.bridged[kKindWl] = 1;
        e.bridgedIntegers[kKindWl] = o.N;
        // Accepted satellites are packed to the front, so later entries of both arrays may hold
        // old input. The returned count is what bounds the valid part.
        sats[count] = static_cast<uint8_t>(o.sat);
        ints[count] = o.N;
        ++count;
    }
    // A dilution between 10 and 15 passes the earlier test, so position and entries are written,
    // yet no satellite is reported as passed.
    if (s.dilution > 10.0)
        count = 0;
    if (count > 0)
        Log("; Pass[%d]\n", count);
    else
        Log("\n");
    return count;
}

// Takes the wide-lane integers as settled and derives L1 from the ranges they give. Accepted
// satellites are packed to the front of sats, but wlInts is left as it was, so the two arrays need
// not line up after the call.
int CBridgeSolver::SolveL1(int /*unused*/, int n, uint8_t* sats, const double* wlInts, Vec3* position,
                           double* variance)
{
    Log("-- Bridge Sovle L1:");
    if (variance != nullptr)
        *variance = kNoVariance;
    ResolveSet set;
    double lambda1 = 0.0;
    double lambdaW = 0.0;
    double R0 = 0.0;
    double c10 = 0.0;
    for (int i = 0; sats != nullptr && wlInts != nullptr && i < n && !set.Full(); ++i) {
        BridgeSatEntry* e = m_slotD.FindSat(sats[i]);
        if (e == nullptr || !e->valid[0])
            continue;
        const int g = SatSystemOf(e->satellite);
        if (set.IsNewSystem(g)) {
            int32_t f[3];
            GetCarriers(e->satellite, f);
            if (std::fabs(static_cast<double>(f[0]) - f[1]) < kMinLaneSplitHz || f[0] == 0)
                continue;
            lambda1 = kSpeedOfLight / f[0];
            lambdaW = kSpeedOfLight / (static_cast<double>(f[0]) - f[1]);
            // Wide-lane carrier range of the reference in metres. The differences taken from it
            // below cancel the bias shared by the system.
            R0 = (e->carrier[0] - e->carrier[1] - wlInts[i]) * lambdaW;
            c10 = e->carrier[0];
            set.Add(*e, g, true, e->carrier[0], lambda1, 0, 0, false);
            continue;
        }
        const double R = (e->carrier[0] - e->carrier[1] - wlInts[i]) * lambdaW;
        // For GPS L1 a cycle is 0.19 m, so the quarter cycle allowed below is about 48 mm of
        // wide-lane range error. A satellite beyond that goes in as bad and does not shape the
        // solution.
        const double x = (e->carrier[0] - c10) - (R - R0) / lambda1;
        const int N = RoundToInt(x);
        set.Add(*e, g, false, e->carrier[0], lambda1, N, AlternativeOffset(x), std::fabs(x - N) > 0.25);
    }

    const int bad = set.BadCount();
    CCheckSolver solver;
    if (set.count - (set.systems + 3) - bad <= 1) {
        Log(" Sat=%d, Slip=%d, System=%d\n", set.count, bad, set.systems);
        return 0;
    }
    const SolveOutcome s = RunSolve(solver, set, kL1Limits, true);
    if (variance != nullptr)
        *variance = s.variance;
    // Besides the quality limits, at least half of the n requested satellites must be used and at
    // most a third rejected. With n = 10 and 8 observations, two rejections pass (12 against 10, 8
    // against 6), while three fail as 8 is below 9.
    if (s.dilution > 10.0 || s.variance > 0.03 || 2 * (s.obsCount - s.rejected) < n || s.obsCount < 3 * s.rejected) {
        Log(" Sat=%d, Slip=%d, System=%d, Sigma=%6.3lf, PDOP=%4.1lf\n", s.obsCount, s.rejected, s.unknowns, s.variance,
            s.dilution);
        return 0;
    }
    const Vec3 solved{m_matchPosition.x + s.correction.x, m_matchPosition.y + s.correction.y,
                      m_matchPosition.z + s.correction.z};
    if (position != nullptr)
        *position = solved;
    LogSolvedPosition(solved);

    bool rejectedGroup[CCheckSolver::kMaxObs] = {};
    int count = 0;
    for (int i = 0; i < set.count; ++i) {
        ResolveObs& o = set.obs[i];
        BridgeSatEntry& e = *o.entry;
        if (rejectedGroup[o.group]) {
            Log(" %3d", o.sat);
            continue;
        }
        e.bridged[kKindL1] = 0;
        const ObsResult r = ResultOf(solver, i);
        char mark = ' ';
        // The tolerance for a satellite put aside is 20 mm here, against less than 9 cm for the
        // wide lane.
        if (r.bad)
            mark = std::abs(TruncToInt(r.residual * 1000.0)) <= 20 ? '*' : '!';
        Log(" %3d%c", o.sat, mark);
        if (mark == '!') {
            if (o.isReference)
                rejectedGroup[o.group] = true;
            continue;
        }
        e.bridged[kKindL1] = 1;
        e.bridgedIntegers[kKindL1] = o.N;
        sats[count++] = static_cast<uint8_t>(o.sat);
    }
    // Stricter than the limit of 10 above: between 8 and 10 the position is still handed out, but
    // the count is 0.
    if (s.dilution > 8.0)
        count = 0;
    if (count > 0)
        Log("; Pass[%d]\n", count);
    else
        Log("; PDOP %.1lf\n", s.dilution);
    return count;
}

// Solves again with the given integers and no alternatives, so it tests them as they stand. The
// position is input and output: it must hold the earlier solution on entry and is replaced only if
// the new one lands close by.
int CBridgeSolver::CheckWideLaneFix(int /*unused*/, int n, uint8_t* sats, double* ints, Vec3 /*offset*/,
                                    Vec3* position, double* variance)
{
    Log("-- Bridge Sovle LW:");
    if (variance != nullptr)
        *variance = kNoVariance;
    ResolveSet set;
    double lambdaW = 0.0;
    for (int i = 0; sats != nullptr && ints != nullptr && i < n && !set.Full(); ++i) {
        if (!IsSatIndex(sats[i]))
            continue;
        BridgeSatEntry* e = m_slotD.FindSat(sats[i]);
        if (e == nullptr || !e->valid[0] || !e->valid[1])
            continue;
        const int g = SatSystemOf(e->satellite);
        const bool isReference = set.IsNewSystem(g);
        if (isReference) {
            int32_t f[3];
            GetCarriers(e->satellite, f);
            if (std::fabs(static_cast<double>(f[0]) - f[1]) < kMinLaneSplitHz)
                continue;
            lambdaW = kSpeedOfLight / (static_cast<double>(f[0]) - f[1]);
        }
        // The reference uses its given integer as well, not 0. That is consistent as long as the
        // integers of one system share the same base, because the group's bias absorbs a common
        // offset.
        set.Add(*e, g, isReference, e->carrier[0] - e->carrier[1], lambdaW, RoundToInt(ints[i]), 0, false);
    }

    const int bad = set.BadCount();
    CCheckSolver solver;
    if (set.count - (set.systems + 3) - bad <= 1) {
        Log(" nSat=%d, nBad=%d, nSystem=%d\n", set.count, bad, set.systems);
        return 0;
    }
    const SolveOutcome s = RunSolve(solver, set, kWideLimits, false);
    if (variance != nullptr)
        *variance = s.variance;
    if (s.dilution > 10.0 || s.variance > 0.08) {
        Log(" Sat:%d, System:%d, Slip:%d, Sigma=%6.3lf, PDOP=%4.1lf\n", s.obsCount, s.unknowns, s.rejected, s.variance,
            s.dilution);
        return 0;
    }
    const Vec3 solved{m_matchPosition.x + s.correction.x, m_matchPosition.y + s.correction.y,
                      m_matchPosition.z + s.correction.z};
    // The check must land where the solve that gave the integers did.
    if (position == nullptr) {
        Log("\n");
        return 0;
    }
    const Vec3 moved = solved.Minus(*position);
    // 0.09 is the square of 0.3 m, which saves the root. The test comes before any entry is
    // changed, so a failed check leaves slot D as it was.
    if (moved.x * moved.x + moved.y * moved.y + moved.z * moved.z >= 0.09) {
        Log("\n");
        return 0;
    }
    *position = solved;
    LogSolvedPosition(solved);

    int count = 0;
    for (int i = 0; i < set.count; ++i) {
        ResolveObs& o = set.obs[i];
        BridgeSatEntry& e = *o.entry;
        e.bridged[kKindWl] = 0;
        const ObsResult r = ResultOf(solver, i);
        char mark = ' ';
        if (r.bad)
            mark = std::abs(TruncToInt(r.residual * 100.0)) < 9 ? '*' : '!';
        Log(" %3d%c", o.sat, mark);
        // A misfitting satellite costs just itself, even when it is the reference, since its
        // integer is on the same footing as the others.
        if (mark == '!')
            continue;
        e.bridged[kKindWl] = 1;
        e.bridgedIntegers[kKindWl] = o.N;
        sats[count] = static_cast<uint8_t>(o.sat);
        ints[count] = o.N;
        ++count;
    }
    if (s.dilution > 8.0)
        count = 0;
    if (count > 0)
        Log("; Pass[%d]\n", count);
    else
        Log("\n");
    return count;
}

// The L1 counterpart of CheckWideLaneFix. Here position is output alone, so the result is not
// compared with an earlier solution, and a null pointer is accepted. The closing part works on the
// log and leaves the entries untouched.
int CBridgeSolver::CheckL1Fix(int /*unused*/, int n, uint8_t* sats, double* ints, Vec3 /*offset*/, Vec3* position,
                              double* variance)
{
    Log("-- Bridge Sovle L1:");
    if (variance != nullptr)
        *variance = kNoVariance;
    ResolveSet set;
    double lambda1 = 0.0;
    for (int i = 0; sats != nullptr && ints != nullptr && i < n && !set.Full(); ++i) {
        if (!IsSatIndex(sats[i]))
            continue;
        BridgeSatEntry* e = m_slotD.FindSat(sats[i]);
        if (e == nullptr || !e->valid[0])
            continue;
        const int g = SatSystemOf(e->satellite);
        const bool isReference = set.IsNewSystem(g);
        if (isReference) {
            int32_t f[3];
            GetCarriers(e->satellite, f);
            if (f[0] == 0)
                continue;
            lambda1 = kSpeedOfLight / f[0];
        }
        set.Add(*e, g, isReference, e->carrier[0], lambda1, RoundToInt(ints[i]), 0, false);
    }

    const int bad = set.BadCount();
    CCheckSolver solver;
    if (set.count - (set.systems + 3) - bad <= 1) {
        Log(" nSat=%d, nBad=%d, nSystem=%d\n", set.count, bad, set.systems);
        return 0;
    }
    const SolveOutcome s = RunSolve(solver, set, kWideLimits, false);
    if (variance != nullptr)
        *variance = s.variance;
    if (s.dilution > 10.0 || s.variance > 0.08) {
        Log(" Sat:%d, System:%d, Slip:%d, Sigma=%6.3lf, PDOP=%4.1lf\n", s.obsCount, s.unknowns, s.rejected, s.variance,
            s.dilution);
        return 0;
    }
    const Vec3 solved{m_matchPosition.x + s.correction.x, m_matchPosition.y + s.correction.y,
                      m_matchPosition.z + s.correction.z};
    if (position != nullptr)
        *position = solved;
    LogSolvedPosition(solved);

    int count = 0;
    // Holds set indices of the accepted observations, since sats and ints are packed and no longer
    // follow the set's order.
    int accepted[CCheckSolver::kMaxObs] = {};
    for (int i = 0; i < set.count; ++i) {
        ResolveObs& o = set.obs[i];
        BridgeSatEntry& e = *o.entry;
        e.bridged[kKindL1] = 0;
        const ObsResult r = ResultOf(solver, i);
        char mark = ' ';
        if (r.bad)
            mark = std::abs(TruncToInt(r.residual * 1000.0)) < 21 ? '*' : '!';
        Log(" %3d%c", o.sat, mark);
        if (mark == '!')
            continue;
        e.bridged[kKindL1] = 1;
        e.bridgedIntegers[kKindL1] = o.N;
        sats[count] = static_cast<uint8_t>(o.sat);
        ints[count] = o.N;
        accepted[count++] = i;
    }
    // A zero count also empties the two log lists below.
    if (s.dilution > 8.0)
        count = 0;
    if (count > 0)
        Log("; Pass[%d]\n", n);
    else
        Log("; PDOP %.1lf\n", s.dilution);

    // The integers against the saved geometry, for the log only.
    Log("## Bridge Check L1 Fix:\n");
    for (int j = 0; j < count; ++j)
        Log("# %3d %9.1lf\n", set.obs[accepted[j]].sat, static_cast<double>(set.obs[accepted[j]].N));
    Log("## Bridge Verify L1 Fix:\n");
    // Offset from the match position, where the ranges apply, to the saved position. Projected on
    // the line of sight it moves each range there.
    const Vec3 v = m_referencePosition.Minus(m_matchPosition);
    int system = -1;
    double p0 = 0.0;
    double q0 = 0.0;
    for (int j = 0; j < count; ++j) {
        const ResolveObs& o = set.obs[accepted[j]];
        const double p = o.entry->carrier[0] * o.lambda;
        const double q = Dot3(o.entry->lineOfSight, v) + o.entry->range;
        if (o.system != system) {
            system = o.system;
            p0 = p;
            q0 = q;
            continue;
        }
        // Carrier range minus geometric range, both relative to the first accepted satellite of
        // the system, in cycles. A value close to an integer shows that the saved position and the
        // carriers agree.
        const double value = (p - p0 - q + q0) / o.lambda;
        Log("# %3d %9.1lf %6d\n", o.sat, value, RoundToInt(value));
    }
    return count;
}

// Takes the integers from storage rather than from a caller and walks slot D directly. Nothing is
// written to the entries until the solve, the dilution and the radius have all passed, so a return
// of 0 leaves them unchanged.
int CBridgeSolver::ResolveL1Stored(Vec3* position, double* variance)
{
    Log("-- Bridge Sovle L1:");
    if (variance != nullptr)
        *variance = kNoVariance;
    ResolveSet set;
    double lambda1 = 0.0;
    for (int i = 0; i < m_slotD.count && i < kMaxEpochSats && !set.Full(); ++i) {
        BridgeSatEntry& e = m_slotD.entries[i];
        int stored = 0;
        int slot = 0;
        // A satellite needs a stored L1 integer to take part; the wide-lane one is looked up later
        // and may be absent.
        if (!e.used || !IsSatIndex(e.satellite) || !e.valid[0] || !GetStoredInteger(e.satellite, 1, &stored, &slot))
            continue;
        const int g = SatSystemOf(e.satellite);
        const bool isReference = set.IsNewSystem(g);
        if (isReference) {
            int32_t f[3];
            GetCarriers(e.satellite, f);
            if (std::fabs(static_cast<double>(f[0]) - f[1]) < kMinLaneSplitHz || f[0] == 0)
                continue;
            lambda1 = kSpeedOfLight / f[0];
        }
        set.Add(e, g, isReference, e.carrier[0], lambda1, stored, 0, false);
    }

    const int bad = set.BadCount();
    CCheckSolver solver;
    if (set.count - (set.systems + 3) - bad <= 1) {
        Log(" nSat=%d, nBad=%d, nSystem=%d\n", set.count, bad, set.systems);
        return 0;
    }
    const SolveOutcome s = RunSolve(solver, set, kWideLimits, false);
    if (variance != nullptr)
        *variance = s.variance;
    if (s.dilution > 10.0 || s.variance > 0.08 || SlipTerm(s.rejected) >= s.obsCount - s.unknowns) {
        Log(" Sat:%d, System:%d, Slip:%d, Sigma=%6.3lf, PDOP=%4.1lf\n", s.obsCount, s.unknowns, s.rejected, s.variance,
            s.dilution);
        return 0;
    }
    const Vec3 solved{m_matchPosition.x + s.correction.x, m_matchPosition.y + s.correction.y,
                      m_matchPosition.z + s.correction.z};
    if (position != nullptr)
        *position = solved;
    LogSolvedPosition(solved);
    Log("\n");

    int count = 0;
    bool kept[CCheckSolver::kMaxObs] = {};
    for (int i = 0; i < set.count; ++i) {
        // No tolerance is given here: an observation the solver put aside is not restored, however
        // small its residual.
        kept[i] = !ResultOf(solver, i).bad;
        count += kept[i] ? 1 : 0;
    }
    if (s.dilution > 8.0 || !RadiusKept(solved))
        count = 0;
    if (count == 0)
        return 0;
    for (int i = 0; i < set.count; ++i) {
        if (!kept[i])
            continue;
        BridgeSatEntry& e = *set.obs[i].entry;
        e.bridged[kKindL1] = 1;
        e.bridgedIntegers[kKindL1] = set.obs[i].N;
        int wide = 0;
        int slot = 0;
        // The stored wide-lane integer comes back along with L1 when there is one. It was not part
        // of this solve, so it rests on the L1 result for the same satellite.
        if (GetStoredInteger(e.satellite, 2, &wide, &slot)) {
            e.bridged[kKindWl] = 1;
            e.bridgedIntegers[kKindWl] = wide;
        }
    }
    Log("; Pass[%d]\n", count);
    return count;
}

}  // namespace kinra
