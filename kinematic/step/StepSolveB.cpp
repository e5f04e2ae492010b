// The heading engine's carrier step: compact epochs carry carriers whose
// satellite motion the sender has already removed, so the step is solved
// from the carrier ranges alone on the cached lines of sight.
#include "step/StepFilter.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "intake/EphemerisStore.h"
#include "intake/SatPosCache.h"
#include "math/MathError.h"
#include "step/StepMath.h"
#include "step/StepRecordBytes.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kIntervalTooLong = -7035;
constexpr int kStepCheckFailed = -7036;
constexpr double kDualSlipM = 0.05;
constexpr double kMaxStepM = 300000.0;
constexpr double kGrossLimit = 333333.99;
constexpr double kSigmaLimit = 0.03;
constexpr int kGlonass = 4;
// GLONASS carriers take part only while the others are this few.
constexpr int kGlonassWhenAtMost = 16;

struct CarrierEntry {
    double rangeM = 0.0;
    Vec3 partials;
    uint8_t slip = 1;
    uint8_t snr = 0;
    bool geometry = false;
};

}  // namespace

int CStepFilterB::SolveStep(bool clockFree, tag_RtkEpoch_V3& d, tag_StepModel& step)
{
    CStepFilter& f = m_step;
    CRtkContext* context = f.GetContext();
    EphemerisStore& store = context->GetEphemerisStore();
    SatPosCache& cache = context->PosCache();
    CLogSink& log = f.LogSink();
    int snrThreshold = 0;
    context->Settings().Query(69, snrThreshold);
    int pdopLimit = 0;
    context->Settings().Query(10, pdopLimit);
    m_sourceByte = d.epochAux;

    const CStepFilter::StepTiming timing = f.BeginStep(d, step);
    if (!WithinStepReach(timing.dt))
        return kIntervalTooLong;

    CarrierEntry work[kMaxEpochSats];
    const int count = d.satCount < 0 ? 0 : (d.satCount > kMaxEpochSats ? kMaxEpochSats : d.satCount);
    int others = 0;
    for (int o = 0; o < count; ++o) {
        const int sat = d.satId[o];
        int32_t freq[3] = {};
        bool has1 = false, has2 = false;
        if (!f.StepCandidate(d, o, store, freq, has1, has2))
            continue;
        const int32_t f1 = freq[0], f2 = freq[1];
        CarrierEntry& w = work[o];
        double s = 0.0;
        if (has1) {
            s = d.carrier[0][o] * kLightSpeed / f1;
            w.snr = d.snr[0][o];
            w.slip = d.lockCount[0][o] != 0;
            if (has2 && std::fabs((d.carrier[0][o] / f1 - d.carrier[1][o] / f2) * kLightSpeed) > kDualSlipM) {
                d.lockCount[0][o] = 1;
                d.lockCount[1][o] = 1;
                w.slip = 1;
            }
        } else if (has2) {
            s = d.carrier[1][o] * kLightSpeed / f2;
            w.snr = d.snr[1][o];
            w.slip = d.lockCount[1][o] != 0;
        }
        if (!(std::fabs(s) >= 1e-20 && std::fabs(s) <= kMaxStepM))
            continue;
        w.rangeM = s;
        double direction[3];
        if (!cache.GetDirectionAt(sat, timing.t, direction)) {
            DebugCheck(false);
            w.slip = 1;
            continue;
        }
        w.partials = Vec3{direction[0], direction[1], direction[2]};
        w.geometry = true;
        Put<uint8_t>(step, 224 + o, static_cast<uint8_t>(sat));
        Put<uint8_t>(step, 1504 + o, 1);
        Put<double>(step, 1544 + 8 * o, 0.0);
        Put<double>(step, 2184 + 8 * o, direction[0]);
        Put<double>(step, 2504 + 8 * o, direction[1]);
        Put<double>(step, 2824 + 8 * o, direction[2]);
        d.satReserved[o] = 0;
        if (SatSystemOf(sat) != kGlonass)
            ++others;
    }
    step.epochReady |= 1;

    const int unknowns = clockFree ? 3 : 4;
    CCheckSolver solver;
    solver.Reset(unknowns, 1, kGrossLimit, 0.03, 0.002, 0.005, 0.03);
    const int elevationThreshold = d.satCount < 15 ? 10 : 20;
    int entryOfObs[CCheckSolver::kMaxObs];
    for (int o = 0; o < count; ++o) {
        CarrierEntry& w = work[o];
        if (!w.geometry || w.slip != 0 || w.snr < snrThreshold || d.satElevation[o] < elevationThreshold)
            continue;
        if (SatSystemOf(d.satId[o]) == kGlonass && others > kGlonassWhenAtMost)
            continue;
        if (std::fabs(w.rangeM) > kGrossLimit)
            w.slip = 1;
        const double row[4] = {w.partials.x, w.partials.y, w.partials.z, 1.0};
        entryOfObs[solver.GetObsCount()] = o;
        solver.AddObs(d.satId[o], w.rangeM, 0.0, 1.0, w.slip, 0, unknowns, row);
    }
    const int m = solver.GetObsCount();
    const int bad = solver.Solve(unknowns);
    const int k = bad <= 1 ? 2 * bad : bad + 1;
    Vec3 stepM = solver.GetPosition();
    const double sigma = solver.GetVariance();
    const double pdop = solver.GetSigma();
    double clock = clockFree ? 0.0 : solver.GetSolution(3);
    if (pdop > pdopLimit || sigma > kSigmaLimit || k >= m - unknowns) {
        log.Printf(CLogSink::kEngineLevel,
                   "E0631, Step Check, t=%10.2lf, nSat=%d, System=%d, nBad=%d, Sigma=%6.3lf, PDOP=%4.1lf\n", timing.t,
                   m, unknowns, bad, sigma, pdop);
        return kStepCheckFailed;
    }
    f.SmoothCheckedStep(solver, unknowns, true, timing.dt, m_reference, stepM, clock);

    m_stepPosition = Vec3{m_stepPosition.x + stepM.x, m_stepPosition.y + stepM.y, m_stepPosition.z + stepM.z};
    f.MarkStep(timing.t);
    double cov9[9];
    solver.GetCovariance(cov9);
    const double cov6[6] = {cov9[0], cov9[4], cov9[8], cov9[1], cov9[2], cov9[5]};
    const double vertical = ProjectOn(stepM, m_stepPosition);
    f.WriteStep(step, true, timing.t, m, sigma, pdop, clock, stepM.Norm(), vertical, cov6);
    const Vec3 offset = m_stepPosition.Minus(m_reference);
    log.Printf(CLogSink::kEngineLevel, "V1 Step(xyzh): %10.3lf, %10.3lf, %10.3lf, %10.3lf, ", offset.x, offset.y,
               offset.z, vertical);
    log.Printf(CLogSink::kEngineLevel, "nSat = %2d, nBad = %2d, rms = %10.3lf, Clock: %8.4lf\n", m, bad, sigma,
               clock);

    for (int i = 0; i < m; ++i)
        f.BookCarrierResiduals(d, entryOfObs[i], solver.GetObsModel(i) + solver.Dot(i), step);
    for (int o = 0; o < count; ++o)
        if (!work[o].geometry)
            d.satReserved[o] = 1;

    const int good = m - bad;
    if (good > 0) {
        if (f.m_stepType == 0)
            f.m_stepType = 13;
        step.epochReady |= 2;
    }
    return good;
}

}  // namespace kinra
