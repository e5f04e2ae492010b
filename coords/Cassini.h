// The Cassini-Soldner projection on the ellipsoid (Snyder's series): a
// process-wide parameter store, a set-up returning a bit mask (the bits of
// TransverseMercator.h) and forward and inverse conversions returning bit
// masks. Radians and metres.
#pragma once

#include <cstdint>

namespace cassini_bits {
// Warning, outputs written: more than 4° from the central meridian, where
// the series loses accuracy.
inline constexpr uint32_t kDistortion = 0x100;
}  // namespace cassini_bits

// Returns 0 when accepted; on any bit nothing is stored.
uint32_t CassiniSetup(double a, double f, double originLatitude, double centralMeridian,
                      double falseEasting, double falseNorthing);
void CassiniSettings(double* a, double* f, double* originLatitude, double* centralMeridian,
                     double* falseEasting, double* falseNorthing);
// Range errors return before anything is written.
uint32_t GeodeticToCassini(double latitude, double longitude, double* easting, double* northing);
uint32_t CassiniToGeodetic(double easting, double northing, double* latitude, double* longitude);
