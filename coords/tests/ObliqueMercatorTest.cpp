// The oblique Mercator projections against PROJ's omerc (two-point form, and
// Hotine variant A with +no_uoff), whose values sit in
// tests/fixtures/oblique_mercator_cases.csv (regenerate with
// tests/fixtures/make_oblique_fixtures.py), plus their parameter checks and
// their handling of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "CoordsTestSupport.h"
#include "coords/ObliqueMercator.h"
#include "coords/ProjectionDispatch.h"
#include "core/Coordinates.h"
#include "core/CoordSys.h"

namespace {

using coordstest::kDeg;
constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row: type 3 has p = lat0, lat1, lon1, lat2, lon2; type 5 has
// p = latc, lonc, alpha, gamma (degrees).
struct ObliqueCase {
    int type;
    double a, rf, p[5], k, falseEasting, falseNorthing, latDeg, lonDeg, northM, eastM;
};

std::vector<ObliqueCase> ReadCases() {
    std::ifstream in(coordstest::FixturePath("oblique_mercator_cases.csv"));
    std::vector<ObliqueCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<double> r;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) r.push_back(std::stod(field));
        if (r.size() != 15) ADD_FAILURE() << "bad fixture row: " << line;
        if (r.size() != 15) continue;
        cases.push_back({static_cast<int>(r[0]), r[1], r[2], {r[3], r[4], r[5], r[6], r[7]},
                         r[8], r[9], r[10], r[11], r[12], r[13], r[14]});
    }
    return cases;
}

// Makes the row's system current the way a stored coordinate system carries
// it: type 3 in origin latitude and values 2-5, type 5 in origin latitude,
// central meridian, value 3 (azimuth) and value 2 (skew angle).
void MakeCurrent(const ObliqueCase& c) {
    InstallProjectionDispatch();
    COORDSYS_PARAM p;
    p.a = p.projectionA = c.a;
    p.f = 1 / c.rf;
    p.projectionType = c.type;
    p.northFlag = p.eastFlag = 1;
    p.originLatitude = c.p[0] * kDeg;
    if (c.type == 3) {
        p.latitude1 = c.p[1] * kDeg;
        p.longitude1 = c.p[2] * kDeg;
        p.latitude2 = c.p[3] * kDeg;
        p.longitude2 = c.p[4] * kDeg;
    } else {
        p.centralMeridian = c.p[1] * kDeg;
        p.longitude1 = c.p[2] * kDeg;
        p.latitude1 = c.p[3] * kDeg;
    }
    p.falseNorthing = c.falseNorthing;
    p.falseEasting = c.falseEasting;
    p.scale = c.k;
    SetCoordinateSystem(p);
}

ObliqueMercatorTwoPoint TwoPointFor(const ObliqueCase& c) {
    ObliqueMercatorTwoPoint om;
    EXPECT_EQ(om.SetEllipsoid(c.a, 1 / c.rf), 0u);
    EXPECT_EQ(om.SetParameters(c.p[0] * kDeg, c.p[1] * kDeg, c.p[2] * kDeg, c.p[3] * kDeg,
                               c.p[4] * kDeg, c.falseEasting, c.falseNorthing, c.k),
              0u);
    return om;
}

class ObliqueMercatorOracle : public ::testing::Test {
protected:
    const std::vector<ObliqueCase> cases_ = ReadCases();
};

TEST_F(ObliqueMercatorOracle, TableHoldsBothTypes) {
    int perType[6] = {};
    for (const ObliqueCase& c : cases_) perType[c.type]++;
    EXPECT_GE(perType[3], 80);
    EXPECT_GE(perType[5], 60);
}

// Through the dispatch, so the field order of the stored system is checked too.
TEST_F(ObliqueMercatorOracle, GeodeticToGridMatchesProjWithinOneMillimetre) {
    for (const ObliqueCase& c : cases_) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " p0 " << c.p[0] << " lat "
                                        << c.latDeg << " lon " << c.lonDeg);
        MakeCurrent(c);
        NEH g;
        g.GeodeticToGrid(c.latDeg * kDeg, c.lonDeg * kDeg, 7.25);
        EXPECT_NEAR(g.N, c.northM, 1e-3);
        EXPECT_NEAR(g.E, c.eastM, 1e-3);
        EXPECT_EQ(g.H, 7.25);
    }
}

