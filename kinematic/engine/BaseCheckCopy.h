// The working copy of one base record that the base check time-differences:
// per satellite the carrier changes since the previous base epoch (cycles),
// the modelled range change and whether the satellite is still left out.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

struct BaseCheckSat {
    uint8_t sat = 0;
    uint8_t processed = 0;         // left out of the clock solve
    uint8_t flag[3] = {};          // the frequency's change is present
    uint8_t slip[3] = {};          // the frequency slipped since the last base epoch
    uint8_t rejected = 0;          // its carrier change was refused (a slip or a gross jump)
    double value[3] = {};          // carrier change, cycles
    double clock = 0.0;            // range at the previous base epoch, then the modelled change (m)
};

struct BaseCheckCopy {
    int count = 0;
    double previousS = 0.0;        // time of the previous base epoch compared with
    BaseCheckSat sat[kMaxEpochSats];
    int dtMs[kSystemCount] = {};   // per system: ms since its previous base epoch
    bool systemSeen[kSystemCount] = {};
};

}  // namespace kinra
