// The Bonne, sinusoidal, Cassini-Soldner, NZMG and azimuthal equidistant
// routines on their own (set-up, special points, range bits, bad input) and
// through the projection dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CoordsTestSupport.h"
#include "coords/AzimuthalEquidistant.h"
#include "coords/Bonne.h"
#include "coords/Cassini.h"
#include "coords/NzMapGrid.h"
#include "coords/ProjectionDispatch.h"
#include "coords/Sinusoidal.h"
#include "core/CoordSys.h"
#include "platform/ui/MessageBoxHandler.h"

namespace {

using coordstest::kDeg;

constexpr double kA = 6378137.0, kF = 1 / 298.257223563;
constexpr double kPi = 3.141592653589793;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Convert = uint32_t (*)(double, double, double*, double*);

TEST(Bonne, OriginLatitudeZeroIsTheSinusoidal) {
    ASSERT_EQ(BonneSetup(kA, kF, 0.0, 10 * kDeg, 300000, 100000), 0u);
    double be = 0, bn = 0, lat = 0, lon = 0;
    ASSERT_EQ(GeodeticToBonne(-35 * kDeg, 52 * kDeg, &be, &bn), 0u);
    ASSERT_EQ(BonneToGeodetic(be, bn, &lat, &lon), 0u);
    ASSERT_EQ(SinusoidalSetup(kA, kF, 10 * kDeg, 300000, 100000), 0u);
    double se = 0, sn = 0;
    ASSERT_EQ(GeodeticToSinusoidal(-35 * kDeg, 52 * kDeg, &se, &sn), 0u);
    EXPECT_EQ(be, se);
    EXPECT_EQ(bn, sn);
    EXPECT_NEAR(lat, -35 * kDeg, 2e-11);
    EXPECT_NEAR(lon, 52 * kDeg, 2e-11);
}

TEST(Bonne, OriginMapsToTheFalseOriginAtAnyLatitudeIncludingThePole) {
    for (double lat0 : {50 * kDeg, -50 * kDeg, kPi / 2, -kPi / 2}) {
        SCOPED_TRACE(lat0 / kDeg);
        ASSERT_EQ(BonneSetup(kA, kF, lat0, 20 * kDeg, 400000, -100000), 0u);
        double e = 0, n = 0;
        ASSERT_EQ(GeodeticToBonne(lat0, 20 * kDeg, &e, &n), 0u);
        EXPECT_NEAR(e, 400000, 1e-6);
        EXPECT_NEAR(n, -100000, 1e-6);
        double lat = 0, lon = 0;
        ASSERT_EQ(BonneToGeodetic(e, n, &lat, &lon), 0u);
        EXPECT_NEAR(lat, lat0, 1e-9);
        EXPECT_NEAR(lon, 20 * kDeg, 1e-9);
    }
}

TEST(Sinusoidal, NorthingOfThePoleGivesThePoleOnTheCentralMeridian) {
    ASSERT_EQ(SinusoidalSetup(kA, kF, -60 * kDeg, 0, 250000), 0u);
    double e = 0, n = 0, lat = 0, lon = 0;
    ASSERT_EQ(GeodeticToSinusoidal(kPi / 2, -60 * kDeg, &e, &n), 0u);
    ASSERT_EQ(SinusoidalToGeodetic(123456.0, n, &lat, &lon), 0u);
    EXPECT_NEAR(lat, kPi / 2, 1e-12);
    EXPECT_EQ(lon, -60 * kDeg);
}

TEST(Cassini, WarnsBeyondFourDegreesWithOutputsWritten) {
    ASSERT_EQ(CassiniSetup(kA, kF, 40 * kDeg, 15 * kDeg, 50000, 60000), 0u);
    double e = -1, n = -1, lat = 0, lon = 0;
    EXPECT_EQ(GeodeticToCassini(42 * kDeg, 20 * kDeg, &e, &n), cassini_bits::kDistortion);
    EXPECT_GT(e, 400000);
    EXPECT_GT(n, 200000);
    EXPECT_EQ(CassiniToGeodetic(e, n, &lat, &lon), cassini_bits::kDistortion);
    EXPECT_NEAR(lat, 42 * kDeg, 1e-6);
    EXPECT_NEAR(lon, 20 * kDeg, 1e-6);
    EXPECT_EQ(GeodeticToCassini(42 * kDeg, 18 * kDeg, &e, &n), 0u);
}

TEST(Cassini, InverseAllowsATenthOfAMetreBeyondTheNorthingExtentOnly) {
    ASSERT_EQ(CassiniSetup(kA, kF, 0.0, 0.0, 0, 0), 0u);
    double e = 0, top = 0, lat = 0, lon = 0;
    ASSERT_EQ(GeodeticToCassini(31 * kDeg, kPi, &e, &top), cassini_bits::kDistortion);
    EXPECT_EQ(CassiniToGeodetic(0, top + 0.09, &lat, &lon) & 0x8u, 0u);
    EXPECT_EQ(CassiniToGeodetic(0, top + 0.11, &lat, &lon), 0x8u);
    EXPECT_EQ(CassiniToGeodetic(20037508.4, 0, &lat, &lon) & 0x4u, 0u);
    EXPECT_EQ(CassiniToGeodetic(20037508.41, 0, &lat, &lon), 0x4u);
}

// Every routine refuses NaN and infinite input with its range bits and
// leaves the outputs alone.
TEST(PseudoconicRoutines, NonFiniteInputIsRefusedAndNothingWritten) {
    ASSERT_EQ(BonneSetup(kA, kF, 45 * kDeg, 0, 0, 0), 0u);
    ASSERT_EQ(SinusoidalSetup(kA, kF, 0, 0, 0), 0u);
    ASSERT_EQ(CassiniSetup(kA, kF, 45 * kDeg, 0, 0, 0), 0u);
    ASSERT_EQ(AzimuthalEquidistantSetup(kA, kF, 45 * kDeg, 0, 0, 0), 0u);
    const struct {
        const char* name;
        Convert forward, inverse;
    } routines[] = {
        {"bonne", &GeodeticToBonne, &BonneToGeodetic},
        {"sinusoidal", &GeodeticToSinusoidal, &SinusoidalToGeodetic},
        {"cassini", &GeodeticToCassini, &CassiniToGeodetic},
        {"nzmg", &GeodeticToNzmg, &NzmgToGeodetic},
        {"aeqd", &GeodeticToAzimuthalEquidistant, &AzimuthalEquidistantToGeodetic},
    };
    for (const auto& r : routines) {
        for (double bad : {kNan, kInf, -kInf}) {
            SCOPED_TRACE(testing::Message() << r.name << " " << bad);
            double x = 7, y = 8;
            EXPECT_EQ(r.forward(bad, 3.0, &x, &y), 0x1u);
            EXPECT_EQ(r.forward(-0.7, bad, &x, &y), 0x2u);
            EXPECT_EQ(r.inverse(bad, 6000000, &x, &y), 0x4u);
            EXPECT_EQ(r.inverse(2500000, bad, &x, &y), 0x8u);
            EXPECT_EQ(x, 7);
            EXPECT_EQ(y, 8);
        }
    }
}

TEST(PseudoconicRoutines, RefusedSetUpKeepsThePreviousParameters) {
    const struct {
        const char* name;
        uint32_t (*setup)(double, double, double, double, double, double);
        void (*settings)(double*, double*, double*, double*, double*, double*);
    } routines[] = {
        {"bonne", &BonneSetup, &BonneSettings},
        {"cassini", &CassiniSetup, &CassiniSettings},
        {"aeqd", &AzimuthalEquidistantSetup, &AzimuthalEquidistantSettings},
    };
    for (const auto& r : routines) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.setup(6378388.0, 1 / 297.0, 30 * kDeg, 200 * kDeg, 1000, 2000), 0u);
        EXPECT_EQ(r.setup(0.0, 1 / 100.0, 2.0, -4.0, 0, 0), 0x10u | 0x20u | 0x40u | 0x80u);
        EXPECT_EQ(r.setup(kA, kF, kNan, kNan, 0, 0), 0x10u | 0x20u);
        double v[6];
        r.settings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        EXPECT_EQ(v[0], 6378388.0);
        EXPECT_EQ(v[1], 1 / 297.0);
        EXPECT_EQ(v[2], 30 * kDeg);
        EXPECT_NEAR(v[3], -160 * kDeg, 1e-15);  // stored in [-pi, pi]
        EXPECT_EQ(v[4], 1000);
        EXPECT_EQ(v[5], 2000);
    }
    ASSERT_EQ(SinusoidalSetup(6378388.0, 1 / 297.0, 200 * kDeg, 1000, 2000), 0u);
    EXPECT_EQ(SinusoidalSetup(-1.0, 1 / 400.0, 7.0, 0, 0), 0x20u | 0x40u | 0x80u);
    double v[5];
    SinusoidalSettings(&v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(v[0], 6378388.0);
    EXPECT_NEAR(v[2], -160 * kDeg, 1e-15);
}

