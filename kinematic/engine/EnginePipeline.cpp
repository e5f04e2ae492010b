// Engine A's per-epoch pipeline: one step record in, one result record
// out. The order of the steps matters: the geometry needs the base of
// this epoch, the filter decision needs the satellites, the result needs
// the solve.
#include "engine/RtkEngine.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/EngineGeometry.h"
#include "engine/StepFields.h"
#include "engine/WeekTime.h"
#include "ambiguity/BridgeSolver.h"
#include "math/MathError.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kDiffType = 2;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kUnconfirmedFixType = 14;
constexpr int kBridgeFixType = 21;
constexpr int kConfirmedCheck = 5;
// Bridge state after the bridge solver fixed the epoch.
constexpr uint8_t kBridgeFixedState = 4;
constexpr int kMinEpochSats = 5;
// Longest gap (s) a freshly started filter bridges.
constexpr int kStartMaxGapS = 20;

// A base is known once its position lies this far (m) from the centre.
constexpr double kKnownBaseLengthM = 10000.0;
// Plausible rover positions: between the Earth's surface region and far
// beyond any orbit (m from the centre).
constexpr double kMinRoverLengthM = 5000000.0;
constexpr double kMaxRoverLengthM = 70000000.0;
constexpr double kMaxStartSpeedMs = 300.0;
constexpr double kUnsolvedCodeRms = 9.999;
constexpr double kRestartCodeRms = 99.9;
// Below this first ionosphere value a short baseline drops the context's
// approximate position.
constexpr double kQuietIonoA = 0.05;
constexpr double kKnownLengthSlackM = 20.0;
constexpr double kSavedBaselineSigmaM = 0.03;
constexpr int kResultFlagEngineA = 16;
constexpr int kVtecLogBit = 16;
// Squared distance (m²) within which the rover stands on the known base.
constexpr double kKnownBaseLimitSq = 2500.0;

// Setting ids read here.
constexpr int kSettingPdopLimit = 10;
constexpr int kSettingBaseAge = 24;
constexpr int kSettingBridge = 86;
// The bridge solver's trace of one epoch, and its working limits: base
// data younger than this (ms), more matched satellites than this.
constexpr int kBridgeTextBytes = 4096;
constexpr int kBridgeDataAgeMs = 5000;
constexpr int kBridgeMinMatches = 6;
constexpr int kSettingLongBaselineMode = 17;
constexpr int kSettingStepPosition = 33;
constexpr int kSettingRmsLimit = 76;
constexpr int kSettingTickMs = 82;

// Indices of the per-epoch system statistics.
constexpr int kStatSystems = 0;
constexpr int kStatFirstCarrier = 4;
constexpr int kStatDualCarrier = 5;

Vec3 StepVec(const double xyz[3])
{
    return Vec3{xyz[0], xyz[1], xyz[2]};
}

}  // namespace

int CRtkEngine::Setting(int id) const
{
    return m_context != nullptr ? m_context->GetSetting(id) : 0;
}

void CRtkEngine::BeginEpoch(const tag_StepModel& step)
{
    if (m_solutionType == kBridgeFixType)
        m_solutionType = kUnconfirmedFixType;
    ClearEpochEvents();
    ResetPdop();
    const int stepPosition = Setting(kSettingStepPosition);
    m_stepPositionSwitch = (stepPosition == 0 || stepPosition == 1) ? 1 : 0;
    const int userMask = m_context != nullptr ? m_context->Settings().GetValue200() : 0;
    m_dynamicElevMaskDeg = DynamicElevationMask(m_baseDistanceM, userMask);
    const int tickMs = Setting(kSettingTickMs);
    if (tickMs > 0)
        TickSatCounters(static_cast<int>(step.epochTimeS * 1000.0) / tickMs);
}

