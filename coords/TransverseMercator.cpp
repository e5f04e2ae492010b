#include "coords/TransverseMercator.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMaxLatitude = 1.570621793869697;  // 89.99°
constexpr double kDeg = kPi / 180;

struct TmStore {
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    double e2 = 0.00669437999014138;
    double ep2 = 0.0067394967565869;                // second eccentricity squared
    double ap = 6367449.1458008, bp = 16038.508696861, cp = 16.832613334334;
    double dp = 0.021984404273757, ep = 3.1148371319283e-05;
    double originLatitude = 0.0, centralMeridian = 0.0;
    double falseEasting = 0.0, falseNorthing = 0.0;
    double scale = 1.0;
    double deltaEasting = 40000000.0, deltaNorthing = 40000000.0;
};

TmStore g_tm;

// Written so that NaN fails the test as well.
bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

double MeridianDistance(const TmStore& s, double phi) {
    return s.ap * phi - s.bp * std::sin(2 * phi) + s.cp * std::sin(4 * phi) -
           s.dp * std::sin(6 * phi) + s.ep * std::sin(8 * phi);
}

// Radius of curvature in the meridian.
double MeridianRadius(const TmStore& s, double phi) {
    const double w = 1 - s.e2 * std::sin(phi) * std::sin(phi);
    return s.a * (1 - s.e2) / std::pow(w, 1.5);
}

uint32_t Forward(const TmStore& s, double phi, double lambda, double* easting,
                 double* northing) {
    uint32_t bits = 0;
    if (!Inside(phi, -kMaxLatitude, kMaxLatitude)) bits |= tm_bits::kLatitude;
    if (lambda > kPi) lambda -= 2 * kPi;
    const double cm = s.centralMeridian;
    if (!Inside(lambda, cm - kPi / 2, cm + kPi / 2)) {
        const double l2 = lambda < 0 ? lambda + 2 * kPi : lambda;
        const double cm2 = cm < 0 ? cm + 2 * kPi : cm;
        if (!Inside(l2, cm2 - kPi / 2, cm2 + kPi / 2)) bits |= tm_bits::kLongitude;
    }
    if (bits) return bits;

    double dlam = lambda - cm;
    if (std::fabs(dlam) > 9 * kDeg) bits |= tm_bits::kDistortion;
    if (dlam > kPi) dlam -= 2 * kPi;
    if (dlam < -kPi) dlam += 2 * kPi;
    if (std::fabs(dlam) < 2e-10) dlam = 0.0;

    const double sinPhi = std::sin(phi), c = std::cos(phi), t = std::tan(phi);
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta = s.ep2 * c * c;
    const double eta2 = eta * eta, eta3 = eta2 * eta, eta4 = eta3 * eta;
    const double sn = s.a / std::sqrt(1 - s.e2 * sinPhi * sinPhi);
    const double k = s.scale;
    const double c2 = c * c, c3 = c2 * c, c5 = c3 * c2, c7 = c5 * c2;
    const double d2 = dlam * dlam, d3 = d2 * dlam, d4 = d2 * d2, d5 = d4 * dlam;
    const double d6 = d4 * d2, d7 = d6 * dlam, d8 = d4 * d4;

    const double t1 = sn * sinPhi * c * k / 2;
    const double t2n = sn * sinPhi * c3 * k * (5 - t2 + 9 * eta + 4 * eta2) / 24;
    const double t3n = sn * sinPhi * c5 * k *
                       (61 - 58 * t2 + t4 + 270 * eta - 330 * t2 * eta + 445 * eta2 +
                        324 * eta3 - 680 * t2 * eta2 + 88 * eta4 - 600 * t2 * eta3 -
                        192 * t2 * eta4) /
                       720;
    const double t4n = sn * sinPhi * c7 * k * (1385 - 3111 * t2 + 543 * t4 - t6) / 40320;
    *northing = s.falseNorthing +
                k * (MeridianDistance(s, phi) - MeridianDistance(s, s.originLatitude)) +
                d2 * t1 + d4 * t2n + d6 * t3n + d8 * t4n;

    const double t5 = sn * c * k;
    const double t6e = sn * c3 * k * (1 - t2 + eta) / 6;
    const double t7 = sn * c5 * k *
                      (5 - 18 * t2 + t4 + 14 * eta - 58 * t2 * eta + 13 * eta2 + 4 * eta3 -
                       64 * t2 * eta2 - 24 * t2 * eta3) /
                      120;
    const double t8 = sn * c7 * k * (61 - 479 * t2 + 179 * t4 - t6) / 5040;
    *easting = s.falseEasting + dlam * t5 + d3 * t6e + d5 * t7 + d7 * t8;
    return bits;
}

}  // namespace