TEST_F(ObliqueMercatorOracle, GridToGeodeticOfProjValuesGivesThePoint) {
    for (const ObliqueCase& c : cases_) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " p0 " << c.p[0] << " lat "
                                        << c.latDeg << " lon " << c.lonDeg);
        MakeCurrent(c);
        BLH b;
        b.GridToGeodetic(NEH{c.northM, c.eastM, -3.5});
        double lonDiff = std::remainder(b.L - c.lonDeg * kDeg, 2 * kPi);
        EXPECT_LT(coordstest::GroundDistanceM(c.latDeg * kDeg, 0, b.B, lonDiff), 1e-3);
        EXPECT_EQ(b.H, -3.5);
    }
}

// A fresh object converts with its default system, which is the first
// two-point system of the table (WGS-84, 45N, (40N, 5W) to (50N, 5E)).
TEST_F(ObliqueMercatorOracle, FreshTwoPointObjectUsesItsDefaults) {
    const ObliqueMercatorTwoPoint fresh;
    int checked = 0;
    for (const ObliqueCase& c : cases_) {
        if (c.type != 3 || c.p[0] != 45.0 || c.p[2] != -5.0 || c.falseEasting != 0) continue;
        double e = 0, n = 0;
        EXPECT_EQ(fresh.Forward(c.latDeg * kDeg, c.lonDeg * kDeg, &e, &n), 0u);
        EXPECT_NEAR(e, c.eastM, 1e-3);
        EXPECT_NEAR(n, c.northM, 1e-3);
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

// Forward then inverse on a dense grid around each centre line, both classes.
TEST_F(ObliqueMercatorOracle, RoundTripsReturnTheStartingPoint) {
    for (const ObliqueCase& c : cases_) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lat " << c.latDeg << " lon "
                                        << c.lonDeg);
        const double lat = (c.latDeg + 0.123456) * kDeg;
        double lon = (c.lonDeg - 0.654321) * kDeg;
        if (lon < -kPi) lon += 2 * kPi;
        double e = 0, n = 0, lat2 = 0, lon2 = 0;
        if (c.type == 3) {
            const ObliqueMercatorTwoPoint om = TwoPointFor(c);
            EXPECT_EQ(om.Forward(lat, lon, &e, &n), 0u);
            EXPECT_EQ(om.Inverse(e, n, &lat2, &lon2), 0u);
        } else {
            HotineObliqueMercator hom;
            ASSERT_EQ(hom.SetEllipsoid(c.a, 1 / c.rf), 0u);
            double lonc = c.p[1] * kDeg;
            ASSERT_EQ(hom.SetParameters(c.p[0] * kDeg, lonc, c.p[2] * kDeg, c.p[3] * kDeg,
                                        c.falseEasting, c.falseNorthing, c.k),
                      0u);
            EXPECT_EQ(hom.Forward(lat, lon, &e, &n), 0u);
            EXPECT_EQ(hom.Inverse(e, n, &lat2, &lon2), 0u);
        }
        EXPECT_LT(coordstest::GroundDistanceM(lat, lon, lat2, lon2), 1e-4);
    }
}

// Points close to the equator or to Greenwich must not be pulled onto them:
// 2e-7 rad is more than a metre on the ground.
TEST(ObliqueMercatorTwoPoint, InverseKeepsCoordinatesNearZero) {
    ObliqueMercatorTwoPoint om;
    ASSERT_EQ(om.SetParameters(5 * kDeg, 2 * kDeg, -3 * kDeg, 8 * kDeg, 4 * kDeg, 0, 0, 1), 0u);
    const double points[][2] = {{1e-7, 0.3}, {0.02, 1.5e-7}, {-1.9e-7, -1.9e-7}};
    for (const auto& p : points) {
        double e = 0, n = 0, lat = 1, lon = 1;
        ASSERT_EQ(om.Forward(p[0], p[1], &e, &n), 0u);
        ASSERT_EQ(om.Inverse(e, n, &lat, &lon), 0u);
        EXPECT_NEAR(lat, p[0], 1e-11);
        EXPECT_NEAR(lon, p[1], 1e-11);
    }
}

