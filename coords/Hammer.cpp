#include <cmath>
#include <numbers>

#include "coords/TransverseMercator.h"
#include "coords/WorldProjections.h"

namespace {
constexpr double kPi = std::numbers::pi;
}

uint32_t HammerForward(const WorldMapParams& p, double lat, double lon, double* easting,
                       double* northing) {
    if (uint32_t bits = world_detail::CheckGeodetic(lat, lon)) return bits;
    const double dlam = world_detail::LongitudeOffset(lon, p.centralMeridian);
    const double cphi = std::cos(lat);
    const double d = std::sqrt(2 / (1 + cphi * std::cos(dlam / 2)));
    *easting = p.falseEasting + p.radius * 2 * d * cphi * std::sin(dlam / 2);
    *northing = p.falseNorthing + p.radius * d * std::sin(lat);
    return 0;
}

// atan2 keeps the quadrant, so points more than 90 degrees from the central
// meridian come back on their own side of the map.
uint32_t HammerInverse(const WorldMapParams& p, double easting, double northing, double* lat,
                       double* lon) {
    if (uint32_t bits = world_detail::CheckGrid(easting, northing)) return bits;
    const double x = (easting - p.falseEasting) / p.radius;
    const double y = (northing - p.falseNorthing) / p.radius;
    const double zz = 1 - x * x / 16 - y * y / 4;
    // Outside the bounding ellipse x^2/8 + y^2/2 = 1 there is no point.
    if (x * x / 8 + y * y / 2 > 1 + 1e-12) return tm_bits::kEasting | tm_bits::kNorthing;
    const double z = std::sqrt(std::fmax(0.0, zz));
    const double dlam = 2 * std::atan2(z * x, 2 * (2 * z * z - 1));
    *lat = std::asin(std::fmax(-1.0, std::fmin(1.0, z * y)));
    *lon = world_detail::FoldLongitude(p.centralMeridian + (std::fabs(*lat) > kPi / 2 - 1e-12 ? 0.0 : dlam));
    return 0;
}
