// The seven loop-closure settings of a project as the loop settings dialog
// edits them, with the dialog's range checks. Headless: the dialog window
// and the tests drive it alike.
#pragma once

#include <cstdint>
#include <string>

class CVestrelConfig;

namespace views {

struct LoopSettings {
    double minPpm = 1.0;          // "最小 PPM:", 0.0001 .. 10000
    double minMisclosure = 0.05;  // "最小闭合环差(m):", 0.0001 .. 10
    bool synchronous = true;      // "同步环"
    bool asynchronous = true;     // "异步环"
    bool repeated = true;         // "重复基线"
    int32_t reportFormat = 0;     // 0 "HTML", 1 "TXT"
    int32_t loopNodes = 3;        // "闭合环节点:", shown only

    static LoopSettings From(const CVestrelConfig& config);
    // Writes all seven values back.
    void ApplyTo(CVestrelConfig& config) const;
    // Empty when both limits lie in their ranges, else the message that
    // names the first one out of range.
    std::string Check() const;
};

}  // namespace views
