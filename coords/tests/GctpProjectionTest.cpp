// The GCTP-backed projection types against PROJ (lcc, aea, merc, stere,
// poly, eqdc, and on the sphere of radius a laea, gnom, mill, moll), whose values sit in tests/fixtures/gctp_cases.csv (regenerate
// with tests/fixtures/make_gctp_fixtures.py), plus the packed-angle form
// GCTP takes its angles in.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CoordsTestSupport.h"
#include "coords/GctpProjection.h"
#include "coords/ProjectionDispatch.h"
#include "core/CoordSys.h"
#include "core/Coordinates.h"

namespace {

using coordstest::kDeg;

struct GctpCase {
    int type;
    double a, rf, lat0Deg, lon0Deg, v2Deg, v4Deg, falseEasting, falseNorthing;
    double latDeg, lonDeg, northM, eastM;
};

std::vector<GctpCase> ReadGctpCases() {
    std::ifstream in(coordstest::FixturePath("gctp_cases.csv"));
    std::vector<GctpCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        for (char& ch : line)
            if (ch == ',') ch = ' ';
        std::istringstream row(line);
        GctpCase c{};
        row >> c.type >> c.a >> c.rf >> c.lat0Deg >> c.lon0Deg >> c.v2Deg >> c.v4Deg >>
            c.falseEasting >> c.falseNorthing >> c.latDeg >> c.lonDeg >> c.northM >> c.eastM;
        if (row) cases.push_back(c);
    }
    return cases;
}

GctpSystemValues ValuesOf(const GctpCase& c) {
    return {c.a, 1 / c.rf, c.lat0Deg * kDeg, c.lon0Deg * kDeg, c.falseEasting,
            c.falseNorthing, c.v2Deg * kDeg, c.v4Deg * kDeg};
}

void MakeCurrent(const GctpCase& c) {
    InstallProjectionDispatch();
    COORDSYS_PARAM p;
    p.a = p.projectionA = c.a;
    p.f = 1 / c.rf;
    p.projectionType = c.type;
    p.northFlag = p.eastFlag = 1;
    p.originLatitude = c.lat0Deg * kDeg;
    p.centralMeridian = c.lon0Deg * kDeg;
    p.falseNorthing = c.falseNorthing;
    p.falseEasting = c.falseEasting;
    p.scale = 1.0;
    p.latitude1 = c.v2Deg * kDeg;
    p.latitude2 = c.v4Deg * kDeg;
    SetCoordinateSystem(p);
}

TEST(GctpPackDms, PacksDegreesMinutesSecondsTruncatingSeconds) {
    auto rad = [](double d, double m, double s) { return (d + m / 60 + s / 3600) * kDeg; };
    struct Case {
        double angle, packed;
    } const cases[] = {
        {-rad(30, 15, 20.5), -30015020.5},
        {rad(0, 30, 0), 30000.0},
        {rad(0, 0, 1), 1.0},
        {rad(120, 15, 0), 120015000.0},
        {-rad(0, 0, 0.25), -0.25},
        {rad(179, 59, 59.99999), 179059059.99999},
        {-rad(45, 0, 0), -45000000.0},
        {0.0, 0.0},
    };
    for (const Case& c : cases) {
        // Seconds are truncated to 0.00001": the packed value never exceeds
        // the true one by more than rounding noise, never falls short by a unit.
        EXPECT_NEAR(GctpProjection::PackDms(c.angle), c.packed, 1.1e-5) << c.packed;
        const double sec = std::fmod(std::fabs(GctpProjection::PackDms(c.angle)), 1000.0);
        EXPECT_LT(sec, 60.0) << c.packed;  // never 60 seconds or 60 minutes
    }
    EXPECT_FALSE(std::signbit(GctpProjection::PackDms(-0.0)));
}

TEST(GctpPackDms, SecondsJustBelowAMinuteDoNotCarryIntoSixty) {
    // 59.999999" truncates to 59.99999", it is not rounded up into a 60.
    const double angle = (10 + 59.999999 / 3600) * kDeg;
    const double packed = GctpProjection::PackDms(angle);
    EXPECT_NEAR(packed, 10000059.99999, 2e-6);
    // Exactly one minute carries: 0° 0' 60" is 0° 1' 0".
    EXPECT_NEAR(GctpProjection::PackDms(60.0 / 3600 * kDeg), 1000.0, 1e-6);
}

class GctpOracle : public ::testing::Test {
protected:
    const std::vector<GctpCase> cases_ = ReadGctpCases();
};

TEST_F(GctpOracle, TableCoversEveryWiredType) {
    std::set<int> types;
    for (const GctpCase& c : cases_) types.insert(c.type);
    EXPECT_EQ(types, (std::set<int>{1, 6, 7, 8, 15, 16, 17, 19, 20, 23, 31, 32, 33}));
    EXPECT_GT(cases_.size(), 100u);
}

TEST_F(GctpOracle, ForwardMatchesProjWithinOneMillimetre) {
    for (const GctpCase& c : cases_) {
        GctpProjection gctp;
        ASSERT_TRUE(gctp.InitForward(*GctpRowForProjectionType(c.type), ValuesOf(c)));
        double n = 0, e = 0;
        ASSERT_TRUE(gctp.Forward(c.latDeg * kDeg, c.lonDeg * kDeg, &n, &e))
            << c.type << " " << c.latDeg << " " << c.lonDeg;
        EXPECT_NEAR(n, c.northM, 1e-3) << c.type << " " << c.latDeg << " " << c.lonDeg;
        EXPECT_NEAR(e, c.eastM, 1e-3) << c.type << " " << c.latDeg << " " << c.lonDeg;
    }
}

