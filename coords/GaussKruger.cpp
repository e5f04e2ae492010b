#include "coords/GaussKruger.h"

#include <cmath>
#include <numbers>

namespace {

// 0.00001 arc-second: where the footpoint iteration stops.
constexpr double kFootpointTolerance = 1e-8 * std::numbers::pi / 648;
// Finite inputs settle within a handful of rounds; the cap is the last
// guard against an iteration that never meets the tolerance.
constexpr int kMaxFootpointRounds = 100;

struct GkStore {
    double a = 6378137.0;
    double f = 1 / 298.257223563;
    double centralMeridian = 0.0;
    double falseEasting = 0.0;
};

GkStore g_gk;

struct GkConstants {
    double e2, ep2, a0, a2, a4, a6;
};

GkConstants Derive(const GkStore& s) {
    const double a = s.a, b = a * (1 - s.f);
    GkConstants k{};
    k.e2 = (a * a - b * b) / (a * a);
    k.ep2 = (a * a - b * b) / (b * b);
    const double m0 = a * (1 - k.e2);
    const double m2 = 1.5 * k.e2 * m0;
    const double m4 = 1.25 * k.e2 * m2;
    const double m6 = 7.0 / 6 * k.e2 * m4;
    const double m8 = 9.0 / 8 * k.e2 * m6;
    k.a0 = m0 + m2 / 2 + 3.0 / 8 * m4 + 5.0 / 16 * m6 + 35.0 / 128 * m8;
    k.a2 = m2 / 2 + m4 / 2 + 15.0 / 32 * m6 + 7.0 / 16 * m8;
    k.a4 = m4 / 8 + 3.0 / 16 * m6 + 7.0 / 32 * m8;
    k.a6 = m6 / 32 + m8 / 16;
    return k;
}

double MeridianArc(const GkConstants& k, double B) {
    const double s = std::sin(B), s2 = s * s;
    return k.a0 * B - s * std::cos(B) *
                          ((k.a2 - k.a4 + k.a6) + (2 * k.a4 - 16.0 / 3 * k.a6) * s2 +
                           16.0 / 3 * k.a6 * s2 * s2);
}

}  // namespace

uint32_t GaussKrugerSetup(double a, double f, double centralMeridian, double falseEasting) {
    g_gk = {a, f, centralMeridian, falseEasting};
    return 0;
}

uint32_t GeodeticToGaussKruger(double B, double L, double* northing, double* easting) {
    const GkConstants k = Derive(g_gk);
    const double l = L - g_gk.centralMeridian;
    const double s = std::sin(B), c = std::cos(B), t = std::tan(B), t2 = t * t;
    const double eta2 = k.ep2 * c * c;
    const double N = g_gk.a / std::sqrt(1 - k.e2 * s * s);
    const double c3 = c * c * c, c5 = c3 * c * c;
    const double l2 = l * l, l3 = l2 * l, l4 = l2 * l2, l5 = l4 * l, l6 = l4 * l2;
    *northing = MeridianArc(k, B) + N * s * c * l2 / 2 +
                N * s * c3 * (5 - t2 + 9 * eta2 + 4 * eta2 * eta2) * l4 / 24 +
                N * s * c5 * (61 - 58 * t2 + t2 * t2) * l6 / 720;
    *easting = N * c * l + N * c3 * (1 - t2 + eta2) * l3 / 6 +
               N * c5 * (5 - 18 * t2 + t2 * t2 + 14 * eta2 - 58 * t2 * eta2) * l5 / 120 +
               g_gk.falseEasting;
    return 1;
}

uint32_t GaussKrugerToGeodetic(double x, double easting, double* latitude, double* longitude) {
    const GkConstants k = Derive(g_gk);
    const double y = easting - g_gk.falseEasting;
    if (!std::isfinite(x) || !std::isfinite(y)) return kGaussKrugerNoFootpoint;

    double Bf = x / k.a0;
    bool settled = false;
    for (int i = 0; i < kMaxFootpointRounds && !settled; ++i) {
        const double next = (x + k.a2 / 2 * std::sin(2 * Bf) - k.a4 / 4 * std::sin(4 * Bf) +
                             k.a6 / 6 * std::sin(6 * Bf)) /
                            k.a0;
        settled = std::fabs(next - Bf) <= kFootpointTolerance;
        Bf = next;
    }
    if (!settled) return kGaussKrugerNoFootpoint;

    const double s = std::sin(Bf), c = std::cos(Bf), t = std::tan(Bf);
    const double t2 = t * t, t4 = t2 * t2;
    const double eta2 = k.ep2 * c * c;
    const double W = std::sqrt(1 - k.e2 * s * s);
    const double N = g_gk.a / W;
    const double M = g_gk.a * (1 - k.e2) / (W * W * W);
    const double N3 = N * N * N, N5 = N3 * N * N;
    const double y2 = y * y, y3 = y2 * y, y4 = y2 * y2, y5 = y4 * y, y6 = y4 * y2;
    *latitude = Bf - t * y2 / (2 * M * N) +
                t * (5 + 3 * t2 + eta2 - 9 * eta2 * t2) * y4 / (24 * M * N3) -
                t * (61 + 90 * t2 + 45 * t4) * y6 / (720 * M * N5);
    *longitude = g_gk.centralMeridian + y / (N * c) - (1 + 2 * t2 + eta2) * y3 / (6 * N3 * c) +
                 (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * eta2 * t2) * y5 / (120 * N5 * c);
    return 1;
}