void CRtkEngine::TakeBasePosition()
{
    m_basePos = m_satModel->GetBasePosition();
    if (!m_satModel->BaseMoved())
        return;
    // An ordinary base that moved invalidates the solution stream; a virtual
    // base moves by design.
    if (m_satModel->GetBaseMode() == 0)
        ResetSolveStream(0, 0);
    m_basePos = m_satModel->GetBasePosition();
    m_baseBlh = m_satModel->CopyBasePosition();
    SetBaseTrig(m_baseBlh.latRad, m_baseBlh.lonRad, m_baseBlh.heightM);
}

void CRtkEngine::UpdateSatGeometry(tag_StepModel& step, const Blh& roverBlh, const Blh& baseBlh)
{
    const StationTrig rover = StationTrig::Of(roverBlh.latRad, roverBlh.lonRad);
    const StationTrig base = StationTrig::Of(baseBlh.latRad, baseBlh.lonRad);
    const int timeMs = static_cast<int>(step.epochTimeS * 1000.0);
    const int32_t tropoMs = TropoEpochMs(step.epochTimeS);
    const int n = step::SatCount(step);
    for (int i = 0; i < n; ++i) {
        if (step::Byte(step, step::kValid, i) == 0)
            continue;
        const int index = step.satIndex[i];
        const Vec3 u = step::LineOfSight(step, i);
        const double los[3] = {u.x, u.y, u.z};
        double range = 0.0;
        double roverAz = 0.0;
        double roverEl = 0.0;
        ComputeAzimuthElevation(rover, los, range, roverAz, roverEl);
        double mapping = 1.0;
        const double roverTropo = TropoDelay(m_meteoModel, roverBlh.heightM, roverBlh.latRad, roverEl, mapping);

        const int system = SatSystemOf(index);
        Vec3 cached;
        if (m_satModel == nullptr ||
            !m_satModel->Lookup(m_satModel->GetSystemTime(system) / 1000.0, index, cached))
            continue;
        const double baseLos[3] = {cached.x, cached.y, cached.z};
        double baseAz = 0.0;
        double baseEl = 0.0;
        ComputeAzimuthElevation(base, baseLos, range, baseAz, baseEl);
        const double baseTropo = TropoDelay(m_meteoModel, baseBlh.heightM, baseBlh.latRad, baseEl, mapping);
        step::PutDouble(step, step::kRange, i, step::Double(step, step::kRange, i) + roverTropo - baseTropo);
        if (IsSatIndex(index)) {
            m_tropoDifference[index] = roverTropo - baseTropo;
            m_tropoDifferenceMs[index] = tropoMs;
        }
        m_satModel->StoreGeometry(SlotOfSat(index), timeMs, roverEl, roverAz, baseEl, baseAz);
    }
}

void CRtkEngine::TakeEpochValues(const tag_StepModel& step)
{
    m_epochTime = step.epochTimeS;
    m_dataAgeMs = step::Get<int32_t>(step, 20);
    m_roverVelocity = Vec3{step::Int(step, step::kVelocity, 0) / 1000.0, step::Int(step, step::kVelocity, 1) / 1000.0,
                           step::Int(step, step::kVelocity, 2) / 1000.0};
}

void CRtkEngine::UpdateBaselineFlags(bool longBaseline)
{
    const int systems = m_systemStats[kStatSystems];
    const int c1 = m_systemStats[kStatFirstCarrier];
    const int c12 = m_systemStats[kStatDualCarrier];
    if (c1 < systems + 4)
        return;
    if (c12 >= systems + 4) {
        m_l1Only = 0;
        m_longBaseline = longBaseline ? 1 : 0;
    } else {
        m_l1Only = 1;
        m_longBaseline = 0;
    }
}

void CRtkEngine::SetSystemStats(const int32_t stats[7])
{
    for (int i = 0; i < 7; ++i)
        m_systemStats[i] = stats[i];
}

void CRtkEngine::DecideFilterRestart(double t, double filterLastTime, int filterMaxGap, bool streakShort)
{
    bool restart = streakShort;
    if (m_solutionType != kFixType) {
        m_iCheck = kConfirmedCheck;
        if (m_pdopGate == 0)
            restart = true;
    }
    if (restart) {
        m_solutionType = kDiffType;
        m_pdopGate = 1;
    }
    // The gap between the epochs' own times, as the receivers date them:
    // whole seconds cut from each would make a minute from an epoch dated
    // a millisecond before its second 61 s.
    const double gap = FoldWeekS(t - filterLastTime);
    if (gap > filterMaxGap + kEpochTagSlackS || m_solutionType < kDiffType)
        m_solutionType = kDiffType;
}

