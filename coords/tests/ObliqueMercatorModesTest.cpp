// Projection types 4 and 28 through the installed dispatch: mode 1 (option
// set: azimuth, from the projection centre) against PROJ's omerc with
// +alpha, mode 2 (option 0: rectified-grid angle, from the natural origin)
// against omerc with +gamma and +no_uoff (fixtures/make_omerc_mode_fixtures.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "CoordsTestSupport.h"
#include "coords/ObliqueMercator.h"
#include "coords/ObliqueMercatorModes.h"
#include "coords/ProjectionDispatch.h"
#include "core/CoordSys.h"

namespace {

using coordstest::kDeg;

struct ModeCase {
    int mode;
    double a, rf, lat0, lonc, angle, k, x0, y0, lat, lon, east, north;
};

std::vector<ModeCase> ReadModeCases() {
    std::ifstream in(coordstest::FixturePath("omerc_mode_cases.csv"));
    std::vector<ModeCase> cases;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream row(line);
        ModeCase c{};
        row >> c.mode >> c.a >> c.rf >> c.lat0 >> c.lonc >> c.angle >> c.k >> c.x0 >> c.y0 >>
            c.lat >> c.lon >> c.east >> c.north;
        cases.push_back(c);
    }
    return cases;
}

class ObliqueModes : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentCoordSys();
        InstallProjectionDispatch();
    }
    void TearDown() override { CurrentCoordSys() = saved_; }
    CoordSysState saved_;
};

TEST_F(ObliqueModes, BothTypesMatchProjAndRoundTrip) {
    const auto cases = ReadModeCases();
    ASSERT_EQ(cases.size(), 42u);
    for (const ModeCase& c : cases) {
        for (int type : {4, 28}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " mode " << c.mode << " centre "
                                            << c.lat0 << " at " << c.lat << ", " << c.lon);
            COORDSYS_PARAM p;
            p.a = p.projectionA = c.a;
            p.f = 1 / c.rf;
            p.projectionType = type;
            p.northFlag = p.eastFlag = 1;
            p.originLatitude = c.lat0 * kDeg;
            p.centralMeridian = c.lonc * kDeg;
            p.falseEasting = c.x0;
            p.falseNorthing = c.y0;
            p.scale = c.k;
            p.projectionIntParam = c.mode == 1 ? 3 : 0;  // any non-zero option is mode 1
            p.projectionValue = c.angle * 3600;          // arc-seconds
            SetCoordinateSystem(p);
            NEH g;
            g.GeodeticToGrid(c.lat * kDeg, c.lon * kDeg, 7.0);
            EXPECT_NEAR(g.E, c.east, 1e-3);
            EXPECT_NEAR(g.N, c.north, 1e-3);
            EXPECT_EQ(g.H, 7.0);
            BLH b;
            b.GridToGeodetic(NEH(c.north, c.east, 7.0));
            EXPECT_NEAR(b.B, c.lat * kDeg, 1.5e-10);
            EXPECT_NEAR(b.L, c.lon * kDeg, 1.5e-10);
        }
    }
}

TEST(ObliqueModeRoutines, RefuseNanOutOfRangeAndImpossibleAngles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ObliqueMercatorModeParams p;
    p.centreLatitude = 46.95 * kDeg;
    p.centreLongitude = 7.44 * kDeg;
    p.angle = 35 * kDeg;
    double x = 7, y = 8;
    EXPECT_NE(ObliqueMercatorModeForward(p, nan, 0.1, &x, &y) & kObliqueBadLatitude, 0u);
    EXPECT_NE(ObliqueMercatorModeForward(p, 0.8, nan, &x, &y) & kObliqueBadLongitude, 0u);
    EXPECT_NE(ObliqueMercatorModeForward(p, 1.7, 0.1, &x, &y) & kObliqueBadLatitude, 0u);
    EXPECT_NE(ObliqueMercatorModeForward(p, 0.8, 7.0, &x, &y) & kObliqueBadLongitude, 0u);
    EXPECT_NE(ObliqueMercatorModeInverse(p, nan, 0, &x, &y) & kObliqueBadEasting, 0u);
    EXPECT_NE(ObliqueMercatorModeInverse(p, 0, nan, &x, &y) & kObliqueBadNorthing, 0u);
    // At 47 degrees no centre line has a rectified-grid angle of 60 degrees
    // (PROJ refuses it as well).
    p.angle = 60 * kDeg;
    EXPECT_EQ(ObliqueMercatorModeForward(p, 0.8, 0.1, &x, &y), kObliqueBadOriginLatitude);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

}  // namespace
