// WGS-84 conversions of the static solver: ECEF to geodetic and back, and a
// vector's north, east and up components at a receiver.
#pragma once

namespace basalt {

struct Xyz {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Blh {
    double lat = 0.0, lon = 0.0, h = 0.0;   // radians, radians, metres
};

struct Neu {
    double n = 0.0, e = 0.0, u = 0.0;
};

inline constexpr double kWgs84A = 6378137.0;
inline constexpr double kWgs84F = 0.0033528106647429845;

double Norm(const Xyz& v);
Xyz Minus(const Xyz& a, const Xyz& b);
bool IsZero(const Xyz& v);

/// Iterates until the latitude moves by at most 1e-11 rad and the height by
/// at most 1e-5 m.
Blh XyzToBlh(const Xyz& p);
Xyz BlhToXyz(const Blh& g);
/// North, east and up of `v` at the geodetic latitude and longitude of `receiver`.
Neu ToEnu(const Xyz& receiver, const Xyz& v);

}  // namespace basalt
