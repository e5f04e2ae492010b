// The first epoch after a break in a running fix: the held first-frequency
// integers are confirmed by each other, a reference's slip among them, and
// the step position is moved to where the confirmed ones put the rover
// before each of them is tested against it; those in doubt are taken anew
// there.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "engine/SatModel.h"
#include "engine/SystemDDBuilder.h"
#include "engine/WeekTime.h"
#include "math/DMatrix.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

constexpr int kFixedSolutionType = 4;
constexpr int kGlonass = 4;
constexpr double kPresent = 1e-20;
// Every held integer must fit the position they give within a quarter of
// a first-frequency wavelength; an integer that slipped by a cycle over
// the break leaves more to one of them, and the rows' own tests judge.
constexpr double kAnchorResidualM = 0.05;
// A move beyond this (m) is no drift of the step position.
constexpr double kMaxAnchorMoveM = 1.0;
// Without a carrier step into the epoch (a break longer than the steps
// reach) the step position is the receiver's own, metres off (the
// simulated moving rover's 9 to 12 m): the held integers may move it as
// far as that position can be wrong. Held to a metre, they were tested one
// by one against it and dropped, and the fix came back 7 to 37 epochs
// after the break.
constexpr double kMaxUncarriedMoveM = 30.0;
// An integer whose misfit to where the others put the rover exceeds half
// a first-frequency cycle (m) is no longer the one held.
constexpr double kLeftOutMisfitM = 0.095;
// A row the others cannot check (its leverage near one) counts as this
// far off (m), beyond any misfit the others can fit.
constexpr double kMaxLeverage = 0.999;
constexpr double kUncheckedRowM = 1.0;
// A reference's slip tried over the break: up to this many cycles on each
// frequency, whose geometry-free move lies within kRefSlipMoveM (m) of
// the reference's.
constexpr int kMaxRefSlip = 2;
constexpr double kRefSlipMoveM = 0.04;
// Three position unknowns and at least one double difference more.
constexpr int kMinAnchorRows = 4;
// An ionosphere-free row's misfit to where the others put the rover (m)
// beyond which its integers are in doubt: three times a first-frequency
// row's noise and the troposphere of a long baseline stay within it, a slip
// the geometry-free move cannot see makes 0.80 m or more.
constexpr double kLeftOutIonosphereFreeM = 0.25;
// A row's misfit to where the others put the rover (m) that carriers
// drifting by centimetres can make; a slip the geometry-free move cannot
// see (four cycles and three, nine and seven) makes 0.76 m or more.
constexpr double kDriftMisfitM = 0.19;
// The epoch solve's PDOP limit (setting 10): rows of a poorer geometry
// cannot place the rover.
constexpr int kAnchorPdopSetting = 10;
constexpr int kAnchorPdopDefault = 10;

}  // namespace

bool CRtkEngine::SolveAnchorRows(const AnchorRow* rows, int n, Vec3& shift, double* leftOut) const
{
    // The least-squares move of the step position: (H'H)^-1 H' misfit.
    double normalBuffer[9];
    double inverseBuffer[9];
    CDMatrix normal(normalBuffer, 3, 3, true);
    CDMatrix inverse(inverseBuffer, 3, 3, true);
    double b[3] = {};
    for (int i = 0; i < n; ++i) {
        const double h[3] = {rows[i].los.x, rows[i].los.y, rows[i].los.z};
        for (int r = 0; r < 3; ++r) {
            b[r] += h[r] * rows[i].misfit;
            for (int c = 0; c < 3; ++c)
                normal.At(r, c) += h[r] * h[c];
        }
    }
    // With five satellites, two of them close in the sky, the rows fix two
    // directions and barely the third: at a PDOP of 23 a few millimetres of
    // misfit moved the step position 9 cm along it, every row still fitted
    // within 2 mm, and the fix check, held to the step position, followed.
    if (!normal.Invert(inverse) ||
        !(std::sqrt(inverse.At(0, 0) + inverse.At(1, 1) + inverse.At(2, 2)) <=
          CheckSetting(kAnchorPdopSetting, kAnchorPdopDefault)))
        return false;
    double move[3] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            move[r] += inverse.At(r, c) * b[c];
    shift = Vec3{move[0], move[1], move[2]};
    // A row's misfit to the position of the others: its residual over one
    // less its leverage.
    for (int i = 0; i < n; ++i) {
        const double h[3] = {rows[i].los.x, rows[i].los.y, rows[i].los.z};
        double leverage = 0.0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                leverage += h[r] * inverse.At(r, c) * h[c];
        const double residual = rows[i].misfit - (h[0] * move[0] + h[1] * move[1] + h[2] * move[2]);
        leftOut[i] = leverage < kMaxLeverage ? residual / (1.0 - leverage) : kUncheckedRowM;
    }
    return true;
}