struct RefusedSet {
    const char* what;
    double lat0, lat1, lon1, lat2, lon2, scale;
    uint32_t bits;
};

TEST(ObliqueMercatorTwoPoint, RefusedParametersKeepTheDefaults) {
    const RefusedSet sets[] = {
        {"equal latitudes", 45, 40, -5, 40, 5, 1, kObliqueEqualLatitudes},
        {"across the equator", 10, 30, -5, -10, 5, 1, kObliqueLatitudesAcrossEquator},
        {"first point on the equator", 10, 0, -5, 20, 5, 1, kObliqueBadLatitude1},
        {"origin at the pole", 90, 40, -5, 50, 5, 1, kObliqueBadOriginLatitude},
        {"second latitude past the pole", 45, 40, -5, 95, 5, 1,
         kObliqueBadLatitude2 | kObliqueBadLatitude1},
        {"first longitude out of range", 45, 40, -200, 50, 5, 1, kObliqueBadLongitude1},
        {"second longitude out of range", 45, 40, -5, 50, 400, 1, kObliqueBadLongitude2},
        {"scale too small", 45, 40, -5, 50, 5, 0.2, kObliqueBadScale},
        {"NaN origin", std::nan(""), 40, -5, 50, 5, 1, kObliqueBadOriginLatitude},
        {"NaN scale", 45, 40, -5, 50, 5, std::nan(""), kObliqueBadScale},
    };
    const ObliqueMercatorTwoPoint fresh;
    double e0 = 0, n0 = 0;
    ASSERT_EQ(fresh.Forward(47 * kDeg, 2 * kDeg, &e0, &n0), 0u);
    for (const RefusedSet& s : sets) {
        SCOPED_TRACE(s.what);
        ObliqueMercatorTwoPoint om;
        const double scale = s.scale;
        EXPECT_EQ(om.SetParameters(s.lat0 * kDeg, s.lat1 * kDeg, s.lon1 * kDeg, s.lat2 * kDeg,
                                   s.lon2 * kDeg, 100, 200, scale),
                  s.bits);
        double e = 0, n = 0;
        EXPECT_EQ(om.Forward(47 * kDeg, 2 * kDeg, &e, &n), 0u);
        EXPECT_EQ(e, e0);
        EXPECT_EQ(n, n0);
    }
}

TEST(ObliqueMercatorTwoPoint, EllipsoidChecksAndLateRecompute) {
    ObliqueMercatorTwoPoint om;
    EXPECT_EQ(om.SetEllipsoid(0, 1 / 298.0), kObliqueBadSemiMajor);
    EXPECT_EQ(om.SetEllipsoid(6378137, 1 / 200.0), kObliqueBadFlattening);
    EXPECT_EQ(om.SetEllipsoid(-1, 1 / 400.0), kObliqueBadSemiMajor | kObliqueBadFlattening);
    double a = 0, f = 0;
    om.GetEllipsoid(&a, &f);
    EXPECT_EQ(a, 6378137.0);
    EXPECT_EQ(f, 1 / 298.257223563);

    // A new ellipsoid reaches the projection constants only with the next
    // accepted parameter set.
    const ObliqueMercatorTwoPoint fresh;
    double e0 = 0, n0 = 0, e = 0, n = 0;
    fresh.Forward(47 * kDeg, 2 * kDeg, &e0, &n0);
    ASSERT_EQ(om.SetEllipsoid(6378388.0, 1 / 297.0), 0u);
    om.Forward(47 * kDeg, 2 * kDeg, &e, &n);
    EXPECT_EQ(e, e0);
    ASSERT_EQ(om.SetParameters(45 * kDeg, 40 * kDeg, -5 * kDeg, 50 * kDeg, 5 * kDeg, 0, 0, 1),
              0u);
    om.Forward(47 * kDeg, 2 * kDeg, &e, &n);
    EXPECT_GT(std::fabs(n - n0), 1.0);

    ObliqueMercatorTwoPoint copy;
    copy.Assign(om);
    double e2 = 0, n2 = 0;
    copy.Forward(47 * kDeg, 2 * kDeg, &e2, &n2);
    EXPECT_EQ(e2, e);
    EXPECT_EQ(n2, n);
    double p[8];
    copy.GetParameters(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]);
    EXPECT_EQ(p[0], 45 * kDeg);
    EXPECT_EQ(p[4], 5 * kDeg);
    EXPECT_EQ(p[7], 1.0);
}

