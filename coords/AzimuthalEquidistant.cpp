#include "coords/AzimuthalEquidistant.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "coords/MeridianSeries.h"
#include "coords/TransverseMercator.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

enum class Aspect { kNorthPole, kSouthPole, kEquatorial, kOblique };

struct AeqdStore {
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    double ra = 6371007.1810824;  // sphere radius
    double originLatitude = 0.0, sinOrigin = 0.0, cosOrigin = 1.0, absOrigin = 0.0;
    double centralMeridian = 0.0, falseEasting = 0.0, falseNorthing = 0.0;
    double deltaEasting = 19903915.0, deltaNorthing = 19903915.0;
};

AeqdStore g_aeqd;

// Written so that NaN fails the test as well.
bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

Aspect AspectOf(const AeqdStore& s) {
    if (std::fabs(s.absOrigin - kPi / 2) < 1e-10)
        return s.originLatitude > 0 ? Aspect::kNorthPole : Aspect::kSouthPole;
    if (s.absOrigin < 1e-10) return Aspect::kEquatorial;
    return Aspect::kOblique;
}

uint32_t Forward(const AeqdStore& s, double phi, double lambda, double* easting,
                 double* northing) {
    uint32_t bits = 0;
    if (!Inside(phi, -kPi / 2, kPi / 2)) bits |= tm_bits::kLatitude;
    if (!Inside(lambda, -kPi, 2 * kPi)) bits |= tm_bits::kLongitude;
    if (bits) return bits;

    double dlam = lambda - s.centralMeridian;
    if (dlam > kPi) dlam -= 2 * kPi;
    if (dlam < -kPi) dlam += 2 * kPi;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double sinDlam = std::sin(dlam), cosDlam = std::cos(dlam);

    const Aspect aspect = AspectOf(s);
    if (aspect == Aspect::kNorthPole || aspect == Aspect::kSouthPole) {
        const bool north = aspect == Aspect::kNorthPole;
        const double rho = s.ra * (north ? kPi / 2 - phi : phi + kPi / 2);
        *easting = s.falseEasting + rho * sinDlam;
        *northing = north ? s.falseNorthing - rho * cosDlam : s.falseNorthing + rho * cosDlam;
        return 0;
    }
    const bool equatorial = aspect == Aspect::kEquatorial;
    const double cosC = equatorial ? cosPhi * cosDlam
                                   : s.sinOrigin * sinPhi + s.cosOrigin * cosPhi * cosDlam;
    if (std::fabs(std::fabs(cosC) - 1) >= 1e-14) {
        const double c = std::acos(std::clamp(cosC, -1.0, 1.0));
        const double k = s.ra * c / std::sin(c);
        *easting = s.falseEasting + k * cosPhi * sinDlam;
        *northing = equatorial
                        ? s.falseNorthing + k * sinPhi
                        : s.falseNorthing +
                              k * (s.cosOrigin * sinPhi - s.sinOrigin * cosPhi * cosDlam);
        return 0;
    }
    if (cosC >= 0) {
        *easting = s.falseEasting;
        *northing = s.falseNorthing;
        return 0;
    }
    return aeqd_bits::kAntipode;
}

}  // namespace

