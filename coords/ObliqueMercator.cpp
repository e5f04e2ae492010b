#include "coords/ObliqueMercator.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = 2 * kPi;
constexpr double kDeg = kPi / 180;
// Latitude iteration of the two-point inverse: it settles in a handful of
// steps; the cap only guards against inputs that never settle.
constexpr int kMaxLatitudeSteps = 100;

uint32_t EllipsoidBits(double a, double f) {
    uint32_t bits = 0;
    if (!(a > 0)) bits |= kObliqueBadSemiMajor;
    const double inverseF = 1 / f;
    if (!(inverseF >= 250 && inverseF <= 350)) bits |= kObliqueBadFlattening;
    return bits;
}

bool StrictlyWithin(double v, double lo, double hi) { return v > lo && v < hi; }
bool Within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// tan(pi/4 - phi/2) / ((1 - e sin phi)/(1 + e sin phi))^(e/2)
double TOf(double phi, double e) {
    const double es = e * std::sin(phi);
    return std::tan(kPi / 4 - phi / 2) / std::pow((1 - es) / (1 + es), e / 2);
}

}  // namespace

// ---------------------------------------------------------------- two points

ObliqueMercatorTwoPoint::ObliqueMercatorTwoPoint()
    : phi0_(45 * kDeg), lat1_(40 * kDeg), lon1_(-5 * kDeg), lat2_(50 * kDeg),
      lon2_(5 * kDeg) {
    Recompute();
}

uint32_t ObliqueMercatorTwoPoint::SetEllipsoid(double a, double f) {
    const uint32_t bits = EllipsoidBits(a, f);
    if (bits != 0) return bits;
    a_ = a;
    f_ = f;
    es_ = 2 * f - f * f;
    eps_ = 1 / (1 - es_) - 1;
    return 0;
}

void ObliqueMercatorTwoPoint::GetEllipsoid(double* a, double* f) const {
    *a = a_;
    *f = f_;
}

uint32_t ObliqueMercatorTwoPoint::SetParameters(double originLatitude, double lat1,
                                                double lon1, double lat2, double lon2,
                                                double falseEasting, double falseNorthing,
                                                double scale) {
    uint32_t bits = EllipsoidBits(a_, f_);
    if (!StrictlyWithin(originLatitude, -kHalfPi, kHalfPi)) bits |= kObliqueBadOriginLatitude;
    if (!StrictlyWithin(lat1, -kHalfPi, kHalfPi) || lat1 == 0) bits |= kObliqueBadLatitude1;
    if (!StrictlyWithin(lat2, -kHalfPi, kHalfPi)) bits |= kObliqueBadLatitude2;
    if (lat1 == lat2) bits |= kObliqueEqualLatitudes;
    if ((lat1 < 0 && lat2 > 0) || (lat1 > 0 && lat2 < 0)) bits |= kObliqueLatitudesAcrossEquator;
    if (!Within(lon1, -kPi, kTwoPi)) bits |= kObliqueBadLongitude1;
    if (!Within(lon2, -kPi, kTwoPi)) bits |= kObliqueBadLongitude2;
    if (!Within(scale, 0.3, 3.0)) bits |= kObliqueBadScale;
    // Every test above also fails on NaN, so a NaN parameter never gets stored.
    if (!std::isfinite(falseEasting)) bits |= kObliqueBadEasting;
    if (!std::isfinite(falseNorthing)) bits |= kObliqueBadNorthing;
    if (bits != 0) return bits;
    phi0_ = originLatitude;
    lat1_ = lat1;
    lon1_ = lon1;
    lat2_ = lat2;
    lon2_ = lon2;
    falseEasting_ = falseEasting;
    falseNorthing_ = falseNorthing;
    k_ = scale;
    Recompute();
    return 0;
}

void ObliqueMercatorTwoPoint::GetParameters(double* originLatitude, double* lat1,
                                            double* lon1, double* lat2, double* lon2,
                                            double* falseEasting, double* falseNorthing,
                                            double* scale) const {
    *originLatitude = phi0_;
    *lat1 = lat1_;
    *lon1 = lon1_;
    *lat2 = lat2_;
    *lon2 = lon2_;
    *falseEasting = falseEasting_;
    *falseNorthing = falseNorthing_;
    *scale = k_;
}

void ObliqueMercatorTwoPoint::Assign(ObliqueMercatorTwoPoint other) {
    name_ = other.name_;
    a_ = other.a_;
    f_ = other.f_;
    unread_ = other.unread_;
    phi0_ = other.phi0_;
    lat1_ = other.lat1_;
    lon1_ = other.lon1_;
    lat2_ = other.lat2_;
    lon2_ = other.lon2_;
    k_ = other.k_;
    falseNorthing_ = other.falseNorthing_;
    falseEasting_ = other.falseEasting_;
    Recompute();
}

