// Rover epochs whose base data are too old for a fix: a base gap, or a
// base of coarser rate beyond the age a fix is reported on. Such an epoch
// leaves the filter, the held integers and every satellite's checks as the
// last epoch on fresh base data left them, and reports the step position.
#include "engine/RtkEngine.h"

#include "RtkContext.h"
#include "engine/WeekTime.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

constexpr int kDiffType = 2;
constexpr int kFloatType = 5;
constexpr int kResultFlagEngineA = 16;
constexpr int kSettingRmsLimit = 76;
// Receivers date their epochs milliseconds off the whole second.
constexpr int kEpochTagSlackMs = static_cast<int>(kEpochTagSlackS * 1000.0);

}  // namespace

void CRtkEngine::TakeBaseEpochTime(double t)
{
    // The base's interval is what its last epochs show, not the shortest
    // it ever had: one stray epoch a second after another, or a first few
    // seconds logged at 1 s, had made a 30 s base's every later epoch
    // look a base epoch late. The longer of the last two intervals stands,
    // so that one short interval alone does not set it; a base that goes
    // faster shows it with its second short interval. Intervals longer
    // than the carrier steps reach are the base's gaps, not its rate.
    const int tms = static_cast<int>(std::lround(t * 1000.0));
    if (m_lastBaseEpochMs >= 0) {
        const int dtMs = FoldWeekMs(tms - m_lastBaseEpochMs);
        if (dtMs > 0 && WithinStepReach(dtMs / 1000.0)) {
            if (m_lastBaseStepMs > 0)
                m_baseIntervalMs = std::max(dtMs, m_lastBaseStepMs);
            m_lastBaseStepMs = dtMs;
        }
    }
    m_lastBaseEpochMs = tms;
}

bool CRtkEngine::StaleForFix() const
{
    if (m_context == nullptr)
        return false;
    if (m_dataAgeMs > m_context->Settings().GetValue180() * 1000)
        return true;
    // Older than the base's own interval, the data are those of a base
    // epoch before one that is missing: the base's gap, not its rate. The
    // receivers' milliseconds are allowed for, but never half an interval:
    // at 40 Hz and faster the whole slack had made fresh data stale.
    const int slackMs = std::min(kEpochTagSlackMs, m_baseIntervalMs / 2);
    return m_baseIntervalMs > 0 && m_dataAgeMs >= m_baseIntervalMs - slackMs;
}

void CRtkEngine::HoldOverStaleBase(int n, const uint8_t* sorted, double t, tag_RtkResult& result)
{
    // Old base data differ from the rover's by what the satellites' paths
    // and the atmosphere did over their age. Taken into the filter, a
    // minute or more of them moved the float by decimetres, loosened the
    // low satellites' integers (their ionosphere checks fail on such data)
    // and the running fix lost them; solved as fixes, they drifted by
    // millimetres per second of age. The filter waits for fresh base data
    // (it carries a break of minutes), and the step position, which the
    // rover's own carriers moved from the last result, stands for the
    // epoch.
    const bool filterRuns = m_solutionType != kDiffType;
    SetResultPosition(result, m_stepPosition);
    FillResultHeader(kResultFlagEngineA, t, nullptr, result, Setting(kSettingRmsLimit));
    result.solutionType = static_cast<uint8_t>(filterRuns ? kFloatType : kDiffType);
    FillResultSats(n, sorted, result);
    m_log.Printf(kEngineLogLevel, "Base data %d ms old: the filter waits, t = %10.1lf\n", m_dataAgeMs, t);
    m_epochDone = 1;
    m_lastProcessedTime = m_epochTime;
}

}  // namespace kinra
