// What the two carrier step solutions share: the step's times, the
// smoothing of the checked step and the carrier residual bookkeeping.
#include "step/StepFilter.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "intake/EphemerisStore.h"
#include "step/StepMath.h"
#include "step/StepRecordBytes.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kWeekS = 604800.0;
constexpr double kHalfWeekS = 302400.0;
constexpr int kHeightSat = 129;           // the height pseudo-observation
constexpr double kLevelStepM = 0.015;
constexpr double kFractionOk = 0.15;
// Steps up to this long (s) predict each carrier to millimetres, so a
// residual of half a cycle or more is a slip. Over longer steps the
// prediction misses by 10 to 20 cm on satellites well up the sky (the
// GEONET pair at 30 s: G19 at 25 degrees -0.75 and -0.65 cycle on its two
// carriers, the same distance), and counting those as slips would hand
// the engine carriers a cycle off that the receiver never lost.
constexpr double kCycleCountStepS = 2.0;
constexpr int kMaxRows = CCheckSolver::kMaxObs + 1;
constexpr int kRowLength = 4;

}  // namespace

CStepFilter::StepTiming CStepFilter::BeginStep(const tag_RtkEpoch_V3& d, tag_StepModel& step)
{
    StepTiming s;
    s.t = d.timeOfWeekS;
    s.dt = d.timeGapS < 0.0 ? d.timeGapS + kWeekS : d.timeGapS;
    s.tms = static_cast<int>(s.t * 1000.0 + 0.0005);
    s.t0 = s.t - s.dt;
    if (s.t0 < -0.001)
        s.t0 += kWeekS;
    double sinceLast = s.t0 - m_lastStepTime;
    if (sinceLast > kHalfWeekS)
        sinceLast -= kWeekS;
    else if (sinceLast < -kHalfWeekS)
        sinceLast += kWeekS;
    if (std::fabs(sinceLast) > 0.001)
        WriteStep(step, false, 0.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr);
    step.satCount = d.satCount;
    step.epochTimeS = s.t;
    step.codeTimeOffsetS = s.t0;
    return s;
}

void CStepFilter::SmoothCheckedStep(const CCheckSolver& solver, int unknowns, bool solverWeights, double dt,
                                    const Vec3& position, Vec3& stepM, double& clock)
{
    const int m = solver.GetObsCount();
    const double sigma = solver.GetVariance();
    uint8_t sats[kMaxRows] = {};
    double obs[kMaxRows] = {};
    uint8_t excluded[kMaxRows] = {};
    double weights[kMaxRows] = {};
    double residuals[kMaxRows] = {};
    double rows[kMaxRows * kRowLength] = {};
    for (int i = 0; i < m; ++i) {
        int sat = 0;
        int kind = 0;
        double v = 0.0;
        double solverWeight = 0.0;
        solver.GetObsAt(i, &sat, &kind, nullptr, &solverWeight, &v);
        sats[i] = static_cast<uint8_t>(sat);
        solver.GetRow(i, kRowLength, &rows[i * kRowLength]);
        obs[i] = v + solver.Dot(i);   // observed minus computed
        double w = 0.0;
        if (solverWeights) {
            w = kind == 0 ? solverWeight : 0.0;
        } else if (kind == 0) {
            const int u = sigma > 0.0 ? static_cast<int>(std::fabs(v) / sigma) : 0;
            w = u >= 4 ? 0.0 : (4.0 - u) / 4.0;
        }
        weights[i] = w;
        excluded[i] = w > 0.0 ? 0 : 1;
    }
    int n = m;
    const Vec3 change = stepM.Minus(m_previousStep);
    m_previousStep = stepM;
    const double vertical = ProjectOn(stepM, position);
    const double norm = position.Norm();
    if (std::fabs(vertical) < kLevelStepM && norm > 0.0) {
        sats[n] = kHeightSat;
        residuals[n] = vertical;
        weights[n] = (0.2 - std::fabs(vertical)) / 0.2;
        rows[n * kRowLength + 0] = position.x / norm;
        rows[n * kRowLength + 1] = position.y / norm;
        rows[n * kRowLength + 2] = position.z / norm;
        ++n;
    }
    int smoothing = 0;
    m_context->Settings().Query(80, smoothing);
    if (smoothing == 0)
        return;
    const double noise = change.Norm() < 0.1 ? 1.0 : 10.0 * change.Norm();
    const double external[4] = {stepM.x, stepM.y, stepM.z, clock};
    double smoothed[4] = {};
    if (!SmoothStep(unknowns == 3, noise, dt, external, n, kRowLength, sats, obs, excluded, weights, residuals, rows,
                    smoothed))
        return;
    m_log.Printf(CLogSink::kEngineLevel, "Kalman: %8.3lf, %6.3lf; %8.3lf, %6.3lf; %8.3lf, %6.3lf; %8.3lf, %6.3lf\n",
                 stepM.x, smoothed[0], stepM.y, smoothed[1], stepM.z, smoothed[2], clock, smoothed[3]);
    stepM = Vec3{smoothed[0], smoothed[1], smoothed[2]};
    clock = smoothed[3];
}

