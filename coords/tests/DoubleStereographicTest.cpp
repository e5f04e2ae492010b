// The oblique stereographic projection against PROJ (+proj=sterea) for
// Stereo 70 and the Dutch RD grid, whose values sit in
// tests/fixtures/stereographic_cases.csv (regenerate with
// tests/fixtures/make_stereographic_fixtures.py), and the national-grid chain.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CoordsTestSupport.h"
#include "coords/DoubleStereographic.h"
#include "coords/ProjectionDispatch.h"
#include "core/CoordSys.h"

namespace {

using coordstest::kDeg;

struct StereoCase {
    double a, rf, lat0, lon0, k, fe, fn, lat, lon, east, north;
};

std::vector<StereoCase> ReadCases() {
    std::ifstream in(coordstest::FixturePath("stereographic_cases.csv"));
    std::vector<StereoCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<double> v;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) v.push_back(std::stod(field));
        if (v.size() != 11) continue;
        cases.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]});
    }
    return cases;
}

TEST(ObliqueStereographic, MatchesProjAndRoundTrips) {
    const auto cases = ReadCases();
    ASSERT_GE(cases.size(), 10u);
    for (const StereoCase& c : cases) {
        const ObliqueStereographic p{c.a,    1 / c.rf, c.lat0 * kDeg, c.lon0 * kDeg,
                                     c.fe,   c.fn,     c.k};
        double e = 0, n = 0;
        p.Forward(c.lat * kDeg, c.lon * kDeg, e, n);
        EXPECT_NEAR(e, c.east, 1e-3) << c.lat << " " << c.lon;
        EXPECT_NEAR(n, c.north, 1e-3) << c.lat << " " << c.lon;
        double lat = 0, lon = 0;
        p.Inverse(c.east, c.north, lat, lon);
        EXPECT_LT(coordstest::GroundDistanceM(lat, lon, c.lat * kDeg, c.lon * kDeg), 1e-3)
            << c.lat << " " << c.lon;
    }
}

TEST(ObliqueStereographic, InverseEndsOnNaN) {
    const ObliqueStereographic p{6378245.0, 1 / 298.3, 46 * kDeg, 25 * kDeg,
                                 500000,    500000,    0.99975};
    double lat = 0, lon = 0;
    p.Inverse(NAN, 500000, lat, lon);
    EXPECT_TRUE(std::isnan(lat));
}

TEST(CStereogrDoubleDatum, SettersRefuseBadValuesAndKeepDefaults) {
    CStereogrDoubleDatum d;
    EXPECT_EQ(d.SetEllipsoid(0, 1 / 298.3), 1);
    EXPECT_EQ(d.SetEllipsoid(6378245, 1 / 200.0), 2);
    EXPECT_EQ(d.SetEllipsoid(-1, 1 / 400.0), 3);
    EXPECT_EQ(d.SetProjection(7.0, 25 * kDeg, 0, 0, 1), 0x40);
    EXPECT_EQ(d.SetProjection(46 * kDeg, -4.0, 0, 0, 1), 0x80);
    double lat0, lon0, fe, fn, k;
    d.GetProjection(lat0, lon0, fe, fn, k);
    EXPECT_DOUBLE_EQ(lat0, 46 * kDeg);
    EXPECT_DOUBLE_EQ(lon0, 25 * kDeg);
    EXPECT_EQ(fe, 500000.0);
    EXPECT_EQ(k, 0.99975);
    // A central meridian beyond π is stored on the western side.
    EXPECT_EQ(d.SetProjection(46 * kDeg, 350 * kDeg, 1, 2, 1), 0);
    d.GetProjection(lat0, lon0, fe, fn, k);
    EXPECT_NEAR(lon0, -10 * kDeg, 1e-15);
}

// No shift files sit beside the test program, so the chain is projection
// and Helmert; the two kinds differ only by their Helmert constants.
TEST(CStereogrDoubleDatum, KindsRoundTripThroughTheirHelmertSteps) {
    const double points[][2] = {{46.0, 25.0}, {44.2, 21.7}, {47.9, 28.3}};
    double kind70[2] = {}, kind30[2] = {};
    for (int kind : {70, 30}) {
        CStereogrDoubleDatum d;
        ASSERT_EQ(d.SetEllipsoid(6378245.0, 1 / 298.3), 0);
        d.SetKind(kind);
        for (const auto& p : points) {
            double e = 0, n = 0, lat = 0, lon = 0;
            d.Project(p[0] * kDeg, p[1] * kDeg, e, n);
            d.Unproject(e, n, lat, lon);
            EXPECT_LT(coordstest::GroundDistanceM(lat, lon, p[0] * kDeg, p[1] * kDeg), 1e-3)
                << kind << " " << p[0];
        }
        double* out = kind == 70 ? kind70 : kind30;
        d.Project(46 * kDeg, 25 * kDeg, out[0], out[1]);
    }
    // The origin projects to (500000, 500000); the Stereo 70 step then adds
    // the shifts, 0.1156 ppm of scale (0.0578 m) and a rotation of
    // -0.2274 arc-seconds (500000 m × 1.1024e-6 = 0.5512 m across each axis).
    EXPECT_NEAR(kind70[0], 500000 + 119.7358 + 0.0578 + 0.5512, 1e-3);
    EXPECT_NEAR(kind70[1], 500000 + 31.8051 + 0.0578 - 0.5512, 1e-3);
    EXPECT_GT(std::hypot(kind30[0] - kind70[0], kind30[1] - kind70[1]), 1000.0);
}

// Types 12 and 13 take the current system's projection values; with no
// quasi-geoid file beside the program the height passes through, and a
// reversed axis still round trips.
TEST(StereoDispatch, TypesTwelveAndThirteenConvertAndRoundTrip) {
    InstallProjectionDispatch();
    const double lat = 45.3 * kDeg, lon = 23.9 * kDeg;
    double east[2] = {};
    for (int type : {12, 13}) {
        for (int flag : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " flags " << flag);
            COORDSYS_PARAM p;
            p.a = p.projectionA = 6378245.0;
            p.f = 1 / 298.3;
            p.projectionType = type;
            p.northFlag = p.eastFlag = flag;
            p.originLatitude = 46 * kDeg;
            p.centralMeridian = 25 * kDeg;
            p.falseNorthing = p.falseEasting = 500000.0;
            p.scale = 0.99975;
            SetCoordinateSystem(p);
            NEH g;
            g.GeodeticToGrid(lat, lon, 250.0);
            EXPECT_EQ(g.H, 250.0);
            CStereogrDoubleDatum direct;
            direct.SetEllipsoid(6378245.0, 1 / 298.3);
            direct.SetKind(type == 12 ? 70 : 30);
            double e = 0, n = 0;
            direct.Project(lat, lon, e, n);
            if (flag == 1) {
                EXPECT_NEAR(g.E, e, 1e-6);
                EXPECT_NEAR(g.N, n, 1e-6);
            }
            BLH back;
            back.GridToGeodetic(g);
            EXPECT_LT(coordstest::GroundDistanceM(back.B, back.L, lat, lon), 1e-3);
            EXPECT_EQ(back.H, 250.0);
            if (flag == 1) east[type - 12] = g.E;
        }
    }
    EXPECT_GT(std::fabs(east[0] - east[1]), 1000.0);
}

}  // namespace
