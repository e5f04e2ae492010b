// The epoch table of a baseline: one row per stored epoch, with the time,
// the two receiver clocks, the epoch's code baseline vector and the result
// of its between-epoch check.
#pragma once

#include <cstdint>
#include <memory>

namespace basalt {

struct tag_EpochInfo {
    double time;          // s of week, rounded to the millisecond
    double baseClock;     // s
    double roverClock;    // s
    double vector[3];     // rover code position minus base position, m
    uint8_t checkOk;      // 1 when the between-epoch check passed
    int32_t checkValue;   // its common term, mm; 0 when it failed
};
static_assert(sizeof(tag_EpochInfo) == 56);

class CStaticTimeLoop {
public:
    virtual ~CStaticTimeLoop() = default;

    /// A zeroed table of `capacity` rows (none for 0 or less); false when the
    /// memory is not available (the table is then empty).
    bool AllocateEpochTable(int capacity);
    void FreeEpochTable();

    int32_t EpochCapacity() const { return m_capacity; }
    /// Row k; null outside the table.
    tag_EpochInfo* Row(int k) { return k >= 0 && k < m_capacity ? &m_rows[k] : nullptr; }
    const tag_EpochInfo* Row(int k) const { return k >= 0 && k < m_capacity ? &m_rows[k] : nullptr; }
    /// Time of row k; 0 outside the table.
    double EpochTime(int k) const;
    /// Time of row k minus its base clock (the receive time); 0 outside.
    double ReceiveTime(int k) const;

private:
    struct FreeRows {
        void operator()(tag_EpochInfo* p) const;
    };
    std::unique_ptr<tag_EpochInfo[], FreeRows> m_rows;
    int32_t m_capacity = 0;
};

}  // namespace basalt
