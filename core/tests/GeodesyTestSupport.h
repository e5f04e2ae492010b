// Helpers shared by the geodesy tests: installing an ellipsoid as the
// current coordinate system and comparing angles across the antimeridian.
#pragma once

#include <cmath>

#include "core/Angle.h"
#include "core/CoordSys.h"

namespace geodesytest {

inline constexpr double kDeg = kPi / 180;

inline void UseEllipsoid(double a, double f) {
    COORDSYS_PARAM p = GetCoordinateSystem();
    p.a = p.projectionA = a;
    p.f = f;
    SetCoordinateSystem(p);
}

// Difference of two longitudes folded into (−π, π].
inline double AngleGap(double x, double y) {
    double d = std::remainder(x - y, 2 * kPi);
    return std::fabs(d);
}

}  // namespace geodesytest
