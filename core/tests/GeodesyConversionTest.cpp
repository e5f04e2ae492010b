// ECEF <-> geodetic conversions against GeographicLib and published station
// coordinates.
#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "core/Coordinates.h"
#include "core/TorvinDatum.h"
#include "platform/testing/TestData.h"
#include "GeodesyTestSupport.h"

using namespace geodesytest;

namespace {

constexpr double kRadTol = 1e-11;
constexpr double kMetreTol = 1e-4;

struct Ellipsoid {
    const char* name;
    double a, f;
    friend std::ostream& operator<<(std::ostream& os, const Ellipsoid& e) { return os << e.name; }
};

// The points to test, in degrees and metres: a random spread plus the places
// where conversions usually break.
std::vector<BLH> TestPointsDeg() {
    std::vector<BLH> pts;
    std::mt19937_64 rng(20260614);
    std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180), u(0, 1);
    for (int i = 0; i < 4000; ++i) {
        // Heights spread over -1000 m .. 40000 km, denser near the ground.
        const double h = i % 2 ? -1000 + 21000 * u(rng) : -1000 + std::pow(10, 7.6 * u(rng));
        pts.push_back({lat(rng), lon(rng), h});
    }
    const double lats[] = {90, -90, 89.99999999, -89.9999999999, 0, 1e-12, -45, 60};
    const double lons[] = {0, 180, -180, 179.999999999, -179.9999999999, 90, -90, 135, -135};
    const double hs[] = {-1000, 0, 8848, 20200e3, 40000e3};
    for (double b : lats)
        for (double l : lons)
            for (double h : hs) pts.push_back({b, l, h});
    return pts;
}

class GeodesyConversion : public ::testing::TestWithParam<Ellipsoid> {
protected:
    void SetUp() override { UseEllipsoid(GetParam().a, GetParam().f); }
};

TEST_P(GeodesyConversion, EcefFromGeodeticMatchesGeographicLib) {
    const GeographicLib::Geocentric earth(GetParam().a, GetParam().f);
    for (const BLH& d : TestPointsDeg()) {
        double X, Y, Z;
        earth.Forward(d.B, d.L, d.H, X, Y, Z);
        XYZ ours;
        ours.FromBLH(BLH(d.B * kDeg, d.L * kDeg, d.H));
        // Relative tolerance for points far out in space (rounding of the radians).
        const double tol = kMetreTol + 1e-15 * std::hypot(X, Y, Z);
        ASSERT_NEAR(ours.X, X, tol) << d.B << " " << d.L << " " << d.H;
        ASSERT_NEAR(ours.Y, Y, tol) << d.B << " " << d.L << " " << d.H;
        ASSERT_NEAR(ours.Z, Z, tol) << d.B << " " << d.L << " " << d.H;
    }
}

