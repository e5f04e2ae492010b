// The fixed-against-float test of a fixed solution.
#include "FixTrust.h"

#include <algorithm>
#include <cmath>

namespace basalt {

namespace {

constexpr double kPhaseSigmaFloor = 0.003;     // m
constexpr double kIndependentSpacing = 120.0;  // s
constexpr double kPositionFloor = 0.005;       // m

}  // namespace

FloatFix KeepFloat(const double rover[3], const MATRIX& inverse, double sigma, double intervalS)
{
    FloatFix f;
    for (int c = 0; c < 3; ++c) f.rover[c] = rover[c];
    if (inverse.Rows() < 3 || inverse.Cols() < 3 || !std::isfinite(sigma)) return f;
    const double s = std::max(sigma, kPhaseSigmaFloor);
    const double widening = intervalS > 0.0 && intervalS < kIndependentSpacing ? kIndependentSpacing / intervalS : 1.0;
    const double s2 = s * s * widening;
    bool finite = true;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            f.covariance[r][c] = inverse[r][c] * s2;
            finite = finite && std::isfinite(f.covariance[r][c]);
        }
    for (int c = 0; c < 3; ++c) f.covariance[c][c] += kPositionFloor * kPositionFloor;
    f.usable = finite;
    return f;
}

double FixDeparture(const FloatFix& floatFix, const double fixedRover[3])
{
    if (!floatFix.usable) return -1.0;
    const double(&C)[3][3] = floatFix.covariance;
    // The inverse of the symmetric 3 x 3 covariance by its cofactors.
    const double a = C[1][1] * C[2][2] - C[1][2] * C[2][1];
    const double b = C[0][2] * C[2][1] - C[0][1] * C[2][2];
    const double c = C[0][1] * C[1][2] - C[0][2] * C[1][1];
    const double det = C[0][0] * a + C[1][0] * b + C[2][0] * c;
    if (!(det > 0.0) || !std::isfinite(det)) return -1.0;
    const double inv[3][3] = {
        {a / det, b / det, c / det},
        {(C[1][2] * C[2][0] - C[1][0] * C[2][2]) / det, (C[0][0] * C[2][2] - C[0][2] * C[2][0]) / det,
         (C[0][2] * C[1][0] - C[0][0] * C[1][2]) / det},
        {(C[1][0] * C[2][1] - C[1][1] * C[2][0]) / det, (C[0][1] * C[2][0] - C[0][0] * C[2][1]) / det,
         (C[0][0] * C[1][1] - C[0][1] * C[1][0]) / det},
    };
    const double d[3] = {fixedRover[0] - floatFix.rover[0], fixedRover[1] - floatFix.rover[1],
                         fixedRover[2] - floatFix.rover[2]};
    double t = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c2 = 0; c2 < 3; ++c2) t += d[r] * inv[r][c2] * d[c2];
    return t;
}

}  // namespace basalt
