// The ellipsoidal sinusoidal projection: a process-wide parameter store, a
// set-up returning a bit mask (the bits of TransverseMercator.h) and forward
// and inverse conversions returning bit masks. Radians and metres. The Bonne
// routine hands every point here when its origin latitude is 0.
#pragma once

#include <cstdint>

// Returns 0 when accepted; on any bit nothing is stored.
uint32_t SinusoidalSetup(double a, double f, double centralMeridian, double falseEasting,
                         double falseNorthing);
void SinusoidalSettings(double* a, double* f, double* centralMeridian, double* falseEasting,
                        double* falseNorthing);
// Range errors return before anything is written.
uint32_t GeodeticToSinusoidal(double latitude, double longitude, double* easting,
                              double* northing);
uint32_t SinusoidalToGeodetic(double easting, double northing, double* latitude,
                              double* longitude);
