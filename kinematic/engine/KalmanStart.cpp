// Start of a float run: the filter's model size and noises follow the
// dynamics, and the time a float run may last grows with the baseline.
#include "engine/RtkEngine.h"

#include "RtkContext.h"

#include <algorithm>

namespace kinra {
namespace {

constexpr int kMinBaselineKm = 1;
constexpr int kMaxBaselineKm = 70;
// Start variances of position, velocity, acceleration and ambiguities,
// and the scale of the ambiguity noise.
constexpr double kStartVarPos = 10.0;
constexpr double kStartVarVel = 10.0;
constexpr double kStartVarAcc = 1.1;
constexpr double kStartVarAmb = 10.0;
constexpr double kAmbNoise = 1.0;
// Noise densities of position, velocity and acceleration before the
// dynamics scale them.
constexpr double kNoisePos = 1.1;
constexpr double kNoiseVel = 1.1;
constexpr double kNoiseAcc = 0.1;
// Float time limit: a base of seconds plus seconds per kilometre.
constexpr int kFloatLimitBaseS = 300;
constexpr int kFloatLimitPerKmS = 20;

}  // namespace

void CRtkEngine::InitKalman(double t, int baselineM, int maxGapS, int variant)
{
    const int km = std::clamp(baselineM / 1000, kMinBaselineKm, kMaxBaselineKm);
    m_kalman.SetMaxGap(maxGapS);
    int model = m_dynamics;
    // The heading engine knows no accelerating models.
    if (m_modeByte != 0 && (model == 3 || model == 4))
        model = 2;
    double qPos = 0.0;
    double qVel = 0.0;
    double qAcc = 0.0;
    ObsNoiseOfType(model, kNoisePos, kNoiseVel, kNoiseAcc, qPos, qVel, qAcc);
    const int kinCount = (variant == 1 || variant == 2 || model < 3 || model > 4) ? 6 : 9;
    m_kalman.Init(kinCount, km, kStartVarPos, kStartVarVel, kStartVarAcc, kStartVarAmb, qPos, qVel, qAcc,
                  kAmbNoise);
    m_kalman.SetEpochTime(t);
    if (m_context != nullptr)
        m_context->Settings().SetFloatTimeLimit(kFloatLimitPerKmS * km + kFloatLimitBaseS);
    m_resultSigma = 0.0;
    m_fourthTermScale = 0.0;
    m_resolvable = 1;
    m_log.Printf(kEngineLogLevel, ">>> Init. Kalman... t=%10.2lf. <<<\n", t);
}

}  // namespace kinra
