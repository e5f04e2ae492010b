#include <cmath>
#include <numbers>

#include "coords/TransverseMercator.h"
#include "coords/WorldProjections.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Wagner IV is the Mollweide construction with the pole line at pi/3:
// 2t + sin 2t = P sin(lat), x = Cx lam cos t, y = Cy sin t.
struct Constants {
    double p, cx, cy;
};

Constants WagnerIVConstants() {
    const double a = kPi / 3, s = std::sin(a);
    const double r = std::sqrt(2 * kPi * s / (2 * a + std::sin(2 * a)));
    return {2 * a + std::sin(2 * a), 2 * r / kPi, r / s};
}

}  // namespace

uint32_t WagnerIVForward(const WorldMapParams& p, double lat, double lon, double* easting,
                         double* northing) {
    if (uint32_t bits = world_detail::CheckGeodetic(lat, lon)) return bits;
    const Constants c = WagnerIVConstants();
    const double dlam = world_detail::LongitudeOffset(lon, p.centralMeridian);
    // Newton on v = 2t: v + sin v = P sin(lat).
    const double k = c.p * std::sin(lat);
    double v = lat;
    for (int i = 0; i < 50; ++i) {
        const double step = (v + std::sin(v) - k) / (1 + std::cos(v));
        if (!std::isfinite(step)) break;
        v -= step;
        if (std::fabs(step) < 1e-15) break;
    }
    const double t = v / 2;
    *easting = p.falseEasting + p.radius * c.cx * dlam * std::cos(t);
    *northing = p.falseNorthing + p.radius * c.cy * std::sin(t);
    return 0;
}

uint32_t WagnerIVInverse(const WorldMapParams& p, double easting, double northing, double* lat,
                         double* lon) {
    if (uint32_t bits = world_detail::CheckGrid(easting, northing)) return bits;
    const Constants c = WagnerIVConstants();
    const double s = (northing - p.falseNorthing) / (p.radius * c.cy);
    const double tmax = kPi / 3;
    if (std::fabs(s) > std::sin(tmax) + 1e-12) return tm_bits::kNorthing;
    const double t = std::asin(std::fmax(-std::sin(tmax), std::fmin(std::sin(tmax), s)));
    const double dlam = (easting - p.falseEasting) / (p.radius * c.cx * std::cos(t));
    if (std::fabs(dlam) > kPi + 1e-12) return tm_bits::kEasting;
    const double sinLat = (2 * t + std::sin(2 * t)) / c.p;
    *lat = std::asin(std::fmax(-1.0, std::fmin(1.0, sinLat)));
    *lon = world_detail::FoldLongitude(p.centralMeridian + dlam);
    return 0;
}
