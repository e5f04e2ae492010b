// GLONASS orbits: numerical integration of the broadcast state vector and
// the orbit tables built from it. The working record keeps the integration
// state so that consecutive requests continue from the last one.
#pragma once

#include "Kinradll.h"
#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

struct EphemerisSlot;

// Equations of motion in the Earth-fixed PZ-90 frame (J2, Earth rotation,
// constant luni-solar acceleration); false at the Earth's centre.
bool GloDerivative(const double state[6], double rate[6], const double acc[3]);
// Runge-Kutta integration of a state over dt seconds (at most 11700 s).
bool GloIntegrate(double dt, const double state[6], const double acc[3], double result[6]);
// Steps GloIntegrate takes for dt.
int GloIntegrationSteps(double dt);

struct GloWorkRecord {
    __M723DATA eph = {};
    int32_t stateValid = 0;
    double startTime = 0.0;
    double stateTime = 0.0;        // s of the GLONASS day
    double state[6] = {};          // position (m) and velocity (m/s)
    double acc[3] = {};            // m/s^2

    // tau_n - gamma_n (t - tb), s.
    double ClockCorrection(double secondOfDay) const;
    // Position (m) at a second of the GLONASS day; zero beyond 11700 s from
    // tb.
    Vec3 PositionAt(double secondOfDay);
    // Fills slot with 25 nodes around tb; false when the slot already holds
    // this ephemeris time.
    bool BuildOrbitTable(EphemerisSlot* slot, int leapSeconds);
};

}  // namespace kinra