int CRtkEngine::FilterGap() const
{
    // Only a running fix is carried over a break: its held integers are put
    // to the fix checks after it. A float run is started again from the
    // code position, as its float ambiguities, loosened by the break, are
    // no better than new ones: carried over two minutes of missing epochs
    // and a change of reference, GEONET's float went 9.7 m off.
    return m_solutionType == kFixType ? m_kalman.GetMaxGap() : m_kalman.GetSampledGap();
}

void CRtkEngine::TakeSampleInterval(double t)
{
    const double interval = m_lastProcessedTime > 0.0 ? FoldWeekS(t - m_lastProcessedTime) : 0.0;
    // The data's interval before this epoch widens the filter's gap, so
    // that sparse data is not taken for a break. An interval is the data's
    // rate when it is one a run is sampled at (up to a minute) or when the
    // interval before it was the same; a single longer one is a break.
    // Taken for the rate, a break of eight minutes would let the filter
    // carry the next one twice as long as any other.
    const bool rate = WithinStepReach(interval) || std::fabs(interval - m_lastIntervalS) <= kEpochTagSlackS;
    if (m_sampleIntervalS <= 0.0 && rate)
        m_sampleIntervalS = interval;
    m_kalman.SetSampleInterval(m_sampleIntervalS);
    if (interval > 0.0 && rate)
        m_sampleIntervalS = interval;
    m_lastIntervalS = interval;
}

Vec3 CRtkEngine::StepVelocity() const
{
    return m_roverVelocity.Norm() > kMaxStartSpeedMs ? Vec3{} : m_roverVelocity;
}

Vec3 CRtkEngine::StartFromCodePosition()
{
    ClearSatSlotMarks();
    m_iCheck = kConfirmedCheck;
    m_floatEpochs = 0;
    const Vec3 v = StepVelocity();
    m_referencePosition = m_stepPosition;
    m_solutionType = kFloatType;
    m_baseDistanceM = static_cast<int>(m_referencePosition.Minus(m_basePos).Norm());
    return v;
}

void CRtkEngine::TakeStartBaseline()
{
    const Vec3 d = m_referencePosition.Minus(m_basePos);
    m_startBaseline = Vec3{d.x + m_rtdOffset.x, d.y + m_rtdOffset.y, d.z + m_rtdOffset.z};
    m_rtdCheck = 1;
    m_baseDistanceM = static_cast<int>(m_startBaseline.Norm());
    if (m_satModel != nullptr && m_baseDistanceM < m_satModel->GetThreshold(0) &&
        m_satModel->GetIonoA() < kQuietIonoA) {
        if (m_context != nullptr)
            m_context->ResetApproxPosition(false);
        m_satModel->SetIonoA(0.0);
    }
    if (m_knownLengthOn != 0 && std::fabs(m_baseDistanceM - m_knownLength) > kKnownLengthSlackM) {
        m_knownLengthOn = 0;
    }
    m_lastCodeRms = kRestartCodeRms;
}

