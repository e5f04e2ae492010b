#include <cmath>
#include <numbers>

#include "coords/TransverseMercator.h"
#include "coords/WorldProjections.h"

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTiny = 1e-12;
}  // namespace

// The map-projection literature's closed forms: the whole sphere inside a
// circle of radius pi R.
uint32_t VanDerGrintenForward(const WorldMapParams& p, double lat, double lon, double* easting,
                              double* northing) {
    if (uint32_t bits = world_detail::CheckGeodetic(lat, lon)) return bits;
    const double dlam = world_detail::LongitudeOffset(lon, p.centralMeridian);
    const double theta = std::asin(std::fmin(1.0, std::fabs(2 * lat / kPi)));
    double x = 0, y = 0;
    if (std::fabs(lat) < kTiny) {
        x = dlam;
    } else if (std::fabs(dlam) < kTiny || std::fabs(theta - kPi / 2) < kTiny) {
        y = std::copysign(kPi * std::tan(theta / 2), lat);
    } else {
        const double A = 0.5 * std::fabs(kPi / dlam - dlam / kPi);
        const double G = std::cos(theta) / (std::sin(theta) + std::cos(theta) - 1);
        const double P = G * (2 / std::sin(theta) - 1);
        const double P2A2 = P * P + A * A;
        const double gp = G - P * P;
        const double Q = A * A + G;
        // The literature's closed forms, each rewritten where its two terms
        // nearly cancel (small longitudes near the equator) by multiplying
        // with the conjugate.
        const double D = std::fmax(0.0, A * A * gp * gp - P2A2 * (G * G - P * P));
        if (gp >= 0)
            x = kPi * (A * gp + std::sqrt(D)) / P2A2;
        else
            x = -kPi * (G * G - P * P) / (std::sqrt(D) - A * gp);
        const double E = std::fmax(0.0, (A * A + 1) * P2A2 - Q * Q);
        y = kPi * std::fabs((A * A * (2 * G - 1) + G * G) / (P * Q + A * std::sqrt(E)));
        x = std::copysign(x, dlam);
        y = std::copysign(y, lat);
    }
    *easting = p.falseEasting + p.radius * x;
    *northing = p.falseNorthing + p.radius * y;
    return 0;
}

uint32_t VanDerGrintenInverse(const WorldMapParams& p, double easting, double northing,
                              double* lat, double* lon) {
    if (uint32_t bits = world_detail::CheckGrid(easting, northing)) return bits;
    const double X = (easting - p.falseEasting) / (kPi * p.radius);
    const double Y = (northing - p.falseNorthing) / (kPi * p.radius);
    const double r2 = X * X + Y * Y;
    if (r2 > 1 + 1e-12) return tm_bits::kEasting | tm_bits::kNorthing;
    double phi = 0;
    // On the equator the cubic below degenerates (0/0 at the origin).
    if (std::fabs(X) < 1e-12) {
        // The central meridian (and the poles) in closed form: the cubic
        // loses precision towards the poles.
        phi = std::copysign(kPi / 2 * std::sin(2 * std::atan(std::fabs(Y))), Y);
    } else if (std::fabs(Y) > 1e-15) {
        const double c1 = -std::fabs(Y) * (1 + r2);
        const double c2 = c1 - 2 * Y * Y + X * X;
        const double c3 = -2 * c1 + 1 + 2 * Y * Y + r2 * r2;
        const double d = Y * Y / c3 + (2 * c2 * c2 * c2 / (c3 * c3 * c3) - 9 * c1 * c2 / (c3 * c3)) / 27;
        const double a1 = (c1 - c2 * c2 / (3 * c3)) / c3;
        const double m1 = 2 * std::sqrt(std::fmax(0.0, -a1 / 3));
        const double arg = std::fmax(-1.0, std::fmin(1.0, 3 * d / (a1 * m1)));
        const double th1 = std::acos(arg) / 3;
        phi = std::copysign(kPi * (-m1 * std::cos(th1 + kPi / 3) - c2 / (3 * c3)), Y);
    }
    double dlam = 0;
    if (std::fabs(X) > 1e-15) {
        const double s = 1 + 2 * (X * X - Y * Y) + r2 * r2;
        dlam = kPi * (r2 - 1 + std::sqrt(std::fmax(0.0, s))) / (2 * X);
    }
    if (std::fabs(dlam) > kPi + 1e-9) return tm_bits::kEasting;
    phi = std::fmax(-kPi / 2, std::fmin(kPi / 2, phi));
    // The cubic loses digits near the equator: a few Newton steps on the
    // forward formulas bring the point back to the millimetre.
    const WorldMapParams unit{1.0, 0.0, 0.0, 0.0};
    for (int it = 0; it < 3 && std::fabs(X) > 1e-15 && std::fabs(phi) < kPi / 2 - 1e-6; ++it) {
        constexpr double h = 1e-6;
        double x0 = 0, y0 = 0, xp = 0, yp = 0, xl = 0, yl = 0;
        if (VanDerGrintenForward(unit, phi, dlam, &x0, &y0) ||
            VanDerGrintenForward(unit, phi + h, dlam, &xp, &yp) ||
            VanDerGrintenForward(unit, phi, dlam + (dlam > 0 ? -h : h), &xl, &yl))
            break;
        const double hl = dlam > 0 ? -h : h;
        const double j11 = (xp - x0) / h, j12 = (xl - x0) / hl;
        const double j21 = (yp - y0) / h, j22 = (yl - y0) / hl;
        const double det = j11 * j22 - j12 * j21;
        if (!(std::fabs(det) > 1e-300)) break;
        const double rx = kPi * X - x0, ry = kPi * Y - y0;
        phi += (j22 * rx - j12 * ry) / det;
        dlam += (j11 * ry - j21 * rx) / det;
    }
    *lat = std::fmax(-kPi / 2, std::fmin(kPi / 2, phi));
    *lon = world_detail::FoldLongitude(p.centralMeridian + dlam);
    return 0;
}
