#include "coords/Sinusoidal.h"

#include <cmath>
#include <numbers>

#include "coords/MeridianSeries.h"
#include "coords/TransverseMercator.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct SinusoidalStore {
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    MeridianSeries series = MeridianSeries::For(6378137.0, 1 / 298.257223563);
    double centralMeridian = 0.0, falseEasting = 0.0, falseNorthing = 0.0;
    double maxEasting = 20037509.0, minEasting = -20037509.0;
    double deltaNorthing = 10001966.0;
};

SinusoidalStore g_sinu;

// Written so that NaN fails the test as well.
bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

uint32_t SinusoidalSetup(double a, double f, double centralMeridian, double falseEasting,
                         double falseNorthing) {
    uint32_t bits = 0;
    if (!(a > 0)) bits |= tm_bits::kSemiMajorAxis;
    if (!Inside(1 / f, 250, 350)) bits |= tm_bits::kFlattening;
    if (!Inside(centralMeridian, -kPi, 2 * kPi)) bits |= tm_bits::kCentralMeridian;
    if (bits) return bits;

    SinusoidalStore& s = g_sinu;
    s.a = a;
    s.f = f;
    s.series = MeridianSeries::For(a, f);
    s.centralMeridian = centralMeridian > kPi ? centralMeridian - 2 * kPi : centralMeridian;
    s.falseNorthing = falseNorthing;
    s.falseEasting = falseEasting;
    // The map's east and west edges move with the central meridian.
    if (s.centralMeridian > 0) {
        s.maxEasting = 19926189.0;
        s.minEasting = -20037509.0;
    } else if (s.centralMeridian < 0) {
        s.maxEasting = 20037509.0;
        s.minEasting = -19926189.0;
    } else {
        s.maxEasting = 20037509.0;
        s.minEasting = -20037509.0;
    }
    return 0;
}

void SinusoidalSettings(double* a, double* f, double* centralMeridian, double* falseEasting,
                        double* falseNorthing) {
    *a = g_sinu.a;
    *f = g_sinu.f;
    *centralMeridian = g_sinu.centralMeridian;
    *falseEasting = g_sinu.falseEasting;
    *falseNorthing = g_sinu.falseNorthing;
}

uint32_t GeodeticToSinusoidal(double latitude, double longitude, double* easting,
                              double* northing) {
    uint32_t bits = 0;
    if (!Inside(latitude, -kPi / 2, kPi / 2)) bits |= tm_bits::kLatitude;
    if (!Inside(longitude, -kPi, 2 * kPi)) bits |= tm_bits::kLongitude;
    if (bits) return bits;

    const SinusoidalStore& s = g_sinu;
    double dlam = longitude - s.centralMeridian;
    if (dlam > kPi) dlam -= 2 * kPi;
    if (dlam < -kPi) dlam += 2 * kPi;
    const double sinPhi = std::sin(latitude);
    *easting = s.a * dlam * std::cos(latitude) / std::sqrt(1 - s.series.e2 * sinPhi * sinPhi) +
               s.falseEasting;
    *northing = s.series.Distance(latitude) + s.falseNorthing;
    return 0;
}

uint32_t SinusoidalToGeodetic(double easting, double northing, double* latitude,
                              double* longitude) {
    const SinusoidalStore& s = g_sinu;
    uint32_t bits = 0;
    if (!Inside(easting, s.falseEasting + s.minEasting, s.falseEasting + s.maxEasting))
        bits |= tm_bits::kEasting;
    if (!Inside(northing, s.falseNorthing - s.deltaNorthing, s.falseNorthing + s.deltaNorthing))
        bits |= tm_bits::kNorthing;
    if (bits) return bits;

    const double mu = (northing - s.falseNorthing) / (s.a * s.series.c0);
    const double phi = ClampLatitude(s.series.Footpoint(mu));
    *latitude = phi;
    // At a pole every longitude is the same point.
    if (std::fabs(std::fabs(phi) - kPi / 2) < 1e-8) {
        *longitude = s.centralMeridian;
        return 0;
    }
    const double sinPhi = std::sin(phi);
    const double lon = s.centralMeridian + (easting - s.falseEasting) *
                                               std::sqrt(1 - s.series.e2 * sinPhi * sinPhi) /
                                               (s.a * std::cos(phi));
    *longitude = WrapAndClampLongitude(lon);
    return 0;
}
