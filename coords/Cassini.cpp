#include "coords/Cassini.h"

#include <cmath>
#include <numbers>

#include "coords/MeridianSeries.h"
#include "coords/TransverseMercator.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
constexpr double kPoleTolerance = 0.00001;
constexpr double kWarnLongitude = 4 * kDeg;

struct CassiniStore {
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    MeridianSeries series = MeridianSeries::For(6378137.0, 1 / 298.257223563);
    double originLatitude = 0.0, centralMeridian = 0.0;
    double falseEasting = 0.0, falseNorthing = 0.0;
    double M0 = 0.0;  // meridian distance of the origin latitude
    double minEasting = -20037508.4, maxEasting = 20037508.4;
    double minNorthing = -56575846.0, maxNorthing = 56575846.0;
};

CassiniStore g_cass;

// Written so that NaN fails the test as well.
bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

uint32_t Forward(const CassiniStore& s, double phi, double lambda, double* easting,
                 double* northing) {
    uint32_t bits = 0;
    if (!Inside(phi, -kPi / 2, kPi / 2)) bits |= tm_bits::kLatitude;
    if (!Inside(lambda, -kPi, 2 * kPi)) bits |= tm_bits::kLongitude;
    if (bits) return bits;

    double dlam = lambda - s.centralMeridian;
    if (std::fabs(dlam) > kWarnLongitude) bits |= cassini_bits::kDistortion;
    if (dlam > kPi) dlam -= 2 * kPi;
    if (dlam < -kPi) dlam += 2 * kPi;

    const double e2 = s.series.e2;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi), tanPhi = std::tan(phi);
    const double n1 = s.a / std::sqrt(1 - e2 * sinPhi * sinPhi);
    const double t = tanPhi * tanPhi;
    const double aa = dlam * cosPhi;
    const double c = e2 * cosPhi * cosPhi / (1 - e2);
    const double a2 = aa * aa, a3 = a2 * aa, a4 = a2 * a2, a5 = a4 * aa;
    *easting = n1 * (aa - t * a3 / 6 - (8 - t + 8 * c) * t * a5 / 120) + s.falseEasting;
    *northing = s.series.Distance(phi) - s.M0 +
                n1 * tanPhi * (a2 / 2 + (5 - t + 6 * c) * a4 / 24) + s.falseNorthing;
    return bits;
}

}  // namespace

uint32_t CassiniSetup(double a, double f, double originLatitude, double centralMeridian,
                      double falseEasting, double falseNorthing) {
    uint32_t bits = 0;
    if (!(a > 0)) bits |= tm_bits::kSemiMajorAxis;
    if (!Inside(1 / f, 250, 350)) bits |= tm_bits::kFlattening;
    if (!Inside(originLatitude, -kPi / 2, kPi / 2)) bits |= tm_bits::kOriginLatitude;
    if (!Inside(centralMeridian, -kPi, 2 * kPi)) bits |= tm_bits::kCentralMeridian;
    if (bits) return bits;

    CassiniStore s;
    s.a = a;
    s.f = f;
    s.originLatitude = originLatitude;
    s.centralMeridian = centralMeridian > kPi ? centralMeridian - 2 * kPi : centralMeridian;
    s.falseNorthing = falseNorthing;
    s.falseEasting = falseEasting;
    s.series = MeridianSeries::For(a, f);
    s.M0 = s.series.Distance(originLatitude);

    // The northing extent: the forward at 31° north and south on the
    // meridian opposite the central one.
    double edgeLon = kPi;
    if (s.centralMeridian > 0) {
        edgeLon = s.centralMeridian - kPi;
        s.maxEasting = 19926188.9;
        s.minEasting = -20037508.4;
    } else if (s.centralMeridian < 0) {
        edgeLon = s.centralMeridian + kPi;
        s.maxEasting = 20037508.4;
        s.minEasting = -19926188.9;
    } else {
        s.maxEasting = 20037508.4;
        s.minEasting = -20037508.4;
    }
    double dummy = 0.0;
    Forward(s, 31 * kDeg, edgeLon, &dummy, &s.maxNorthing);
    Forward(s, -31 * kDeg, edgeLon, &dummy, &s.minNorthing);
    s.maxNorthing -= falseNorthing;
    s.minNorthing -= falseNorthing;
    g_cass = s;
    return 0;
}

void CassiniSettings(double* a, double* f, double* originLatitude, double* centralMeridian,
                     double* falseEasting, double* falseNorthing) {
    *a = g_cass.a;
    *f = g_cass.f;
    *originLatitude = g_cass.originLatitude;
    *centralMeridian = g_cass.centralMeridian;
    *falseEasting = g_cass.falseEasting;
    *falseNorthing = g_cass.falseNorthing;
}

uint32_t GeodeticToCassini(double latitude, double longitude, double* easting, double* northing) {
    return Forward(g_cass, latitude, longitude, easting, northing);
}

uint32_t CassiniToGeodetic(double easting, double northing, double* latitude, double* longitude) {
    const CassiniStore& s = g_cass;
    uint32_t bits = 0;
    if (!Inside(easting, s.falseEasting + s.minEasting, s.falseEasting + s.maxEasting))
        bits |= tm_bits::kEasting;
    if (!Inside(northing, s.falseNorthing + s.minNorthing - 0.1,
                s.falseNorthing + s.maxNorthing + 0.1))
        bits |= tm_bits::kNorthing;
    if (bits) return bits;

    const double dx = easting - s.falseEasting;
    const double mu1 = (northing - s.falseNorthing + s.M0) / (s.a * s.series.c0);
    const double phi1 = s.series.Footpoint(mu1);
    if (std::fabs(phi1 - kPi / 2) < kPoleTolerance) {
        *latitude = kPi / 2;
        *longitude = s.centralMeridian;
        return bits;
    }
    if (std::fabs(phi1 + kPi / 2) < kPoleTolerance) {
        *latitude = -kPi / 2;
        *longitude = s.centralMeridian;
        return bits;
    }
    const double e2 = s.series.e2;
    const double sinPhi = std::sin(phi1), tanPhi = std::tan(phi1);
    const double w = 1 - e2 * sinPhi * sinPhi;
    const double t = tanPhi * tanPhi;
    const double n1 = s.a / std::sqrt(w);
    const double r1 = n1 * (1 - e2) / w;
    const double d = dx / n1;
    const double d2 = d * d, d3 = d2 * d, d4 = d2 * d2, d5 = d4 * d;
    const double lat = phi1 - (n1 * tanPhi / r1) * (d2 / 2 - (1 + 3 * t) * d4 / 24);
    const double lon =
        s.centralMeridian + (d - t * d3 / 3 + (1 + 3 * t) * t * d5 / 15) / std::cos(phi1);
    *latitude = ClampLatitude(lat);
    *longitude = WrapAndClampLongitude(lon);
    if (std::fabs(*longitude - s.centralMeridian) > kWarnLongitude)
        bits |= cassini_bits::kDistortion;
    return bits;
}
