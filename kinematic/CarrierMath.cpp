#include "CarrierMath.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace kinra {
namespace {

constexpr long long kMinCarrierGapHz = 100000000;
constexpr double kElevationDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kLowestElevationDeg = 1.0;

}  // namespace

double IonoFactor(int f1, int f2)
{
    if (std::llabs(static_cast<long long>(f1) - f2) < kMinCarrierGapHz)
        return 1.0;
    const double a = f1;
    const double b = f2;
    return b * b / (a * a - b * b);
}

double CarrierElevationWeight(double elevationDeg)
{
    const double s = std::sin(std::fmax(elevationDeg, kLowestElevationDeg) * kElevationDegToRad);
    return 2.0 * s * s / (1.0 + s * s);
}

int TruncToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(x);
}

int RoundToInt(double x)
{
    return x > 0.0 ? TruncToInt(x + 0.5) : TruncToInt(x - 0.5);
}

}  // namespace kinra