bool CRtkEngine::EndsBreak(double t) const
{
    const double interval = m_kalman.GetSampleInterval();
    return interval > 0.0 && FoldWeekS(t - m_kalman.GetLastTime()) > interval + kEpochTagSlackS;
}

int CRtkEngine::CollectAnchorRows(double t, bool suspects, AnchorRow* rows, bool ionosphereFree)
{
    int n = 0;
    for (int system = 0; system < kBuilders; ++system) {
        const CSystemDDBuilder* builder = BuilderOfSystem(system);
        if (system == kGlonass || builder == nullptr)
            continue;
        RtkSatState* ref = FindSatState(builder->GetRefIndex());
        double refRange = 0.0;
        double refTerm = 0.0;
        double refLos[4] = {};
        CarrierWaves waves;
        if (ref == nullptr || ref->hasFreq[0] == 0 || !(std::fabs(ref->carrier[0]) > kPresent) ||
            !ref->timed.Get(t, refRange, refTerm, refLos) || !SatCarrierWaves(ref->satId, &waves))
            continue;
        for (int i = 0; i < builder->GetSatCount() && n < kMaxEpochSats; ++i) {
            RtkSatState* s = FindSatState(builder->GetSatAt(i));
            double range = 0.0;
            double term = 0.0;
            double los[4] = {};
            if (s == nullptr || s == ref || s->inUse == 0 || s->hasFreq[0] == 0 || s->l1AmbValid == 0 ||
                (s->slipSuspect != 0) != suspects || !(std::fabs(s->carrier[0]) > kPresent) ||
                !s->timed.Get(t, range, term, los))
                continue;
            double held = 0.0;
            if (ionosphereFree) {
                double refHeld = 0.0;
                if (!IonosphereFreeHeld(*s, waves.lambda1, waves.lambda2, held) ||
                    !IonosphereFreeHeld(*ref, waves.lambda1, waves.lambda2, refHeld))
                    continue;
                held -= refHeld;
            } else {
                held = ((s->carrier[0] - s->ambL1) - (ref->carrier[0] - ref->ambL1)) * waves.lambda1;
            }
            rows[n].sat = s;
            rows[n].ref = ref;
            rows[n].lambda1 = waves.lambda1;
            rows[n].lambda2 = waves.lambda2;
            rows[n].los = Vec3{los[0] - refLos[0], los[1] - refLos[1], los[2] - refLos[2]};
            rows[n].misfit = held - (range - refRange);
            ++n;
        }
    }
    return n;
}

bool CRtkEngine::IonosphereFreeHeld(const RtkSatState& s, double lambda1, double lambda2, double& value)
{
    if (s.hasFreq[1] == 0 || !(std::fabs(s.carrier[1]) > kPresent) || (s.l1AmbValid != 0) != (s.wlAmbValid != 0) ||
        !(lambda1 > 0.0) || !(lambda2 > lambda1))
        return false;
    // (g L1 - L2) / (g - 1) in metres, g = (f1 / f2)^2, with the held
    // integers (a reference's are zero).
    const double g = (lambda2 / lambda1) * (lambda2 / lambda1);
    const double n2 = s.ambL1 - s.ambWL;
    value = (g * (s.carrier[0] - s.ambL1) * lambda1 - (s.carrier[1] - n2) * lambda2) / (g - 1.0);
    return true;
}

