// The world-map projections (types 21, 22, 24-27) through the installed
// dispatch: PROJ's answers (fixtures/make_world_fixtures.py), round trips and
// refusals of NaN and out-of-range input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "CoordsTestSupport.h"
#include "coords/ProjectionDispatch.h"
#include "coords/TransverseMercator.h"
#include "coords/WorldProjections.h"
#include "core/CoordSys.h"

namespace {

using coordstest::kDeg;

struct WorldCase {
    int type;
    double a, lon0, x0, y0, lat, lon, east, north;
    bool inverse;
};

std::vector<WorldCase> ReadWorldCases() {
    std::ifstream in(coordstest::FixturePath("world_cases.csv"));
    std::vector<WorldCase> cases;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream row(line);
        WorldCase c{};
        int inv = 0;
        row >> c.type >> c.a >> c.lon0 >> c.x0 >> c.y0 >> c.lat >> c.lon >> c.east >> c.north >> inv;
        c.inverse = inv != 0;
        cases.push_back(c);
    }
    return cases;
}

COORDSYS_PARAM SystemOf(const WorldCase& c) {
    COORDSYS_PARAM p;
    p.a = p.projectionA = c.a;
    p.f = 1 / 298.257223563;
    p.projectionType = c.type;
    p.northFlag = p.eastFlag = 1;
    p.centralMeridian = c.lon0 * kDeg;
    p.falseEasting = c.x0;
    p.falseNorthing = c.y0;
    p.scale = 1.0;
    return p;
}

// Longitude difference in radians folded into [-pi, pi].
double LonDiff(double a, double b) { return std::remainder(a - b, 2 * std::numbers::pi); }

class WorldMaps : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentCoordSys();
        InstallProjectionDispatch();
    }
    void TearDown() override { CurrentCoordSys() = saved_; }
    CoordSysState saved_;
};

// Robinson is defined by its table; PROJ keeps the table in single-precision
// cubics, so it agrees with the table only to a few decimetres at the rows
// and reads it its own way between them. Robinson's own check against the
// table is RobinsonFollowsItsTable.
TEST_F(WorldMaps, ForwardAndInverseMatchProj) {
    const auto cases = ReadWorldCases();
    ASSERT_GT(cases.size(), 2000u);
    double robinsonBetweenRows = 0;
    for (const WorldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lon0 " << c.lon0 << " at "
                                        << c.lat << ", " << c.lon);
        SetCoordinateSystem(SystemOf(c));
        NEH g;
        g.GeodeticToGrid(c.lat * kDeg, c.lon * kDeg, 4.0);
        const bool onRow = std::fmod(std::fabs(c.lat), 5.0) == 0;
        // PROJ's Mollweide iteration stops short of the north pole by tens of
        // metres in easting; the pole is each lobe's central-meridian point.
        if (c.type == 25 && c.lat == 90) continue;
        if (c.type == 22 && onRow) {
            EXPECT_NEAR(g.E, c.east, 1.0);
            EXPECT_NEAR(g.N, c.north, 1.0);
        } else if (c.type == 22) {
            robinsonBetweenRows = std::fmax(robinsonBetweenRows,
                                            std::hypot(g.E - c.east, g.N - c.north));
        } else {
            // Near the origin PROJ's Van der Grinten loses up to a centimetre
            // to cancellation (VanDerGrintenNearTheOrigin holds the exact value).
            const bool vdgNearOrigin = c.type == 21 && std::fabs(c.lat) < 1 &&
                                       std::fabs(LonDiff(c.lon * kDeg, c.lon0 * kDeg)) < 2 * kDeg;
            EXPECT_NEAR(g.E, c.east, vdgNearOrigin ? 0.02 : 1e-3);
            EXPECT_NEAR(g.N, c.north, vdgNearOrigin ? 0.02 : 1e-3);
        }
        EXPECT_EQ(g.H, 4.0);
        if (c.inverse && c.type != 22) {
            BLH b;
            b.GridToGeodetic(NEH(c.north, c.east, 4.0));
            EXPECT_NEAR(b.B, c.lat * kDeg, 1.5e-10);
            if (std::fabs(c.lat) < 90) {
                EXPECT_NEAR(LonDiff(b.L, c.lon * kDeg) * std::cos(c.lat * kDeg), 0, 1.5e-10);
            }
        }
    }
    // The two readings of the table stay within 3.5 km of each other.
    EXPECT_LT(robinsonBetweenRows, 3500.0);
}

