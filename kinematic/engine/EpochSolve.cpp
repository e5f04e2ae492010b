// The solve stage of an epoch: the filter's baseline carried to the epoch,
// the per-epoch bookkeeping, the check of the filter against the code
// position, then the Kalman update.
#include "engine/RtkEngine.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/WeekTime.h"
#include "ambiguity/BridgeSolver.h"
#include "intake/EphemerisStore.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

constexpr int kFixType = 4;
constexpr int kWideFixType = 3;
constexpr int kGapResult = -99;
constexpr int kCodeCheckResult = -3;
constexpr double kSteadyStepSigmaM = 0.02;
constexpr int kMinSteadyStepCount = 2;
// Roads of the fixed states: a steady step solution after a recent fix.
constexpr double kFixedRoadSigmaM = 0.1;
constexpr int kShortGapS = 10;
constexpr int kMaxSteadyEpochs = 9;
// The filter must agree with the code position this well (m) before the
// float run is trusted.
constexpr double kRtdAgreementM = 50.0;
constexpr int kDefaultRtdLimitM = 100;
constexpr int kSettingRtdLimit = 52;
constexpr int kFloatType = 5;
constexpr int kUnconfirmedFixType = 14;
constexpr double kFastL1SigmaM = 0.05;
constexpr int kSettingKnownBase = 48;
constexpr double kSameEpochS = 1e-4;
// A range hint of 0 makes the ephemeris store solve the signal travel time.
constexpr double kSolveTravelTime = 0.0;
constexpr int kDiffType = 2;
constexpr int kRangeCheckError = 300;
constexpr int kSettingPdopLimit = 10;
constexpr int kDefaultPdopLimit = 10;
constexpr int kSettingRmsLimit = 76;
constexpr int kDefaultRmsLimitMm = 200;
// A code solution this poor (m) is all a filter without a step position
// has to start from.
constexpr double kLargeCodeRmsM = 10.0;
// The known base stays on while the vector lies within this squared
// distance (m²) of it.
constexpr double kKnownBaseLimitSq = 100.0;
constexpr uint8_t kBridgeFixedState = 4;
// A position this many sigmas of the code position away from it is
// refuted by it.
constexpr double kRefutedSigmas = 3.0;

}  // namespace

bool CRtkEngine::FarBaseline() const
{
    return (m_satModel != nullptr && m_satModel->ReachesThreshold(m_baseDistanceM)) || m_longBaseline != 0;
}

bool CRtkEngine::KnownBaseRequested() const
{
    return CheckSetting(kSettingKnownBase, 0) == 1;
}

int CRtkEngine::PruneBuilders(int elevationMask, int solutionType)
{
    ClearUnusedFixes();
    int fixed = 0;
    for (int system = 0; system < kBuilders; ++system)
        fixed += BuilderOfSystem(system)->PruneAndCountFixed(elevationMask, solutionType);
    return fixed;
}

void CRtkEngine::MoveRangesToRover(double t)
{
    // The rows difference single differences rover - base: the modelled
    // range of each satellite becomes the range from the step position less
    // the range from the base, with the rover's line of sight there, plus
    // the troposphere the epoch geometry modelled between the two stations
    // (without it a satellite low in the sky carries centimetres of the
    // atmosphere into the rows and the fix checks). The
    // rows move these ranges linearly to the filter's predicted position
    // (and the fix checks predict from the step position), so they must not
    // be taken at the predicted position itself: that would count the move
    // twice and make the filter overshoot every epoch.
    if (m_satModel == nullptr || m_satModel->Store() == nullptr)
        return;
    EphemerisStore& store = *m_satModel->Store();
    for (RtkSatState& s : m_slots) {
        if (!IsSatIndex(s.satId) || !(std::fabs(s.timed.time - t) < kSameEpochS))
            continue;
        // Each receiver's range is taken at its own time: the base's at the
        // time of its data, the rover's at the epoch, which lies up to a
        // base interval later (a base of coarser rate). Over that age a
        // satellite's range moves by up to 800 m/s and its clock drifts.
        // The rover's signal travel time is its own too: the base's range
        // is seconds and kilometres off it, which misplaces the satellite
        // along its orbit by centimetres.
        const int system = SatSystemOf(s.satId);
        const double baseTime = m_satModel->GetSystemTime(system) / 1000.0;
        const double baseRange = m_satModel->GetEntryValue(baseTime, s.satId);
        Vec3 dir;
        double roverRange = 0.0;
        if (baseRange == 0.0 ||
            !store.ComputeSatPosition(s.satId, m_stepPosition, t, kSolveTravelTime, dir, roverRange))
            continue;
        const double range = roverRange - baseRange + TropoDifferenceAt(s.satId, t);
        s.timed.moveCorrection = range - s.timed.modelRange;
        s.timed.modelRange = range;
        s.timed.losPartial[0] = dir.x;
        s.timed.losPartial[1] = dir.y;
        s.timed.losPartial[2] = dir.z;
    }
    m_predictedPos = m_stepPosition;
}

