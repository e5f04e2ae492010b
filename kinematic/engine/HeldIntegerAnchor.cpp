// The first epoch after a break in a running fix: the step position is
// moved to where the held first-frequency integers put the rover before
// each of them is tested against it.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "engine/SatModel.h"
#include "engine/SystemDDBuilder.h"
#include "engine/WeekTime.h"
#include "math/DMatrix.h"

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
// Three position unknowns and at least one double difference more.
constexpr int kMinAnchorRows = 4;
// The epoch solve's PDOP limit (setting 10): rows of a poorer geometry
// cannot place the rover.
constexpr int kAnchorPdopSetting = 10;
constexpr int kAnchorPdopDefault = 10;

struct AnchorRow {
    Vec3 los;        // double-differenced line of sight
    double misfit;   // m: the fixed double difference less the range at the step position
};

}  // namespace

bool CRtkEngine::EndsBreak(double t) const
{
    const double interval = m_kalman.GetSampleInterval();
    return interval > 0.0 && FoldWeekS(t - m_kalman.GetLastTime()) > interval + kEpochTagSlackS;
}

void CRtkEngine::AnchorStepOnHeldIntegers(double t)
{
    // Over a break the step position is the rover's own carrier steps,
    // which at sparse data drift by centimetres a step (the ionosphere and
    // the satellites' paths over 30 s): after ten missing base epochs it
    // lay 24 cm off, and a low satellite's good integers, tested one by
    // one against it, were dropped. The fix went on with five satellites,
    // whose one redundant row cannot show an error, and lay up to 7 cm off.
    if (m_solutionType != kFixedSolutionType || m_satModel == nullptr || m_satModel->ReachesThreshold(m_baseDistanceM))
        return;
    MoveRangesToRover(t);
    AnchorRow rows[kMaxEpochSats];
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
            const RtkSatState* s = FindSatState(builder->GetSatAt(i));
            double range = 0.0;
            double term = 0.0;
            double los[4] = {};
            if (s == nullptr || s == ref || s->inUse == 0 || s->hasFreq[0] == 0 || s->l1AmbValid == 0 ||
                !(std::fabs(s->carrier[0]) > kPresent) || !s->timed.Get(t, range, term, los))
                continue;
            rows[n].los = Vec3{los[0] - refLos[0], los[1] - refLos[1], los[2] - refLos[2]};
            const double cycles = (s->carrier[0] - s->ambL1) - (ref->carrier[0] - ref->ambL1);
            rows[n].misfit = cycles * waves.lambda1 - (range - refRange);
            ++n;
        }
    }
    if (n < kMinAnchorRows)
        return;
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
        return;
    double move[3] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            move[r] += inverse.At(r, c) * b[c];
    const Vec3 shift{move[0], move[1], move[2]};
    if (!(shift.Norm() < (m_stepCount[0] > 0 ? kMaxAnchorMoveM : kMaxUncarriedMoveM)))
        return;
    for (int i = 0; i < n; ++i) {
        const double fitted = rows[i].los.x * shift.x + rows[i].los.y * shift.y + rows[i].los.z * shift.z;
        if (std::fabs(rows[i].misfit - fitted) > kAnchorResidualM)
            return;
    }
    m_stepPosition = Vec3{m_stepPosition.x + shift.x, m_stepPosition.y + shift.y, m_stepPosition.z + shift.z};
    MoveRangesToRover(t);
    m_log.Printf(kEngineLogLevel, "Step anchored on %d held integers: %7.3lf %7.3lf %7.3lf\n", n, shift.x, shift.y,
                 shift.z);
}

}  // namespace kinra
