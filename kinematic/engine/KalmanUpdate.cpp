// The Kalman update of an epoch: the double-difference rows of every
// system, the time and measurement update with the step-position
// observations, the jump guard and the float result.
#include "engine/RtkEngine.h"

#include "RtkContext.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

constexpr int kDiffType = 2;
constexpr int kFixType = 4;
constexpr int kWideFixType = 3;
constexpr int kFloatType = 5;
constexpr int kDataAgeLimitMs = 1200000;
// Setting 57 at this value writes the ionosphere values (", $IaIs: ...")
// after the epoch's "Iono:" line.
constexpr int kIonoValuesLogOption = 254;
constexpr int kIonoValuesTextSize = 64;
// The spread of the model delays at the pierce points (m) beyond which a
// float run is not worth carrying on.
constexpr double kIonoSpreadLimitM = 0.4;
constexpr int kGloSystem = 4;
constexpr int kRoundedMode = 4;
constexpr int kSettingMode = 4;
constexpr int kUpdateFailed = -4;
constexpr int kJumpResult = -7;
constexpr int kJumpError = -307;
constexpr double kJumpLimitM = 20.0;
// How many predicted position sigmas a float update may move unquestioned.
constexpr double kJumpSigmas = 3.0;
constexpr int kRestartMaxGapS = 20;
// Row table of the first-frequency carriers.
constexpr int kTableL1Carrier = 2;
constexpr uint8_t kStepPositionKind = 23;
// Weights of the step-position observations: the step sigma scaled, and
// capped low outside Fix so that the carriers lead.
constexpr double kStepWeightScale = 100.0;
constexpr double kStepWeightCapFix = 100.0;
constexpr double kStepWeightCap = 1.0;
constexpr int kCountLogLevel = 4;
constexpr int kLenientMode = 1;
constexpr int kCountResult = -9;
constexpr int kFewAmbsResult = -8;
constexpr int kSettingSearchIntervalMs = 82;
constexpr int kOverflowResult = -202;
constexpr int kOverflowError = 406;
// The known baseline length: a constraint once the rover lies this close
// to it (m), with this weight.
constexpr uint8_t kLengthKind = 18;
constexpr double kLengthWindowM = 3.0;
constexpr double kLengthWeight = 10.0;
constexpr double kMinLengthWeight = 0.1;

}  // namespace

void CRtkEngine::ApplyStoredLength(const Vec3& position, const Vec3& base)
{
    // A constraint from an earlier epoch was linearised at another
    // position: it never outlives the test.
    const Vec3 d = position.Minus(base);
    m_lengthUnit = Vec3{};
    m_lengthMisclosure = 0.0;
    m_lengthWeight = 0.0;
    if (!(std::fabs(d.Norm() - m_knownLength) < kLengthWindowM))
        return;
    Vec3 unit;
    double correction = 0.0;
    if (NormalizeVector(d, m_knownLength, unit, correction)) {
        m_lengthUnit = unit;
        m_lengthMisclosure = correction;
        m_lengthWeight = kLengthWeight;
    }
}

int CRtkEngine::AddStepPositionObs(const CDVector& state, double* sum)
{
    const double cap = m_solutionType == kFixType ? kStepWeightCapFix : kStepWeightCap;
    if (m_stepCount[1] <= 0 || m_stepPositionSwitch != 1)
        return 0;
    const double step[3] = {m_stepPosition.x, m_stepPosition.y, m_stepPosition.z};
    const double rover[3] = {m_referencePosition.x, m_referencePosition.y, m_referencePosition.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double variance = m_stepCovariance[axis];
        const double s = variance > 0.0 ? std::sqrt(variance) : 1.0;
        const double weight = std::min(kStepWeightScale / s, cap);
        double h[3] = {};
        h[axis] = 1.0;
        m_kalman.UpdatePosition(kStepPositionKind, h, step[axis] - rover[axis], state, weight, sum);
    }
    return 3;
}

