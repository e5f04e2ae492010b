// The dispatch over projection types: axis reversals, codes without a
// projection, refusals, the fields each type reads, the local grid
// transform and the geodetic range check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CoordsTestSupport.h"
#include "coords/ProjectionDispatch.h"
#include "coords/SystemTransverseMercator.h"
#include "core/CoordSys.h"
#include "core/Statistics.h"

namespace {

using coordstest::kDeg;
using coordstest::ProjectionCase;

COORDSYS_PARAM Wgs84System(int type, int northFlag, int eastFlag) {
    COORDSYS_PARAM p;
    p.a = p.projectionA = 6378137.0;
    p.f = 1 / 298.257223563;
    p.projectionType = type;
    p.northFlag = northFlag;
    p.eastFlag = eastFlag;
    p.centralMeridian = 117 * kDeg;
    p.falseNorthing = 2000000.0;
    p.falseEasting = 500000.0;
    p.scale = 1.0;
    return p;
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { InstallProjectionDispatch(); }
};

// 29 and 30 have no projection, 34 and -1 are not types at all.
TEST_F(Dispatch, CodesWithoutAProjectionGiveZero) {
    const int types[] = {-1, 29, 30, 34};
    for (int type : types) {
        for (int flag : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " flags " << flag);
            SetCoordinateSystem(Wgs84System(type, flag, flag));
            NEH g(7, 8, 9);
            g.GeodeticToGrid(0.5, 2.0, 33.0);
            EXPECT_EQ(g.N, 0.0);
            EXPECT_EQ(g.E, 0.0);
            EXPECT_EQ(g.H, 0.0);
            EXPECT_EQ(std::signbit(g.N), flag == 0);
            EXPECT_EQ(std::signbit(g.E), flag == 0);
            BLH p(0.1, 0.2, 0.3);
            p.GridToGeodetic(NEH(3000000, 400000, 12));
            EXPECT_EQ(p.B, 0.0);
            EXPECT_EQ(p.L, 0.0);
            EXPECT_EQ(p.H, 0.0);
        }
    }
}

// A reversed axis mirrors the grid about the false origin (UTM's easting,
// whose false easting is always 500000 m, simply changes sign); the stored
// false origin is untouched and each direction inverts the other.
TEST_F(Dispatch, SignFlagsMirrorAboutTheFalseOrigin) {
    struct Case {
        int type, zone, hemisphere;
        double falseNorthing, lat, lon;
    } cases[] = {{0, 0, 0, 2000000.0, 31.2, 118.9},
                 {2, 50, 0, 0.0, 31.2, 118.9},
                 {2, 50, 1, 10000000.0, -31.2, 115.1},
                 {14, 0, 0, 0.0, 31.2, 115.4}};
    for (const Case& c : cases) {
        COORDSYS_PARAM p = Wgs84System(c.type, 1, 1);
        p.utmZone = c.zone;
        p.hemisphere = c.hemisphere;
        p.falseNorthing = c.falseNorthing;
        SetCoordinateSystem(p);
        NEH normal;
        normal.GeodeticToGrid(c.lat * kDeg, c.lon * kDeg, 5.0);
        for (const auto& [nf, ef] : {std::pair{0, 1}, {1, 0}, {0, 0}}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << nf << ef);
            p.northFlag = nf;
            p.eastFlag = ef;
            SetCoordinateSystem(p);
            NEH g, again;
            g.GeodeticToGrid(c.lat * kDeg, c.lon * kDeg, 5.0);
            again.GeodeticToGrid(c.lat * kDeg, c.lon * kDeg, 5.0);
            EXPECT_EQ(g.N, again.N);
            EXPECT_EQ(g.E, again.E);
            EXPECT_NEAR(g.N, nf ? normal.N : 2 * c.falseNorthing - normal.N, 1e-6);
            const double mirroredE = c.type == 2 ? -normal.E : 2 * p.falseEasting - normal.E;
            EXPECT_NEAR(g.E, ef ? normal.E : mirroredE, 1e-6);
            EXPECT_EQ(CurrentCoordSys().falseNorthing, c.falseNorthing);
            EXPECT_EQ(CurrentCoordSys().falseEasting, 500000.0);
            // The UTM inverse takes its false northing from the hemisphere, so a
            // southern zone with a reversed northing axis cannot be inverted.
            if (c.type == 2 && c.hemisphere == 1 && nf == 0) continue;
            BLH back;
            back.GridToGeodetic(g);
            EXPECT_NEAR(back.B, c.lat * kDeg, 1e-11);
            EXPECT_NEAR(back.L, c.lon * kDeg, 1e-11);
            EXPECT_EQ(back.H, 5.0);
        }
    }
}

TEST_F(Dispatch, ReversedAxesAtTheOrigin) {
    COORDSYS_PARAM p = Wgs84System(0, 0, 0);
    p.originLatitude = 30 * kDeg;
    SetCoordinateSystem(p);
    NEH origin;
    origin.GeodeticToGrid(30 * kDeg, 117 * kDeg, 0);
    EXPECT_NEAR(origin.N, 2000000.0, 1e-6);
    EXPECT_NEAR(origin.E, 500000.0, 1e-6);
    // 1000 m east on the ground is 1000 m less easting on a reversed axis.
    const double nu = 6378137.0 / std::sqrt(1 - 0.00669437999014 * 0.25);
    NEH east;
    east.GeodeticToGrid(30 * kDeg, 117 * kDeg + 1000 / (nu * std::cos(30 * kDeg)), 0);
    EXPECT_NEAR(east.E, 499000.0, 0.01);
    BLH back;
    back.GridToGeodetic(origin);
    EXPECT_NEAR(back.B, 30 * kDeg, 1e-11);
    EXPECT_NEAR(back.L, 117 * kDeg, 1e-11);
}

