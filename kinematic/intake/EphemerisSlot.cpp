#include "intake/EphemerisSlot.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kWeekS = 604800.0;
constexpr double kHalfWeekS = 302400.0;
constexpr double kDayS = 86400.0;
constexpr double kHalfDayS = 43200.0;
constexpr double kSpeedOfLight = 299792458.0;
constexpr int kCentreNode = 12;
constexpr int kLagrangePoints = 9;
constexpr int kLastFirstNode = EphemerisSlot::kNodes - kLagrangePoints;
// Denominators of the Lagrange basis over nine equally spaced nodes.
constexpr double kLagrangeDenominator[kLagrangePoints] = {40320.0, -5040.0, 1440.0, -720.0, 576.0,
                                                          -720.0,  1440.0,  -5040.0, 40320.0};

// Half away from zero.
long long RoundHalfAway(double v)
{
    return static_cast<long long>(v < 0.0 ? v - 0.5 : v + 0.5);
}

}  // namespace

double FoldWeek(double dt)
{
    if (dt > kHalfWeekS)
        return dt - kWeekS;
    if (dt < -kHalfWeekS)
        return dt + kWeekS;
    return dt;
}

double EphemerisSlot::TimeFromToe(double time) const
{
    return FoldWeek(time - refTime);
}

bool EphemerisSlot::IsFresh(double time) const
{
    return used != 0 && std::fabs(TimeFromToe(time)) < kHalfSpanS;
}

bool EphemerisSlot::InWindow(double time) const
{
    return std::fabs(TimeFromToe(time)) <= kWindowS;
}

bool EphemerisSlot::AgeOutAt(double time)
{
    if (used == 0 || !(std::fabs(TimeFromToe(time)) > kHalfSpanS))
        return false;
    Clear();
    return true;
}

void EphemerisSlot::Clear()
{
    used = 0;
    refTime = 0;
}

void EphemerisSlot::ClearHeader()
{
    used = 0;
    satId = 0;
    timeOffset = 0;
    dayOfWeek = 0;
    week = 0;
    refTime = 0;
    iode = 0;
}

bool EphemerisSlot::NodeWindow(double t, int& first, double& u) const
{
    const double d = TimeFromToe(t);
    if (!(std::fabs(d) <= kWindowS))
        return false;
    double tt = t - timeOffset;
    tt -= kDayS * std::trunc(tt / kDayS);
    const long long centre = RoundHalfAway(d) / kNodeSpacingS + kCentreNode;
    if (centre < 0 || centre >= kNodes)
        return false;
    double fromFirst = tt - nodeTime[0];
    if (fromFirst > kHalfDayS)
        fromFirst -= kDayS;
    else if (fromFirst < -kHalfDayS)
        fromFirst += kDayS;
    u = fromFirst / kNodeSpacingS;
    first = static_cast<int>(centre) - kLagrangePoints / 2;
    if (first < 0)
        first = 0;
    if (centre + kLagrangePoints / 2 >= kNodes)
        first = kLastFirstNode;
    return true;
}

double EphemerisSlot::Interpolate(const double* nodes, int first, double u)
{
    // A request on a node takes the node itself. A reference time that is
    // not a multiple of 900 s lets u run past the last node near the edge
    // of the window; only real nodes are taken directly.
    const double j = std::trunc(u + 1e-10);
    if (std::fabs(j - u) < 2e-10 && j >= 0.0 && j < kNodes)
        return nodes[static_cast<int>(j)];
    const double v = u - first;
    double product = 1.0;
    for (int m = 0; m < kLagrangePoints; ++m)
        product *= v - m;
    double sum = 0.0;
    for (int m = 0; m < kLagrangePoints; ++m)
        sum += nodes[first + m] / ((v - m) * kLagrangeDenominator[m]);
    return product * sum;
}

Vec3 EphemerisSlot::InterpolatePosition(double t) const
{
    int first = 0;
    double u = 0.0;
    if (!NodeWindow(t, first, u))
        return Vec3{};
    return Vec3{Interpolate(nodeX, first, u), Interpolate(nodeY, first, u), Interpolate(nodeZ, first, u)};
}

double EphemerisSlot::InterpolateClock(double t) const
{
    int first = 0;
    double u = 0.0;
    if (!NodeWindow(t, first, u))
        return 0.0;
    return Interpolate(nodeClock, first, u);
}

void EphemerisSlot::RotateEarth(const Vec3& receiver, Vec3& sat)
{
    const double theta = kEarthRate * sat.Minus(receiver).Norm() / kSpeedOfLight;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double x = sat.x;
    const double y = sat.y;
    sat.x = c * x + s * y;
    sat.y = -s * x + c * y;
}

bool EphemerisSlot::IsValidAt(int index, double time)
{
    if (satId != index) {
        Clear();
        ClearHeader();
        return false;
    }
    return std::fabs(TimeFromToe(time)) < 10800.0;
}

}  // namespace kinra
