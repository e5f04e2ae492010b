#include "core/Statistics.h"

#include "core/MathErrors.h"

#include <atomic>
#include <cmath>

namespace {

constexpr int kTableDegrees = 45;
constexpr double kPi = 3.141592653589793;

// 2.5 % and 97.5 % chi-square quantiles, rounded to three decimals; 27
// degrees keeps its traditional upper value 43.194 (exact 43.1945).
constexpr double kChiSquare95[kTableDegrees][2] = {
    {0.001, 5.024},   {0.051, 7.378},   {0.216, 9.348},   {0.484, 11.143},  {0.831, 12.833},
    {1.237, 14.449},  {1.690, 16.013},  {2.180, 17.535},  {2.700, 19.023},  {3.247, 20.483},
    {3.816, 21.920},  {4.404, 23.337},  {5.009, 24.736},  {5.629, 26.119},  {6.262, 27.488},
    {6.908, 28.845},  {7.564, 30.191},  {8.231, 31.526},  {8.907, 32.852},  {9.591, 34.170},
    {10.283, 35.479}, {10.982, 36.781}, {11.689, 38.076}, {12.401, 39.364}, {13.120, 40.646},
    {13.844, 41.923}, {14.573, 43.194}, {15.308, 44.461}, {16.047, 45.722}, {16.791, 46.979},
    {17.539, 48.232}, {18.291, 49.480}, {19.047, 50.725}, {19.806, 51.966}, {20.569, 53.203},
    {21.336, 54.437}, {22.106, 55.668}, {22.878, 56.896}, {23.654, 58.120}, {24.433, 59.342},
    {25.215, 60.561}, {25.999, 61.777}, {26.785, 62.990}, {27.575, 64.201}, {28.366, 65.410},
};

// 97.5 % quantiles of Student's t, four decimals.
constexpr double kStudentT975[kTableDegrees] = {
    12.7062, 4.3027, 3.1824, 2.7764, 2.5706, 2.4469, 2.3646, 2.3060, 2.2622,
    2.2281,  2.2010, 2.1788, 2.1604, 2.1448, 2.1314, 2.1199, 2.1098, 2.1009,
    2.0930,  2.0860, 2.0796, 2.0739, 2.0687, 2.0639, 2.0595, 2.0555, 2.0518,
    2.0484,  2.0452, 2.0423, 2.0395, 2.0369, 2.0345, 2.0322, 2.0301, 2.0281,
    2.0262,  2.0244, 2.0227, 2.0211, 2.0195, 2.0181, 2.0167, 2.0154, 2.0141,
};

// 5 % quantiles of chi-square, three decimals.
constexpr double kChiSquareLower5[kTableDegrees] = {
    0.004,  0.103,  0.352,  0.711,  1.145,  1.635,  2.167,  2.733,  3.325,
    3.940,  4.575,  5.226,  5.892,  6.571,  7.261,  7.962,  8.672,  9.390,
    10.117, 10.851, 11.591, 12.338, 13.091, 13.848, 14.611, 15.379, 16.151,
    16.928, 17.708, 18.493, 19.281, 20.072, 20.867, 21.664, 22.465, 23.269,
    24.075, 24.884, 25.695, 26.509, 27.326, 28.144, 28.965, 29.787, 30.612,
};

// Upper 0.5 % points of F. Row 0 holds the numerator keys; column 0 the
// denominator keys. Row 0 and column 0 also serve as values when a key lies
// below the first one, which extrapolates as the table always has.
constexpr double kF995[7][5] = {
    {0, 6, 8, 12, 24},
    {6, 11.1, 10.6, 10.0, 9.5},
    {9, 7.1, 6.7, 6.2, 5.7},
    {12, 5.8, 5.3, 4.9, 4.4},
    {18, 4.7, 4.3, 3.9, 3.4},
    {30, 3.9, 3.6, 3.2, 2.7},
    {120, 3.3, 2.9, 2.5, 2.1},
};


}  // namespace

void ChiSquareBounds(int degreesOfFreedom, double& lower, double& upper) {
    const int n = degreesOfFreedom;
    if (n <= 0) return;
    if (n <= kTableDegrees) {
        lower = kChiSquare95[n - 1][0];
        upper = kChiSquare95[n - 1][1];
        return;
    }
    const double root = std::sqrt(2.0 * n - 1);
    lower = 0.5 * (root - 1.96) * (root - 1.96);
    upper = 0.5 * (root + 1.96) * (root + 1.96);
}

double StudentT975(int degreesOfFreedom) {
    if (degreesOfFreedom <= 0) return 0.0;
    if (degreesOfFreedom > kTableDegrees) return 1.96;
    return kStudentT975[degreesOfFreedom - 1];
}

double ChiSquareLower5(int index) {
    // A negative index is outside the table like one past its end.
    if (index < 0 || index >= kTableDegrees) return index;
    return kChiSquareLower5[index];
}

double FQuantile995(int numeratorDegrees, int denominatorDegrees) {
    const double a = numeratorDegrees > 24 ? 24.0 : numeratorDegrees;
    const double b = denominatorDegrees > 120 ? 120.0 : denominatorDegrees;
    int g = 1;
    while (g < 6 && kF995[g][0] < b) ++g;
    int l = 1;
    while (l < 4 && kF995[0][l] < a) ++l;
    const double w = (a - kF995[0][l - 1]) / (kF995[0][l] - kF995[0][l - 1]);
    const double t1 = kF995[g - 1][l - 1] + (kF995[g - 1][l] - kF995[g - 1][l - 1]) * w;
    const double t2 = kF995[g][l - 1] + (kF995[g][l] - kF995[g][l - 1]) * w;
    return t1 + (t2 - t1) * (b - kF995[g - 1][0]) / (kF995[g][0] - kF995[g - 1][0]);
}

double ObservationCountFactor(int count) {
    if (count <= 4) return 9.0;
    if (count > 30) return 3.8;
    const double x = (count - 17.5) * 0.08;
    return std::exp(1.3576 - 0.2312 * x + 0.252 * x * x);
}

double GammaFunction(double x) {
    static constexpr double c[11] = {0.0000677106, -0.0003442342, 0.0015397681, -0.0024467480,
                                     0.0109736958, -0.0002109075, 0.0742379071, 0.0815782188,
                                     0.4118402518, 0.4227843370,  1.0};
    if (x <= 0) return -1.0;
    double t = 1.0, y = x;
    if (x <= 1) {
        t = 1 / (x * (x + 1));
        y = x + 2;
    } else if (x <= 2) {
        t = 1 / x;
        y = x + 1;
    } else {
        while (y > 3) {
            y -= 1;
            t *= y;
        }
    }
    double s = c[0];
    for (int i = 1; i <= 10; ++i) s = s * (y - 2) + c[i];
    return s * t;
}

double StudentTDensity(int degreesOfFreedom, double t) {
    const double n = degreesOfFreedom;
    double c = 1.0, d = n / 2, e = (n + 1) / 2;
    while (e > 10) {            // keeps the gamma arguments where the polynomial holds
        e -= 1;
        d -= 1;
        c *= e / d;
    }
    return c * GammaFunction(e) / (std::sqrt(n * kPi) * GammaFunction(d)) *
           std::pow(1 + t * t / n, -(n + 1) / 2);
}

// The flag is the math-error handler's: while set, a domain error throws 1.
void SetGeodeticCheckFlag(bool on) { SetMathErrorCheckFlag(on); }

bool GeodeticCheckFlag() { return MathErrorCheckFlag(); }
