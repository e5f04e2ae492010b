// The engine's fix bookkeeping: clearing fixed flags by kind, the Wide-Fix
// state, the step record intake, satellite weights and the solve-stream
// reset that every failure path falls back on.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "SatIndex.h"
#include "engine/StepFields.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kWideFixType = 3;
constexpr int kFirstGlonass = 38;
constexpr int kLastGlonass = 61;
constexpr double kGlonassWeightFactor = 0.5;
constexpr double kPi = 3.14159265358979323846;
// Variance (m²) per axis of a step position that no step carried.
constexpr double kUnknownStepVariance = 1.0e4;
// Lane misfit (m) beyond which a held wide-lane ambiguity is dropped in
// a Wide-Fix epoch of a long enough step.
constexpr double kWideMisfitM = 3.0;
constexpr int kMinStepCountForWideCheck = 8;
constexpr double kStreamResetCodeRms = 99.9;
constexpr double kHoldMisfitM = 0.05;

}  // namespace

void CRtkEngine::ClearFixRun()
{
    m_wideFixStartTime = -1.0;
    m_fixStartTime = -1.0;
    m_fixStreak = 0;
    m_wideStreak = 0;
}

void CRtkEngine::ClearFixFlags()
{
    ClearFixRun();
    for (RtkSatState& s : m_slots) {
        s.wlAmbValid = s.l1AmbValid = s.ewAmbValid = 0;
        s.fastFixMarker[0] = s.fastFixMarker[1] = s.fastFixMarker[2] = 0;
        s.fixCount = 0;
    }
}

void CRtkEngine::ClearWideFixFlags()
{
    ClearFixRun();
    // The extra-wide lane (third frequency) survives: it does not depend on
    // the first two carriers.
    for (RtkSatState& s : m_slots) {
        s.wlAmbValid = s.l1AmbValid = 0;
        s.fastFixMarker[1] = s.fastFixMarker[2] = 0;
        s.fixCount = 0;
    }
}

void CRtkEngine::ClearFixKind(int kind)
{
    for (RtkSatState& s : m_slots) {
        switch (kind) {
        case 0: s.wlAmbValid = s.ewAmbValid = s.l1AmbValid = 0; break;
        case 1: s.l1AmbValid = s.wlAmbValid = 0; break;
        case 3: s.l1AmbValid = 0; break;
        default: s.wlAmbValid = 0; break;
        }
    }
}

void CRtkEngine::ClearUnusedFixes()
{
    for (RtkSatState& s : m_slots) {
        if (s.inUse == 0)
            s.l1AmbValid = s.wlAmbValid = 0;
    }
}

void CRtkEngine::ClearTripleFlags()
{
    for (RtkSatState& s : m_slots)
        s.fastFixMarker[0] = s.fastFixMarker[1] = s.fastFixMarker[2] = 0;
}

void CRtkEngine::SetFixTimeAndPos(double t, const Vec3& position)
{
    m_fixTimeMs = static_cast<int32_t>(t * 1000.0);
    m_fixPosition = position;
}

void CRtkEngine::SetWideFixState(double t)
{
    if (m_solutionType == kWideFixType)
        return;
    m_wideFixStartTime = t;
    m_solutionType = kWideFixType;
}

void CRtkEngine::DropInconsistentWideFix(RtkSatState& s, double a, double b, double c, double d)
{
    if (s.wlAmbValid == 0 || s.hasFreq[0] == 0 || s.hasFreq[1] == 0 || m_solutionType != kWideFixType ||
        m_stepCount[1] <= kMinStepCountForWideCheck)
        return;
    if (std::fabs((b - c - s.ambWL) * d - a) > kWideMisfitM)
        s.wlAmbValid = 0;
}

void CRtkEngine::SaveFixTime(int type, double t)
{
    m_savedFixType = type;
    m_savedFixTimeMs = static_cast<int32_t>(t * 1000.0 + 0.0005);
    m_savedAmbs.Clear();
    for (int i = 0; i < 6; ++i)
        m_savedCovariance[i] = m_solutionCovariance[i];
}

void CRtkEngine::ResetSolveStream(int /*flag*/, int error)
{
    if (error == 0)
        m_log.Printf(kEngineLogLevel, "t = %8.1lf, Solve stream reset! Error = %3d\n", m_streamTime, error);
    ResetBuildersAndMarks();
    m_streamTime = -1.0;
    m_epochDone = 0;
    m_floatEpochs = 0;
    m_fixEpochs = 0;
    m_fixStreak = 0;
    m_freshFixSinceRestart = false;
    m_resultSigma = 0.0;
    m_lastCodeRms = kStreamResetCodeRms;
    m_solutionType = kRestartType;
    m_lastProcessedTime = 0.0;
    m_wideFixStartTime = -1.0;
    m_fixStartTime = -1.0;
}