double ObliqueMercatorTwoPoint::TFunction(double phi) const { return TOf(phi, e_); }

void ObliqueMercatorTwoPoint::Recompute() {
    es_ = 2 * f_ - f_ * f_;
    eps_ = 1 / (1 - es_) - 1;
    e_ = std::sqrt(es_);
    halfE_ = e_ / 2;
    const double sin0 = std::sin(phi0_);
    const double cos0 = std::cos(phi0_);
    const double oneMinusEs = 1 - es_;
    B_ = std::sqrt(1 + es_ * std::pow(cos0, 4) / oneMinusEs);
    A_ = a_ * B_ * k_ * std::sqrt(oneMinusEs) / (1 - es_ * sin0 * sin0);
    aOverB_ = A_ / B_;
    bOverA_ = B_ / A_;
    const double t0 = TFunction(phi0_);
    const double t1 = TFunction(lat1_);
    const double t2 = TFunction(lat2_);
    const double D = B_ * std::sqrt(oneMinusEs) / (cos0 * std::sqrt(1 - es_ * sin0 * sin0));
    double D2 = D * D;
    if (D2 < 1) D2 = 1;
    const double s = std::sqrt(D2 - 1);
    const double t0B = std::pow(t0, B_);
    if (D2 - 1 > 1e-10)
        Ec_ = (phi0_ >= 0 ? D + s : D - s) * t0B;
    else
        Ec_ = D * t0B;
    const double H = std::pow(t1, B_);
    const double L = std::pow(t2, B_);
    const double F = Ec_ / H;
    const double G = (F - 1 / F) / 2;
    const double J = (Ec_ * Ec_ - L * H) / (Ec_ * Ec_ + L * H);
    const double P = (L - H) / (L + H);
    if (lon1_ - lon2_ < -kPi) lon2_ -= kTwoPi;
    if (lon1_ - lon2_ > kPi) lon2_ += kTwoPi;
    lambda0_ = (lon1_ + lon2_) / 2 - std::atan(J * std::tan(B_ * (lon1_ - lon2_) / 2) / P) / B_;
    if (lon1_ - lambda0_ < -kPi) lambda0_ -= kTwoPi;
    if (lon1_ - lambda0_ > kPi) lambda0_ += kTwoPi;
    gamma0_ = std::atan(std::sin(B_ * (lon1_ - lambda0_)) / G);
    alpha_ = std::asin(D * std::sin(gamma0_));
    cosGamma0_ = std::cos(gamma0_);
    sinGamma0_ = std::sin(gamma0_);
    sinAlpha_ = std::sin(alpha_);
    cosAlpha_ = std::cos(alpha_);
    uc_ = aOverB_ * std::atan(s / cosAlpha_);
    if (phi0_ < 0) uc_ = -uc_;
}

uint32_t ObliqueMercatorTwoPoint::Forward(double latitude, double longitude, double* easting,
                                          double* northing) const {
    uint32_t bits = 0;
    if (!Within(latitude, -kHalfPi, kHalfPi)) bits |= kObliqueBadLatitude;
    if (!Within(longitude, -kPi, kTwoPi)) bits |= kObliqueBadLongitude;
    if (bits != 0) return bits;
    // Wrapped before the distance test, so that a centre line across the
    // antimeridian does not flag its own neighbourhood as far away.
    double dlam = longitude - lambda0_;
    if (dlam > kPi) dlam -= kTwoPi;
    if (dlam < -kPi) dlam += kTwoPi;
    if (std::fabs(dlam) >= kHalfPi) bits |= kObliqueFarFromOrigin;
    double u = 0.0;
    double v = 0.0;
    if (std::fabs(std::fabs(latitude) - kHalfPi) > 1e-10) {
        const double Q = Ec_ / std::pow(TFunction(latitude), B_);
        const double S = (Q - 1 / Q) / 2;
        const double T = (Q + 1 / Q) / 2;
        const double V = std::sin(B_ * dlam);
        const double U = (-V * cosGamma0_ + S * sinGamma0_) / T;
        if (std::fabs(std::fabs(U) - 1) < 1e-10) {
            bits |= kObliqueBadLongitude;
        } else {
            v = aOverB_ * std::log((1 - U) / (1 + U)) / 2;
            const double cosBdlam = std::cos(B_ * dlam);
            if (std::fabs(cosBdlam) < 1e-10)
                u = A_ * B_ * dlam;
            else
                u = aOverB_ * std::atan((S * cosGamma0_ + V * sinGamma0_) / cosBdlam);
        }
    } else {
        const double half = gamma0_ / 2;
        v = aOverB_ * std::log(std::tan(kPi / 4 + (latitude > 0 ? -half : half)));
        u = aOverB_ * latitude;
    }
    u -= uc_;
    *easting = falseEasting_ + v * cosAlpha_ + u * sinAlpha_;
    *northing = falseNorthing_ + u * cosAlpha_ - v * sinAlpha_;
    return bits;
}

