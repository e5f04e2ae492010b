// The ellipsoidal Bonne projection: a process-wide parameter store, a set-up
// returning a bit mask (the bits of TransverseMercator.h) and forward and
// inverse conversions returning bit masks. Radians and metres. With origin
// latitude 0 Bonne is the sinusoidal projection, and every point is handed to
// the sinusoidal routine (whose store the set-up then overwrites).
#pragma once

#include <cstdint>

// Returns 0 when accepted; on any bit nothing is stored.
uint32_t BonneSetup(double a, double f, double originLatitude, double centralMeridian,
                    double falseEasting, double falseNorthing);
void BonneSettings(double* a, double* f, double* originLatitude, double* centralMeridian,
                   double* falseEasting, double* falseNorthing);
// Range errors return before anything is written.
uint32_t GeodeticToBonne(double latitude, double longitude, double* easting, double* northing);
uint32_t BonneToGeodetic(double easting, double northing, double* latitude, double* longitude);