void CRtkEngine::SetSatWeights(tag_StepModel& step, int window, bool keepThird)
{
    const int hi = window / 1000;
    const int lo = window % 1000;
    const int n = step::SatCount(step);
    for (int i = 0; i < n; ++i) {
        const int index = step.satIndex[i];
        const double e = step.elevationDeg[i] * kPi / 180.0;
        if (hi != lo) {
            const int a = step.azimuthDeg[i];
            const bool masked = (lo < hi) ? (a > hi || a < lo) : (hi < a && a < lo);
            if (masked) {
                step::PutDouble(step, step::kCode1, i, 0.0);
                step::PutDouble(step, step::kCode1 + step::kFreqStride, i, 0.0);
            }
        }
        const double s = std::sin(e);
        const double c = std::cos(e);
        const double w = s * s + 0.3 * c * c;
        if (IsSatIndex(index))
            m_satWeight[index] = (index >= kFirstGlonass && index <= kLastGlonass) ? w * kGlonassWeightFactor : w;
        if (!keepThird)
            step::PutDouble(step, step::kCode1 + 2 * step::kFreqStride, i, 0.0);
    }
}

double CRtkEngine::GetSatWeight(int index) const
{
    return IsSatIndex(index) ? m_satWeight[index] : 0.0;
}

void CRtkEngine::TakeStepModel(const tag_StepModel& step)
{
    m_stepCount[0] = step.stepCountA;
    m_stepCount[1] = step.stepCountB;
    m_stepValue[0] = step.stepValue[0];
    // The record's position is the step filter's: carried by the accepted
    // steps, else anchored on the last results and kept near the
    // receiver's own. The ranges are modelled from it, so it is taken also
    // when no step was accepted (every epoch of a run sampled more
    // sparsely than the steps reach); only a step's covariance is its own.
    m_stepPosition = Vec3{step.roverApproxPosM[0], step.roverApproxPosM[1], step.roverApproxPosM[2]};
    if (step.stepCountA > 0) {
        for (int i = 0; i < 6; ++i)
            m_stepCovariance[i] = step.stepCovariance[i];
    } else {
        // Without a step the position is only the receiver's or an old
        // anchor: nothing may treat it as a carrier-precise one.
        for (int i = 0; i < 6; ++i)
            m_stepCovariance[i] = i < 3 ? kUnknownStepVariance : 0.0;
    }
    m_stepValue[1] = step.stepValue[1];
}

void CRtkEngine::ClearSystemAmbs(int system)
{
    if (m_satModel != nullptr)
        m_satModel->SetSystemTime(system, 0);
    for (int index = 1; index <= kMaxSatIndex; ++index) {
        if (SatSystemOf(index) != system)
            continue;
        const int slot = SlotOfSat(index);
        if (slot < 0 || slot >= kSlots)
            continue;
        m_slots[slot].wlAmbValid = 0;
        m_slots[slot].l1AmbValid = 0;
    }
}

void CRtkEngine::UpdateHoldCounter(int fixedMode, const RtkSatState& s, double b, double c, double d, double e,
                                   double x, double y)
{
    if (!IsSatIndex(s.satId))
        return;
    int32_t& counter = m_holdCounter[s.satId];
    if (!s.IsLockUnchanged()) {
        if (s.hasFreq[0] != 0 && s.obs.IsL1Changed())
            counter = 1;
        else if (s.hasFreq[1] != 0 && s.obs.IsL2Changed())
            counter = 1;
        return;
    }
    if (counter != 0 || s.wlAmbValid != 0 || fixedMode != 0 || s.hasFreq[0] == 0 || s.hasFreq[1] == 0)
        return;
    // The float ambiguities rounded with the wide lane held: a misfit of
    // the rounded pair beyond 5 cm keeps the satellite out for a tick.
    const int w = RoundToInt(s.ambWL);
    const int k1 = RoundToInt(x - (x - y - w) * e / c);
    const int k2 = k1 - w;
    if (std::fabs(((x - k1) * c - (y - k2) * d) * b) > kHoldMisfitM)
        counter = 1;
}

int RtkSatState::FixScore(bool half) const
{
    if (quality == 0)
        return 0;
    int score = 0;
    if (hasFreq[0] != 0 && l1AmbValid != 0)
        score += (snr[0] - 20) / 5;
    if (hasFreq[1] != 0 && wlAmbValid != 0)
        score += (snr[1] - 20) / 5;
    if (hasFreq[2] != 0 && ewAmbValid != 0)
        score += (snr[2] - 20) / 5;
    return half ? score / 2 : score;
}

}  // namespace kinra
