#include "core/BuiltinGeoid.h"

#include <cmath>

// Generated at build time from PROJ's egm96_15.gtx.
extern const float kEgm96OneDegree[361 * 181];

namespace {

double Node(int lonIndex, int latIndex) { return kEgm96OneDegree[latIndex + 181 * lonIndex]; }

}  // namespace

double GetEgm96Undulation(double lat, double lon) {
    // Written so that NaN falls outside too.
    if (!(lon >= 0 && lon <= 360 && lat >= -90 && lat <= 90)) return 0;
    const int c = static_cast<int>(lon);
    const int d = c < 360 ? c + 1 : c;
    const double u = lon - c;
    const double shifted = lat + 90;
    const int r = static_cast<int>(shifted);
    const int g = r < 180 ? r + 1 : r;
    const double v = shifted - r;
    return (1 - u) * (1 - v) * Node(c, r) + u * (1 - v) * Node(d, r) + (1 - u) * v * Node(c, g) +
           u * v * Node(d, g);
}

double BilinearCorners(double p00, double p10, double p01, double p11, double u, double v) {
    return p10 * u * (1 - v) + p00 * (1 - u) * (1 - v) + p01 * (1 - u) * v + p11 * u * v;
}

int DegreesToArcSeconds(double degrees) { return static_cast<int>(std::trunc(degrees * 3600)); }

double Multiply(double a, double b) { return a * b; }

double HeightReductionFactor(double a, double f, double B, double h) {
    const double e2 = 2 * f - f * f;
    const double s = std::sin(B);
    const double R = a * std::sqrt(1 - e2) / (1 - e2 * s * s);
    return R / (R + h);
}

double GaussKrugerScaleFactor(double, double f, double B, double L, double L0, double k0) {
    const double e2 = 2 * f - f * f;
    const double ep2 = e2 / (1 - e2);
    const double t = std::tan(B);
    const double t2 = t * t;
    const double c = std::cos(B);
    const double eta2 = ep2 * c * c;
    const double l = (L - L0) * c;
    const double l2 = l * l;
    return k0 * (1 + (1 + eta2) * l2 / 2 + (5 - 4 * t2 + 42 * eta2 + 13 * eta2 * eta2 - 28 * ep2) * l2 * l2 / 24 +
                 (61 - 148 * t2 + 16 * t2 * t2) * l2 * l2 * l2 / 720);
}

double FQuantile95InfiniteNumerator(int index) {
    static constexpr double kTable[31] = {
        0,    254,  19.5, 8.53, 5.63, 4.36, 3.67, 3.23, 2.93, 2.71, 2.54,
        2.4,  2.3,  2.21, 2.13, 2.07, 2.01, 1.96, 1.92, 1.88, 1.84, 1.81,
        1.78, 1.76, 1.73, 1.71, 1.62, 1.51, 1.39, 1.25, 1,
    };
    return index >= 2 && index <= 30 ? kTable[index] : 1;
}
