/*
 * Copies the loop settings between the project configuration and the dialog's plain values, and
 * checks the two limits.
 */
#include "shell/views/LoopSettings.h"

#include <cmath>

#include "model/VestrelConfig.h"

namespace views {

// Any nonzero flag reads as true and ApplyTo writes it back as 1, so a stored 2 becomes 1 after a
// round trip.
LoopSettings LoopSettings::From(const CVestrelConfig& config) {
    LoopSettings s;
    s.minPpm = config.m_minPpm;
    s.minMisclosure = config.m_minMisclosure;
    s.synchronous = config.m_syncLoops != 0;
    s.asynchronous = config.m_asyncLoops != 0;
    s.repeated = config.m_repeatedBaselines != 0;
    s.reportFormat = config.m_reportFormat;
    s.loopNodes = config.m_loopNodes;
    return s;
}

void LoopSettings::ApplyTo(CVestrelConfig& config) const {
    config.m_minPpm = minPpm;
    config.m_minMisclosure = minMisclosure;
    config.m_syncLoops = synchronous ? 1 : 0;
    config.m_asyncLoops = asynchronous ? 1 : 0;
    config.m_repeatedBaselines = repeated ? 1 : 0;
    config.m_reportFormat = reportFormat;
    config.m_loopNodes = loopNodes;
}

// The PPM limit is tested first: with both limits at 0, only its message is returned. Both ends of
// each range are allowed.
std::string LoopSettings::Check() const {
    // NaN fails both comparisons and so lies in no range.
    if (!(minPpm >= 0.0001 && minPpm <= 10000)) return "最小 PPM: 请输入0.0001和10000之间的数.";
    if (!(minMisclosure >= 0.0001 && minMisclosure <= 10)) return "最小闭合环差(m): 请输入0.0001和10之间的数.";
    return {};
}

}  // namespace views