void CRtkEngine::TestKnownBase(const Vec3& rover)
{
    // The known base is dropped once a rover vector lies too far from it;
    // the answer itself is not needed here.
    if (m_context != nullptr)
        m_context->Settings().IsNearKnownBase(m_solutionType, rover.Minus(m_basePos), kKnownBaseLimitSq);
}

int CRtkEngine::CheckCodePosition(bool thirdFrequency, Vec3& position, double& rms)
{
    // The check re-models the ranges of its satellites at the code position
    // with their clocks, for its own later-frequency check. The rows and the
    // fix checks move the ranges from the step position, where they stand
    // now, so they are given back afterwards.
    double ranges[kSlots];
    for (int i = 0; i < kSlots; ++i)
        ranges[i] = m_slots[i].timed.modelRange;
    position = m_stepPosition;
    double clocks[kSystemCount] = {};
    const int n = CheckCodeResiduals(false, thirdFrequency ? 1 : 0, true, position, clocks, rms);
    for (int i = 0; i < kSlots; ++i)
        m_slots[i].timed.modelRange = ranges[i];
    return n;
}

void CRtkEngine::StartAtCodePosition(const Vec3& code)
{
    // A filter just started stands at the step position, and its first
    // update opens every ambiguity where the carriers put it there: the
    // float stays wherever that was. Unless a fix carries it, the step
    // position is the receiver's own single point position moved by the
    // carrier steps, metres off; when the epoch's checked code position,
    // differenced with the base, refutes it, that is where the filter and
    // its ambiguities start.
    const double* c = m_solutionCovariance;
    const double codeVariance = c[0] + c[1] + c[2];
    if (!(code.Minus(m_stepPosition).Norm() > kRefutedSigmas * std::sqrt(std::max(codeVariance, 0.0))))
        return;
    m_stepPosition = code;
    MoveRangesToRover(m_epochTime);
    m_kalman.SetPositionStates(code.Minus(m_basePos));
    m_referencePosition = code;
}

