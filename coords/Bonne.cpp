#include "coords/Bonne.h"

#include <cmath>
#include <numbers>

#include "coords/MeridianSeries.h"
#include "coords/Sinusoidal.h"
#include "coords/TransverseMercator.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPoleTolerance = 0.00001;

struct BonneStore {
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    MeridianSeries series = MeridianSeries::For(6378137.0, 1 / 298.257223563);
    double originLatitude = kPi / 4;
    double M1 = 4984944.3782319;       // meridian distance of the origin latitude
    double m1 = 0.70829317069372;      // cos phi0 / sqrt(1 - e² sin² phi0)
    double am1sin = 6388838.2901211;   // a m1 / sin phi0: radius of the origin parallel's arc
    double centralMeridian = 0.0, falseEasting = 0.0, falseNorthing = 0.0;
    double maxEasting = 20027474.0, minEasting = -20027474.0;
    double deltaNorthing = 20003932.0;
};

BonneStore g_bonne;

// Written so that NaN fails the test as well.
bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

bool NearPole(double phi) {
    const double d = std::fabs(phi) - kPi / 2;
    return d > -kPoleTolerance && d < kPoleTolerance;
}

}  // namespace

uint32_t BonneSetup(double a, double f, double originLatitude, double centralMeridian,
                    double falseEasting, double falseNorthing) {
    uint32_t bits = 0;
    if (!(a > 0)) bits |= tm_bits::kSemiMajorAxis;
    if (!Inside(1 / f, 250, 350)) bits |= tm_bits::kFlattening;
    if (!Inside(originLatitude, -kPi / 2, kPi / 2)) bits |= tm_bits::kOriginLatitude;
    if (!Inside(centralMeridian, -kPi, 2 * kPi)) bits |= tm_bits::kCentralMeridian;
    if (bits) return bits;

    BonneStore& s = g_bonne;
    s.a = a;
    s.f = f;
    s.originLatitude = originLatitude;
    s.centralMeridian = centralMeridian > kPi ? centralMeridian - 2 * kPi : centralMeridian;
    s.falseNorthing = falseNorthing;
    s.falseEasting = falseEasting;
    s.series = MeridianSeries::For(a, f);

    if (originLatitude == 0) {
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
        s.deltaNorthing = 10001966.0;
        SinusoidalSetup(a, f, centralMeridian, falseEasting, falseNorthing);
        return 0;
    }

    const double sinPhi0 = std::sin(originLatitude);
    s.m1 = std::cos(originLatitude) / std::sqrt(1 - s.series.e2 * sinPhi0 * sinPhi0);
    s.M1 = s.series.Distance(originLatitude);
    s.am1sin = sinPhi0 == 0 ? 0.0 : a * s.m1 / sinPhi0;
    s.maxEasting = 20027474.0;
    s.minEasting = -20027474.0;
    s.deltaNorthing = 20003932.0;
    return 0;
}

void BonneSettings(double* a, double* f, double* originLatitude, double* centralMeridian,
                   double* falseEasting, double* falseNorthing) {
    *a = g_bonne.a;
    *f = g_bonne.f;
    *originLatitude = g_bonne.originLatitude;
    *centralMeridian = g_bonne.centralMeridian;
    *falseEasting = g_bonne.falseEasting;
    *falseNorthing = g_bonne.falseNorthing;
}

uint32_t GeodeticToBonne(double latitude, double longitude, double* easting, double* northing) {
    uint32_t bits = 0;
    if (!Inside(latitude, -kPi / 2, kPi / 2)) bits |= tm_bits::kLatitude;
    if (!Inside(longitude, -kPi, 2 * kPi)) bits |= tm_bits::kLongitude;
    if (bits) return bits;

    const BonneStore& s = g_bonne;
    if (s.originLatitude == 0) {
        GeodeticToSinusoidal(latitude, longitude, easting, northing);
        return 0;
    }
    double dlam = longitude - s.centralMeridian;
    if (dlam > kPi) dlam -= 2 * kPi;
    if (dlam < -kPi) dlam += 2 * kPi;

    // The pole that is also the origin is the apex of the cone: it maps to
    // the false origin.
    if (latitude == s.originLatitude && NearPole(latitude)) {
        *easting = s.falseEasting;
        *northing = s.falseNorthing;
        return 0;
    }
    const double sinPhi = std::sin(latitude);
    const double mm = std::cos(latitude) / std::sqrt(1 - s.series.e2 * sinPhi * sinPhi);
    const double rho = s.am1sin + s.M1 - s.series.Distance(latitude);
    const double ee = rho == 0 ? 0.0 : s.a * mm * dlam / rho;
    *easting = rho * std::sin(ee) + s.falseEasting;
    *northing = s.am1sin - rho * std::cos(ee) + s.falseNorthing;
    return 0;
}

uint32_t BonneToGeodetic(double easting, double northing, double* latitude, double* longitude) {
    const BonneStore& s = g_bonne;
    uint32_t bits = 0;
    if (!Inside(easting, s.falseEasting + s.minEasting, s.falseEasting + s.maxEasting))
        bits |= tm_bits::kEasting;
    if (!Inside(northing, s.falseNorthing - s.deltaNorthing, s.falseNorthing + s.deltaNorthing))
        bits |= tm_bits::kNorthing;
    if (bits) return bits;

    if (s.originLatitude == 0) {
        SinusoidalToGeodetic(easting, northing, latitude, longitude);
        return 0;
    }
    double dx = easting - s.falseEasting;
    double d = s.am1sin - (northing - s.falseNorthing);
    double rho = std::sqrt(dx * dx + d * d);
    if (s.originLatitude < 0) rho = -rho;
    const double mu = (s.am1sin + s.M1 - rho) / (s.a * s.series.c0);
    const double phi = s.series.Footpoint(mu);

    double lon = s.centralMeridian;
    if (!NearPole(phi)) {
        const double sinPhi = std::sin(phi);
        const double mm = std::cos(phi) / std::sqrt(1 - s.series.e2 * sinPhi * sinPhi);
        if (s.originLatitude < 0) {
            dx = -dx;
            d = -d;
        }
        lon = s.centralMeridian + rho * std::atan2(dx, d) / (s.a * mm);
    }
    *latitude = ClampLatitude(phi);
    *longitude = WrapAndClampLongitude(lon);
    return 0;
}
