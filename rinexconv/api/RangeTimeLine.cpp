#include "api/RangeTimeLine.h"

namespace obsmill {

bool CRangeTimeLine::Admits(double timeS, const std::function<std::optional<double>()>& next) {
    if (m_lastS >= 0.0 && timeS <= m_lastS + kFarAheadS) {
        if (timeS > m_lastS) m_lastS = timeS;
        return true;
    }
    const std::optional<double> after = next();
    const bool continued = after ? *after > timeS && *after - timeS <= kFarAheadS : m_lastS < 0.0;
    if (continued) m_lastS = timeS;
    return continued;
}

}  // namespace obsmill
