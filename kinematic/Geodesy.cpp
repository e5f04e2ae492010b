// WGS-84 conversions between ECEF and geodetic coordinates.
#include "KinraTypes.h"

#include "math/MathError.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kA = 6378137.0;
constexpr double kF = 0.0033528106647429845;
constexpr double kE2 = 2.0 * kF - kF * kF;
constexpr double kOneMinusE2 = 1.0 - kE2;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 1e-20;
// Iteration ends when B moves by at most this (rad) and H by at most 1e-5 m.
constexpr double kLatTolerance = 1e-11;
constexpr double kHeightTolerance = 1e-5;
// Below this |B0| (rad) the height comes from the horizontal distance,
// which stays well-conditioned near the equator.
constexpr double kNearEquator = 0.2;
// Far more than the iteration ever needs; guards against a point for which
// it would not settle (a NaN coordinate).
constexpr int kMaxIterations = 100;

double Longitude(double x, double y)
{
    if (std::fabs(x) < kTiny && std::fabs(y) < kTiny)
        return 0.0;
    return std::atan2(y, x);
}

void Iterate(double x, double y, double z, double& b, double& h)
{
    const double p = std::sqrt(x * x + y * y);
    const double t = p < kTiny ? 1e99 : z / p;
    h = std::sqrt(x * x + y * y + z * z) - kA;
    b = std::atan(t / (1.0 - kE2 * kA / (kA + h)));
    const bool nearEquator = std::fabs(b) < kNearEquator;
    for (int i = 0; i < kMaxIterations; ++i) {
        const double s = std::sin(b);
        const double n = kA / std::sqrt(1.0 - kE2 * s * s);
        const double hNew = nearEquator ? p / std::cos(b) - n : z / s - kOneMinusE2 * n;
        const double bNew = std::atan(t / (1.0 - kE2 * n / (n + hNew)));
        const bool settled = std::fabs(bNew - b) <= kLatTolerance && std::fabs(hNew - h) <= kHeightTolerance;
        b = bNew;
        h = hNew;
        if (settled)
            break;
    }
}

}  // namespace

void Blh::FromXyz(double x, double y, double z)
{
    lonRad = Longitude(x, y);
    Iterate(x, y, z, latRad, heightM);
}

void Vec3::FromBlh(double b, double l, double h)
{
    DebugCheck(std::fabs(b) < kPi / 2.0 && std::fabs(l) < kPi);
    const double s = std::sin(b);
    const double n = kA / std::sqrt(1.0 - kE2 * s * s);
    x = (n + h) * std::cos(b) * std::cos(l);
    y = (n + h) * std::cos(b) * std::sin(l);
    z = (n * kOneMinusE2 + h) * s;
}

double Vec3::EllipsoidalHeight() const
{
    double b = 0.0;
    double h = 0.0;
    Iterate(x, y, z, b, h);
    return h;
}

}  // namespace kinra
