// How fast the ionosphere changes along each satellite's line of sight,
// from the base's own two carriers. A base epoch some seconds old (a
// reference station of coarser rate than the rover) carries the
// ionosphere of its own time: the single differences of the later rover
// epochs keep the change since then, up to centimetres over 20 s on a
// low satellite by day, which the rows of a short baseline would take for
// geometry. The change over the base data's age is the rate times the age.
//
// The rate is the base's, not the rover's: what is missing is the base's
// change, and the base stands. A moving rover's geometry-free carriers
// hold more than the ionosphere: its antenna turns with the vehicle (the
// phase wind-up moves the two carriers by the same part of a cycle, a
// different length) and its multipath changes within seconds. On a car
// they moved at up to 20 mm/s where the base's moved at under 3 mm/s, and
// carried over 13 s of age they put 0.2 m into a fix.
//
// The rover's carriers are tracked in a table of their own, never mixed
// with the base's, for their jumps alone: half a cycle on one carrier,
// which the fix check keeps where it drops a whole one.
// Tables are indexed by the satellite's ephemeris-store slot 0..39.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

class IonoDrift {
public:
    // Takes a satellite's first-carrier ionosphere at timeMs (m, up to a
    // constant: its geometry-free carriers scaled) with the lock markers of
    // its two carriers. Steps of up to the carrier steps' reach (a base of
    // any rate the processing offers) continue the rate; a new lock, a jump
    // off the rate, a longer gap or a step back restarts it.
    // Returns the jump off the rate (m) of carriers that kept their lock
    // over a step of a few seconds, 0 without one.
    double Take(int slot, int sat, int timeMs, double ionoM, uint8_t lock1, uint8_t lock2);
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
        int32_t spanMs = 0;    // the time they cover
    };
    Track m_track[kMaxEpochSats];
};

}  // namespace kinra
