#include "api/RangeTimeLine.h"

#include <algorithm>

namespace obsmill {

bool CRangeTimeLine::Admits(double timeS, const NextTimes& next) {
    const bool first = m_lastS < 0.0;
    if (!first && timeS <= m_lastS + kFarAheadS) {
        m_lastS = std::max(m_lastS, timeS);
        return true;
    }
    const std::vector<double> after = next(kLookAhead);
    const size_t looked = std::min(after.size(), kLookAhead);
    const auto continuing = size_t(std::count_if(after.begin(), after.begin() + std::ptrdiff_t(looked),
                                                 [timeS](double t) { return t > timeS && t - timeS <= kFarAheadS; }));
    const bool continued = first ? looked == 0 || 2 * continuing > looked : 2 * continuing > kLookAhead;
    if (continued) m_lastS = timeS;
    return continued;
}

}  // namespace obsmill