uint32_t ObliqueMercatorTwoPoint::Inverse(double easting, double northing, double* latitude,
                                          double* longitude) const {
    uint32_t bits = 0;
    if (!Within(easting, falseEasting_ - deltaEasting_, falseEasting_ + deltaEasting_))
        bits |= kObliqueBadEasting;
    if (!Within(northing, falseNorthing_ - deltaNorthing_, falseNorthing_ + deltaNorthing_))
        bits |= kObliqueBadNorthing;
    if (bits != 0) return bits;
    const double dx = easting - falseEasting_;
    const double dy = northing - falseNorthing_;
    const double v = dx * cosAlpha_ - dy * sinAlpha_;
    const double u = dy * cosAlpha_ + dx * sinAlpha_ + uc_;
    const double Q = std::exp(-bOverA_ * v);
    const double S = (Q - 1 / Q) / 2;
    const double T = (Q + 1 / Q) / 2;
    const double V = std::sin(bOverA_ * u);
    const double U = (V * cosGamma0_ + S * sinGamma0_) / T;
    double lat;
    double lon;
    if (std::fabs(std::fabs(U) - 1) < 1e-10) {
        lat = U > 0 ? kHalfPi : -kHalfPi;
        lon = lambda0_;
    } else {
        const double t = std::pow(Ec_ / std::sqrt((1 + U) / (1 - U)), 1 / B_);
        lat = kHalfPi - 2 * std::atan(t);
        double previous = 0.0;
        for (int step = 0; step < kMaxLatitudeSteps && std::fabs(lat - previous) > 1e-10;
             ++step) {
            previous = lat;
            const double es = e_ * std::sin(lat);
            lat = kHalfPi - 2 * std::atan(t * std::pow((1 - es) / (1 + es), halfE_));
        }
        lon = lambda0_ - std::atan2(S * cosGamma0_ - V * sinGamma0_, std::cos(bOverA_ * u)) / B_;
    }
    lat = std::fmin(std::fmax(lat, -kHalfPi), kHalfPi);
    if (lon > kPi) lon -= kTwoPi;
    if (lon < -kPi) lon += kTwoPi;
    lon = std::fmin(std::fmax(lon, -kPi), kPi);
    if (std::fabs(std::remainder(lon - lambda0_, kTwoPi)) >= kHalfPi)
        bits |= kObliqueFarFromOrigin;
    *latitude = lat;
    *longitude = lon;
    return bits;
}

// ---------------------------------------------------------------- Hotine A

HotineObliqueMercator::HotineObliqueMercator() {
    es_ = 2 * f_ - f_ * f_;
    eps_ = 1 / (1 - es_) - 1;
}

uint32_t HotineObliqueMercator::SetEllipsoid(double a, double f) {
    const uint32_t bits = EllipsoidBits(a, f);
    if (bits != 0) return bits;
    a_ = a;
    f_ = f;
    es_ = 2 * f - f * f;
    eps_ = 1 / (1 - es_) - 1;
    return 0;
}

uint32_t HotineObliqueMercator::SetParameters(double phic, double lambdac, double alphac,
                                              double gammac, double falseEasting,
                                              double falseNorthing, double kc) {
    uint32_t bits = EllipsoidBits(a_, f_);
    // A centre at a pole or beyond it has no centre line (cos phic <= 0).
    if (!StrictlyWithin(phic, -kHalfPi, kHalfPi)) bits |= kObliqueBadOriginLatitude;
    if (!Within(lambdac, -kPi, kTwoPi)) bits |= kObliqueBadCentreLongitude;
    if (bits != 0) return bits;
    phic_ = phic;
    lambdac_ = lambdac > kPi ? lambdac - kTwoPi : lambdac;
    alphac_ = alphac;
    gammac_ = gammac;
    falseEasting_ = falseEasting;
    falseNorthing_ = falseNorthing;
    kc_ = kc;
    return 0;
}

void HotineObliqueMercator::GetParameters(double* phic, double* lambdac, double* alphac,
                                          double* gammac, double* falseEasting,
                                          double* falseNorthing, double* kc) const {
    *phic = phic_;
    *lambdac = lambdac_;
    *alphac = alphac_;
    *gammac = gammac_;
    *falseEasting = falseEasting_;
    *falseNorthing = falseNorthing_;
    *kc = kc_;
}

