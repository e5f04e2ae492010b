// The spherical world-map projections the program computes itself (types
// 21, 22, 24, 25, 26 and 27): Van der Grinten, Robinson, Hammer,
// interrupted Mollweide, Wagner IV and Wagner VII. Each works on the sphere
// whose radius is the ellipsoid's semi-major axis, as the map-projection
// literature defines them. Radians and metres; the results are bit masks of
// TransverseMercator.h (tm_bits): any bit means nothing was written.
#pragma once

#include <cstdint>

struct WorldMapParams {
    double radius = 6378137.0;
    double centralMeridian = 0.0;
    double falseEasting = 0.0;
    double falseNorthing = 0.0;
};

uint32_t RobinsonForward(const WorldMapParams& p, double lat, double lon, double* easting,
                         double* northing);
uint32_t RobinsonInverse(const WorldMapParams& p, double easting, double northing, double* lat,
                         double* lon);
uint32_t WagnerIVForward(const WorldMapParams& p, double lat, double lon, double* easting,
                         double* northing);
uint32_t WagnerIVInverse(const WorldMapParams& p, double easting, double northing, double* lat,
                         double* lon);
uint32_t WagnerVIIForward(const WorldMapParams& p, double lat, double lon, double* easting,
                          double* northing);
uint32_t WagnerVIIInverse(const WorldMapParams& p, double easting, double northing,
                          double* lat, double* lon);
uint32_t HammerForward(const WorldMapParams& p, double lat, double lon, double* easting,
                       double* northing);
uint32_t HammerInverse(const WorldMapParams& p, double easting, double northing, double* lat,
                       double* lon);
uint32_t VanDerGrintenForward(const WorldMapParams& p, double lat, double lon, double* easting,
                              double* northing);
uint32_t VanDerGrintenInverse(const WorldMapParams& p, double easting, double northing,
                              double* lat, double* lon);
// Goode's land lobes on the equal-area Mollweide, Greenwich on the equator
// at (0, 0); the lobes fix their own meridians, so the central meridian and
// false origin are not used.
uint32_t InterruptedMollweideForward(const WorldMapParams& p, double lat, double lon,
                                     double* easting, double* northing);
uint32_t InterruptedMollweideInverse(const WorldMapParams& p, double easting, double northing,
                                     double* lat, double* lon);

namespace world_detail {
// Input checks shared by the routines; NaN fails them too.
uint32_t CheckGeodetic(double lat, double lon);
uint32_t CheckGrid(double easting, double northing);
// Longitude from the central meridian, folded into [-pi, pi].
double LongitudeOffset(double lon, double centralMeridian);
// A longitude folded into [-pi, pi].
double FoldLongitude(double lon);
}  // namespace world_detail
