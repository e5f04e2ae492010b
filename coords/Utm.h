// The UTM routine: zone choice (with the Norway and Svalbard exceptions of
// the UTM standard) over the transverse Mercator routine, scale 0.9996 and
// false easting 500000 m. Angles in radians, lengths in metres.
#pragma once

#include <cstdint>

namespace utm_bits {
inline constexpr uint32_t kLatitude = 0x1;          // forward: outside -80.5°..84.5°
inline constexpr uint32_t kLongitude = 0x2;
inline constexpr uint32_t kEasting = 0x4;           // outside 100000..900000 m
inline constexpr uint32_t kNorthing = 0x8;          // outside 0..10000000 m; inverse latitude
inline constexpr uint32_t kZone = 0x10;             // inverse: zone outside 1-60
inline constexpr uint32_t kHemisphere = 0x20;       // inverse: letter neither 'N' nor 'S'
inline constexpr uint32_t kOverrideZone = 0x40;     // set-up: outside 0-60; forward: too far
inline constexpr uint32_t kSemiMajorAxis = 0x80;
inline constexpr uint32_t kFlattening = 0x100;
}  // namespace utm_bits

// The two doubles and the false easting are kept but no conversion reads them.
uint32_t UtmSetup(double a, double f, int32_t overrideZone, double unused1, double unused2,
                  double falseNorthing, double falseEasting);
void UtmSettings(double* a, double* f, int32_t* overrideZone);
// The zone is the point's own unless a non-zero override zone is at most one
// zone away (1 and 60 count as neighbours). The hemisphere letter is not written.
uint32_t GeodeticToUtm(double latitude, double longitude, int32_t* zone, char* hemisphere,
                       double* easting, double* northing);
// False northing 10000000 m for 'S', 0 for 'N'.
uint32_t UtmToGeodetic(int32_t zone, char hemisphere, double easting, double northing,
                       double* latitude, double* longitude);