TEST(ObliqueMercatorTwoPoint, BadInputFailsCleanlyAndFarPointsWarn) {
    const ObliqueMercatorTwoPoint om;
    struct Case {
        double x, y;
        bool forward;
        uint32_t bits;
    };
    const Case cases[] = {
        {kNaN, 0.1, true, kObliqueBadLatitude},
        {0.8, kNaN, true, kObliqueBadLongitude},
        {2.0, 0.1, true, kObliqueBadLatitude},
        {0.8, -4.0, true, kObliqueBadLongitude},
        {kNaN, 0, false, kObliqueBadEasting},
        {0, kNaN, false, kObliqueBadNorthing},
        {5e7, -5e7, false, kObliqueBadEasting | kObliqueBadNorthing},
        {std::numeric_limits<double>::infinity(), 0, false, kObliqueBadEasting},
    };
    for (const Case& c : cases) {
        double out1 = 123, out2 = 456;
        const uint32_t bits = c.forward ? om.Forward(c.x, c.y, &out1, &out2)
                                        : om.Inverse(c.x, c.y, &out1, &out2);
        EXPECT_EQ(bits, c.bits) << c.x << " " << c.y;
        EXPECT_EQ(out1, 123);
        EXPECT_EQ(out2, 456);
    }
    // 100 degrees of longitude from the natural origin: warned, still written.
    double e = kNaN, n = kNaN;
    const double lambda0 = -0.467320234069;
    EXPECT_EQ(om.Forward(30 * kDeg, lambda0 + 100 * kDeg, &e, &n), kObliqueFarFromOrigin);
    EXPECT_TRUE(std::isfinite(e) && std::isfinite(n));
}

TEST(HotineObliqueMercator, ParameterChecksAndStoredValues) {
    HotineObliqueMercator hom;
    double p[7];
    hom.GetParameters(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]);
    EXPECT_EQ(p[0], 0.06981317);
    EXPECT_EQ(p[4], 590476.87);
    EXPECT_EQ(hom.SetParameters(7, 1, 0.5, 0.5, 0, 0, 1), kObliqueBadOriginLatitude);
    EXPECT_EQ(hom.SetParameters(kPi / 2, 1, 0.5, 0.5, 0, 0, 1), kObliqueBadOriginLatitude);
    EXPECT_EQ(hom.SetParameters(0.5, -4, 0.5, 0.5, 0, 0, 1), kObliqueBadCentreLongitude);
    EXPECT_EQ(hom.SetParameters(kNaN, kNaN, 0.5, 0.5, 0, 0, 1),
              kObliqueBadOriginLatitude | kObliqueBadCentreLongitude);
    hom.GetParameters(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]);
    EXPECT_EQ(p[1], 2.00712864);
    EXPECT_EQ(hom.SetEllipsoid(6378137, 1 / 500.0), kObliqueBadFlattening);
    ASSERT_EQ(hom.SetParameters(0.5, 4, 0.3, 0.2, 10, 20, 0.9999), 0u);
    hom.GetParameters(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]);
    EXPECT_DOUBLE_EQ(p[1], 4 - 2 * kPi);
    EXPECT_EQ(p[2], 0.3);
    EXPECT_EQ(p[3], 0.2);
    EXPECT_EQ(p[6], 0.9999);
}

