#include "coords/ObliqueMercatorModes.h"

#include <cmath>
#include <numbers>

#include "coords/ObliqueMercator.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The Hotine object for the natural-origin form, and the offset of the
// projection centre from the natural origin along the rotated axes.
struct Setup {
    HotineObliqueMercator hom;
    double offsetEasting = 0.0, offsetNorthing = 0.0;
    uint32_t bits = 0;
};

Setup Prepare(const ObliqueMercatorModeParams& p) {
    Setup s;
    const double es = p.f * (2 - p.f);
    const double sinc = std::sin(p.centreLatitude), cosc = std::cos(p.centreLatitude);
    if (!(std::fabs(p.centreLatitude) < kPi / 2) || !std::isfinite(p.angle)) {
        s.bits = kObliqueBadOriginLatitude;
        return s;
    }
    const double B = std::sqrt(1 + es * std::pow(cosc, 4) / (1 - es));
    const double A = p.a * B * p.scale * std::sqrt(1 - es) / (1 - es * sinc * sinc);
    const double D = B * std::sqrt(1 - es) / (cosc * std::sqrt(1 - es * sinc * sinc));
    // gamma is the angle the grid is rotated by: the azimuth itself in mode
    // 1 (the centre line's own angle follows from it inside the Hotine
    // object), the given rectified-grid angle in mode 2.
    double alpha = 0, gamma = 0;
    if (p.fromCentre) {
        alpha = p.angle;
        gamma = alpha;
    } else {
        gamma = p.angle;
        // No centre line has this rectified-grid angle at this latitude.
        if (!(std::fabs(D * std::sin(gamma)) <= 1)) {
            s.bits = kObliqueBadOriginLatitude;
            return s;
        }
        alpha = std::asin(D * std::sin(gamma));
    }
    s.bits = s.hom.SetEllipsoid(p.a, p.f);
    s.bits |= s.hom.SetParameters(p.centreLatitude, p.centreLongitude, alpha, gamma,
                                  p.falseEasting, p.falseNorthing, p.scale);
    if (p.fromCentre) {
        // u of the centre point on the centre line.
        const double uc = std::copysign(
            A / B * std::atan2(std::sqrt(std::fmax(0.0, D * D - 1)), std::cos(alpha)),
            p.centreLatitude);
        s.offsetEasting = uc * std::sin(gamma);
        s.offsetNorthing = uc * std::cos(gamma);
    }
    return s;
}

}  // namespace

uint32_t ObliqueMercatorModeForward(const ObliqueMercatorModeParams& p, double lat, double lon,
                                    double* easting, double* northing) {
    uint32_t bits = 0;
    if (!(lat >= -kPi / 2 && lat <= kPi / 2)) bits |= kObliqueBadLatitude;
    if (!(lon >= -kPi && lon <= 2 * kPi)) bits |= kObliqueBadLongitude;
    if (bits) return bits;
    const Setup s = Prepare(p);
    if (s.bits) return s.bits;
    double e = 0, n = 0;
    if (uint32_t b = s.hom.Forward(lat, lon, &e, &n)) return b;
    if (!std::isfinite(e) || !std::isfinite(n)) return kObliqueBadLongitude;
    *easting = e - s.offsetEasting;
    *northing = n - s.offsetNorthing;
    return 0;
}

uint32_t ObliqueMercatorModeInverse(const ObliqueMercatorModeParams& p, double easting,
                                    double northing, double* lat, double* lon) {
    const Setup s = Prepare(p);
    if (s.bits) return s.bits;
    double la = 0, lo = 0;
    if (uint32_t b = s.hom.Inverse(easting + s.offsetEasting, northing + s.offsetNorthing, &la, &lo))
        return b;
    if (!std::isfinite(la) || !std::isfinite(lo)) return kObliqueBadEasting | kObliqueBadNorthing;
    *lat = la;
    *lon = lo;
    return 0;
}
