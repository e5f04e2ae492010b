// A list of Kalman state descriptors (ionosphere or ambiguity states, in
// state-vector order); the engine also keeps its saved fix in one.
#pragma once

#include <cstdint>

namespace kinra {

struct StateDescriptor {
    uint8_t sat = 0;
    uint8_t kind = 0;          // 7 ionosphere; 5 N1, 6 wide lane
    uint8_t elev = 0;
    uint8_t level = 0;
    uint8_t flag = 0;
    uint8_t spare1 = 0;
    int16_t age = 0;
    int32_t spare2 = 0;
    int32_t ageMs = 0;
    int32_t startMs = 0;
    int32_t lastMs = 0;
    int32_t spare3[2] = {};
};
static_assert(sizeof(StateDescriptor) == 32);

class CStateList {
public:
    static constexpr int kCapacity = 80;

    void Clear() { m_count = 0; }
    int Count() const { return m_count; }

private:
    int32_t m_count = 0;
    StateDescriptor m_items[kCapacity];
};

}  // namespace kinra