void CRtkEngine::FinishSolvedEpoch(int solveResult, double t, double stepSigma, uint8_t bridgeState,
                                   const Vec3& bridgePosition, tag_RtkResult& result)
{
    if (solveResult < 0) {
        m_solutionType = kDiffType;
        m_log.Printf(kEngineLogLevel, "Kalman Error, E%02d\n", -solveResult);
    } else if (m_solutionType == kFixType || m_solutionType == kWideFixType) {
        Vec3 position;
        Vec3 correction;
        double fixQuality = kUnsolvedCodeRms;
        if (m_fixValidationOff == 0 && !ValidateFix(t, stepSigma, position, correction, fixQuality, result) &&
            m_solutionType == kFloatType && bridgeState == kBridgeFixedState)
            TakeBridgeFix(bridgePosition, result);
    } else if (bridgeState == kBridgeFixedState) {
        TakeBridgeFix(bridgePosition, result);
    }

    if (m_solutionType == kFixType)
        RememberHeldGeometryFree(t);
    if (m_solutionType == kFixType && stepSigma < kSavedBaselineSigmaM) {
        m_savedFixedBaseline = Vec3{result.positionM[0] - m_basePos.x, result.positionM[1] - m_basePos.y,
                                    result.positionM[2] - m_basePos.z};
        m_savedBaseline = 1;
        m_savedBaselineTimeMs = static_cast<int32_t>(t * 1000.0 + 0.5);
    }
    m_epochDone = 1;
    m_lastProcessedTime = m_epochTime;
}

void CRtkEngine::TakeBridgeFix(const Vec3& bridgePosition, tag_RtkResult& result)
{
    m_solutionType = kBridgeFixType;
    SetResultPosition(result, bridgePosition);
    SetResultType(result, kBridgeFixType);
}

void CRtkEngine::WriteEpochResult(int n, const uint8_t* sorted, double t, tag_StepModel& step, tag_RtkResult& result)
{
    SetResultPdop(result, Setting(kSettingPdopLimit));
    FillResultHeader(kResultFlagEngineA, t, &m_search, result, Setting(kSettingRmsLimit));
    FillResultSats(n, sorted, result);
    EstimateGlonassCodeBias(step, m_referencePosition);
}

void CRtkEngine::TakeBridgeText(char* buffer, int capacity)
{
    if (m_context == nullptr)
        return;
    CBridgeSolver& bridge = m_context->Bridge();
    m_log.Printf(kEngineLogLevel, "%s", bridge.GetText());
    bridge.ClearTextBuffer();
    if (buffer != nullptr)
        bridge.SetTextBuffer(buffer, capacity);
}

void CRtkEngine::EndEpoch()
{
    if (m_satModel != nullptr)
        m_satModel->ClearBaseOffset();
    TakeBridgeText(nullptr, 0);
    SetMathErrorRethrow(false);
    PrintResidualTable();
}

