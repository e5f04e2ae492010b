#include <cmath>
#include <numbers>

#include "coords/TransverseMercator.h"
#include "coords/WorldProjections.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
const double kCx = 2 * std::numbers::sqrt2 / kPi;
const double kCy = std::numbers::sqrt2;

// Goode's land lobes: west edge, east edge and central meridian (degrees).
struct Lobe {
    double west, east, centre;
};
constexpr Lobe kNorth[] = {{-180, -40, -100}, {-40, 180, 30}};
constexpr Lobe kSouth[] = {{-180, -100, -160}, {-100, -20, -60}, {-20, 80, 20}, {80, 180, 140}};

// Mollweide's auxiliary angle t: 2t + sin 2t = pi sin(lat).
double AuxiliaryAngle(double lat) {
    if (std::fabs(lat) > kPi / 2 - 1e-12) return std::copysign(kPi / 2, lat);
    const double k = kPi * std::sin(lat);
    double v = lat;
    for (int i = 0; i < 60; ++i) {
        const double step = (v + std::sin(v) - k) / (1 + std::cos(v));
        v -= step;
        if (std::fabs(step) < 1e-15) break;
    }
    return v / 2;
}

}  // namespace

uint32_t InterruptedMollweideForward(const WorldMapParams& p, double lat, double lon,
                                     double* easting, double* northing) {
    if (uint32_t bits = world_detail::CheckGeodetic(lat, lon)) return bits;
    const double l = world_detail::FoldLongitude(lon) / kDeg;
    const Lobe* lobes = lat >= 0 ? kNorth : kSouth;
    const int count = lat >= 0 ? 2 : 4;
    const Lobe* lobe = &lobes[count - 1];
    for (int i = 0; i < count; ++i) {
        if (l <= lobes[i].east) {
            lobe = &lobes[i];
            break;
        }
    }
    const double t = AuxiliaryAngle(lat);
    *easting = p.radius * kCx * (lobe->centre + (l - lobe->centre) * std::cos(t)) * kDeg;
    *northing = p.radius * kCy * std::sin(t);
    return 0;
}

uint32_t InterruptedMollweideInverse(const WorldMapParams& p, double easting, double northing,
                                     double* lat, double* lon) {
    if (uint32_t bits = world_detail::CheckGrid(easting, northing)) return bits;
    const double s = northing / (p.radius * kCy);
    if (std::fabs(s) > 1 + 1e-12) return tm_bits::kNorthing;
    const double t = std::asin(std::fmax(-1.0, std::fmin(1.0, s)));
    const Lobe* lobes = northing >= 0 ? kNorth : kSouth;
    const int count = northing >= 0 ? 2 : 4;
    const double x = easting / (p.radius * kCx);
    const double ct = std::cos(t);
    for (int i = 0; i < count; ++i) {
        const double c = lobes[i].centre * kDeg;
        // At a pole every lobe shrinks to its central meridian.
        const bool pole = ct < 1e-12;
        if (pole && std::fabs(x - c) > 1e-9) continue;
        const double l = pole ? c : c + (x - c) / ct;
        if (l >= lobes[i].west * kDeg - 1e-12 && l <= lobes[i].east * kDeg + 1e-12) {
            *lat = std::asin(std::fmax(-1.0, std::fmin(1.0, (2 * t + std::sin(2 * t)) / kPi)));
            *lon = world_detail::FoldLongitude(l);
            return 0;
        }
    }
    // Between two lobes: no point of the sphere lies there.
    return tm_bits::kEasting;
}