// The default system is RSO Borneo's: centre (4N, 115E) maps to the false
// origin, and forward and inverse undo each other.
TEST(HotineObliqueMercator, DefaultsRoundTripAndNaNFailsCleanly) {
    HotineObliqueMercator hom;
    double e = 0, n = 0, lat = 0, lon = 0;
    ASSERT_EQ(hom.Forward(5.5 * kDeg, 116.25 * kDeg, &e, &n), 0u);
    ASSERT_EQ(hom.Inverse(e, n, &lat, &lon), 0u);
    EXPECT_LT(coordstest::GroundDistanceM(5.5 * kDeg, 116.25 * kDeg, lat, lon), 1e-4);

    double out1 = 1, out2 = 2;
    EXPECT_EQ(hom.Forward(kNaN, 2.0, &out1, &out2), kObliqueBadLatitude);
    EXPECT_EQ(hom.Forward(0.1, kNaN, &out1, &out2), kObliqueBadLongitude);
    EXPECT_EQ(hom.Inverse(kNaN, 0, &out1, &out2), kObliqueBadEasting);
    EXPECT_EQ(hom.Inverse(0, std::numeric_limits<double>::infinity(), &out1, &out2),
              kObliqueBadNorthing);
    EXPECT_EQ(out1, 1);
    EXPECT_EQ(out2, 2);

    HotineObliqueMercator other;
    other.SetAll(6378388.0, 1 / 297.0, 0, 0.1, 1.8, 0, 0, 0.4, 0.4, 1.0);
    ASSERT_EQ(other.Forward(0.12, 1.81, &e, &n), 0u);
    ASSERT_EQ(other.Inverse(e, n, &lat, &lon), 0u);
    EXPECT_LT(coordstest::GroundDistanceM(0.12, 1.81, lat, lon), 1e-4);
}

// A refused parameter set through the dispatch still converts, with the
// object's defaults.
TEST(ObliqueMercatorDispatch, RefusedSetConvertsWithTheDefaults) {
    InstallProjectionDispatch();
    COORDSYS_PARAM p;
    p.a = p.projectionA = 6378137.0;
    p.f = 1 / 298.257223563;
    p.projectionType = 3;
    p.northFlag = p.eastFlag = 1;
    p.originLatitude = 45 * kDeg;
    p.latitude1 = p.latitude2 = 40 * kDeg;
    p.longitude1 = -5 * kDeg;
    p.longitude2 = 5 * kDeg;
    p.scale = 1;
    p.falseEasting = 1000;
    SetCoordinateSystem(p);
    NEH g;
    g.GeodeticToGrid(47 * kDeg, 2 * kDeg, 0);
    const ObliqueMercatorTwoPoint fresh;
    double e = 0, n = 0;
    fresh.Forward(47 * kDeg, 2 * kDeg, &e, &n);
    EXPECT_EQ(g.E, e);
    EXPECT_EQ(g.N, n);
}

}  // namespace

namespace {

// Reversed axes: the grid is mirrored about the handed false origin, and
// each direction still undoes the other.
TEST(ObliqueMercatorDispatch, ReversedAxesRoundTrip) {
    const std::vector<ObliqueCase> cases = ReadCases();
    for (int type : {3, 5}) {
        const ObliqueCase* row = nullptr;
        for (const ObliqueCase& c : cases)
            if (c.type == type && c.falseEasting != 0) row = &c;
        ASSERT_NE(row, nullptr);
        MakeCurrent(*row);
        CoordSysState& cs = CurrentCoordSys();
        cs.northFlag = cs.eastFlag = 0;
        NEH g;
        g.GeodeticToGrid(row->latDeg * kDeg, row->lonDeg * kDeg, 1.0);
        EXPECT_NEAR(g.N, -row->northM + 2 * row->falseNorthing, 1e-3) << type;
        EXPECT_NEAR(g.E, -row->eastM + 2 * row->falseEasting, 1e-3) << type;
        BLH b;
        b.GridToGeodetic(g);
        EXPECT_NEAR(b.B, row->latDeg * kDeg, 1e-10) << type;
        EXPECT_NEAR(std::remainder(b.L - row->lonDeg * kDeg, 2 * kPi), 0.0, 1e-10) << type;
    }
}

}  // namespace
