#include "obsio/EpochTimeLine.h"

bool EpochTimeLine::Keep(double timeS, const std::function<std::optional<double>()>& next) {
    bool kept = !m_lastS || timeS > *m_lastS;
    if (kept && (!m_lastS || timeS - *m_lastS > kFarAheadS)) {
        const std::optional<double> after = next();
        kept = after ? *after > timeS && *after - timeS <= kFarAheadS : !m_lastS;
    }
    if (!kept) {
        ++m_dropped;
        return false;
    }
    m_lastS = timeS;
    return true;
}
