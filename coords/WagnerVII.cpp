#include <cmath>
#include <numbers>

#include "coords/TransverseMercator.h"
#include "coords/WorldProjections.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSin65 = 0.90630778703664996;  // sin 65 degrees
constexpr double kXc = 2.66723;
constexpr double kYc = 1.24104;

// Wagner VII in unit-sphere coordinates: sin t = sin65 sin(lat), l = lam / 3,
// D = 1 / sqrt((1 + cos t cos l) / 2), x = Xc D cos t sin l, y = Yc D sin t.
void Unit(double lat, double dlam, double* x, double* y) {
    const double st = kSin65 * std::sin(lat);
    const double ct = std::sqrt(1 - st * st);
    const double l = dlam / 3;
    const double d = 1 / std::sqrt(0.5 * (1 + ct * std::cos(l)));
    *x = kXc * d * ct * std::sin(l);
    *y = kYc * d * st;
}

}  // namespace

uint32_t WagnerVIIForward(const WorldMapParams& p, double lat, double lon, double* easting,
                          double* northing) {
    if (uint32_t bits = world_detail::CheckGeodetic(lat, lon)) return bits;
    double x = 0, y = 0;
    Unit(lat, world_detail::LongitudeOffset(lon, p.centralMeridian), &x, &y);
    *easting = p.falseEasting + p.radius * x;
    *northing = p.falseNorthing + p.radius * y;
    return 0;
}

// x / Xc and y / Yc are the azimuthal equal-area coordinates of the point
// (t, l) on the unit sphere, so the inverse is closed-form.
uint32_t WagnerVIIInverse(const WorldMapParams& p, double easting, double northing, double* lat,
                          double* lon) {
    if (uint32_t bits = world_detail::CheckGrid(easting, northing)) return bits;
    const double u = (easting - p.falseEasting) / p.radius / kXc;
    const double v = (northing - p.falseNorthing) / p.radius / kYc;
    // Lambert azimuthal equal-area inverse on the unit sphere at (0, 0).
    const double rho = std::hypot(u, v);
    if (rho > 2 + 1e-12) return tm_bits::kEasting | tm_bits::kNorthing;
    double t = 0, l = 0;
    if (rho > 0) {
        const double c = 2 * std::asin(std::fmin(1.0, rho / 2));
        t = std::asin(std::fmax(-1.0, std::fmin(1.0, v * std::sin(c) / rho)));
        l = std::atan2(u * std::sin(c), rho * std::cos(c));
    }
    const double sinLat = std::sin(t) / kSin65;
    if (std::fabs(sinLat) > 1 + 1e-12) return tm_bits::kNorthing;
    const double dlam = 3 * l;
    if (std::fabs(dlam) > kPi + 1e-9) return tm_bits::kEasting;
    *lat = std::asin(std::fmax(-1.0, std::fmin(1.0, sinLat)));
    *lon = world_detail::FoldLongitude(p.centralMeridian + dlam);
    return 0;
}