// The published table: parallel length X and distance Y every 5 degrees,
// x = 0.8487 R X dlam, y = 1.3523 R Y.
TEST_F(WorldMaps, RobinsonFollowsItsTable) {
    struct Row {
        double lat, X, Y;
    } rows[] = {{0, 1.0, 0.0},     {5, 0.9986, 0.0620},  {30, 0.9600, 0.3720},
                {-55, 0.8350, -0.6769}, {75, 0.6732, 0.8936}, {-90, 0.5322, -1.0}};
    const double R = 6378137.0;
    const WorldMapParams p{R, 10 * kDeg, 500000.0, 100000.0};
    for (const Row& r : rows) {
        for (double dlam : {-179.5, -33.3, 0.0, 12.5, 179.5}) {
            SCOPED_TRACE(testing::Message() << r.lat << " " << dlam);
            double e = 0, n = 0;
            ASSERT_EQ(RobinsonForward(p, r.lat * kDeg, (10 + dlam) * kDeg, &e, &n), 0u);
            EXPECT_NEAR(e, 500000.0 + 0.8487 * R * r.X * dlam * kDeg, 1e-3);
            EXPECT_NEAR(n, 100000.0 + 1.3523 * R * r.Y, 1e-3);
        }
    }
}

// 0.5 N, 0.7 E from the central meridian, evaluated with the literature's
// closed forms in 50-digit arithmetic (mpmath).
TEST_F(WorldMaps, VanDerGrintenNearTheOrigin) {
    const WorldMapParams p{6378137.0, 0.0, 0.0, 0.0};
    double e = 0, n = 0;
    ASSERT_EQ(VanDerGrintenForward(p, 0.5 * kDeg, 0.7 * kDeg, &e, &n), 0u);
    EXPECT_NEAR(n, 55660.1772148525, 1e-6);
    double lat = 0, lon = 0;
    ASSERT_EQ(VanDerGrintenInverse(p, 0.0, 0.0, &lat, &lon), 0u);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(lon, 0.0);
}

TEST_F(WorldMaps, RoundTripsWithinAMillimetre) {
    for (const WorldCase& c : ReadWorldCases()) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lon0 " << c.lon0 << " at "
                                        << c.lat << ", " << c.lon);
        SetCoordinateSystem(SystemOf(c));
        NEH g;
        g.GeodeticToGrid(c.lat * kDeg, c.lon * kDeg, 0.0);
        BLH b;
        b.GridToGeodetic(g);
        // Where a pole is a line (Wagner VII) the northing does not change with
        // latitude to first order there, so the last bits of the northing
        // decide the latitude only to about 1e-8 rad.
        const bool poleLine = c.type == 27 && std::fabs(c.lat) == 90;
        EXPECT_NEAR(b.B, c.lat * kDeg, poleLine ? 1e-7 : 1.5e-10);
        if (std::fabs(c.lat) < 90) {
            EXPECT_NEAR(LonDiff(b.L, c.lon * kDeg) * std::cos(c.lat * kDeg) * c.a, 0, 1e-3);
        }
    }
}

// Refused input leaves the outputs as they were and sets the error mask.
TEST_F(WorldMaps, RefuseNanAndOutOfRange) {
    using Fwd = uint32_t (*)(const WorldMapParams&, double, double, double*, double*);
    struct Routine {
        const char* name;
        Fwd forward, inverse;
        double outsideE, outsideN;  // a grid point off the map
    } routines[] = {
        {"robinson", &RobinsonForward, &RobinsonInverse, 0, 9e6},
        {"wagner4", &WagnerIVForward, &WagnerIVInverse, 0, 9e6},
        {"wagner7", &WagnerVIIForward, &WagnerVIIInverse, 2e7, 0},
        {"hammer", &HammerForward, &HammerInverse, 1.9e7, 0},
        {"interrupted", &InterruptedMollweideForward, &InterruptedMollweideInverse, -1.007e7,
         -3e6},  // in the gap between the southern lobes at 100 W
        {"vandergrinten", &VanDerGrintenForward, &VanDerGrintenInverse, 1.5e7, 1.5e7},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const WorldMapParams p;
    for (const Routine& r : routines) {
        SCOPED_TRACE(r.name);
        double x = 7, y = 8;
        EXPECT_EQ(r.forward(p, nan, 0.1, &x, &y), tm_bits::kLatitude);
        EXPECT_EQ(r.forward(p, 0.1, nan, &x, &y), tm_bits::kLongitude);
        EXPECT_EQ(r.forward(p, 1.6, 0.1, &x, &y), tm_bits::kLatitude);
        EXPECT_EQ(r.forward(p, 0.1, 7.0, &x, &y), tm_bits::kLongitude);
        EXPECT_NE(r.inverse(p, nan, 0, &x, &y) & tm_bits::kEasting, 0u);
        EXPECT_NE(r.inverse(p, 0, nan, &x, &y) & tm_bits::kNorthing, 0u);
        EXPECT_NE(r.inverse(p, r.outsideE, r.outsideN, &x, &y), 0u);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
    }
}

}  // namespace