void HotineObliqueMercator::SetAll(double a, double f, double unread, double phic,
                                   double lambdac, double falseEasting, double falseNorthing,
                                   double alphac, double gammac, double kc) {
    a_ = a;
    f_ = f;
    unread_ = unread;
    phic_ = phic;
    lambdac_ = lambdac;
    falseEasting_ = falseEasting;
    falseNorthing_ = falseNorthing;
    alphac_ = alphac;
    gammac_ = gammac;
    kc_ = kc;
    es_ = 2 * f - f * f;
    eps_ = 1 / (1 - es_) - 1;
}

HotineObliqueMercator::Constants HotineObliqueMercator::Derive() const {
    const double e = std::sqrt(es_);
    const double sinc = std::sin(phic_);
    const double cosc = std::cos(phic_);
    Constants c{};
    c.B = std::sqrt(1 + es_ * std::pow(cosc, 4) / (1 - es_));
    c.A = a_ * c.B * kc_ * std::sqrt(1 - es_) / (1 - es_ * sinc * sinc);
    const double t0 = TOf(phic_, e);
    const double D = c.B * std::sqrt(1 - es_) / (cosc * std::sqrt(1 - es_ * sinc * sinc));
    const double D2 = std::fmax(D * D, 1.0);
    const double F = phic_ >= 0 ? D + std::sqrt(D2 - 1) : D - std::sqrt(D2 - 1);
    c.H = F * std::pow(t0, c.B);
    const double G = (F - 1 / F) / 2;
    c.gamma0 = std::asin(std::sin(alphac_) / D);
    c.lambda0 = lambdac_ - std::asin(G * std::tan(c.gamma0)) / c.B;
    return c;
}

uint32_t HotineObliqueMercator::Forward(double latitude, double longitude, double* easting,
                                        double* northing) const {
    uint32_t bits = 0;
    if (!std::isfinite(latitude)) bits |= kObliqueBadLatitude;
    if (!std::isfinite(longitude)) bits |= kObliqueBadLongitude;
    if (bits != 0) return bits;
    const Constants c = Derive();
    const double e = std::sqrt(es_);
    const double Q = c.H / std::pow(TOf(latitude, e), c.B);
    const double S = (Q - 1 / Q) / 2;
    const double T = (Q + 1 / Q) / 2;
    const double dlam = c.B * (longitude - c.lambda0);
    const double V = std::sin(dlam);
    const double cg = std::cos(c.gamma0);
    const double sg = std::sin(c.gamma0);
    const double U = (-V * cg + S * sg) / T;
    const double v = c.A * std::log((1 - U) / (1 + U)) / (2 * c.B);
    const double u = c.A * std::atan((S * cg + V * sg) / std::cos(dlam)) / c.B;
    *easting = v * std::cos(gammac_) + u * std::sin(gammac_) + falseEasting_;
    *northing = u * std::cos(gammac_) - v * std::sin(gammac_) + falseNorthing_;
    return 0;
}

uint32_t HotineObliqueMercator::Inverse(double easting, double northing, double* latitude,
                                        double* longitude) const {
    uint32_t bits = 0;
    if (!std::isfinite(easting)) bits |= kObliqueBadEasting;
    if (!std::isfinite(northing)) bits |= kObliqueBadNorthing;
    if (bits != 0) return bits;
    const Constants c = Derive();
    const double dE = easting - falseEasting_;
    const double dN = northing - falseNorthing_;
    const double v = dE * std::cos(gammac_) - dN * std::sin(gammac_);
    const double u = dN * std::cos(gammac_) + dE * std::sin(gammac_);
    const double Q = std::exp(-c.B * v / c.A);
    const double S = (Q - 1 / Q) / 2;
    const double T = (Q + 1 / Q) / 2;
    const double V = std::sin(c.B * u / c.A);
    const double cg = std::cos(c.gamma0);
    const double sg = std::sin(c.gamma0);
    const double U = (V * cg + S * sg) / T;
    const double t = std::pow(c.H / std::sqrt((1 + U) / (1 - U)), 1 / c.B);
    const double chi = kHalfPi - 2 * std::atan(t);
    const double e2 = es_;
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double e8 = e4 * e4;
    *latitude = chi + std::sin(2 * chi) * (e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360) +
                std::sin(4 * chi) * (7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520) +
                std::sin(6 * chi) * (7 * e6 / 120 + 81 * e8 / 1120) +
                std::sin(8 * chi) * (4279 * e8 / 161280);
    *longitude = c.lambda0 - std::atan((S * cg - V * sg) / std::cos(c.B * u / c.A)) / c.B;
    return 0;
}
