// Validation of a Fix or Wide-Fix epoch before it is reported: the check
// solve, the ionosphere check and the LE check must pass and the exceed
// gate must hold; a fix that fails is undone and the epoch becomes Float.
#include "engine/LaneCheck.h"

#include "RtkContext.h"
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr double kFailedQuality = 0.999;
constexpr double kNearReferenceSq = 0.25;
constexpr int kShortStreak = 3;
constexpr double kSecondFastFixSigmaM = 0.03;
constexpr int kSteadyWideSteps = 8;

}  // namespace

bool CRtkEngine::ValidateFix(double t, double stepRms, Vec3& position, Vec3& correction, double& fixQuality,
                             tag_RtkResult& result)
{
    // On a single frequency the gate is looser: it takes a ratio from 2.0 instead of 3.0, and a
    // diff2 of up to 100 instead of 10.
    const bool singleFrequency = CheckSetting(2, 0) == 1;
    const int countLimit = singleFrequency ? 100 : 10;
    const double ratioLimit = singleFrequency ? 2.0 : 3.0;
    const double shiftLimit = CheckSetting(4, 1) == 1 ? 5.0 : 1.0;

    // Only a positive value passes. Starting at 0 sends any type other than Fix and Wide-Fix into
    // the failure branch.
    int r = 0;
    double rms = lane::kNoRms;
    double pdop = lane::kNoRms;
    double clocks[kSystemCount] = {};
    if (m_solutionType == kFixType || m_solutionType == kWideFixType) {
        r = CheckFix(stepRms, position, correction, rms, pdop, clocks, result);
        // Runs even when CheckFix has failed, so its resets and dropped satellites take effect
        // either way.
        if (!CheckIono(correction))
            r = -1;
        if (r > 0 && m_solutionType == kFixType && m_ewPassCount == 0 && CheckLE(position, correction) == 0) {
            UndoFixAttempt(t);
            r = -1;
        }
    }
    if (r <= 0) {
        fixQuality = kFailedQuality;
        // The attempt is undone only when no earlier fix backs it: no Fix streak for a Fix, a zero
        // step count for a Wide-Fix. Otherwise the epoch just falls to Float and the streaks
        // restart.
        if ((m_fixStreak == 0 && m_solutionType == kFixType) || (m_stepCount[1] == 0 && m_solutionType == kWideFixType)) {
            UndoFixAttempt(t);
            ClearSatSlotMarks();
        }
        m_solutionType = kFloatType;
        SetResultType(result, kFloatType);
        m_log.Printf(kLogLevel, ">>> E0301: Fix solve fail. t = %10.1lf, rms = %7.3lf <<<\n", t, m_search.checkRms);
        m_wideStreak = 0;
        m_fixStreak = 0;
        return false;
    }

    // The gate is for a change of type only. Going from Float to Fix on two frequencies, a search
    // with otherCount 0 and ratio 2.5 that breaks no earlier limit gets -5 and is logged as
    // Exceed05, unless CheckExceed accepts it before judging the search.
    if (m_stepCount[1] == 0 && r != 1 && m_solutionType != m_prevSolutionType) {
        const int e = CheckExceed(m_search, m_prevSolutionType, position, countLimit, ratioLimit, shiftLimit);
        if (e < 0) {
            UndoFixAttempt(t);
            m_log.Printf(kLogLevel, ">>> Exceed%02d! shift = %4.2lf, RDOP = %4.2lf <<<\n", -e, m_search.scaledShift,
                         m_search.rdop);
            return false;
        }
    }

    fixQuality = pdop * rms;
    SetResultCodeRms(result, fixQuality);
    if (m_solutionType == kFixType) {
        m_lastFixTime = static_cast<int32_t>(t);
        SetResultPosition(result, position);
        // The distance to the step position counts only once the step count is nonzero and more
        // than three fixes precede this one in the streak.
        const bool nearReference = m_stepCount[1] == 0 || m_fixStreak <= kShortStreak ||
                                   lane::Dist2(position, m_stepPosition) < kNearReferenceSq;
        if (!nearReference) {
            m_solutionType = kFloatType;
            m_wideStreak = 0;
            m_fixStreak = 0;
            return false;
        }
        // Must be tested before the streak is incremented below. Only the first Fix of a streak
        // sets the filter's position states, which are relative to the base; later ones leave them
        // alone.
        if (m_fixStreak == 0) {
            SetResultType(result, kFixType);
            ClearShift();
            m_kalman.SetPositionStates(position.Minus(m_basePos));
        }
        m_referencePosition = position;
        FastFixLW(0, fixQuality, correction.x, correction.y, correction.z);
        // The L1 fast fix and the extension from neighbours need a tighter step than the wide-lane
        // one above. Without a satellite model the threshold argument is 0.
        if (stepRms < kSecondFastFixSigmaM) {
            const bool threshold = m_satModel != nullptr && m_satModel->ReachesThreshold(m_baseDistanceM);
            FastFixL1(0, threshold ? 1 : 0, fixQuality, correction.x, correction.y, correction.z);
            ExtendFixFromNeighbours(0, threshold ? 1 : 0, fixQuality, correction.x, correction.y, correction.z);
        }
        ++m_fixStreak;
        ++m_fixEpochs;
    } else {
        SetResultPosition(result, position);
        // A Wide-Fix moves the reference position only from the ninth step on, whereas an accepted
        // Fix moves it at once.
        if (m_stepCount[1] > kSteadyWideSteps)
            m_referencePosition = position;
        ++m_wideStreak;
        ++m_fixEpochs;
    }
    return true;
}

}  // namespace kinra