uint8_t CStepFilter::BookCarrierResiduals(tag_RtkEpoch_V3& d, int o, double predictedM, tag_StepModel& step)
{
    uint8_t slipBits = 0;
    const int sat = d.satId[o];
    const double dt = d.timeGapS < 0.0 ? d.timeGapS + kWeekS : d.timeGapS;
    const bool countsCycles = dt <= kCycleCountStepS;
    int32_t freq[3];
    GetCarrierFreqs(sat, freq[0], freq[1], freq[2]);
    for (int k = 0; k < 3; ++k) {
        const size_t offset = 3144 + 40 * k + o;
        if (!Present(d.carrier[k][o]) || freq[k] == 0) {
            Put<int8_t>(step, offset, 0);
            slipBits |= static_cast<uint8_t>(1 << k);
            continue;
        }
        const double x = d.carrier[k][o] - predictedM / (kLightSpeed / freq[k]);
        const int z = std::fabs(x) > 0.5 ? RoundToInt(x) : 0;
        if (IsSatIndex(sat) && countsCycles)
            m_cycleSum[k][sat] += z;
        const bool fractionOk = std::fabs(x - z) <= kFractionOk;
        SetFractionFlag(k, sat, fractionOk);
        if (z != 0 || !fractionOk)
            slipBits |= static_cast<uint8_t>(1 << k);
        // Hundredths of a cycle in a signed byte; beyond its range the value
        // saturates rather than wrapping to the other sign.
        const double hundredths = std::trunc(x * 100.0);
        Put<int8_t>(step, offset,
                    static_cast<int8_t>(hundredths > 127.0 ? 127 : (hundredths < -128.0 ? -128 : hundredths)));
    }
    return slipBits;
}

bool CStepFilter::StepCandidate(tag_RtkEpoch_V3& d, int o, const EphemerisStore& store, int32_t freq[3], bool& has1,
                                bool& has2) const
{
    constexpr int kGlonass = 4;
    const int sat = d.satId[o];
    if (d.satReserved[o] == 1 || d.satElevation[o] <= 9)
        return false;
    d.satReserved[o] = 1;
    const int slot = store.SlotOf(sat);
    if (slot < 0 || slot >= kMaxEpochSats)
        return false;
    GetCarrierFreqs(sat, freq[0], freq[1], freq[2]);
    if (SatSystemOf(sat) == kGlonass && freq[0] == 0)
        return false;
    has1 = Present(d.code[0][o]) && Present(d.carrier[0][o]) && freq[0] != 0;
    has2 = Present(d.code[1][o]) && Present(d.carrier[1][o]) && freq[1] != 0;
    return true;
}

}  // namespace kinra
