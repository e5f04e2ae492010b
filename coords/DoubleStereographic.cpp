#include "coords/DoubleStereographic.h"

#include <cmath>
#include <numbers>

#include "coords/GridFileWarning.h"
#include "coords/StereoGridSample.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Constants of the Gauss conformal sphere shared by forward and inverse.
struct ConformalSphere {
    double e, radius, n, c, chi0;
};

double IsometricTerm(double phi, double e) {
    const double s = std::sin(phi);
    return (1 + s) / (1 - s) * std::pow((1 - e * s) / (1 + e * s), e);
}

ConformalSphere SphereOf(const ObliqueStereographic& p) {
    const double b = p.a * (1 - p.f);
    const double e2 = (p.a * p.a - b * b) / (p.a * p.a);
    const double e = std::sqrt(e2);
    const double s0 = std::sin(p.originLatitude);
    const double c0 = std::cos(p.originLatitude);
    const double w = 1 - e2 * s0 * s0;
    const double rho0 = p.a * (1 - e2) / std::pow(w, 1.5);
    const double nu0 = p.a / std::sqrt(w);
    ConformalSphere s{};
    s.e = e;
    s.radius = std::sqrt(rho0 * nu0);
    s.n = std::sqrt(1 + e2 * c0 * c0 * c0 * c0 / (1 - e2));
    const double w1 = std::pow(IsometricTerm(p.originLatitude, e), s.n);
    const double sinChi0 = (w1 - 1) / (w1 + 1);
    s.c = (s.n + s0) * (1 - sinChi0) / ((s.n - s0) * (1 + sinChi0));
    s.chi0 = std::asin((s.c * w1 - 1) / (s.c * w1 + 1));
    return s;
}

// Helmert constants (first coordinate easting) into and out of each grid.
constexpr Helmert2D kStereo70ToGrid{119.7358, 31.8051, 0.11559991, -0.22739706};
constexpr Helmert2D kStereo70FromGrid{-119.7358, -31.8051, -0.11559991, 0.22739706};
constexpr Helmert2D kStereo30ToGrid{-32701.361, 13962.1632, 13.97707176, -1006.26886396};
constexpr Helmert2D kStereo30FromGrid{32768.6284, -13802.2702, -13.97689927, 1006.26886393};

constexpr const char* kStereo70ShiftFile = "ETRS89_KRASOVSCHI42_2DJ.GRD";
constexpr const char* kStereo30ShiftFile = "ETRS89_Stereo30_2DJ.GRD";
constexpr const char* kShiftStepText = "格网平移改正";

// The shift grid sampled at (easting, northing); a missing file is reported
// and the shift skipped.
bool ReadShift(ShiftGridSample& shift, double easting, double northing) {
    if (shift.ReadShift(easting, northing) == ShiftGridSample::kSampled) return true;
    if (shift.FileMissing()) ReportMissingGridFile(shift.Path(), kShiftStepText);
    return false;
}

}  // namespace

void ObliqueStereographic::Forward(double latitude, double longitude, double& easting,
                                   double& northing) const {
    const ConformalSphere s = SphereOf(*this);
    const double w = s.c * std::pow(IsometricTerm(latitude, s.e), s.n);
    const double chi = std::asin((w - 1) / (w + 1));
    const double lambda = s.n * (longitude - centralMeridian);
    const double b =
        1 + std::sin(chi) * std::sin(s.chi0) + std::cos(chi) * std::cos(s.chi0) * std::cos(lambda);
    const double twoRk = 2 * s.radius * scale;
    easting = falseEasting + twoRk * std::cos(chi) * std::sin(lambda) / b;
    northing = falseNorthing +
               twoRk * (std::sin(chi) * std::cos(s.chi0) -
                        std::cos(chi) * std::sin(s.chi0) * std::cos(lambda)) /
                   b;
}

void ObliqueStereographic::Inverse(double easting, double northing, double& latitude,
                                   double& longitude) const {
    const ConformalSphere s = SphereOf(*this);
    const double twoRk = 2 * s.radius * scale;
    const double g = twoRk * std::tan(kPi / 4 - s.chi0 / 2);
    const double h = 2 * twoRk * std::tan(s.chi0) + g;
    const double E = easting - falseEasting;
    const double N = northing - falseNorthing;
    const double i = std::atan(E / (h + N));
    const double j = std::atan(E / (g - N)) - i;
    longitude = centralMeridian + (j + 2 * i) / s.n;
    const double chi = s.chi0 + 2 * std::atan((N - E * std::tan(j / 2)) / twoRk);
    const double psi = 0.5 * std::log((1 + std::sin(chi)) / (s.c * (1 - std::sin(chi)))) / s.n;
    const double e2 = s.e * s.e;
    double phi = 2 * std::atan(std::exp(psi)) - kPi / 2;
    // 1e-6 arc-second; the round limit also ends the loop on a NaN input.
    const double tolerance = 1e-6 / 206264.80624709636;
    for (int round = 0; round < 50; ++round) {
        const double sp = s.e * std::sin(phi);
        const double psiPhi =
            std::log(std::tan(phi / 2 + kPi / 4) * std::pow((1 - sp) / (1 + sp), s.e / 2));
        const double sinPhi = std::sin(phi);
        const double next =
            phi - (psiPhi - psi) * std::cos(phi) * (1 - e2 * sinPhi * sinPhi) / (1 - e2);
        const double change = std::fabs(next - phi);
        phi = next;
        if (change <= tolerance) break;
    }
    latitude = phi;
}

