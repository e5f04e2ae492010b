// A cached satellite position entry (72 bytes): range minus satellite clock
// and the unit line of sight for one time and receiver position.
#pragma once

#include <cstdint>

namespace kinra {

struct SatPosEntry {
    uint8_t used = 0;
    uint8_t satId = 0;
    double time = 0.0;             // seconds of week
    double receiverPos[3] = {};    // m, ECEF
    double range = 0.0;            // m, geometric range minus satellite clock
    double direction[3] = {};      // unit vector satellite -> receiver

    void Clear() { *this = SatPosEntry{}; }
};
static_assert(sizeof(SatPosEntry) == 72);

}  // namespace kinra
