// GPS broadcast orbit and clock (IS-GPS-200 20.3.3.4.3) and the choice of
// an ephemeris for an epoch.
#pragma once

#include "spp/SppTypes.h"

namespace obsmill::SPP {

inline constexpr double kGpsMu = 3.986005e14;              // m^3/s^2
inline constexpr double kEarthRotation = 7.292115e-5;      // rad/s
inline constexpr double kLightSpeed = 299792458.0;         // m/s

struct SatPosition {
    double xyz[3] = {0.0, 0.0, 0.0};   // ECEF at the given time, m
    double relativityS = 0.0;          // F e sqrt(A) sin E
    double relativityM = 0.0;          // the same times c
};

// Position at time t (health is not consulted).
SatPosition SatellitePosition(const SppEphemeris& eph, const SppTime& t);

// The ephemeris of the PRN nearest in time to the epoch (the first stored
// wins a tie); false when none has the PRN.
bool SelectEphemeris(const SppEphemeris* ephs, int count, int prn, int& chosen, uint32_t epochWeek,
                     double epochSecond);

// Seconds from the ephemeris' toe to the epoch.
double SecondsFromToe(const SppEphemeris& eph, uint32_t epochWeek, double epochSecond);

}  // namespace obsmill::SPP
