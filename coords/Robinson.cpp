#include <cmath>
#include <numbers>

#include "coords/TransverseMercator.h"
#include "coords/WorldProjections.h"

namespace world_detail {

constexpr double kPi = std::numbers::pi;

uint32_t CheckGeodetic(double lat, double lon) {
    uint32_t bits = 0;
    if (!(lat >= -kPi / 2 && lat <= kPi / 2)) bits |= tm_bits::kLatitude;
    if (!(lon >= -kPi && lon <= 2 * kPi)) bits |= tm_bits::kLongitude;
    return bits;
}

uint32_t CheckGrid(double easting, double northing) {
    uint32_t bits = 0;
    if (!std::isfinite(easting)) bits |= tm_bits::kEasting;
    if (!std::isfinite(northing)) bits |= tm_bits::kNorthing;
    return bits;
}

double FoldLongitude(double lon) {
    if (lon > kPi) lon -= 2 * kPi;
    if (lon < -kPi) lon += 2 * kPi;
    return lon;
}

double LongitudeOffset(double lon, double centralMeridian) {
    return FoldLongitude(lon - centralMeridian);
}

}  // namespace world_detail

namespace {

using world_detail::kPi;

// Robinson's table: the parallel's length (relative to the equator) and its
// distance from the equator (relative to the pole's) every 5 degrees.
constexpr double kLength[19] = {1.0000, 0.9986, 0.9954, 0.9900, 0.9822, 0.9730, 0.9600,
                                0.9427, 0.9216, 0.8962, 0.8679, 0.8350, 0.7986, 0.7597,
                                0.7186, 0.6732, 0.6213, 0.5722, 0.5322};
constexpr double kDistance[19] = {0.0000, 0.0620, 0.1240, 0.1860, 0.2480, 0.3100, 0.3720,
                                  0.4340, 0.4958, 0.5571, 0.6176, 0.6769, 0.7346, 0.7903,
                                  0.8435, 0.8936, 0.9394, 0.9761, 1.0000};
constexpr double kXScale = 0.8487;
constexpr double kYScale = 1.3523;
constexpr double kStep = 5.0 * kPi / 180;

// Table value at row i; below the equator the table continues by symmetry
// (length even, distance odd).
double TableAt(const double* table, int i, bool odd) {
    if (i < 0) return odd ? -table[-i] : table[-i];
    return table[i];
}

// Between two rows the cubic through the four nearest rows (central
// interpolation): it passes through every row and is continuous everywhere,
// so the inverse finds the same parallel again. The last interval before the
// pole takes its four rows from the table's end rather than inventing rows
// beyond the pole.
double Interpolate(const double* table, bool odd, double absLat) {
    const double pos = absLat / kStep;
    int first = static_cast<int>(std::floor(pos)) - 1;
    if (first > 15) first = 15;
    const double t = pos - first;  // the rows sit at t = 0, 1, 2, 3
    const double f0 = TableAt(table, first, odd), f1 = TableAt(table, first + 1, odd);
    const double f2 = TableAt(table, first + 2, odd), f3 = TableAt(table, first + 3, odd);
    return -(t - 1) * (t - 2) * (t - 3) / 6 * f0 + t * (t - 2) * (t - 3) / 2 * f1 -
           t * (t - 1) * (t - 3) / 2 * f2 + t * (t - 1) * (t - 2) / 6 * f3;
}

}  // namespace

uint32_t RobinsonForward(const WorldMapParams& p, double lat, double lon, double* easting,
                         double* northing) {
    if (uint32_t bits = world_detail::CheckGeodetic(lat, lon)) return bits;
    const double dlam = world_detail::LongitudeOffset(lon, p.centralMeridian);
    const double a = std::fabs(lat);
    const double x = Interpolate(kLength, false, a);
    const double y = Interpolate(kDistance, true, a);
    *easting = p.falseEasting + kXScale * p.radius * x * dlam;
    *northing = p.falseNorthing + std::copysign(kYScale * p.radius * y, lat);
    return 0;
}

uint32_t RobinsonInverse(const WorldMapParams& p, double easting, double northing, double* lat,
                         double* lon) {
    if (uint32_t bits = world_detail::CheckGrid(easting, northing)) return bits;
    const double x = (easting - p.falseEasting) / (kXScale * p.radius);
    const double y = (northing - p.falseNorthing) / (kYScale * p.radius);
    const double ay = std::fabs(y);
    if (ay > 1 + 1e-12) return tm_bits::kNorthing;
    // The distance column grows with latitude: bisection finds the parallel.
    double lo = 0.0, hi = kPi / 2;
    for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
        const double mid = (lo + hi) / 2;
        (Interpolate(kDistance, true, mid) < ay ? lo : hi) = mid;
    }
    const double phi = (lo + hi) / 2;
    const double dlam = x / Interpolate(kLength, false, phi);
    if (std::fabs(dlam) > kPi + 1e-12) return tm_bits::kEasting;
    *lat = std::copysign(phi, y);
    *lon = world_detail::FoldLongitude(p.centralMeridian + dlam);
    return 0;
}
