#include "obsio/EpochTimeLine.h"

// An odd number of epochs looked at leaves no tie between those that
// continue from a new line's first epoch and those that do not, except in
// a file shorter than that, where the first epoch is kept.
static_assert(EpochTimeLine::kLookAhead % 2 == 1);

bool EpochTimeLine::Keep(double timeS, const Ahead& ahead) {
    bool kept = !m_lastS || timeS > *m_lastS;
    if (kept && (!m_lastS || timeS - *m_lastS > kFarAheadS)) {
        int there = 0, continuing = 0;
        for (int n = 0; n < kLookAhead; ++n) {
            const std::optional<double> after = ahead(n);
            if (!after) break;
            ++there;
            if (*after > timeS && *after - timeS <= kFarAheadS) ++continuing;
        }
        kept = m_lastS ? 2 * continuing > kLookAhead : 2 * continuing >= there;
    }
    if (!kept) {
        ++m_dropped;
        return false;
    }
    m_lastS = timeS;
    return true;
}

std::string OutOfOrderEpochsNote(const EpochTimeLine& line) {
    return line.Dropped() > 0 ? std::to_string(line.Dropped()) + kOutOfOrderEpochsText : std::string();
}
