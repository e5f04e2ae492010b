#include "coords/MeridianSeries.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}

MeridianSeries MeridianSeries::For(double a, double f) {
    MeridianSeries s;
    s.a = a;
    const double e2 = 2 * f - f * f, e4 = e2 * e2, e6 = e4 * e2;
    s.e2 = e2;
    s.c0 = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
    s.c1 = 3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024;
    s.c2 = 15 * e4 / 256 + 45 * e6 / 1024;
    s.c3 = 35 * e6 / 3072;
    const double r = std::sqrt(1 - e2);
    const double e1 = (1 - r) / (1 + r);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    s.a0 = 3 * e1 / 2 - 27 * e1_3 / 32;
    s.a1 = 21 * e1_2 / 16 - 55 * e1_4 / 32;
    s.a2 = 151 * e1_3 / 96;
    s.a3 = 1097 * e1_4 / 512;
    return s;
}

double MeridianSeries::Distance(double phi) const {
    return a * (c0 * phi - c1 * std::sin(2 * phi) + c2 * std::sin(4 * phi) -
                c3 * std::sin(6 * phi));
}

double MeridianSeries::Footpoint(double mu) const {
    return mu + a0 * std::sin(2 * mu) + a1 * std::sin(4 * mu) + a2 * std::sin(6 * mu) +
           a3 * std::sin(8 * mu);
}

double ClampLatitude(double latitude) { return std::clamp(latitude, -kPi / 2, kPi / 2); }

double WrapAndClampLongitude(double longitude) {
    if (longitude > kPi) longitude -= 2 * kPi;
    if (longitude < -kPi) longitude += 2 * kPi;
    return std::clamp(longitude, -kPi, kPi);
}
