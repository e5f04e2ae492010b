// How fast the ionosphere changes along each satellite's line of sight,
// from the rover's own two carriers. A base epoch some seconds old (a
// reference station of coarser rate than the rover) carries the
// ionosphere of its own time: the single differences of the later rover
// epochs keep the change since then, up to centimetres over 20 s on a
// low satellite by day, which the rows of a short baseline would take for
// geometry. The change over the base data's age is the rate times the age.
// Tables are indexed by the satellite's ephemeris-store slot 0..39.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

class IonoDrift {
public:
    // Takes a satellite's first-carrier ionosphere at timeMs (m, up to a
    // constant: its geometry-free carriers scaled) with the lock markers of
    // its two carriers. A new lock, a jump or a gap restarts the rate.
    void Take(int slot, int sat, int timeMs, double ionoM, uint8_t lock1, uint8_t lock2);
    // The first-carrier ionosphere's change (m) over ageMs: the rate times
    // the age, 0 for a satellite without a settled rate or an age of 0 or less.
    double ChangeOver(int slot, int sat, int ageMs) const;
    void Clear() { *this = IonoDrift{}; }

private:
    struct Track {
        uint8_t sat = 0;
        uint8_t lock[2] = {};
        int32_t timeMs = 0;
        double ionoM = 0.0;
        double rateMs = 0.0;   // m/s
        int32_t steps = 0;     // continuous steps taken into the rate
    };
    Track m_track[kMaxEpochSats];
};

}  // namespace kinra
