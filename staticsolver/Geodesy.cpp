/*
 * Converts between earth-centred coordinates and latitude, longitude and height on the WGS84
 * ellipsoid, and turns vectors into a receiver's local north, east and up axes. Angles are in
 * radians. The turn takes its axes from the iterative conversion and keeps their sines and cosines
 * per thread until the receiver position changes.
 */
#include "Geodesy.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace basalt {

namespace {
constexpr double kE2 = 2.0 * kWgs84F - kWgs84F * kWgs84F;
}

double Norm(const Xyz& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Xyz Minus(const Xyz& a, const Xyz& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

bool IsZero(const Xyz& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

Blh XyzToBlh(const Xyz& p)
{
    Blh g;
    if (std::fabs(p.x) < 1e-20 && std::fabs(p.y) < 1e-20) {
        g.lon = 0.0;
    } else {
        // atan covers only half the circle, so a negative x moves the result by pi: x = -1, y = 1
        // gives -pi/4 + pi = 3pi/4.
        g.lon = std::atan(p.y / p.x);
        if (p.x < 0.0) g.lon += (p.y >= 0.0 ? std::numbers::pi : -std::numbers::pi);
    }
    const double r = Norm(p);
    const double rho = std::hypot(p.x, p.y);
    const double zOverP = rho < 1e-20 ? 1e99 : p.z / rho;
    if (r < 1e-20) return g;   // the geocentre: no latitude to find
    g.lat = std::atan(zOverP / (1.0 - kWgs84A * kE2 / r));
    g.h = r - kWgs84A;
    // Latitude and height depend on each other, so both are refined until neither moves
    // noticeably, or for 100 passes.
    for (int pass = 0; pass < 100; ++pass) {
        const double s = std::sin(g.lat);
        const double n = kWgs84A / std::sqrt(1.0 - kE2 * s * s);
        // On the polar axis cos(lat) vanishes, so the height comes from z less the polar radius.
        const double h = rho < 1e-20 ? std::fabs(p.z) - n * (1.0 - kE2) : rho / std::cos(g.lat) - n;
        const double lat = std::atan(zOverP / (1.0 - n * kE2 / (h + n)));
        const bool settled = std::fabs(lat - g.lat) <= 1e-11 && std::fabs(h - g.h) <= 1e-5;
        g.lat = lat;
        g.h = h;
        if (settled) break;
    }
    return g;
}

Xyz BlhToXyz(const Blh& g)
{
    const double s = std::sin(g.lat);
    const double n = kWgs84A / std::sqrt(1.0 - kE2 * s * s);
    return {(n + g.h) * std::cos(g.lat) * std::cos(g.lon), (n + g.h) * std::cos(g.lat) * std::sin(g.lon),
            (n * (1.0 - kE2) + g.h) * s};
}

Neu ToEnu(const Xyz& receiver, const Xyz& v)
{
    // The receiver's latitude and longitude are found again only for
    // another receiver position: an epoch turns every satellite's direction
    // at the one position.
    struct Turn {
        uint64_t bits[3] = {};
        bool known = false;
        double sl = 0.0, cl = 0.0, so = 0.0, co = 0.0;
    };
    thread_local Turn last;
    const uint64_t bits[3] = {std::bit_cast<uint64_t>(receiver.x), std::bit_cast<uint64_t>(receiver.y),
                              std::bit_cast<uint64_t>(receiver.z)};
    // The known flag is needed because the zeroed bits equal a real position, the origin.
    // Comparing bits lets even a NaN position match itself.
    if (!last.known || bits[0] != last.bits[0] || bits[1] != last.bits[1] || bits[2] != last.bits[2]) {
        const Blh g = XyzToBlh(receiver);
        last.sl = std::sin(g.lat);
        last.cl = std::cos(g.lat);
        last.so = std::sin(g.lon);
        last.co = std::cos(g.lon);
        for (int k = 0; k < 3; ++k) last.bits[k] = bits[k];
        last.known = true;
    }
    const double sl = last.sl, cl = last.cl, so = last.so, co = last.co;
    return {-sl * co * v.x - sl * so * v.y + cl * v.z, -so * v.x + co * v.y, cl * co * v.x + cl * so * v.y + sl * v.z};
}

}  // namespace basalt
