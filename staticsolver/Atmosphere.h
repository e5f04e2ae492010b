// Closed-form signal-path models: troposphere (two models), a single-layer
// ionosphere driven by a fixed daily electron-content curve, the relativistic
// path delay and the geocentric elevation they are evaluated at.
#pragma once

#include "Geodesy.h"

namespace basalt {

/// Surface weather the troposphere model starts from.
struct TeshWeather {
    double temperatureC = 18.0;
    double pressureHpa = 1013.25;
    double humidityPct = 50.0;
};

enum TroposphereType : int { kTropoHopfield = 1, kTropoSaastamoinen = 2 };

/// Elevation of the satellite from the angle at the receiver in the
/// geocentre-receiver-satellite triangle; pi/2 when degenerate.
double GeocentricElevation(const Xyz& receiver, const Xyz& satellite);

/// Slant troposphere delay in metres (0 for a height outside +-10 km or an
/// unknown type). `mappingFactor` gets the wet mapping (1 unless computed).
double TroposphereDelay(double p0Hpa, double t0C, double rhPct, int type, double elevation, double latitude,
                        double height, double& mappingFactor);

/// Slant ionosphere delay in metres at `frequencyHz`; 0 when not enabled.
double IonosphereDelay(bool enabled, double scale, double frequencyHz, double t, double elevation,
                       double longitude, double height);

/// Relativistic path delay (2 GM / c^2 log term), metres; 0 unless both radii exceed 6000 km.
double ShapiroDelay(const Xyz& satellite, const Xyz& receiver);

struct AtmosphereResult {
    bool ok = false;
    double troposphereAndRelativity = 0.0;   // m
    double mappingFactor = 0.0;
    double ionosphere = 0.0;                 // m
};

/// All path delays of one satellite at one receiver (geodetic position given).
/// Not ok, all zero, when the satellite is not above the horizon.
AtmosphereResult AtmosphereDelays(const TeshWeather& w, double t, const Xyz& satellite, const Xyz& receiver,
                                  const Blh& receiverGeo, int troposphereType, bool ionosphereOn,
                                  double frequencyHz);

}  // namespace basalt
