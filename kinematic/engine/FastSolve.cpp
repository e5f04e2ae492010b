// Fast fixing that no epoch step runs: L1 ambiguities taken from the fixed
// wide lanes and the satellite corrections, and the fast solves, small
// position solutions over the carriers whose wide-lane or L1 ambiguities
// the filter holds, with a log of each satellite's mark.
#include "engine/LaneCheck.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/RtkEngine.h"

#include <cstdio>

namespace kinra {
namespace {

constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr double kWideToL1FractionLimit = 0.2;
constexpr int kLineSize = 1024;
// The marks' tolerance (cm) of an entry the solve flagged.
constexpr int kMarkToleranceCm = 10;

}  // namespace

// Predicts each satellite's L1 ambiguity relative to its reference from the geometric range
// difference that the held wide lanes give, and keeps it only when it lands near an integer. The
// result goes into the satellite states; the return value is 0 whatever was fixed.
int CRtkEngine::FastFixL1FromWideLane(uint8_t /*noModel*/, uint8_t useCorrections)
{
    // Drops the fraction of the epoch time: 345600.8 asks for the corrections of 345600.
    const int t = static_cast<int>(m_epochTime);
    const int minSignal = MinSignal();
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref)
            continue;
        // A set wlRemoved also skips the satellite, and a successful fix below sets it, so a
        // repeated call passes over what this one fixed until the flag is cleared.
        if (s->wlAmbValid == 0 || !lane::Valid(*s, 0) || !lane::Valid(*s, 1) || lane::Signal(*s) < minSignal ||
            s->l1Removed != 0 || s->wlRemoved != 0 || !lane::Valid(*ref, 0) || !lane::Valid(*ref, 1))
            continue;
        double dIono = 0.0;
        // Without corrections dIono stays 0, which treats both satellites as seeing the same
        // ionosphere. With them, one missing correction skips the pair, since a one-sided
        // difference would bias the integer.
        if (useCorrections != 0) {
            double corr = 0.0;
            double refCorr = 0.0;
            if (m_context == nullptr || !m_context->GetSatCorrection(t, s->satId, corr) ||
                !m_context->GetSatCorrection(t, ref->satId, refCorr))
                continue;
            dIono = corr - refCorr;
        }
        int32_t f1 = 0;
        int32_t f2 = 0;
        int32_t g1 = 0;
        int32_t g2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        GetCarrierFreq(ref->satId, &g1, &g2, nullptr);
        // These frequencies and differences are divisors below.
        if (f1 == f2 || g1 == g2 || f2 == 0 || g1 == 0)
            continue;
        // Wide-lane range in metres with the ionospheric delay, f1/f2 times that of L1, taken off.
        // The cast keeps the ratio from being an integer division, which would turn 1.28 into 1.
        const double w = (s->carrier[0] - s->carrier[1] - s->ambWL) * kSpeedOfLight / (static_cast<double>(f1) - f2) -
                         static_cast<double>(f1) / f2 * dIono;
        const double wRef =
            (ref->carrier[0] - ref->carrier[1] - ref->ambWL) * kSpeedOfLight / (static_cast<double>(g1) - g2);
        // The reference's L1 carrier enters as a range without its own ambiguity, so on equal
        // frequencies the integer found is the double-difference one.
        const double lambdaRef = kSpeedOfLight / g1;
        // The ionosphere advances the carrier and delays the wide lane's
        // range: the delay difference comes back on the carrier.
        const double nf = s->carrier[0] + f1 * dIono / kSpeedOfLight -
                          (w - wRef + lambdaRef * ref->carrier[0]) * f1 / kSpeedOfLight;
        const int n = RoundToInt(nf);
        // A prediction of 7.15 cycles fixes 7; one of 7.30 is refused and leaves the satellite's
        // state untouched.
        if (std::fabs(nf - n) < kWideToL1FractionLimit) {
            s->ambL1 = n;
            s->l1AmbValid = 1;
            s->wlRemoved = 1;
        }
    }
    return 0;
}

