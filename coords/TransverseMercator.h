// The transverse Mercator routine behind UTM: a process-wide parameter store,
// a set-up that validates and returns a bit mask, and forward and inverse
// conversions that return bit masks. Angles in radians, lengths in metres.
//
// Method: series in the longitude difference to the eighth power over the
// meridian distance of Helmert's n-series (the classic DMA TM 8358.2 form);
// within ±3° of the central meridian it agrees with an exact transverse
// Mercator to well below 0.1 mm (coords/tests).
#pragma once

#include <cstdint>

namespace tm_bits {
inline constexpr uint32_t kLatitude = 0x1;          // latitude outside its range
inline constexpr uint32_t kLongitude = 0x2;         // longitude outside its range
inline constexpr uint32_t kEasting = 0x4;           // easting outside the extent
inline constexpr uint32_t kNorthing = 0x8;          // northing outside the extent
inline constexpr uint32_t kOriginLatitude = 0x10;
inline constexpr uint32_t kCentralMeridian = 0x20;
inline constexpr uint32_t kSemiMajorAxis = 0x40;
inline constexpr uint32_t kFlattening = 0x80;
inline constexpr uint32_t kScale = 0x100;
inline constexpr uint32_t kDistortion = 0x200;      // warning: far from the central meridian
}  // namespace tm_bits

// Stores the ellipsoid (a, f) and the projection; returns 0 when accepted.
// On any bit nothing is stored and the previous set-up stays in force.
uint32_t TransverseMercatorSetup(double a, double f, double originLatitude,
                                 double centralMeridian, double falseEasting,
                                 double falseNorthing, double scale);
void TransverseMercatorSettings(double* a, double* f, double* originLatitude,
                                double* centralMeridian, double* falseEasting,
                                double* falseNorthing, double* scale);
// Range errors return before anything is written; the warning bit 0x200
// comes with the outputs written.
uint32_t GeodeticToTransverseMercator(double latitude, double longitude, double* easting,
                                      double* northing);
uint32_t TransverseMercatorToGeodetic(double easting, double northing, double* latitude,
                                      double* longitude);
