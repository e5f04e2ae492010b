// The azimuthal equidistant projection on a sphere whose radius comes from
// the ellipsoid (Ra = a (1 - e²/6 - 17e⁴/360 - 67e⁶/3024)), the geodetic
// latitude taken as the spherical one: a process-wide parameter store, a
// set-up returning a bit mask (the bits of TransverseMercator.h) and forward
// and inverse conversions returning bit masks. Radians and metres.
#pragma once

#include <cstdint>

namespace aeqd_bits {
// The antipode of the origin has no single image; nothing is written.
inline constexpr uint32_t kAntipode = 0x100;
}  // namespace aeqd_bits

// Returns 0 when accepted; on any bit nothing is stored.
uint32_t AzimuthalEquidistantSetup(double a, double f, double originLatitude,
                                   double centralMeridian, double falseEasting,
                                   double falseNorthing);
void AzimuthalEquidistantSettings(double* a, double* f, double* originLatitude,
                                  double* centralMeridian, double* falseEasting,
                                  double* falseNorthing);
// Range errors return before anything is written.
uint32_t GeodeticToAzimuthalEquidistant(double latitude, double longitude, double* easting,
                                        double* northing);
uint32_t AzimuthalEquidistantToGeodetic(double easting, double northing, double* latitude,
                                        double* longitude);
