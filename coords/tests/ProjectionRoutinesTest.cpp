// The transverse Mercator, UTM and Gauss-Krueger routines on their own:
// zone choice, set-up checks, range bits and bounded inverses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CoordsTestSupport.h"
#include "coords/GaussKruger.h"
#include "coords/TransverseMercator.h"
#include "coords/Utm.h"

namespace {

using coordstest::kDeg;

constexpr double kA = 6378137.0, kF = 1 / 298.257223563;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Utm, ZoneChoiceFollowsTheStandardAndItsExceptions) {
    struct Case {
        double lat, lon;
        int zone;
    } cases[] = {
        {60, 5, 32},       {56, 3, 32},      {63.9, 2.9, 31},  {55.9, 5, 31},
        {75, 10, 33},      {72, 8.9, 31},    {72, 9, 33},      {80, 21, 35},
        {80, 33, 37},      {71.9, 33, 36},   {10, -3, 30},     {10, -180, 1},
        {10, 179.99, 60},  {-33.9, 151.2, 56}, {0, 0, 31},     {10, -0.0001, 30},
    };
    ASSERT_EQ(UtmSetup(kA, kF, 0, 0, 0, 0, 0), 0u);
    for (const Case& c : cases) {
        int32_t zone = -1;
        double e = 0, n = 0;
        EXPECT_EQ(GeodeticToUtm(c.lat * kDeg, c.lon * kDeg, &zone, nullptr, &e, &n) & ~0xCu, 0u);
        EXPECT_EQ(zone, c.zone) << c.lat << " " << c.lon;
    }
}