uint32_t AzimuthalEquidistantSetup(double a, double f, double originLatitude,
                                   double centralMeridian, double falseEasting,
                                   double falseNorthing) {
    uint32_t bits = 0;
    if (!(a > 0)) bits |= tm_bits::kSemiMajorAxis;
    if (!Inside(1 / f, 250, 350)) bits |= tm_bits::kFlattening;
    if (!Inside(originLatitude, -kPi / 2, kPi / 2)) bits |= tm_bits::kOriginLatitude;
    if (!Inside(centralMeridian, -kPi, 2 * kPi)) bits |= tm_bits::kCentralMeridian;
    if (bits) return bits;

    AeqdStore s;
    s.a = a;
    s.f = f;
    const double e2 = 2 * f - f * f, e4 = e2 * e2, e6 = e4 * e2;
    s.ra = a * (1 - e2 / 6 - 17 * e4 / 360 - 67 * e6 / 3024);
    s.originLatitude = originLatitude;
    s.sinOrigin = std::sin(originLatitude);
    s.cosOrigin = std::cos(originLatitude);
    s.absOrigin = std::fabs(originLatitude);
    s.centralMeridian = centralMeridian > kPi ? centralMeridian - 2 * kPi : centralMeridian;
    s.falseNorthing = falseNorthing;
    s.falseEasting = falseEasting;

    switch (AspectOf(s)) {
    case Aspect::kNorthPole:
    case Aspect::kSouthPole:
        s.deltaEasting = s.deltaNorthing = 20015110.0;
        break;
    case Aspect::kEquatorial:
        s.deltaEasting = s.deltaNorthing = 19903915.0;
        break;
    case Aspect::kOblique: {
        // The easting reach: the forward of a point one degree short of the
        // antipode.
        const double lon = s.centralMeridian > 0 ? s.centralMeridian - kPi - kDeg
                                                 : s.centralMeridian + kPi - kDeg;
        double e = 0.0, n = 0.0;
        Forward(s, -originLatitude, lon, &e, &n);
        s.deltaEasting = std::fabs(e - falseEasting);
        s.deltaNorthing = 19903915.0;
        break;
    }
    }
    g_aeqd = s;
    return 0;
}

void AzimuthalEquidistantSettings(double* a, double* f, double* originLatitude,
                                  double* centralMeridian, double* falseEasting,
                                  double* falseNorthing) {
    *a = g_aeqd.a;
    *f = g_aeqd.f;
    *originLatitude = g_aeqd.originLatitude;
    *centralMeridian = g_aeqd.centralMeridian;
    *falseEasting = g_aeqd.falseEasting;
    *falseNorthing = g_aeqd.falseNorthing;
}

uint32_t GeodeticToAzimuthalEquidistant(double latitude, double longitude, double* easting,
                                        double* northing) {
    return Forward(g_aeqd, latitude, longitude, easting, northing);
}

uint32_t AzimuthalEquidistantToGeodetic(double easting, double northing, double* latitude,
                                        double* longitude) {
    const AeqdStore& s = g_aeqd;
    uint32_t bits = 0;
    if (!Inside(easting, s.falseEasting - s.deltaEasting, s.falseEasting + s.deltaEasting))
        bits |= tm_bits::kEasting;
    if (!Inside(northing, s.falseNorthing - s.deltaNorthing, s.falseNorthing + s.deltaNorthing))
        bits |= tm_bits::kNorthing;
    if (bits) return bits;

    const double dx = easting - s.falseEasting, dy = northing - s.falseNorthing;
    const double rho = std::sqrt(dx * dx + dy * dy);
    if (rho <= 1e-10) {
        *latitude = s.originLatitude;
        *longitude = s.centralMeridian;
        return 0;
    }
    const double c = rho / s.ra;
    const double sinC = std::sin(c), cosC = std::cos(c);
    // Rounding can carry the sine a hair past 1 near the poles.
    const double sinLat =
        std::clamp(cosC * s.sinOrigin + dy * sinC * s.cosOrigin / rho, -1.0, 1.0);
    double dlam = 0.0;
    switch (AspectOf(s)) {
    case Aspect::kNorthPole:
        dlam = std::atan2(dx, -dy);
        break;
    case Aspect::kSouthPole:
        dlam = std::atan2(dx, dy);
        break;
    default:
        dlam = std::atan2(dx * sinC, rho * s.cosOrigin * cosC - dy * s.sinOrigin * sinC);
        break;
    }
    *latitude = ClampLatitude(std::asin(sinLat));
    *longitude = WrapAndClampLongitude(s.centralMeridian + dlam);
    return 0;
}