// Returns the number of satellites with a blank mark, or 0 on failure. Too few entries leave pos
// untouched and rms at kNoRms, but a refused weighted solve has already written both, so callers
// must test the return value first.
int CRtkEngine::FastSolve(FastSolveKind kind, const Vec3* at, Vec3& pos, double& rms)
{
    rms = lane::kNoRms;
    const bool wide = kind == FastSolveKind::kWide;
    const Vec3 base = at != nullptr ? *at : m_predictedPos;
    // The cached ranges belong to the predicted position; this offset carries them to base through
    // each entry's row.
    const Vec3 shift = base.Minus(m_predictedPos);
    lane::Entry entries[lane::kMaxEntries];
    lane::SystemColumns systems;
    int n = 0;
    // Each satellite's own held ambiguity: the system's clock takes up the
    // reference's, which joins as an entry of its own.
    auto add = [&](const RtkSatState& s) {
        const int system = SatSystemOf(s.satId);
        lane::Entry e;
        if (n >= lane::kMaxEntries || system < 0 || system >= kSystemCount || !lane::Valid(s, 0) ||
            (wide && !lane::Valid(s, 1)) || (wide ? s.wlAmbValid : s.l1AmbValid) == 0 ||
            !lane::Cache(s, m_epochTime, e.computed, e.row))
            return;
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s.satId, &f1, &f2, nullptr);
        if (f1 == 0 || (wide && f1 == f2))
            return;
        // The column is opened only after all checks have passed, so no system gets a clock
        // unknown without an entry to determine it. The first accepted entry becomes the
        // reference, even if the actual reference satellite was rejected.
        int column = systems.ColumnOf(system);
        if (column < 0) {
            column = systems.Add(system);
            e.reference = true;
        }
        e.sat = s.satId;
        e.column = column;
        e.weight = 1.0;
        e.computed += lane::Dot3(shift, e.row);
        e.obs = wide ? (s.carrier[0] - s.carrier[1] - s.ambWL) * kSpeedOfLight / (static_cast<double>(f1) - f2)
                     : (s.carrier[0] - s.ambL1) * kSpeedOfLight / f1;
        entries[n++] = e;
    };
    int lastRef = -1;
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref || !lane::InDD(*s))
            continue;
        // Only the latest reference is remembered, so rows must come grouped by reference;
        // interleaved ones would enter a reference twice.
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            add(*ref);
        }
        add(*s);
    }

    const int unknowns = systems.Unknowns();
    CCheckSolver solver;
    if (wide || kind == FastSolveKind::kL1Weighted || kind == FastSolveKind::kL1Known)
        solver.Reset(unknowns, 1, lane::kGrossLimitM, 0.2, 0.04, 0.08, 0.1);
    else
        solver.Reset(unknowns, 1, lane::kGrossLimitM, 0.05, 0.005, 0.03, 0.05);
    const int flagged = lane::FillSolver(solver, entries, n, unknowns);
    // Demands two unflagged entries beyond the unknowns: with 4 unknowns and 1 flagged, 7 entries
    // go on and 6 return 0.
    if (n - unknowns - flagged < 2)
        return 0;
    int bad = 0;
    if (kind == FastSolveKind::kL1Weighted) {
        double shifts[lane::kMaxEntries] = {};
        int movedCount = 0;
        int moved[lane::kMaxEntries];
        bad = solver.SolveWeighted(unknowns, shifts, &movedCount, moved);
    } else {
        bad = solver.Solve(unknowns);
    }
    // Despite the getters' names, the values serve as rms in metres and as PDOP, as in CheckFix.
    rms = solver.GetVariance();
    const double pdop = solver.GetSigma();
    pos = lane::Add(base, solver.GetPosition());
    const bool logged = kind != FastSolveKind::kL1Known;
    char line[kLineSize];
    int used = 0;
    auto append = [&](const char* text) {
        // snprintf returns the untruncated length, so used can pass the buffer's end; this test
        // then stops further appends before the remaining size wraps around.
        if (used < kLineSize - 1)
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%s", text);
    };
    // Indexed by the kind's numeric value: the order must follow FastSolveKind, and a new kind
    // needs its own entry.
    static constexpr const char* kHeaders[] = {"Fast Sovle LW#:", "Fast Sovle L1:", "Fast Sovle L1#:", ""};
    append(kHeaders[static_cast<int>(kind)]);
    int good = 0;
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int excluded = 0;
        int column = 0;
        double r = 0.0;
        solver.GetObsInfo(i, &sat, &excluded, &column, &r);
        // The residual goes in as whole centimetres cut toward zero, so 0.057 m counts as 5.
        const char mark = lane::Mark(excluded != CCheckSolver::kUsed, TruncToInt(r * 100.0), kMarkToleranceCm);
        good += mark == ' ' ? 1 : 0;
        char item[16];
        std::snprintf(item, sizeof item, " %d%c", sat, mark);
        append(item);
    }
    if (kind == FastSolveKind::kL1Weighted && (rms > 0.08 || pdop > CheckSetting(10, 10))) {
        char tail[128];
        std::snprintf(tail, sizeof tail, " Sat:%d, System:%d, Slip:%d, Sigma=%6.3lf, PDOP=%4.1lf\n", n, unknowns, bad,
                      rms, pdop);
        append(tail);
        m_log.Printf(kLogLevel, "%s", line);
        return 0;
    }
    char tail[160];
    std::snprintf(tail, sizeof tail, " (xyz:%14.3lf %14.3lf %14.3lf, h:%8.3lf) nSat=%d, nBad=%d, nSystem=%d\n", pos.x,
                  pos.y, pos.z, pos.EllipsoidalHeight(), n, bad, unknowns);
    append(tail);
    // kL1Known skips only the printing; the mark loop must still run because it counts the return
    // value.
    if (logged)
        m_log.Printf(kLogLevel, "%s", line);
    return good;
}

int CRtkEngine::FastSolveLW(Vec3& pos, double& rms)
{
    return FastSolve(FastSolveKind::kWide, nullptr, pos, rms);
}

int CRtkEngine::FastSolveL1(Vec3& pos, double& rms)
{
    return FastSolve(FastSolveKind::kL1, nullptr, pos, rms);
}

int CRtkEngine::FastSolveL1Weighted(Vec3& pos, double& rms)
{
    return FastSolve(FastSolveKind::kL1Weighted, nullptr, pos, rms);
}

// The given point only replaces the predicted position as the origin of the linearisation; no
// observation ties the solution to it.
int CRtkEngine::FastSolveL1Known(const Vec3& at, Vec3& pos, double& rms)
{
    return FastSolve(FastSolveKind::kL1Known, &at, pos, rms);
}

}  // namespace kinra