TEST(Utm, OverrideZoneOnlyToANeighbour) {
    struct Case {
        int32_t over;
        double lon;
        uint32_t bits;
        int32_t zone;
    } cases[] = {{60, -179.9, 0, 60}, {1, 179.9, 0, 1}, {4, -155.5, 0, 4}, {6, -150.5, 0, 6},
                 {3, -153, utm_bits::kOverrideZone, -1}, {0, -153, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        ASSERT_EQ(UtmSetup(kA, kF, c.over, 0, 0, 0, 0), 0u);
        int32_t zone = -1;
        double e = -1, n = -1;
        EXPECT_EQ(GeodeticToUtm(10 * kDeg, c.lon * kDeg, &zone, nullptr, &e, &n), c.bits);
        EXPECT_EQ(zone, c.zone);
        if (c.bits) {
            EXPECT_EQ(e, -1.0);
        }
    }
}

TEST(Utm, RangeAndSetupBits) {
    EXPECT_EQ(UtmSetup(0, kF, 0, 0, 0, 0, 0), utm_bits::kSemiMajorAxis);
    EXPECT_EQ(UtmSetup(kA, 1 / 200.0, 0, 0, 0, 0, 0), utm_bits::kFlattening);
    EXPECT_EQ(UtmSetup(kA, kF, 61, 0, 0, 0, 0), utm_bits::kOverrideZone);
    EXPECT_EQ(UtmSetup(kA, kF, -1, 0, 0, 0, 0), utm_bits::kOverrideZone);
    ASSERT_EQ(UtmSetup(kA, kF, 0, 0, 0, 0, 0), 0u);

    int32_t zone = 0;
    double e = -1, n = -1;
    EXPECT_EQ(GeodeticToUtm(84.6 * kDeg, 0, &zone, nullptr, &e, &n), utm_bits::kLatitude);
    EXPECT_EQ(GeodeticToUtm(-80.6 * kDeg, 0, &zone, nullptr, &e, &n), utm_bits::kLatitude);
    EXPECT_EQ(GeodeticToUtm(kNan, 0, &zone, nullptr, &e, &n), utm_bits::kLatitude);
    EXPECT_EQ(GeodeticToUtm(0, kNan, &zone, nullptr, &e, &n), utm_bits::kLongitude);
    EXPECT_EQ(e, -1.0);

    double lat = -1, lon = -1;
    EXPECT_EQ(UtmToGeodetic(0, 'N', 500000, 0, &lat, &lon), utm_bits::kZone);
    EXPECT_EQ(UtmToGeodetic(31, 'X', 500000, 0, &lat, &lon), utm_bits::kHemisphere);
    EXPECT_EQ(UtmToGeodetic(31, 'N', 50000, 0, &lat, &lon), utm_bits::kEasting);
    EXPECT_EQ(UtmToGeodetic(31, 'N', 500000, kNan, &lat, &lon), utm_bits::kNorthing);
    EXPECT_EQ(UtmToGeodetic(31, 'N', kInf, 0, &lat, &lon), utm_bits::kEasting);
    EXPECT_EQ(lat, -1.0);
}

// The inverse takes 10000000 m for 'S'; the forward uses what the set-up stored.
TEST(Utm, SouthernHemisphereRoundTrip) {
    ASSERT_EQ(UtmSetup(kA, kF, 0, 0, 0, 10000000.0, 0), 0u);
    int32_t zone = 0;
    double e = 0, n = 0;
    ASSERT_EQ(GeodeticToUtm(-33.87 * kDeg, 151.21 * kDeg, &zone, nullptr, &e, &n), 0u);
    double lat = 0, lon = 0;
    ASSERT_EQ(UtmToGeodetic(zone, 'S', e, n, &lat, &lon), 0u);
    EXPECT_NEAR(lat, -33.87 * kDeg, 1e-11);
    EXPECT_NEAR(lon, 151.21 * kDeg, 1e-11);
    ASSERT_EQ(UtmToGeodetic(zone, 'N', e, n, &lat, &lon), 0u);
    EXPECT_GT(lat, 0.0);                            // the same grid read as northern
}

TEST(TransverseMercator, SetupBitsKeepThePreviousSetup) {
    ASSERT_EQ(TransverseMercatorSetup(kA, kF, 0.1, 3.5, 1000, 2000, 0.9996), 0u);
    struct Case {
        double a, f, lat0, cm, k;
        uint32_t bits;
    } cases[] = {
        {0, kF, 0, 0, 1, tm_bits::kSemiMajorAxis},
        {kA, 1 / 249.0, 0, 0, 1, tm_bits::kFlattening},
        {kA, kF, 1.6, 0, 1, tm_bits::kOriginLatitude},
        {kA, kF, 0, -3.2, 1, tm_bits::kCentralMeridian},
        {kA, kF, 0, 0, 0.2, tm_bits::kScale},
        {kA, kF, kNan, 0, kNan, tm_bits::kOriginLatitude | tm_bits::kScale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransverseMercatorSetup(c.a, c.f, c.lat0, c.cm, 0, 0, c.k), c.bits);
    double a, f, lat0, cm, fe, fn, k;
    TransverseMercatorSettings(&a, &f, &lat0, &cm, &fe, &fn, &k);
    EXPECT_EQ(a, kA);
    EXPECT_EQ(lat0, 0.1);
    EXPECT_NEAR(cm, 3.5 - 2 * std::acos(-1.0), 1e-15);   // above π: reduced by 2π
    EXPECT_EQ(fe, 1000.0);
    EXPECT_EQ(fn, 2000.0);
    EXPECT_EQ(k, 0.9996);
}

TEST(TransverseMercator, RangeBitsAndWarnings) {
    ASSERT_EQ(TransverseMercatorSetup(kA, kF, 0, 0, 500000, 0, 0.9996), 0u);
    double e = -1, n = -1;
    EXPECT_EQ(GeodeticToTransverseMercator(40 * kDeg, 10 * kDeg, &e, &n), tm_bits::kDistortion);
    EXPECT_GT(e, 1000000.0);
    e = -1;
    EXPECT_EQ(GeodeticToTransverseMercator(40 * kDeg, 91 * kDeg, &e, &n), tm_bits::kLongitude);
    EXPECT_EQ(GeodeticToTransverseMercator(89.995 * kDeg, 0, &e, &n), tm_bits::kLatitude);
    EXPECT_EQ(GeodeticToTransverseMercator(kNan, 0, &e, &n), tm_bits::kLatitude);
    EXPECT_EQ(e, -1.0);

    double lat = -1, lon = -1;
    EXPECT_EQ(TransverseMercatorToGeodetic(kNan, 0, &lat, &lon), tm_bits::kEasting);
    EXPECT_EQ(TransverseMercatorToGeodetic(500000, kInf, &lat, &lon), tm_bits::kNorthing);
    EXPECT_EQ(TransverseMercatorToGeodetic(9e7, 0, &lat, &lon), tm_bits::kEasting);
    EXPECT_EQ(lat, -1.0);
}

TEST(GaussKruger, SetupAcceptsAnythingAndConversionsAnswerOne) {
    EXPECT_EQ(GaussKrugerSetup(-5, 7, 99, kNan), 0u);
    ASSERT_EQ(GaussKrugerSetup(6378245.0, 1 / 298.3, 117 * kDeg, 500000), 0u);
    double n = 0, e = 0, lat = 0, lon = 0;
    EXPECT_EQ(GeodeticToGaussKruger(35 * kDeg, 118 * kDeg, &n, &e), 1u);
    EXPECT_EQ(GaussKrugerToGeodetic(n, e, &lat, &lon), 1u);
    EXPECT_NEAR(lat, 35 * kDeg, 1e-11);
    EXPECT_NEAR(lon, 118 * kDeg, 1e-11);
}

// Non-finite input ends the footpoint iteration with an error instead of
// looping; nothing is written.
TEST(GaussKruger, InverseFailsCleanlyOnInputThatCannotConverge) {
    ASSERT_EQ(GaussKrugerSetup(6378245.0, 1 / 298.3, 117 * kDeg, 500000), 0u);
    const double bad[][2] = {{kNan, 500000}, {kInf, 500000}, {-kInf, 500000},
                             {3e6, kNan},    {3e6, kInf}};
    for (const auto& b : bad) {
        double lat = -7, lon = -7;
        EXPECT_EQ(GaussKrugerToGeodetic(b[0], b[1], &lat, &lon), kGaussKrugerNoFootpoint)
            << b[0] << " " << b[1];
        EXPECT_EQ(lat, -7.0);
        EXPECT_EQ(lon, -7.0);
    }
}

}  // namespace