void CRtkEngine::ProcessEpoch(int /*reserved*/, tag_StepModel& step, tag_RtkResult& result)
{
    if (m_satModel == nullptr)
        return;  // the pipeline is engine A's: it needs the satellite model
    char bridgeText[kBridgeTextBytes];
    if (m_context != nullptr)
        m_context->Bridge().SetTextBuffer(bridgeText, sizeof bridgeText);
    BeginEpoch(step);
    TakeBasePosition();
    const Vec3 roverApprox = StepVec(step.roverApproxPosM);
    m_roverBlh.FromXyz(roverApprox.x, roverApprox.y, roverApprox.z);
    TakeStepModel(step);
    // The fix checks predict every satellite's range at the step position,
    // where the epoch geometry below is computed.
    m_predictedPos = roverApprox;
    if (m_context != nullptr &&
        m_context->Settings().IsNearKnownBase(m_solutionType, roverApprox.Minus(m_basePos), kKnownBaseLimitSq))
        m_fastFix = 0;
    UpdateSatGeometry(step, m_roverBlh, m_baseBlh);
    m_satModel->SetRoverPosition(roverApprox.x, roverApprox.y, roverApprox.z);
    // The model lines go to the log only with the VTEC bit of its mask.
    m_satModel->UpdateIonoModel(step.epochTimeS, HasAllBits(m_log.GetMask(), kVtecLogBit) ? &m_log : nullptr);

    uint8_t sorted[kMaxEpochSats];
    const int n = SortSatsBySystem(step, sorted);
    const int kept = ScreenEpochSats(step, Setting(kSettingBaseAge));
    if (kept < kMinEpochSats) {
        // The trace buffer lives only for this call.
        if (m_context != nullptr)
            m_context->Bridge().ClearTextBuffer();
        return;
    }

    uint8_t checkList[kMaxEpochSats];
    const int checkCount = LoadEpochSats(step, checkList);
    m_search.checkWord1 = static_cast<uint16_t>((checkCount & 0xFFFF) << 8);
    uint8_t bridgeState = 0;
    Vec3 bridgePosition;
    if (m_context != nullptr) {
        CBridgeSolver& bridge = m_context->Bridge();
        m_bridgeSource.SetRover(roverApprox);
        bridge.CheckSlotsAgainstRover(step);
        const bool fixedStep = step.stepMode == kFixType;
        if (!fixedStep)
            bridge.SetFlag(CBridgeSolver::kFlagNotInMode4, 1);
        const bool leftMode4 = bridge.GetFlag(CBridgeSolver::kFlagNotInMode4) != 0;
        int matches = 0;
        if (!fixedStep || !leftMode4)
            matches = bridge.MatchEpoch(step.stepMode, checkCount, checkList, step, m_floatEpochs, m_basePos);
        const bool freshBase = m_dataAgeMs < kBridgeDataAgeMs;
        if (fixedStep && freshBase && leftMode4)
            bridge.SaveEpoch(checkCount, checkList, step, m_basePos);
        // The bridge state says whether the bridge fixed this epoch: a fix
        // of an earlier epoch does not carry over.
        bridge.SetState(0);
        if (Setting(kSettingBridge) != 0 && matches > kBridgeMinMatches && freshBase) {
            if (!fixedStep || !leftMode4)
                bridge.Fix();
            if (fixedStep && bridge.GetState() == kBridgeFixedState &&
                bridge.GetFlag(CBridgeSolver::kFlagNotInMode4) == 0)
                bridge.SetState(0);
        }
        bridgeState = bridge.GetState();
        bridgePosition = bridge.GetSolvePosition();
    }
    SetMathErrorRethrow(false);
    TakeBridgeText(bridgeText, sizeof bridgeText);

    if (m_basePos.Norm() > kKnownBaseLengthM) {
        if (m_referencePosition.Norm() < 1e-20)
            m_referencePosition = m_basePos;
        m_prevSolutionType = m_solutionType;
        const double roverLength = m_referencePosition.Norm();
        if (roverLength < kMinRoverLengthM || roverLength > kMaxRoverLengthM) {
            m_referencePosition = m_basePos;
            m_solutionType = kDiffType;
        }
        const double t = m_epochTime;
        const bool longBaseline =
            m_satModel->IsLongBaseline(m_baseDistanceM, Setting(kSettingLongBaselineMode));
        ComputeSystemStats();
        UpdateBaselineFlags(longBaseline);
        m_streamTime = t - m_codeRoadTimeRef;
        const double codeRms = kUnsolvedCodeRms;
        SetResultCodeRms(result, codeRms);
        TakeSampleInterval(t);
        if (StaleForFix()) {
            HoldOverStaleBase(n, sorted, t, result);
        } else {
            DecideFilterRestart(t, m_kalman.GetLastTime(), FilterGap(), IsStreakShort());
            if (m_solutionType == kDiffType) {
                const Vec3 startVelocity = StartFromCodePosition();
                InitKalman(t, m_baseDistanceM, kStartMaxGapS, m_satModel->GetBaseMode());
                TakeStartBaseline();
                m_kalman.SetStartState(m_startBaseline, startVelocity);
            }
            if (m_solutionType != kFixType)
                m_ewPassCount = 0;
            int solveCheckCount = checkCount;
            double solveCodeRms = codeRms;
            const uint8_t modelFlag = m_satModel->GetBaseMode() == 1 ? 1 : 0;
            const int solveResult = SolveEpoch(modelFlag, n, sorted, step.stepSigmaM, &solveCheckCount, checkList,
                                               &solveCodeRms, result);
            m_kalman.TickAmbStates(m_context, 0);
            FinishSolvedEpoch(solveResult, t, step.stepSigmaM, bridgeState, bridgePosition, result);
            WriteEpochResult(n, sorted, t, step, result);
        }
    }
    EndEpoch();
}

}  // namespace kinra