int CRtkEngine::ConfirmAnchorRows(AnchorRow* rows, int n, Vec3& shift, double& misfitSquares, double leftOutM) const
{
    // Each integer must fit where the others put the rover: a row's misfit
    // to the position of the other rows is its own error in full, where
    // its misfit to the position of all of them can hide most of it in a
    // sky of five or six satellites (a one-cycle error fitted the rows
    // within 5 cm in 42 % of five-satellite skies, and moved the step
    // 26-32 cm toward it). The worst goes to the end while one is beyond
    // half a cycle. Returns the rows kept, -1 when too few are left to
    // check each other or their PDOP is beyond the limit.
    double loo[kMaxEpochSats];
    const int all = n;
    for (;;) {
        if (n < kMinAnchorRows || !SolveAnchorRows(rows, n, shift, loo))
            return -1;
        int worst = 0;
        for (int i = 1; i < n; ++i)
            if (std::fabs(loo[i]) > std::fabs(loo[worst]))
                worst = i;
        if (!(std::fabs(loo[worst]) > leftOutM))
            break;
        std::swap(rows[worst], rows[n - 1]);
        --n;
    }
    // Two integers that slipped alike (four cycles on the first frequency
    // and three on the second, which the geometry-free test cannot see)
    // pull the position toward each other: on GEONET's six satellites the
    // worst row left was a good one, the four left fitted each other 1.2 m
    // off, and the fix followed them 1.2 to 2 m off for ten minutes. The
    // rows kept must check each other with more spare rows than were left
    // out: each row left out could be a good one that the slipped ones
    // outvoted.
    if (n < all && n - (kMinAnchorRows - 1) <= all - n)
        return -1;
    misfitSquares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double r = rows[i].misfit - (rows[i].los.x * shift.x + rows[i].los.y * shift.y + rows[i].los.z * shift.z);
        misfitSquares += r * r;
    }
    return n;
}

int CRtkEngine::SearchReferenceSlip(AnchorRow* rows, int n, RtkSatState*& ref, AnchorRow* best, Vec3& shift,
                                    int& refL1, int& refL2) const
{
    ref = nullptr;
    for (int i = 0; i < n; ++i)
        if (rows[i].ref->slipMoveKnown != 0 &&
            (ref == nullptr || std::fabs(rows[i].ref->slipMoveM) > std::fabs(ref->slipMoveM)))
            ref = rows[i].ref;
    int bestKept = -1;
    double bestSquares = 0.0;
    refL1 = refL2 = 0;
    for (int k1 = -kMaxRefSlip; k1 <= kMaxRefSlip; ++k1) {
        for (int k2 = -kMaxRefSlip; k2 <= kMaxRefSlip; ++k2) {
            if (ref == nullptr ? (k1 != 0 || k2 != 0)
                               : !(std::fabs(k1 * rows[0].lambda1 - k2 * rows[0].lambda2 - ref->slipMoveM) <=
                                   kRefSlipMoveM))
                continue;
            AnchorRow trial[kMaxEpochSats];
            for (int i = 0; i < n; ++i) {
                trial[i] = rows[i];
                if (rows[i].ref == ref)
                    trial[i].misfit += k1 * rows[i].lambda1;
            }
            Vec3 trialShift;
            double squares = 0.0;
            const int kept = ConfirmAnchorRows(trial, n, trialShift, squares, kLeftOutMisfitM);
            if (kept < 0 || kept < bestKept || (kept == bestKept && squares >= bestSquares))
                continue;
            std::copy(trial, trial + n, best);
            bestKept = kept;
            bestSquares = squares;
            shift = trialShift;
            refL1 = k1;
            refL2 = k2;
        }
    }
    return bestKept;
}

bool CRtkEngine::MisfitsWithin(const double* leftOut, int n)
{
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(leftOut[i]) <= kDriftMisfitM))
            return false;
    return true;
}

bool CRtkEngine::CarriersRuleOutSlips(const AnchorRow* rows, int n) const
{
    for (int i = 0; i < n; ++i)
        if (!GeometryFreeRulesOutSlip(*rows[i].sat, rows[i].lambda1, rows[i].lambda2) ||
            !GeometryFreeRulesOutSlip(*rows[i].ref, rows[i].lambda1, rows[i].lambda2))
            return false;
    return n > 0;
}

