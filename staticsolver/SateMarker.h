// Usage record of one satellite listed by CreateSatArray: spans of used
// epochs as (start, end) pairs of codes and times.
#pragma once

#include <cstdint>
#include <vector>

namespace basalt {

enum UsageCode : uint16_t { kUsageFirstStart = 0, kUsageEnd = 1, kUsageLaterStart = 2 };

class CSateMarker {
public:
    /// The full 16-bit index is kept, so indexes above 255 stay distinct.
    explicit CSateMarker(uint16_t sat) : m_sat(sat) {}
    virtual ~CSateMarker() = default;

    uint16_t Sat() const { return m_sat; }
    std::vector<uint16_t> codes;    // UsageCode per entry
    std::vector<uint32_t> values;   // whole seconds of GPS week per entry
    int32_t gaps = 0;               // spans started after the first

private:
    uint16_t m_sat;
};

}  // namespace basalt
