// Small vector helpers of the carrier step solutions.
#pragma once

#include "KinraTypes.h"

#include <cmath>

namespace kinra {

// The component of v along position p (its local vertical).
inline double ProjectOn(const Vec3& v, const Vec3& p)
{
    const double n = p.Norm();
    return n > 0.0 ? (v.x * p.x + v.y * p.y + v.z * p.z) / n : 0.0;
}

inline double Dot3(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Zero stands for an absent observation or difference.
inline bool Present(double v)
{
    return std::fabs(v) > 1e-20;
}

}  // namespace kinra