TEST(Nzmg, OnlyTheInternationalEllipsoidIsAccepted) {
    EXPECT_EQ(NzmgSetEllipsoid("WGS-84"), 0x10u);
    std::string name;
    NzmgEllipsoidName(&name);
    EXPECT_EQ(name, "International");
    EXPECT_EQ(NzmgSetEllipsoid("International"), 0u);
}

TEST(Nzmg, OriginIsTheFalseOriginExactly) {
    double e = 0, n = 0;
    ASSERT_EQ(GeodeticToNzmg(-41 * kDeg, 3.01941960595019, &e, &n), 0u);
    EXPECT_EQ(n, 6023150.0);
    EXPECT_EQ(e, 2510000.0);
}

TEST(Nzmg, OutOfRangeInputWritesNothing) {
    double x = 1, y = 2;
    EXPECT_EQ(GeodeticToNzmg(-30 * kDeg, 173 * kDeg, &x, &y), 0x1u);
    EXPECT_EQ(GeodeticToNzmg(-41 * kDeg, 181 * kDeg, &x, &y), 0x2u);
    EXPECT_EQ(NzmgToGeodetic(1800000, 6000000, &x, &y), 0x4u);
    EXPECT_EQ(NzmgToGeodetic(2500000, 7000000, &x, &y), 0x8u);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

TEST(Nzmg, RoundTripHoldsAMillimetreOverTheWholeRange) {
    double worst = 0;
    for (double lat = -48.5; lat <= -33.5; lat += 0.75) {
        for (double lon = 165.5; lon <= 180; lon += 0.725) {
            double e = 0, n = 0, b = 0, l = 0;
            const uint32_t bits = GeodeticToNzmg(lat * kDeg, lon * kDeg, &e, &n);
            if (bits & 0xCu) continue;  // grid values beyond the published extent
            ASSERT_EQ(bits, 0u);
            ASSERT_EQ(NzmgToGeodetic(e, n, &b, &l) & 0x3u, 0u) << lat << " " << lon;
            worst = std::max(worst, coordstest::GroundDistanceM(b, l, lat * kDeg, lon * kDeg));
        }
    }
    EXPECT_LT(worst, 1e-3);
}

TEST(AzimuthalEquidistant, OriginAndAntipode) {
    for (double lat0 : {0.0, 35 * kDeg, -kPi / 2}) {
        SCOPED_TRACE(lat0 / kDeg);
        ASSERT_EQ(AzimuthalEquidistantSetup(kA, kF, lat0, 100 * kDeg, 500000, 700000), 0u);
        double e = 1, n = 2;
        if (std::fabs(lat0) < kPi / 2) {
            EXPECT_EQ(GeodeticToAzimuthalEquidistant(-lat0, -80 * kDeg, &e, &n), 0x100u);
            EXPECT_EQ(e, 1);
            EXPECT_EQ(n, 2);
        }
        ASSERT_EQ(GeodeticToAzimuthalEquidistant(lat0, 100 * kDeg, &e, &n), 0u);
        EXPECT_NEAR(e, 500000, 1e-6);
        EXPECT_NEAR(n, 700000, 1e-6);
        double lat = 0, lon = 0;
        ASSERT_EQ(AzimuthalEquidistantToGeodetic(e, n, &lat, &lon), 0u);
        EXPECT_EQ(lat, lat0);
        EXPECT_EQ(lon, 100 * kDeg);
    }
}

TEST(AzimuthalEquidistant, InverseExtentByAspect) {
    const struct {
        double lat0, delta;
    } cases[] = {{kPi / 2, 20015110.0}, {-kPi / 2, 20015110.0}, {0.0, 19903915.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lat0);
        ASSERT_EQ(AzimuthalEquidistantSetup(kA, kF, c.lat0, 0, 1000, 2000), 0u);
        double lat = 0, lon = 0;
        EXPECT_EQ(AzimuthalEquidistantToGeodetic(1000 + c.delta, 2000, &lat, &lon), 0u);
        EXPECT_EQ(AzimuthalEquidistantToGeodetic(1000, 2000 - c.delta, &lat, &lon), 0u);
        EXPECT_EQ(AzimuthalEquidistantToGeodetic(1000 + c.delta + 1, 2000, &lat, &lon), 0x4u);
        EXPECT_EQ(AzimuthalEquidistantToGeodetic(1000, 2000 + c.delta + 1, &lat, &lon), 0x8u);
    }
}

// Through the dispatch: the false origin of the current system reaches the
// routine, and NZMG refusals are told to the user with the height kept.
class PseudoconicDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProjectionDispatch();
        previous_ = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            shown_.push_back(r.text);
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override { platform::SetMessageBoxHandler(previous_); }

    static COORDSYS_PARAM System(int type, double lat0Deg, double cmDeg) {
        COORDSYS_PARAM p;
        p.a = p.projectionA = kA;
        p.f = kF;
        p.projectionType = type;
        p.northFlag = p.eastFlag = 1;
        p.originLatitude = lat0Deg * kDeg;
        p.centralMeridian = cmDeg * kDeg;
        p.falseNorthing = 1000000.0;
        p.falseEasting = 500000.0;
        p.scale = 1.0;
        return p;
    }

    platform::MessageBoxHandler previous_;
    std::vector<std::string> shown_;
};

