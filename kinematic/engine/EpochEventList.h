// One per-epoch event list of an engine; the ten lists feed the epoch's
// residual table.
#pragma once

#include "KinraTypes.h"

#include <cstdint>
#include <cstring>

namespace kinra {

struct EpochEventList {
    static constexpr uint8_t kNoEvent = 0xFF;

    int32_t count = 0;
    int32_t kind = 0;
    uint8_t code[kMaxEpochSats] = {};     // 0xFF none; bit 7 marked
    int32_t value1Mm[kMaxEpochSats] = {};
    uint8_t code2[kMaxEpochSats] = {};
    int32_t value2Mm[kMaxEpochSats] = {};

    void Clear()
    {
        count = 0;
        kind = 0;
        ClearIds();
    }
    void ClearIds() { std::memset(code, kNoEvent, sizeof code); }
};

}  // namespace kinra
