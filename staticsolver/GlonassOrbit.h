// GLONASS broadcast orbits: the ephemeris state integrated with fourth-order
// Runge-Kutta in PZ-90 (J2, earth rotation, luni-solar acceleration), cached
// per entry, and the GLONASS satellite clock.
#pragma once

#include "Geodesy.h"
#include "OrbitEntry.h"

namespace basalt {

inline constexpr double kGloValidity = 2700.0;   // s either side of tb

/// Seconds of the UTC(SU) day for GPS time t (s of week).
double GloDayTime(double t, double leapSeconds);

/// d - tb folded into -43200..43200 s.
double GloSinceTb(const tag_GloOrbitEntry& entry, double t, double leapSeconds);

struct GloState {
    double r[3];
    double v[3];
};

/// Integrates `state` over dt seconds with the entry's luni-solar
/// acceleration (m/s^2). False, state untouched, when |dt| > 3600 s.
bool GloIntegrate(GloState& state, const double acc[3], double dt);

/// Position at GPS time t through the entry's cache; zero more than 2700 s from tb.
Xyz GloPos(tag_GloOrbitEntry& entry, double t, double leapSeconds);

/// Satellite clock offset in seconds: tau-n - gamma-n (d - tb).
double GloClock(const tag_GloOrbitEntry& entry, double t, double leapSeconds);

}  // namespace basalt