int CRtkEngine::UpdateAndResolve(uint8_t reserved, int level, int checkCount, const uint8_t* checkSats,
                                 double* checkRms, tag_RtkResult& result)
{
    if (m_dataAgeMs > kDataAgeLimitMs) {
        m_solutionType = kDiffType;
        return 0;
    }
    const double t = m_epochTime;
    const uint8_t g = m_largeIono;
    const bool longBase = m_satModel != nullptr && m_satModel->ReachesThreshold(m_baseDistanceM);
    SelectReferences(m_solutionType, level, checkCount, checkSats, 1.0);
    ++m_floatEpochs;

    const double ionoC = m_satModel != nullptr ? m_satModel->GetIonoC() : 0.0;
    const double ionoB = m_satModel != nullptr ? m_satModel->GetIonoB() : 0.0;
    const double ionoA = m_satModel != nullptr ? m_satModel->GetIonoA() : 0.0;
    m_log.Printf(kEngineLogLevel, "Iono: %d, %5.3lf, %5.3lf, %5.3lf\n", g, ionoC, ionoB, ionoA);
    if (CheckSetting(57, 0) == kIonoValuesLogOption) {
        // The three ionosphere values again, in the form the log readers
        // search for.
        char text[kIonoValuesTextSize];
        if (AppendIonoValues(text, sizeof text, ionoC, ionoB, ionoA) > 0)
            m_log.Append(kEngineLogLevel, text);
    }
    if (m_solutionType != kFixType && ionoB > kIonoSpreadLimitM) {
        ResetSolveStream(0, 0);
        return 0;
    }

    InvalidateStaleStates(t);
    for (uint8_t& ref : m_refSats)
        ref = 0;
    m_kalman.ClearMarks();
    for (int system = 0; system < kBuilders; ++system)
        BuilderOfSystem(system)->BeginEpoch(0, m_longBaseline, m_kalman.GetKinematicCount());

    int nRef = 0;
    for (int system = 0; system < kGloSystem; ++system) {
        if (AddSystemRows(reserved, g, BuilderOfSystem(system), t, 0.0) == 0)
            ++nRef;
    }
    if (AddGlonassRows(reserved, g, BuilderOfSystem(kGloSystem), t, 0.0) == 0)
        ++nRef;
    if (m_knownLengthOn != 0)
        ApplyStoredLength(m_referencePosition, m_basePos);
    const int mode = Setting(kSettingMode);
    if (mode == kRoundedMode)
        return 0;

    int nAmbL1 = 0, nAmbL2 = 0, nAmbL5 = 0, nWide = 0;
    const int counts = CheckAmbCounts(t, &nAmbL1, &nAmbL2, &nAmbL5, &nWide);
    if (counts == 0) {
        m_log.Printf(kCountLogLevel, "=== E028, t = %10.1lf, nAmbL1 = %d, nAmbL2 = %d, nAmbL5 = %d ===\r\n", t, nAmbL1,
                     nAmbL2, nAmbL5);
    } else if (counts < 0) {
        m_log.Printf(kCountLogLevel, "=== E029, t = %10.1lf, nAmbL1 = %d, nAmbL2 = %d, nAmbL5 = %d ===\r\n", t, nAmbL1,
                     nAmbL2, nAmbL5);
        if (mode != kLenientMode)
            return kCountResult;
    }
    m_kalman.SetKindCount(5, nAmbL1);
    m_kalman.SetKindCount(6, nAmbL2);
    m_kalman.SetKindCount(14, nAmbL5);
    if (m_solutionType == kFloatType && nAmbL1 >= 1 && nAmbL1 <= 2 && nAmbL2 >= 1 && nAmbL2 <= 2) {
        m_log.Printf(kCountLogLevel, "!!! t = %10.1lf, E028 !!!\r\n", t);
        if (mode != kLenientMode)
            return kFewAmbsResult;
    }
    if (nWide >= 5 && m_solutionType == kFloatType) {
        SetWideFixState(t);
        SaveFixTime(m_solutionType, t);
    }

    const int firstAmb = m_kalman.FirstAmbIndex();
    const int nState = m_kalman.GetStateCount();
    const int tropIdx = -1;
    bool ok = m_kalman.Predict(m_context, nullptr, tropIdx, firstAmb, nState, t, m_solutionType, m_refRefresh);
    if (ok && StepLeadsPrediction(m_updateGapS)) {
        // The step carries the rover over such an interval, and what it
        // says of the motion goes with it. Left as predicted, the motion
        // states were never held to the position that replaced theirs:
        // they drifted on their own acceleration, to kilometres per second
        // over a reference station's 30 s, and an epoch without a step
        // position was then predicted kilometres off.
        m_kalman.SetPositionStates(m_referencePosition.Minus(m_basePos));
        m_kalman.SetMotionStates(StepVelocity());
    }
    // A jump is what the measurements move the filter off its prediction
    // beyond what the prediction itself leaves open: a moving rover covers
    // its interval's way before them, and while its velocity is still
    // unknown (the second epoch of a run) the prediction is that much
    // looser; at sparse sampling either alone would exceed a fixed limit.
    const Vec3 posBefore = m_kalman.GetPosition();
    const CDMatrix& predicted = m_kalman.GetCovariance();
    double predictedVariance = 0.0;
    for (int axis = 0; axis < 3 && axis < predicted.Rows() && axis < predicted.Cols(); ++axis)
        predictedVariance += predicted.At(axis, axis);
    const double jumpLimit = std::max(kJumpLimitM, kJumpSigmas * std::sqrt(std::max(predictedVariance, 0.0)));
    m_refRefresh = 0;
    double buffer[CRtkKalman::kStateBuffer];
    const CDVector x(buffer, m_kalman.GetStates());
    double sum = 0.0;
    int rows = 0;
    for (int system = 0; system < kBuilders; ++system)
        ok = BuilderOfSystem(system)->UpdateKalman(this, &m_kalman, tropIdx, firstAmb, nState, x, &sum, &rows) && ok;
    if (m_knownLengthOn != 0 && m_lengthWeight > kMinLengthWeight) {
        const double h[3] = {m_lengthUnit.x, m_lengthUnit.y, m_lengthUnit.z};
        ok = m_kalman.UpdatePosition(kLengthKind, h, m_lengthMisclosure, x, m_lengthWeight, &sum) && ok;
        ++rows;
    }
    if (m_satModel == nullptr || m_satModel->GetBaseMode() != 1)
        rows += AddStepPositionObs(x, &sum);
    if (!ok) {
        InitKalman(t, m_baseDistanceM, kRestartMaxGapS, m_satModel != nullptr ? m_satModel->GetBaseMode() : 0);
        return kUpdateFailed;
    }
    m_kalman.CountUpdate();
    if (rows > 0)
        sum = std::sqrt(sum / rows);
    SyncIonoStates(t, &m_kalman);

    const Vec3 posAfter = m_kalman.GetPosition();
    m_referencePosition = Vec3{m_basePos.x + posAfter.x, m_basePos.y + posAfter.y, m_basePos.z + posAfter.z};
    m_kalman.LogKalmanResult(m_referencePosition, m_log);
    m_kalman.LogMatrix(m_log, firstAmb);
    if (m_solutionType == kFloatType && m_fixEpochs == 0 && posAfter.Minus(posBefore).Norm() > jumpLimit) {
        ResetSolveStream(0, kJumpError);
        return kJumpResult;
    }

    // The carrier residuals judge the run before any search: a Wide-Fix
    // held too long or a fix grown noisy ends the stream.
    double carrierRms = 0.0;
    const uint8_t longFlag = (longBase || m_longBaseline != 0) ? 1 : 0;
    const int wide = CheckWideTime(0, m_solutionType, longFlag, sum, t, m_referencePosition.Minus(m_predictedPos),
                                   &carrierRms);
    if (wide < 0) {
        ResetSolveStream(0, -wide);
        m_log.Printf(kCountLogLevel, "E027, t = %10.1lf !!!\r\n", t);
        return kJumpResult;
    }
    const bool searchAllowed = wide > 0;

    const int nL1 = CountRows(5);
    const int nL2 = CountRows(6);
    const Vec3 d = m_referencePosition.Minus(m_stepPosition);
    if (m_solutionType == kWideFixType)
        SetFixTimeAndPos(t, m_referencePosition);
    FillResultAmbInfo(result);
    SetResultSolution(result, t, static_cast<uint8_t>(nL1 + nRef), static_cast<uint8_t>(m_solutionType),
                      m_resultSigma, *checkRms, m_referencePosition);
    m_log.Printf(kEngineLogLevel,
                 "KalmanCheck(c), t: %9.3lf, RMS(c): %5.2lf, Update(x,y,z): %13.3lf, %13.3lf, %13.3lf\n", t,
                 *checkRms, d.x, d.y, d.z);

    const bool searchable = m_singleFrequency != 0
                                ? nL1 >= 6 && m_satModel != nullptr && m_baseDistanceM <= m_satModel->GetThreshold(1)
                                : nL1 >= 4 && nL2 >= 2;
    const bool due = IsSolveEpoch(t, Setting(kSettingSearchIntervalMs));
    if (!searchAllowed || !due || mode == kRoundedMode || m_context == nullptr ||
        m_context->Settings().GetValue212() == 0 || !searchable) {
        m_resultSigma = 0.0;
        return 0;
    }
    const int typeBefore = m_solutionType;
    m_search.Reset(m_resultSigma);
    double values[CStateList::kCapacity];
    const int r2 = ResolveAmbs(0, 0, m_resolvable, t, m_holdCounter, &m_rotationCounter, &m_search, values);
    if (r2 >= 0) {
        m_search.first = m_satModel != nullptr ? m_satModel->GetIonoScale() : 0.0;
        m_searchInteger = static_cast<int32_t>(m_search.successPercent);
        m_resultSigma = m_search.ratio;
        if (r2 == 1) {
            const int accepted = AcceptAmbs(0, g, longBase || m_virtualBaseRecord != 0, typeBefore, values, m_holdCounter);
            if (accepted == 1 && m_solutionType == kFloatType)
                m_log.Printf(kEngineLogLevel, "E401, Fix fail! iSetFixAmb(...)!\n");
        }
    } else {
        m_search.first = 0.0;
        m_searchInteger = 0;
        if (r2 == kOverflowResult)
            ResetSolveStream(0, kOverflowError);
        m_log.Printf(kEngineLogLevel, "Amb. Resolution Error: E%03d\n", -r2);
    }
    return 0;
}

}  // namespace kinra