void CRtkEngine::AnchorStepOnHeldIntegers(double t)
{
    // Over a break the step position is the rover's own carrier steps,
    // which at sparse data drift by centimetres a step (the ionosphere and
    // the satellites' paths over 30 s): after ten missing base epochs it
    // lay 24 cm off, and a low satellite's good integers, tested one by
    // one against it, were dropped. The fix went on with five satellites,
    // whose one redundant row cannot show an error, and lay up to 7 cm off.
    if (m_solutionType != kFixedSolutionType || m_satModel == nullptr)
        return;
    if (m_satModel->ReachesThreshold(m_baseDistanceM)) {
        ConfirmIonosphereFreeRows(t);
        return;
    }
    MoveRangesToRover(t);
    AnchorRow rows[kMaxEpochSats];
    int n = CollectAnchorRows(t, false, rows);
    Vec3 plainShift;
    double plainLeftOut[kMaxEpochSats];
    // When the integers not in doubt cannot place the rover with a check
    // of their own (three left, or a poor geometry without the one in
    // doubt), the one in doubt is taken anew where three of them place it,
    // or where its geometry-free move alone puts it; all of them must then
    // confirm each other.
    bool retakenUnchecked = false;
    if (n >= kMinAnchorRows - 1 && !(n >= kMinAnchorRows && SolveAnchorRows(rows, n, plainShift, plainLeftOut))) {
        const bool placed = n == kMinAnchorRows - 1 && SolveAnchorRows(rows, n, plainShift, plainLeftOut);
        AnchorRow doubtful[kMaxEpochSats];
        const int d = CollectAnchorRows(t, true, doubtful);
        for (int i = 0; i < d; ++i) {
            const Vec3& h = doubtful[i].los;
            if (placed)
                RetakeSlippedIntegers(*doubtful[i].sat,
                                      doubtful[i].misfit - (h.x * plainShift.x + h.y * plainShift.y + h.z * plainShift.z),
                                      doubtful[i].lambda1, doubtful[i].lambda2);
            else
                RetakeByGeometryFree(*doubtful[i].sat, doubtful[i].lambda1, doubtful[i].lambda2);
            retakenUnchecked = retakenUnchecked || doubtful[i].sat->slipSuspect == 0;
        }
        n = CollectAnchorRows(t, false, rows);
    }
    if (n < kMinAnchorRows || !SolveAnchorRows(rows, n, plainShift, plainLeftOut)) {
        if (retakenUnchecked)
            for (int i = 0; i < n; ++i)
                rows[i].sat->slipSuspect = 1;
        return;
    }
    // A reference that slipped puts its cycles into every row alike. Its
    // cycles are tried as its geometry-free move over the break allows
    // (none, one or two on either frequency); the rows' fit chooses.
    AnchorRow best[kMaxEpochSats];
    RtkSatState* ref = nullptr;
    int refL1 = 0;
    int refL2 = 0;
    Vec3 bestShift;
    int bestKept = SearchReferenceSlip(rows, n, ref, best, bestShift, refL1, refL2);
    if (bestKept < 0 && !retakenUnchecked && CarriersRuleOutSlips(rows, n) && MisfitsWithin(plainLeftOut, n)) {
        // A low satellite's carriers drifting by centimetres, in a sky the
        // others barely fix without it, can misfit them by more than half
        // a cycle (G19 setting at 00:58, 11.7 cm) though its carriers'
        // geometry-free move rules out any slip: the integers stay, and
        // the step moves onto all of them when they fit it. The move rules
        // out slips of up to two cycles only: nine on the first frequency
        // and seven on the second move it 3 mm and the row 1.7 m, which no
        // drift does.
        bestKept = n;
        std::copy(rows, rows + n, best);
        bestShift = plainShift;
        refL1 = refL2 = 0;
    }
    if (bestKept < 0 && !retakenUnchecked) {
        // The integers not in doubt cannot check each other without the
        // one in doubt: it is taken by its geometry-free move, and all of
        // them must then confirm each other.
        AnchorRow doubtful[kMaxEpochSats];
        const int d = CollectAnchorRows(t, true, doubtful);
        for (int i = 0; i < d; ++i) {
            RetakeByGeometryFree(*doubtful[i].sat, doubtful[i].lambda1, doubtful[i].lambda2);
            retakenUnchecked = retakenUnchecked || doubtful[i].sat->slipSuspect == 0;
        }
        if (retakenUnchecked) {
            n = CollectAnchorRows(t, false, rows);
            bestKept = SearchReferenceSlip(rows, n, ref, best, bestShift, refL1, refL2);
        }
    }
    if (bestKept < 0 || (retakenUnchecked && bestKept < n)) {
        // Too few integers are left to check each other: none is confirmed.
        for (int i = 0; i < n; ++i)
            rows[i].sat->slipSuspect = 1;
        return;
    }
    if (refL1 != 0 || refL2 != 0) {
        for (int i = 0; i < kSlots; ++i) {
            RtkSatState& s = m_slots[i];
            if (s.satId > 0 && &s != ref && s.l1AmbValid != 0 && SameBuilder(s, *ref)) {
                s.ambL1 -= refL1;
                s.ambWL -= refL1 - refL2;
            }
        }
        m_log.Printf(kEngineLogLevel, "Reference %3d taken anew after the break: %+d, %+d cycles\n", ref->satId, refL1,
                     refL2);
    }
    if (ref != nullptr)
        ref->slipSuspect = 0;
    for (int i = bestKept; i < n; ++i) {
        m_log.Printf(kEngineLogLevel, "Held integer of %3d misfits the others after the break\n", best[i].sat->satId);
        best[i].sat->slipSuspect = 1;
    }
    const Vec3 shift = bestShift;
    if (!(shift.Norm() < (m_stepCount[0] > 0 ? kMaxAnchorMoveM : kMaxUncarriedMoveM)))
        return;
    for (int i = 0; i < bestKept; ++i) {
        const double fitted = best[i].los.x * shift.x + best[i].los.y * shift.y + best[i].los.z * shift.z;
        if (std::fabs(best[i].misfit - fitted) > kAnchorResidualM)
            return;
    }
    m_stepPosition = Vec3{m_stepPosition.x + shift.x, m_stepPosition.y + shift.y, m_stepPosition.z + shift.z};
    MoveRangesToRover(t);
    m_log.Printf(kEngineLogLevel, "Step anchored on %d held integers: %7.3lf %7.3lf %7.3lf\n", bestKept, shift.x,
                 shift.y, shift.z);
    // The integers in doubt are taken anew where the confirmed ones put the
    // rover.
    const int doubtful = CollectAnchorRows(t, true, rows);
    for (int i = 0; i < doubtful; ++i)
        RetakeSlippedIntegers(*rows[i].sat, rows[i].misfit, rows[i].lambda1, rows[i].lambda2);
}

void CRtkEngine::ConfirmIonosphereFreeRows(double t)
{
    // On a baseline marked long the first-frequency rows carry the
    // double differences' ionosphere, decimetres, and the step is not moved
    // onto them. A slip the geometry-free move cannot see (four cycles and
    // three, nine and seven) moves a row's ionosphere-free carriers 0.80
    // and 1.72 m, which the others' rows show: two satellites slipping
    // alike were otherwise taken into the filter's ionosphere and position
    // (a simulated baseline of 2 km marked long: 231 fixes to 0.89 m). The
    // rows must all fit each other: a reference that slipped so with one
    // other satellite leaves that one's row fitting and moves all others
    // alike, and leaving rows out kept the others' wrong integers. Where
    // they do not, or are too few to check each other, none is confirmed.
    MoveRangesToRover(t);
    AnchorRow rows[kMaxEpochSats];
    const int n = CollectAnchorRows(t, false, rows, true);
    Vec3 shift;
    double squares = 0.0;
    if (ConfirmAnchorRows(rows, n, shift, squares, kLeftOutIonosphereFreeM) == n)
        return;
    for (int i = 0; i < n; ++i)
        rows[i].sat->slipSuspect = 1;
}

}  // namespace kinra
