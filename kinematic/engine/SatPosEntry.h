// A cached satellite position entry (72 bytes): range minus satellite clock
// and the unit line of sight for one time and receiver position.
#pragma once

#include "KinraTypes.h"

#include <cmath>
#include <cstdint>

namespace kinra {

struct SatPosEntry {
    // Entries answer requests this close to their own time.
    static constexpr double kTimeTolerance = 0.001;

    uint8_t used = 0;
    uint8_t satId = 0;
    double time = 0.0;             // seconds of week
    double receiverPos[3] = {};    // m, ECEF
    double range = 0.0;            // m, geometric range minus satellite clock
    double direction[3] = {};      // unit vector satellite -> receiver

    void Clear() { *this = SatPosEntry{}; }

    void Set(uint8_t sat, const Vec3& receiver, double t, const Vec3& partials, double modelledRange)
    {
        used = 1;
        satId = sat;
        time = t;
        receiverPos[0] = receiver.x;
        receiverPos[1] = receiver.y;
        receiverPos[2] = receiver.z;
        SetPos(partials, modelledRange);
    }

    void SetPos(const Vec3& dir, double newRange)
    {
        range = newRange;
        direction[0] = dir.x;
        direction[1] = dir.y;
        direction[2] = dir.z;
    }

    Vec3 Receiver() const { return Vec3{receiverPos[0], receiverPos[1], receiverPos[2]}; }

    // The range from a nearby receiver position at the entry's time, moved
    // along the line of sight.
    bool Extrapolate(double t, const Vec3& receiver, Vec3& dir, double& outRange) const
    {
        if (used == 0 || !(std::fabs(t - time) <= kTimeTolerance))
            return false;
        outRange = range + (receiver.x - receiverPos[0]) * direction[0] +
                   (receiver.y - receiverPos[1]) * direction[1] + (receiver.z - receiverPos[2]) * direction[2];
        dir = Vec3{direction[0], direction[1], direction[2]};
        return true;
    }
};
static_assert(sizeof(SatPosEntry) == 72);

}  // namespace kinra
