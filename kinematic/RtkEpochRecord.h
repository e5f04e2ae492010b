// The epoch record that the step filters keep: one observation epoch
// followed by the tie counter.
#pragma once

#include "Kinradll.h"

#include <cstdint>
#include <cstring>

namespace kinra {

struct RtkEpochRecord {
    RtkEpochRecord() { Reset(); }

    void Reset()
    {
        std::memset(&epoch, 0, sizeof epoch);
        tieCounter = 0;
    }

    tag_RtkEpoch_V3 epoch;
    int32_t tieCounter;    // 0..39
};

}  // namespace kinra
