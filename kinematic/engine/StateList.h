// A list of Kalman state descriptors (ionosphere or ambiguity states, in
// state-vector order); the engine also keeps its saved fix in one.
#pragma once

#include <cstdint>

namespace kinra {

struct StateDescriptor {
    uint8_t sat = 0;
    uint8_t kind = 0;          // 7 ionosphere; 5 N1, 6 wide lane
    uint8_t elev = 0;          // whole degrees
    uint8_t level = 0;         // signal strength byte at creation
    uint8_t flag = 0;          // GLONASS channel difference at creation; the last reader's flag
    uint8_t searchedFixed = 0;  // 1 once a search of the fixed engine took the state
    int16_t age = 0;           // epochs left without use
    int32_t spare2 = 0;        // low 16 bits: waiting counter of the search candidates
    int32_t ageMs = 0;
    int32_t startMs = 0;       // ms of the GPS week
    int32_t lastMs = 0;        // ms of the GPS week of the last read
    int32_t spare3[2] = {};
};
static_assert(sizeof(StateDescriptor) == 32);

class CStateList {
public:
    static constexpr int kCapacity = 80;

    void Clear() { m_count = 0; }
    void RemoveAll() { m_count = 0; }
    int Count() const { return m_count; }
    int GetCount() const { return m_count; }
    // Descriptor i; descriptor 0 for an index out of range.
    const StateDescriptor& GetAt(int i) const { return m_items[InRange(i) ? i : 0]; }
    StateDescriptor& GetAt(int i) { return m_items[InRange(i) ? i : 0]; }
    // Appends; a full list stores nothing. False when refused.
    bool Add(const StateDescriptor& d)
    {
        if (m_count >= kCapacity)
            return false;
        m_items[m_count++] = d;
        return true;
    }
    // Shifts the later descriptors down; out of range does nothing.
    void RemoveAt(int i)
    {
        if (!InRange(i))
            return;
        for (int k = i; k + 1 < m_count && k + 1 < kCapacity; ++k)
            m_items[k] = m_items[k + 1];
        --m_count;
    }
    void CopyFrom(const CStateList& other) { *this = other; }

private:
    bool InRange(int i) const { return i >= 0 && i < m_count; }

    int32_t m_count = 0;
    StateDescriptor m_items[kCapacity];
};

}  // namespace kinra