TEST_F(GctpOracle, InverseOfProjGridReturnsThePoint) {
    for (const GctpCase& c : cases_) {
        GctpProjection gctp;
        ASSERT_TRUE(gctp.InitInverse(*GctpRowForProjectionType(c.type), ValuesOf(c)));
        double lat = 0, lon = 0;
        ASSERT_TRUE(gctp.Inverse(c.northM, c.eastM, &lat, &lon));
        const double dLon = std::remainder(lon - c.lonDeg * kDeg, 2 * M_PI);
        EXPECT_LT(coordstest::GroundDistanceM(c.latDeg * kDeg, 0, lat, dLon), 1e-3)
            << c.type << " " << c.latDeg << " " << c.lonDeg;
    }
}

TEST_F(GctpOracle, DispatchRoundTripsThroughTheCurrentSystem) {
    for (const GctpCase& c : cases_) {
        MakeCurrent(c);
        NEH grid;
        ProjectGeodeticToGrid(c.latDeg * kDeg, c.lonDeg * kDeg, 12.5, grid);
        EXPECT_NEAR(grid.N, c.northM, 1e-3) << c.type << " " << c.latDeg << " " << c.lonDeg;
        EXPECT_NEAR(grid.E, c.eastM, 1e-3) << c.type << " " << c.latDeg << " " << c.lonDeg;
        EXPECT_EQ(grid.H, 12.5);
        BLH back;
        ProjectGridToGeodetic(grid, back);
        const double dLon = std::remainder(back.L - c.lonDeg * kDeg, 2 * M_PI);
        EXPECT_LT(coordstest::GroundDistanceM(c.latDeg * kDeg, 0, back.B, dLon), 1e-3)
            << c.type << " " << c.latDeg << " " << c.lonDeg;
        EXPECT_EQ(back.H, 12.5);
    }
}

TEST(GctpProjection, OneParallelConicEqualsTwoParallelsAtTheOrigin) {
    // Type 7 puts both standard parallels at the origin latitude, whatever
    // the projection values hold.
    GctpSystemValues v{6378137.0, 1 / 298.257223563, 45 * kDeg, 3 * kDeg, 7e5, 6.6e6,
                       20 * kDeg, 60 * kDeg};
    GctpProjection one;
    ASSERT_TRUE(one.InitForward(GctpRow::LambertConic1, v));
    double n1 = 0, e1 = 0;
    ASSERT_TRUE(one.Forward(49 * kDeg, 7 * kDeg, &n1, &e1));
    v.standardParallel1 = v.standardParallel2 = v.originLatitude;
    GctpProjection two;
    ASSERT_TRUE(two.InitForward(GctpRow::LambertConic2, v));
    double n2 = 0, e2 = 0;
    ASSERT_TRUE(two.Forward(49 * kDeg, 7 * kDeg, &n2, &e2));
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(e1, e2);
}

TEST(GctpProjection, RefusedPointOrMissingSetUpLeavesOutputsAndReportsFailure) {
    const GctpSystemValues wgs{6378137.0, 1 / 298.257223563, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        GctpRow row;
        GctpSystemValues values;
        double lat, lon;
    } const cases[] = {
        {"Mercator at the pole", GctpRow::Mercator, wgs, 90 * kDeg, 0.0},
        {"NaN latitude", GctpRow::Albers,
         {6378137.0, 1 / 298.257223563, 23 * kDeg, -96 * kDeg, 0, 0, 29.5 * kDeg, 45.5 * kDeg},
         nan, -96 * kDeg},
    };
    for (const Case& c : cases) {
        GctpProjection gctp;
        gctp.InitForward(c.row, c.values);
        double n = 111.0, e = 222.0;
        EXPECT_FALSE(gctp.Forward(c.lat, c.lon, &n, &e)) << c.what;
        EXPECT_EQ(n, 111.0) << c.what;
        EXPECT_EQ(e, 222.0) << c.what;
    }
    // Standard parallels on opposite sides of the equator at equal distance
    // make a cone of no angle: GCTP refuses the set-up, and the transforms fail.
    GctpProjection conic;
    EXPECT_FALSE(conic.InitForward(
        GctpRow::LambertConic2,
        {6378137.0, 1 / 298.257223563, 0, 0, 0, 0, 30 * kDeg, -30 * kDeg}));
    double n = 1.0, e = 2.0;
    EXPECT_FALSE(conic.Forward(10 * kDeg, 0.0, &n, &e));
    EXPECT_EQ(n, 1.0);
    // A transform of the direction that was never set up.
    GctpProjection forwardOnly;
    ASSERT_TRUE(forwardOnly.InitForward(GctpRow::Mercator, wgs));
    double lat = 3.0, lon = 4.0;
    EXPECT_FALSE(forwardOnly.Inverse(1000.0, 1000.0, &lat, &lon));
    EXPECT_EQ(lat, 3.0);
    EXPECT_EQ(lon, 4.0);
}

}  // namespace