TEST_P(GeodesyConversion, GeodeticFromEcefMatchesGeographicLib) {
    const GeographicLib::Geocentric earth(GetParam().a, GetParam().f);
    for (const BLH& d : TestPointsDeg()) {
        double X, Y, Z;
        earth.Forward(d.B, d.L, d.H, X, Y, Z);
        double lat, lon, h;
        earth.Reverse(X, Y, Z, lat, lon, h);
        const BLH ours(XYZ(X, Y, Z));
        ASSERT_NEAR(ours.B, lat * kDeg, kRadTol) << X << " " << Y << " " << Z;
        ASSERT_NEAR(ours.H, h, kMetreTol) << X << " " << Y << " " << Z;
        if (std::hypot(X, Y) > 0) {   // the longitude of a pole is arbitrary
            ASSERT_LE(AngleGap(ours.L, lon * kDeg), kRadTol) << X << " " << Y << " " << Z;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ellipsoids, GeodesyConversion,
                         ::testing::Values(Ellipsoid{"Wgs84Startup", 6378137.0, 1 / 298.2572235634},
                                           Ellipsoid{"Krassovsky", 6378245.0, 1 / 298.3},
                                           Ellipsoid{"Cgcs2000", 6378137.0, 1 / 298.257222101},
                                           Ellipsoid{"Sphere", 6371000.0, 0.0}),
                         [](const auto& info) { return info.param.name; });

TEST(GeodesyConversionEdges, NegativeXAxisAndQuadrants) {
    struct Case { XYZ p; double L; };
    const Case cases[] = {
        {{-1, -1, 0}, -3 * kPi / 4}, {{-1, 1, 0}, 3 * kPi / 4}, {{-1, 0, 0}, kPi},
        {{-1, -0.0, 0}, kPi}, {{-7e6, 0, 1e5}, kPi}, {{0, -1, 0}, -kPi / 2},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(BLH(c.p).L, c.L) << c.p.X << " " << c.p.Y;
}

TEST(GeodesyConversionEdges, CentreAndPolarAxisInClosedForm) {
    const CoordSysState& cs = CurrentCoordSys();
    const BLH centre{XYZ(0, 0, 0)};
    EXPECT_EQ(centre.B, 0.0);
    EXPECT_EQ(centre.L, 0.0);
    EXPECT_EQ(centre.H, -cs.a);

    const double b = cs.a * (1 - cs.f);
    const BLH north{XYZ(0, 0, b + 123.25)}, south{XYZ(0, 0, -b - 5.5)};
    EXPECT_EQ(north.B, kPi / 2);
    EXPECT_NEAR(north.H, 123.25, 1e-9);
    EXPECT_EQ(south.B, -kPi / 2);
    EXPECT_NEAR(south.H, 5.5, 1e-9);
}

TEST(GeodesyConversionEdges, NonFiniteInputReturnsNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const XYZ bad[] = {{nan, 0, 0}, {0, 0, nan}, {inf, 1, 1}, {1, -inf, 1}, {6e6, 1e5, inf}};
    for (const XYZ& p : bad) {
        const BLH g(p);
        EXPECT_TRUE(std::isnan(g.B) && std::isnan(g.L) && std::isnan(g.H)) << p.X << p.Y << p.Z;
    }
}

TEST(GeodesyConversionEdges, OutOfRangeGeodeticGivesEquatorPoint) {
    const double a = CurrentCoordSys().a;
    const BLH out[] = {{2.0, 0.3, 100}, {-1.6, 0, 0}, {0.5, 3.2, 10}, {0.5, -4.0, 10}};
    for (const BLH& g : out) {
        XYZ p(9, 9, 9);
        p.FromBLH(g);
        EXPECT_EQ(p.X, a);
        EXPECT_EQ(p.Y, 0.0);
        EXPECT_EQ(p.Z, 0.0);
    }
}

// Latitude/longitude/height published with the shared data sets; the ECEF
// values are PROJ's (cs2cs EPSG:4979 EPSG:4978) for the same input.
struct Station {
    const char* file;               // the published position, "lat lon h"; or null
    double latDeg, lonDeg, h;       // used when there is no file
    double X, Y, Z;
};

bool ReadPosition(const char* relative, Station& s) {
    std::ifstream in(vtest::TestDataFile(relative));
    return static_cast<bool>(in >> s.latDeg >> s.lonDeg >> s.h);
}

TEST(GeodesyConversionRealData, PublishedStationCoordinates) {
    Station stations[] = {
        // GEONET 0759 as RTKLIB's stations.pos lists it.
        {nullptr, 35.160866522, 139.613842697, 68.3892, -3976219.1454, 3382371.6073, 3652511.1964},
        {"static/matrtklib_1m_2024/base_position.txt", 0, 0, 0, -3817681.1213, 3562839.4311,
         3650159.1593},
        {"static/matrtklib_1m_2024/rover_position.txt", 0, 0, 0, -3817681.3807, 3562839.9785,
         3650158.3760},
    };
    for (Station& s : stations) {
        if (s.file) {
            VTEST_REQUIRE_DATA(vtest::TestDataFile(s.file));
            ASSERT_TRUE(ReadPosition(s.file, s)) << s.file;
        }
        const char* name = s.file ? s.file : "GEONET 0759";
        XYZ p;
        p.FromBLH(BLH(s.latDeg * kDeg, s.lonDeg * kDeg, s.h));
        EXPECT_NEAR(p.X, s.X, 1e-4) << name;
        EXPECT_NEAR(p.Y, s.Y, 1e-4) << name;
        EXPECT_NEAR(p.Z, s.Z, 1e-4) << name;
        const BLH g(XYZ(s.X, s.Y, s.Z));
        // The published texts carry 8-9 decimals of a degree; ECEF 0.1 mm.
        EXPECT_NEAR(g.B / kDeg, s.latDeg, 6e-9) << name;
        EXPECT_NEAR(g.L / kDeg, s.lonDeg, 6e-9) << name;
        EXPECT_NEAR(g.H, s.h, 1e-3) << name;
    }
}

// EPSG Guidance Note 7-2, coordinate frame rotation example (WGS 72 to
// WGS 84): the published result is given to the centimetre.
TEST(GeodesySevenParameters, EpsgCoordinateFrameExample) {
    TORVIN_DATUM d;
    d.dZ = 4.5;
    d.rZ = -0.554;
    d.m = 0.219e-6;
    XYZ p(3657660.66, 255768.55, 5201382.11);
    p.SevenParamTransform(d);
    EXPECT_NEAR(p.X, 3657660.78, 0.006);
    EXPECT_NEAR(p.Y, 255778.43, 0.006);
    EXPECT_NEAR(p.Z, 5201387.75, 0.006);
}

TEST(GeodesySevenParameters, ScaleAloneIsPartsPerMillionAndZeroIsIdentity) {
    TORVIN_DATUM d;
    XYZ p(-3976219.1454, 3382371.6073, 3652511.1964);
    const XYZ start = p;
    p.SevenParamTransform(d);
    EXPECT_EQ(p.X, start.X);
    EXPECT_EQ(p.Y, start.Y);
    EXPECT_EQ(p.Z, start.Z);
    d.m = 1e-6;
    p.SevenParamTransform(d);
    EXPECT_NEAR(p.X, start.X * (1 + 1e-6), 1e-9);
    EXPECT_NEAR(p.Y, start.Y * (1 + 1e-6), 1e-9);
    EXPECT_NEAR(p.Z, start.Z * (1 + 1e-6), 1e-9);
}

TEST(GeodesySevenParameters, InvertedParametersUndoTheShift) {
    TORVIN_DATUM d;
    d.dX = -15.415; d.dY = 157.025; d.dZ = 94.074;
    d.rX = 1.465; d.rY = -0.554; d.rZ = -1.215;
    d.m = 3.2e-6;
    XYZ p(-2148744.345, 4426641.234, 4044655.871);
    const XYZ start = p;
    p.SevenParamTransform(d);
    InvertSevenParameters(d);
    p.SevenParamTransform(d);
    // The inverse is approximate at the level of rotation × scale products.
    EXPECT_NEAR(p.X, start.X, 2e-3);
    EXPECT_NEAR(p.Y, start.Y, 2e-3);
    EXPECT_NEAR(p.Z, start.Z, 2e-3);
}

}  // namespace