// Type 0 works on the projection semi-major axis alone, type 14 ignores the
// false northing, origin latitude and scale: garbage there changes nothing.
TEST_F(Dispatch, EachTypeReadsOnlyItsOwnFields) {
    bool seen0 = false, seen14 = false;
    for (const ProjectionCase& c : coordstest::ReadProjectionCases()) {
        if (std::fabs(c.lonDeg - c.lon0Deg) > 3) continue;
        if (c.type == 0 && !seen0) {
            seen0 = true;
            coordstest::MakeCurrent(c);
            CurrentCoordSys().a = 1.0;
        } else if (c.type == 14 && !seen14) {
            seen14 = true;
            coordstest::MakeCurrent(c);
            CurrentCoordSys().falseNorthing = 123456.0;
            CurrentCoordSys().originLatitude = 0.7;
            CurrentCoordSys().scale = 0.5;
            CurrentCoordSys().projectionA = 1.0;
        } else {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        NEH g;
        g.GeodeticToGrid(c.latDeg * kDeg, c.lonDeg * kDeg, 0);
        EXPECT_NEAR(g.N, c.northM, 1e-4);
        EXPECT_NEAR(g.E, c.eastM, 1e-4);
    }
    EXPECT_TRUE(seen0 && seen14);
}

// A refused conversion writes nothing: the object keeps its northing and
// easting (or latitude and longitude), the height is still replaced.
TEST_F(Dispatch, UtmRefusalsLeaveTheObjectAlone) {
    COORDSYS_PARAM p = Wgs84System(2, 1, 1);
    p.falseNorthing = 0;

    p.utmZone = 0;                                  // automatic forward, no inverse
    SetCoordinateSystem(p);
    NEH g;
    g.GeodeticToGrid(31.2 * kDeg, 118.9 * kDeg, 7.0);
    EXPECT_GT(g.E, 100000.0);
    BLH b(0.25, 0.5, 1.0);
    b.GridToGeodetic(g);
    EXPECT_EQ(b.B, 0.25);
    EXPECT_EQ(b.L, 0.5);
    EXPECT_EQ(b.H, 7.0);

    p.utmZone = 50;
    p.hemisphere = 2;                               // neither north nor south
    SetCoordinateSystem(p);
    b = BLH(0.25, 0.5, 1.0);
    b.GridToGeodetic(NEH(3450000, 680000, 8.0));
    EXPECT_EQ(b.B, 0.25);
    EXPECT_EQ(b.L, 0.5);
    EXPECT_EQ(b.H, 8.0);

    p.utmZone = 47;                                 // three zones from the point's 50
    p.hemisphere = 0;
    SetCoordinateSystem(p);
    NEH kept(11.0, 22.0, 0.0);
    kept.GeodeticToGrid(31.2 * kDeg, 118.9 * kDeg, 9.0);
    EXPECT_EQ(kept.N, 11.0);
    EXPECT_EQ(kept.E, 22.0);
    EXPECT_EQ(kept.H, 9.0);
}

TEST(MeridianArcLength, MatchesTheKnownWgs84Arcs) {
    COORDSYS_PARAM p = Wgs84System(0, 1, 1);
    SetCoordinateSystem(p);
    // Meridian distances on WGS-84 (GeographicLib, TransverseMercatorExact at k0 = 1).
    EXPECT_NEAR(MeridianArcLength(45 * kDeg), 4984944.3779, 1e-3);
    EXPECT_NEAR(MeridianArcLength(90 * kDeg), 10001965.7293, 1e-3);
    EXPECT_NEAR(MeridianArcLength(-45 * kDeg), -4984944.3779, 1e-3);
}

TEST(LocalTransform, RotatesAndScalesAboutTheCentre) {
    CoordSysState& cs = CurrentCoordSys();
    cs.localCentreNorthing = 100.0;
    cs.localCentreEasting = 200.0;
    cs.localScale = 2.0;
    cs.localHeightShift = -1.5;
    struct Case {
        double rotation, n, e, expectN, expectE;
    } cases[] = {
        {0.0, 110, 203, 120, 206},                  // scale only
        {std::acos(-1.0) / 2, 110, 200, 100, 180},  // a quarter turn
        {std::acos(-1.0), 100, 210, 100, 180},      // a half turn
        {0.3, 100, 200, 100, 200},                  // the centre stays
    };
    for (const Case& c : cases) {
        cs.localRotation = c.rotation;
        NEH p(c.n, c.e, 10.0);
        p.ApplyLocalTransform();
        EXPECT_NEAR(p.N, c.expectN, 1e-9) << c.rotation;
        EXPECT_NEAR(p.E, c.expectE, 1e-9) << c.rotation;
        EXPECT_EQ(p.H, 8.5);
    }
}

TEST(GeodeticRange, IsValid) {
    const double pi = std::acos(-1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double b, l, h;
        bool valid, zeroed;
    } cases[] = {
        {0, 0, 0, false, false},
        {1e-21, 0, 0, false, false},
        {0, 0, 1e-3, true, false},
        {pi / 2, -pi, 100, true, false},
        {pi / 2 + 1e-9, 0.1, 0, false, false},
        {0.5, pi + 1e-9, 0, false, false},
        {nan, 0.1, 10, false, true},
        {0.5, 0.1, nan, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b << " " << c.l << " " << c.h);
        BLH p(c.b, c.l, c.h);
        EXPECT_EQ(p.IsValid(), c.valid);
        if (c.zeroed) {
            EXPECT_TRUE(p.AllEqual(0.0));
        } else {
            EXPECT_EQ(p.B, c.b);
        }
        EXPECT_FALSE(GeodeticCheckFlag());
    }
}

}  // namespace