uint32_t TransverseMercatorSetup(double a, double f, double originLatitude,
                                 double centralMeridian, double falseEasting,
                                 double falseNorthing, double scale) {
    uint32_t bits = 0;
    const double invF = 1 / f;
    if (!(a > 0)) bits |= tm_bits::kSemiMajorAxis;
    if (!Inside(invF, 250, 350)) bits |= tm_bits::kFlattening;
    if (!Inside(originLatitude, -kPi / 2, kPi / 2)) bits |= tm_bits::kOriginLatitude;
    if (!Inside(centralMeridian, -kPi, 2 * kPi)) bits |= tm_bits::kCentralMeridian;
    if (!Inside(scale, 0.3, 3.0)) bits |= tm_bits::kScale;
    if (bits) return bits;

    TmStore s;
    s.a = a;
    s.f = f;
    s.e2 = 2 * f - f * f;
    s.ep2 = 1 / (1 - s.e2) - 1;
    const double b = a * (1 - f);
    const double n = (a - b) / (a + b);
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
    s.ap = a * (1 - n + 5.0 / 4 * (n2 - n3) + 81.0 / 64 * (n4 - n5));
    s.bp = 3 * a / 2 * (n - n2 + 7.0 / 8 * (n3 - n4) + 55.0 / 64 * n5);
    s.cp = 15 * a / 16 * (n2 - n3 + 3.0 / 4 * (n4 - n5));
    s.dp = 35 * a / 48 * (n3 - n4 + 11.0 / 16 * n5);
    s.ep = 315 * a / 512 * (n4 - n5);

    // The inverse's range test: the extent of the zeroed projection.
    double dummy = 0.0;
    Forward(s, 89.99 * kDeg, 90 * kDeg, &s.deltaEasting, &s.deltaNorthing);
    Forward(s, 0.0, 90 * kDeg, &s.deltaEasting, &dummy);

    s.originLatitude = originLatitude;
    s.centralMeridian = centralMeridian > kPi ? centralMeridian - 2 * kPi : centralMeridian;
    s.falseEasting = falseEasting;
    s.falseNorthing = falseNorthing;
    s.scale = scale;
    g_tm = s;
    return 0;
}

void TransverseMercatorSettings(double* a, double* f, double* originLatitude,
                                double* centralMeridian, double* falseEasting,
                                double* falseNorthing, double* scale) {
    *a = g_tm.a;
    *f = g_tm.f;
    *originLatitude = g_tm.originLatitude;
    *centralMeridian = g_tm.centralMeridian;
    *falseEasting = g_tm.falseEasting;
    *falseNorthing = g_tm.falseNorthing;
    *scale = g_tm.scale;
}

uint32_t GeodeticToTransverseMercator(double latitude, double longitude, double* easting,
                                      double* northing) {
    return Forward(g_tm, latitude, longitude, easting, northing);
}

uint32_t TransverseMercatorToGeodetic(double easting, double northing, double* latitude,
                                      double* longitude) {
    const TmStore& s = g_tm;
    uint32_t bits = 0;
    if (!Inside(easting, s.falseEasting - s.deltaEasting, s.falseEasting + s.deltaEasting))
        bits |= tm_bits::kEasting;
    if (!Inside(northing, s.falseNorthing - s.deltaNorthing,
                s.falseNorthing + s.deltaNorthing))
        bits |= tm_bits::kNorthing;
    if (bits) return bits;

    const double k = s.scale;
    const double tmd = MeridianDistance(s, s.originLatitude) + (northing - s.falseNorthing) / k;
    double phi1 = tmd / MeridianRadius(s, 0.0);
    for (int i = 0; i < 5; ++i)
        phi1 += (tmd - MeridianDistance(s, phi1)) / MeridianRadius(s, phi1);

    const double sr = MeridianRadius(s, phi1);
    const double sinPhi = std::sin(phi1);
    const double sn = s.a / std::sqrt(1 - s.e2 * sinPhi * sinPhi);
    const double t = std::tan(phi1), c = std::cos(phi1);
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double eta = s.ep2 * c * c;
    const double eta2 = eta * eta, eta3 = eta2 * eta, eta4 = eta3 * eta;
    double de = easting - s.falseEasting;
    if (std::fabs(de) < 0.0001) de = 0.0;
    const double sn2 = sn * sn, sn3 = sn2 * sn, sn5 = sn3 * sn2, sn7 = sn5 * sn2;
    const double k2 = k * k, k3 = k2 * k, k4 = k2 * k2, k5 = k4 * k, k6 = k4 * k2;
    const double k7 = k6 * k, k8 = k4 * k4;
    const double de2 = de * de, de3 = de2 * de, de4 = de2 * de2, de5 = de4 * de;
    const double de6 = de4 * de2, de7 = de6 * de, de8 = de4 * de4;

    const double lat =
        phi1 - de2 * t / (2 * sr * sn * k2) +
        de4 * t * (5 + 3 * t2 + eta - 4 * eta2 - 9 * t2 * eta) / (24 * sr * sn3 * k4) -
        de6 * t *
            (61 + 90 * t2 + 46 * eta + 45 * t4 - 252 * t2 * eta - 3 * eta2 + 100 * eta3 -
             66 * t2 * eta2 - 90 * t4 * eta + 88 * eta4 + 225 * t4 * eta2 + 84 * t2 * eta3 -
             192 * t2 * eta4) /
            (720 * sr * sn5 * k6) +
        de8 * t * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6) / (40320 * sr * sn7 * k8);
    const double dlam =
        de / (sn * c * k) - de3 * (1 + 2 * t2 + eta) / (6 * sn3 * c * k3) +
        de5 *
            (5 + 6 * eta + 28 * t2 - 3 * eta2 + 8 * t2 * eta + 24 * t4 - 4 * eta3 +
             4 * t2 * eta2 + 24 * t2 * eta3) /
            (120 * sn5 * c * k5) -
        de7 * (61 + 662 * t2 + 1320 * t4 + 720 * t6) / (5040 * sn7 * c * k7);
    double lon = s.centralMeridian + dlam;

    if (std::fabs(lat) > kPi / 2) bits |= tm_bits::kNorthing;
    if (lon > kPi) {
        lon -= 2 * kPi;
        if (std::fabs(lon) > kPi) bits |= tm_bits::kEasting;
    }
    if (std::fabs(dlam) > 9 * kDeg * std::cos(lat)) bits |= tm_bits::kDistortion;
    if (lat > 1e10) bits |= tm_bits::kDistortion;
    *latitude = lat;
    *longitude = lon;
    return bits;
}
