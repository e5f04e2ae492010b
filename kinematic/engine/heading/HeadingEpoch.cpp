// The heading engine's epoch: the step record's base, rover and
// satellites into the engine, then the driver that restarts, steps and
// fixes the filter and reports the epoch.
#include "engine/heading/HeadingEngine.h"

#include "RtkContext.h"
#include "engine/WeekTime.h"
#include "math/MathError.h"

#include <cmath>
#include <cstdlib>

namespace kinra {
namespace {

constexpr int kDiffType = 2;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kConfirmedCheck = 5;
// A rover farther than this (m^2) from the kept one replaces it.
constexpr double kRoverJumpSq = 1000000.0;
// Plausible base positions (m from the Earth's centre).
constexpr double kMinBaseLengthM = 5000000.0;
constexpr double kMaxBaseLengthM = 70000000.0;
// Two antennas on one carrier never lie farther apart than this (m^2).
constexpr double kMaxSeparationSq = 10000.0;
constexpr double kUnsolvedSigma = 9.999;
constexpr int kStartMaxGapS = 20;
// At least this many first-frequency double differences.
constexpr int kMinDoubleDifferences = 3;
constexpr int kResultFlag = 16;
constexpr int kSettingPdopLimit = 10;
constexpr int kSettingRmsLimit = 76;
// Indices of the per-epoch system statistics.
constexpr int kStatSystems = 0;
constexpr int kStatFirstCarrier = 4;

Vec3 Sum(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

void CHeadingEngine::ProcessEpoch(uint8_t flag, tag_StepModel& step, tag_RtkResult& result, char* /*log*/)
{
    ClearEpochEvents();
    ResetPdop();
    if (std::fabs(step.epochTimeS) < 1e-20) {
        ResetSolveStream(flag, 0);
        return;
    }
    m_prevClockJumpCounter = m_clockJumpCounter;
    if (step.clockJumpCounter != m_clockJumpCounter) {
        ApplyClockJump(static_cast<int8_t>(static_cast<uint8_t>(step.clockJumpCounter - m_clockJumpCounter)));
        m_clockJumpCounter = step.clockJumpCounter;
    }
    if (BaseMoved(step.basePosM[0], step.basePosM[1], step.basePosM[2])) {
        m_basePos = Vec3{step.basePosM[0], step.basePosM[1], step.basePosM[2]};
        m_baseGeodetic.FromXyz(m_basePos.x, m_basePos.y, m_basePos.z);
        SetBaseTrig(m_baseGeodetic.latRad, m_baseGeodetic.lonRad, m_baseGeodetic.heightM);
    }
    for (int k = 0; k < 3; ++k)
        result.basePosM[k] = step.basePosM[k];
    const Vec3 rover{step.roverApproxPosM[0], step.roverApproxPosM[1], step.roverApproxPosM[2]};
    const Vec3 d = rover.Minus(m_referencePosition);
    if (d.x * d.x + d.y * d.y + d.z * d.z > kRoverJumpSq)
        m_referencePosition = rover;
    m_roverBlh.FromXyz(rover.x, rover.y, rover.z);
    TakeStepModel(step);
    if ((m_solutionType == kFixType || m_solutionType == kWideFixType) && m_stepCount[0] < 2)
        m_solutionType = kDiffType;
    uint8_t list[kMaxEpochSats] = {};
    const int count = SortSatsBySystem(step, list);
    const int taken = TakeEpochObs(step);
    m_search.checkWord1 = static_cast<uint16_t>((taken & 0xFF) << 8);
    CountDDSats();
    SetMathErrorRethrow(false);
    RunEpoch(count, list, result);
    SetMathErrorRethrow(false);
    PrintResidualTable();
}

void CHeadingEngine::RunEpoch(int count, const uint8_t* list, tag_RtkResult& result)
{
    m_prevSolutionType = m_solutionType;
    const Vec3 baseline = m_approxBaseline;
    const double baseLength = m_basePos.Norm();
    if (baseLength < kMinBaseLengthM || baseLength > kMaxBaseLengthM) {
        m_referencePosition = Sum(m_basePos, baseline);
        m_solutionType = kDiffType;
    }
    const Vec3 sep = m_referencePosition.Minus(m_basePos);
    if (sep.x * sep.x + sep.y * sep.y + sep.z * sep.z > kMaxSeparationSq) {
        m_referencePosition = Sum(m_basePos, baseline);
        m_solutionType = kDiffType;
    }
    ComputeSystemStats();
    UpdateBaselineFlags(false);
    const double t = m_epochTime;
    m_streamTime = t;
    double sigma = kUnsolvedSigma;
    if (m_systemStats[kStatFirstCarrier] - m_systemStats[kStatSystems] < kMinDoubleDifferences)
        m_solutionType = kDiffType;
    if (m_solutionType != kFixType) {
        m_fixCheckCounter = 0;
        if (m_iCheck < 1)
            m_iCheck = kConfirmedCheck;
    }
    const int gap = std::abs(static_cast<int>(FoldWeekS(t - m_kalman.GetLastTime())));
    const bool gapExceeded = gap > m_kalman.GetSampledGap();
    if (gapExceeded)
        m_solutionType = kDiffType;
    if (gapExceeded || m_solutionType == kDiffType) {
        ClearSatSlotMarks();
        m_solutionType = kFloatType;
        m_fixCheckCounter = 0;
        if (m_iCheck < 1)
            m_iCheck = kConfirmedCheck;
        m_referencePosition = Sum(m_basePos, baseline);
        m_baseDistanceM = static_cast<int>(m_referencePosition.Minus(m_basePos).Norm());
        InitKalman(t, m_baseDistanceM, kStartMaxGapS, m_setupCode);
        m_kalman.SetStartState(m_referencePosition.Minus(m_basePos), Vec3{});
    }

    int n = count < kMaxEpochSats ? count : kMaxEpochSats;
    uint8_t work[kMaxEpochSats] = {};
    for (int i = 0; i < n; ++i)
        work[i] = list[i];
    bool reported = true;
    if (KalmanStep(&sigma, &n, work, result) < 0) {
        m_solutionType = kDiffType;
        ResetBuildersAndMarks();
        reported = false;
    } else if (m_solutionType == kDiffType) {
        ResetBuildersAndMarks();
        reported = false;
    }
    m_kalman.TickAmbStates(m_context, 0);
    if (m_solutionType == kFixType || m_solutionType == kWideFixType) {
        Vec3 fixedPosition;
        Vec3 fixedVector;
        reported = SolveFix(t, m_referencePosition, count, list, fixedPosition, fixedVector, &sigma, result);
    }
    m_epochDone = 1;
    m_lastProcessedTime = t;
    if (!reported)
        return;
    SetResultPdop(result, Setting(kSettingPdopLimit));
    FillResultHeader(kResultFlag, t, &m_search, result, Setting(kSettingRmsLimit));
    FillResultSats(count, list, result);
}

}  // namespace kinra