TEST_F(PseudoconicDispatch, TypesRunTheirRoutinesBothWays) {
    const struct {
        int type;
        double lat0;
        Convert forward;
    } cases[] = {{9, 48, &GeodeticToBonne},
                 {9, 0, &GeodeticToSinusoidal},
                 {10, -20, &GeodeticToCassini},
                 {18, 60, &GeodeticToAzimuthalEquidistant}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lat0 " << c.lat0);
        SetCoordinateSystem(System(c.type, c.lat0, 13));
        NEH g;
        g.GeodeticToGrid(45 * kDeg, 15 * kDeg, 12.5);
        double e = 0, n = 0;
        c.forward(45 * kDeg, 15 * kDeg, &e, &n);  // the store the dispatch just set up
        EXPECT_EQ(g.E, e);
        EXPECT_EQ(g.N, n);
        EXPECT_EQ(g.H, 12.5);
        BLH back;
        back.GridToGeodetic(g);
        EXPECT_NEAR(back.B, 45 * kDeg, 1e-9);
        EXPECT_NEAR(back.L, 15 * kDeg, 1e-9);
        EXPECT_EQ(back.H, 12.5);
    }
    EXPECT_TRUE(shown_.empty());
}

TEST_F(PseudoconicDispatch, NzmgRefusalsAreShownAndTheHeightKept) {
    SetCoordinateSystem(System(11, 0, 0));
    NEH g(1, 2, 3);
    g.GeodeticToGrid(-30 * kDeg, 173 * kDeg, 50);
    EXPECT_EQ(g.H, 3);
    BLH b(0.1, 0.2, 0.3);
    b.GridToGeodetic(NEH(6000000, 1800000, 50));
    EXPECT_EQ(b.H, 0.3);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0], "latitude:33.5S to 48.5S  longtitude:165.5E to 180.0E");
    EXPECT_EQ(shown_[1], "Easting:1810000 to 3170000  Northing:5160000 to 6900000");

    g.GeodeticToGrid(-41 * kDeg, 3.01941960595019, 50);
    EXPECT_EQ(g.N, 6023150.0);
    EXPECT_EQ(g.E, 2510000.0);
    EXPECT_EQ(g.H, 50);
    b.GridToGeodetic(g);
    EXPECT_NEAR(b.B, -41 * kDeg, 1e-9);
    EXPECT_EQ(b.H, 50);
    EXPECT_EQ(shown_.size(), 2u);
}

}  // namespace
