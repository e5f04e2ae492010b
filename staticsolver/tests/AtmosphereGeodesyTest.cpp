// Geodetic conversions against GeographicLib, and the troposphere,
// ionosphere, relativistic and elevation models at known values.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>

#include <cmath>
#include <numbers>

#include "Atmosphere.h"
#include "Geodesy.h"

namespace basalt {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

TEST(Geodesy, ConversionsAgreeWithGeographicLib)
{
    const GeographicLib::Geocentric& wgs84 = GeographicLib::Geocentric::WGS84();
    struct Point { double latDeg, lonDeg, h; };
    const Point points[] = {{35.160866522, 139.613842697, 68.3892}, {-33.9, -70.6, 4500.0}, {89.9, 10.0, 0.0},
                            {0.0, 179.99, -50.0},                   {30.0, -120.0, 20200e3}, {-89.5, -179.0, 100.0}};
    for (const Point& p : points) {
        double x = 0, y = 0, z = 0;
        wgs84.Forward(p.latDeg, p.lonDeg, p.h, x, y, z);
        const Xyz ours = BlhToXyz({p.latDeg * kDeg, p.lonDeg * kDeg, p.h});
        EXPECT_NEAR(ours.x, x, 1e-6);
        EXPECT_NEAR(ours.y, y, 1e-6);
        EXPECT_NEAR(ours.z, z, 1e-6);
        const Blh back = XyzToBlh({x, y, z});
        EXPECT_NEAR(back.lat / kDeg, p.latDeg, 1e-9) << p.latDeg;
        EXPECT_NEAR(back.lon / kDeg, p.lonDeg, 1e-9) << p.lonDeg;
        EXPECT_NEAR(back.h, p.h, 1e-4) << p.h;
    }
}

TEST(Geodesy, EnuAxesAtTheReceiver)
{
    const Xyz receiver = BlhToXyz({0.6, 2.4, 100.0});
    const Blh g = XyzToBlh(receiver);
    // The up vector of the receiver's ellipsoid normal maps to (0, 0, 1).
    const Xyz up{std::cos(g.lat) * std::cos(g.lon), std::cos(g.lat) * std::sin(g.lon), std::sin(g.lat)};
    const Neu n = ToEnu(receiver, up);
    EXPECT_NEAR(n.n, 0.0, 1e-12);
    EXPECT_NEAR(n.e, 0.0, 1e-12);
    EXPECT_NEAR(n.u, 1.0, 1e-12);
    const Neu east = ToEnu(receiver, {-std::sin(g.lon), std::cos(g.lon), 0.0});
    EXPECT_NEAR(east.e, 1.0, 1e-12);
}

// Sea level, 1013.25 hPa, 18 degrees Celsius, 50 percent humidity, latitude 0.5 rad.
TEST(Troposphere, KnownDelaysOfBothModels)
{
    struct Case { int type; double elevationDeg; double metres; };
    const Case cases[] = {{1, 89.9, 2.413}, {2, 89.9, 2.399}, {1, 30.0, 4.811}, {2, 30.0, 4.776}, {3, 30.0, 0.0}};
    for (const Case& c : cases) {
        double mapping = 0.0;
        const double d = TroposphereDelay(1013.25, 18.0, 50.0, c.type, c.elevationDeg * kDeg, 0.5, 0.0, mapping);
        EXPECT_NEAR(d, c.metres, 0.0015) << "type " << c.type << " at " << c.elevationDeg;
    }
    double mapping = 0.0;
    EXPECT_EQ(TroposphereDelay(1013.25, 18.0, 50.0, 1, 0.5, 0.5, 12000.0, mapping), 0.0);
    EXPECT_EQ(mapping, 1.0);
    // The wet mapping grows toward the horizon and is held at 20 for type 1.
    TroposphereDelay(1013.25, 18.0, 50.0, 1, 0.5 * kDeg, 0.5, 0.0, mapping);
    EXPECT_EQ(mapping, 20.0);
    TroposphereDelay(1013.25, 18.0, 50.0, 1, 30.0 * kDeg, 0.5, 0.0, mapping);
    EXPECT_NEAR(mapping, 1.0 / (0.5 + 3.5e-4 / (std::tan(30.0 * kDeg) + 0.017)), 1e-12);
}

TEST(Ionosphere, DailyCurveAndShell)
{
    const double f1 = 1575.42e6;
    // Longitude 0: local time = GPS time of day.
    const double at14 = IonosphereDelay(true, 1.0, f1, 14 * 3600.0, 0.7, 0.0, 0.0);
    const double at7 = IonosphereDelay(true, 1.0, f1, 7 * 3600.0, 0.7, 0.0, 0.0);
    EXPECT_NEAR(at14 / at7, 4.0, 1e-12);
    // Overhead at night: 40.3 x 1e17 / f^2.
    EXPECT_NEAR(IonosphereDelay(true, 1.0, f1, 2 * 3600.0, std::numbers::pi / 2, 0.0, 0.0), 40.3e17 / (f1 * f1),
                1e-9);
    // Local time wraps: longitude +90 degrees is six hours later.
    EXPECT_NEAR(IonosphereDelay(true, 1.0, f1, 8 * 3600.0, 0.7, std::numbers::pi / 2, 0.0), at14, 1e-12);
    EXPECT_NEAR(IonosphereDelay(true, 0.5, f1, 14 * 3600.0, 0.7, 0.0, 0.0), at14 / 2, 1e-12);
    EXPECT_EQ(IonosphereDelay(false, 1.0, f1, 14 * 3600.0, 0.7, 0.0, 0.0), 0.0);
}

TEST(PathModels, ShapiroAndGeocentricElevation)
{
    const Xyz receiver = BlhToXyz({0.6, 2.4, 0.0});
    const Blh g = XyzToBlh(receiver);
    const Xyz up{std::cos(g.lat) * std::cos(g.lon), std::cos(g.lat) * std::sin(g.lon), std::sin(g.lat)};
    const double r = Norm(receiver);
    const Xyz overhead{receiver.x + up.x * 20000e3, receiver.y + up.y * 20000e3, receiver.z + up.z * 20000e3};
    // Geocentric: nearly the geodetic zenith (the normal and the radius differ by the deflection).
    EXPECT_NEAR(GeocentricElevation(receiver, overhead), std::numbers::pi / 2, 0.004);
    const Xyz radial{receiver.x / r * (r + 20000e3), receiver.y / r * (r + 20000e3), receiver.z / r * (r + 20000e3)};
    EXPECT_DOUBLE_EQ(GeocentricElevation(receiver, radial), std::numbers::pi / 2);
    // Beyond the earth's far side, a little off the line through the geocentre.
    const Xyz below{-receiver.x * 3.0 + 1e6, -receiver.y * 3.0, -receiver.z * 3.0};
    EXPECT_LT(GeocentricElevation(receiver, below), 0.0);
    // 2 GM / c^2 ln((rs + rr + rho) / (rs + rr - rho)): about 13 mm overhead for GPS.
    const double s = ShapiroDelay(radial, receiver);
    const double rs = Norm(radial);
    EXPECT_NEAR(s, 0.008870056078235341 * std::log((rs + r + 20000e3) / (rs + r - 20000e3)), 1e-12);
    EXPECT_NEAR(s, 0.0126, 0.0005);
    EXPECT_EQ(ShapiroDelay(radial, {1000.0, 0.0, 0.0}), 0.0);

    TeshWeather w;
    const AtmosphereResult ok = AtmosphereDelays(w, 0.0, radial, receiver, g, 1, true, 1575.42e6);
    EXPECT_TRUE(ok.ok);
    double mapping = 0.0;
    EXPECT_NEAR(ok.troposphereAndRelativity,
                TroposphereDelay(w.pressureHpa, w.temperatureC, w.humidityPct, 1, std::numbers::pi / 2, g.lat, g.h,
                                 mapping) + s, 1e-9);
    const AtmosphereResult none = AtmosphereDelays(w, 0.0, below, receiver, g, 1, true, 1575.42e6);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.troposphereAndRelativity + none.ionosphere + none.mappingFactor, 0.0);
}

}  // namespace
}  // namespace basalt