int CRtkEngine::SolveEpoch(uint8_t modelFlag, int satCount, const uint8_t* sats, double stepSigma,
                           int* checkCount, uint8_t* checkSats, double* checkRms, tag_RtkResult& result)
{
    const double t = m_epochTime;
    const int rtdLimit = m_context != nullptr ? Setting(kSettingRtdLimit) : kDefaultRtdLimitM;
    PruneBuilders(m_dynamicElevMaskDeg, m_solutionType);
    const Vec3 baseline = m_kalman.GetPosition();
    m_referencePosition = Vec3{m_basePos.x + baseline.x, m_basePos.y + baseline.y, m_basePos.z + baseline.z};
    const bool endsBreak = EndsBreak(t);
    if (endsBreak)
        ConfirmHeldIntegersAfterBreak(t);
    ReleaseJumpedHeldIntegers(t, !endsBreak);

    // Taken before anything restarts the filter at this epoch: a fix lost
    // to the break restarts its time here and leaves its position where
    // the last update put it, a moving rover's five minutes (200 m) back.
    m_updateGapS = FoldWeekS(t - m_kalman.GetLastTime());
    const int kin = m_kalman.GetKinematicCount();
    if (kin == 6 || kin == 9) {
        const double dt = m_updateGapS;
        const CDVector& x = m_kalman.GetStates();
        if (dt > 0.0 && m_kalman.SpansGap(dt) && x.Count() >= kin && StepLeadsPrediction(dt)) {
            m_referencePosition = m_stepPosition;
        } else if (dt > 0.0 && m_kalman.SpansGap(dt) && x.Count() >= kin) {
            for (int axis = 0; axis < 3; ++axis) {
                const double v = x[3 + axis];
                const double a = kin == 9 ? x[6 + axis] : 0.0;
                const double move = v * dt + 0.5 * dt * dt * a;
                if (axis == 0)
                    m_referencePosition.x += move;
                else if (axis == 1)
                    m_referencePosition.y += move;
                else
                    m_referencePosition.z += move;
            }
        } else if (m_floatEpochs > 0) {
            return kGapResult;
        }
    }

    MoveRangesToRover(t);

    int c23 = 0;
    int c12 = 0;
    int c1 = 0;
    CountFrequencies(satCount, sats, c23, c12, c1);
    if (m_context != nullptr) {
        m_context->SetApproxPosition(t, m_referencePosition.x, m_referencePosition.y, m_referencePosition.z);
        uint8_t present[kMaxEpochSats];
        int16_t correctionMm[kMaxEpochSats];
        const int n = satCount < kMaxEpochSats ? satCount : kMaxEpochSats;
        m_context->CorrectionSpread(static_cast<int>(t), n, sats, present, correctionMm);
        RecordCorrectionEvents(t, n, sats, present, correctionMm);
    }
    if (m_satModel != nullptr)
        m_largeIono = m_satModel->UpdateIonoGate(static_cast<int>(t * 1000.0), m_largeIono != 0, m_baseDistanceM) ? 1 : 0;

    const double variance = m_stepCovariance[0] + m_stepCovariance[1] + m_stepCovariance[2];
    const double sigma = variance > 0.0 ? std::sqrt(variance) : variance;
    if (stepSigma < kSteadyStepSigmaM && m_solutionType != kFixType && m_stepCount[1] > kMinSteadyStepCount)
        ++m_steadySteps;
    else
        m_steadySteps = 0;

    const double gap = FoldWeekS(static_cast<int>(t) - m_lastFixTime);
    const bool fixedRoad = m_solutionType == kFixType && sigma < kFixedRoadSigmaM;
    const bool shortGapRoad = sigma < kFixedRoadSigmaM && m_stepCount[1] > kMinSteadyStepCount &&
                              (gap < kShortGapS || m_solutionType == kWideFixType) && m_steadySteps >= 1 &&
                              m_steadySteps <= kMaxSteadyEpochs;
    int level = 0;
    if (fixedRoad) {
        // A fixed epoch keeps its fix alive by fast fixing.
        FastFixLW(0, sigma, 0.0, 0.0, 0.0);
        if (sigma < kFastL1SigmaM)
            FastFixL1(0, FarBaseline() ? 1 : 0, sigma, 0.0, 0.0, 0.0);
        CheckCodeRanges(*checkCount, checkSats);
        return UpdateAndResolve(0, level, *checkCount, checkSats, checkRms, result);
    }
    if (shortGapRoad) {
        // Shortly after a fix the fix is recovered and verified.
        FastFixLW(0, sigma, 0.0, 0.0, 0.0);
        TestKnownBase(m_stepPosition);
        double rms = 0.0;
        if (KnownBaseRequested() && m_solutionType != kWideFixType)
            level = CheckFixL1LW(rms, *checkCount, checkSats);
        else
            level = VerifyFix(0, rms, *checkCount, checkSats);
        return UpdateAndResolve(0, level, *checkCount, checkSats, checkRms, result);
    }
    // Every other epoch: the filter is judged against a checked code
    // position first.
    Vec3 code;
    double codeRms = 0.0;
    const int n = CheckCodePosition(modelFlag == 1, code, codeRms);
    if (n <= 0) {
        m_log.Printf(kEngineLogLevel, "E0510, Range check fail! t = %10.2lf, nSat = %3d, rms = %10.3lf\n", t, n,
                     codeRms);
        ResetSolveStream(0, kRangeCheckError);
        return kCodeCheckResult;
    }
    // The epoch carries the code solution until the update replaces it.
    SetResultSolution(result, t, static_cast<uint8_t>(n), kDiffType, 0.0, *checkRms, code);
    SetResultHoldByte(result, m_rangeCheckFlag);
    SetResultPdop(result, CheckSetting(kSettingPdopLimit, kDefaultPdopLimit));
    FillResultHeader(kEngineLogLevel, t, nullptr, result, CheckSetting(kSettingRmsLimit, kDefaultRmsLimitMm));
    if (m_rtdCheck != 0) {
        // A filter far from the code position must not start a float run.
        const double dis = code.Minus(m_referencePosition).Norm();
        if (dis > kRtdAgreementM && dis < rtdLimit) {
            const bool offsetSet = std::fabs(m_rtdOffset.x) + std::fabs(m_rtdOffset.y) + std::fabs(m_rtdOffset.z) > 1e-20;
            m_rtdOffset = offsetSet ? Vec3{} : code.Minus(m_referencePosition);
            return kCodeCheckResult;
        }
        if (dis > kRtdAgreementM) {
            m_rtdOffset = Vec3{};
            m_log.Printf(kEngineLogLevel, "E0511, RTD check, dis: %10.3lf, Mode:%d, SolveEpoch: %d\n", dis,
                         m_solutionType, m_floatEpochs);
            return kCodeCheckResult;
        }
        m_rtdCheck = 0;
        if (m_floatEpochs == 0)
            StartAtCodePosition(code);
    }
    if (m_stepCount[0] == 0 && m_floatEpochs == 0 && codeRms > kLargeCodeRmsM) {
        // Without a step position a freshly started filter has nothing
        // better than a poor code position: the epoch stays Diff.
        m_solutionType = kDiffType;
        m_referencePosition = code;
        SetResultType(result, kDiffType);
        SetResultSatCount(result, static_cast<uint8_t>(n));
        SetResultPosition(result, code);
        return UpdateAndResolve(0, level, *checkCount, checkSats, checkRms, result);
    }
    TestKnownBase(code);
    double rms = 0.0;
    if (KnownBaseRequested())
        level = CheckFixL1LW(rms, *checkCount, checkSats);
    if (level == 0 && m_solutionType != kFixType)
        level = CheckFloatFix(&codeRms, checkCount, checkSats);
    if (m_savedBaseline != 0 && !KnownBaseRequested() &&
        (m_solutionType == kFloatType || m_solutionType == kUnconfirmedFixType) && FixFromKnownPosition() == 1 &&
        !CountFixedSats() && m_context != nullptr) {
        // The saved fixed baseline becomes the known baseline of the check.
        m_context->Settings().KnownBasePosition().Set(1, m_savedFixedBaseline.x, m_savedFixedBaseline.y,
                                                      m_savedFixedBaseline.z);
        level = CheckWideFixL1LW(rms, *checkCount, checkSats);
        if (level == 3)
            m_log.Printf(kEngineLogLevel, "# Fix by Saved Pos!\n");
    }
    if (m_context != nullptr && m_context->Bridge().GetState() == kBridgeFixedState) {
        // The bridge fixed this epoch: its satellites are the ones to check.
        const CBridgeSolver& bridge = m_context->Bridge();
        *checkCount = bridge.GetSatListCount();
        for (int i = 0; i < *checkCount && i < kMaxEpochSats; ++i)
            checkSats[i] = bridge.GetSatList()[i];
    }
    return UpdateAndResolve(0, level, *checkCount, checkSats, checkRms, result);
}

}  // namespace kinra