void Helmert2D::Apply(double easting, double northing, double& outEasting,
                      double& outNorthing) const {
    const double k = 1 + scalePpm * 0.000001;
    // The published constants were derived with this value of π.
    const double theta = rotationArcSec * 3.14159265354 / 648000;
    outEasting = k * (easting * std::cos(theta) - northing * std::sin(theta)) + tx;
    outNorthing = k * (northing * std::cos(theta) + easting * std::sin(theta)) + ty;
}

CStereogrDoubleDatum::CStereogrDoubleDatum()
    : m_a(6378137.0),
      m_f(1 / 298.257222101),
      m_reserved(0.0),
      m_originLatitude(46 * kPi / 180),
      m_centralMeridian(25 * kPi / 180),
      m_falseEasting(500000.0),
      m_falseNorthing(500000.0),
      m_scale(0.99975),
      m_kind(70) {
    DeriveEccentricity();
}

namespace {
int EllipsoidFlags(double a, double f) {
    int flags = 0;
    if (!(a > 0)) flags |= CStereogrDoubleDatum::kBadSemiMajorAxis;
    const double rf = 1 / f;
    if (!(rf >= 250 && rf <= 350)) flags |= CStereogrDoubleDatum::kBadFlattening;
    return flags;
}
}  // namespace

int CStereogrDoubleDatum::SetEllipsoid(double a, double f) {
    const int flags = EllipsoidFlags(a, f);
    if (flags == 0) {
        m_a = a;
        m_f = f;
        DeriveEccentricity();
    }
    return flags;
}

int CStereogrDoubleDatum::CheckEllipsoid() const { return EllipsoidFlags(m_a, m_f); }

int CStereogrDoubleDatum::SetProjection(double originLatitude, double centralMeridian,
                                        double falseEasting, double falseNorthing,
                                        double scale) {
    int flags = CheckEllipsoid();
    if (!(originLatitude >= -2 * kPi && originLatitude <= 2 * kPi)) flags |= kBadOriginLatitude;
    if (!(centralMeridian >= -kPi && centralMeridian <= 2 * kPi)) flags |= kBadCentralMeridian;
    if (flags == 0) {
        m_originLatitude = originLatitude;
        m_centralMeridian = centralMeridian > kPi ? centralMeridian - 2 * kPi : centralMeridian;
        m_falseEasting = falseEasting;
        m_falseNorthing = falseNorthing;
        m_scale = scale;
    }
    return flags;
}

void CStereogrDoubleDatum::GetProjection(double& originLatitude, double& centralMeridian,
                                         double& falseEasting, double& falseNorthing,
                                         double& scale) const {
    originLatitude = m_originLatitude;
    centralMeridian = m_centralMeridian;
    falseEasting = m_falseEasting;
    falseNorthing = m_falseNorthing;
    scale = m_scale;
}

void CStereogrDoubleDatum::SetAll(double a, double f, double reserved, double originLatitude,
                                  double centralMeridian, double falseEasting,
                                  double falseNorthing, double scale) {
    m_a = a;
    m_f = f;
    m_reserved = reserved;
    m_originLatitude = originLatitude;
    m_centralMeridian = centralMeridian;
    m_falseEasting = falseEasting;
    m_falseNorthing = falseNorthing;
    m_scale = scale;
    DeriveEccentricity();
}

void CStereogrDoubleDatum::DeriveEccentricity() {
    m_e2 = 2 * m_f - m_f * m_f;
    m_ep2 = 1 / (1 - m_e2) - 1;
}

ObliqueStereographic CStereogrDoubleDatum::Projection() const {
    return {m_a, m_f, m_originLatitude, m_centralMeridian, m_falseEasting, m_falseNorthing,
            m_scale};
}

int CStereogrDoubleDatum::Project(double latitude, double longitude, double& easting,
                                  double& northing) const {
    double e = 0, n = 0;
    Projection().Forward(latitude, longitude, e, n);
    const Helmert2D& helmert = IsStereo30() ? kStereo30ToGrid : kStereo70ToGrid;
    helmert.Apply(e, n, easting, northing);
    ShiftGridSample shift(StereoGridPath(IsStereo30() ? kStereo30ShiftFile : kStereo70ShiftFile));
    if (ReadShift(shift, easting, northing)) {
        easting += shift.EastingShift();
        northing += shift.NorthingShift();
    }
    return 0;
}

int CStereogrDoubleDatum::Unproject(double easting, double northing, double& latitude,
                                    double& longitude) const {
    ShiftGridSample shift(StereoGridPath(IsStereo30() ? kStereo30ShiftFile : kStereo70ShiftFile));
    if (ReadShift(shift, easting, northing)) {
        easting -= shift.EastingShift();
        northing -= shift.NorthingShift();
    }
    const Helmert2D& helmert = IsStereo30() ? kStereo30FromGrid : kStereo70FromGrid;
    double e = 0, n = 0;
    helmert.Apply(easting, northing, e, n);
    Projection().Inverse(e, n, latitude, longitude);
    return 0;
}
