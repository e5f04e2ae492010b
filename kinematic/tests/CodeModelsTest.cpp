// Engine A's code-solution models: code noise by kind, the tropospheric
// delay of both models, the code ionosphere less the group delays and the
// altitude check against points placed with GeographicLib.
#include "RtkContext.h"
#include "SolverHandle.h"

#include <GeographicLib/Geocentric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

TEST(CodeModels, NoiseByKind)
{
    struct Case {
        int kind;
        int sigmaLimit;
        double noise;
        int residualSigma;
    };
    for (const Case& c : {Case{1, 4, 4.0, 6}, Case{2, 2, 1.0, 2}, Case{3, 10, 20.0, 20}, Case{0, 3, 2.0, 3},
                          Case{9, 3, 2.0, 3}}) {
        const kinra::CRtkEngine::CodeNoise n = kinra::CRtkEngine::CodeNoiseOfType(c.kind);
        EXPECT_EQ(n.sigmaLimit, c.sigmaLimit) << c.kind;
        EXPECT_EQ(n.noise, c.noise) << c.kind;
        EXPECT_EQ(n.residualSigma, c.residualSigma) << c.kind;
    }
}

TEST(CodeModels, TroposphereOfBothModels)
{
    ktest::Solver s = ktest::NewSolver();
    const kinra::CRtkEngine& engine = ktest::Ctx(s).EngineA();   // 18 C, 1013.25 hPa, 50 %
    struct Case {
        int model;
        double heightM;
        double elevationDeg;
        double delay;
        double mapping;
        double tolerance;
    };
    const Case cases[] = {
        {2, 0.0, 90.0, 2.402, 1.0, 0.0005},
        {2, 0.0, 10.0, 13.349, 5.699, 0.0005},
        {1, 0.0, 90.0, 2.413, 1.0, 0.0005},
        {1, 0.0, 10.0, 13.453, 1.0, 0.0005},
        {0, 0.0, 10.0, 0.0, 1.0, 0.0},
        {7, 0.0, 10.0, 0.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        double mapping = -1.0;
        EXPECT_NEAR(engine.TropoDelay(c.model, c.heightM, 0.0, c.elevationDeg * kDeg, mapping), c.delay, c.tolerance)
            << c.model << " " << c.elevationDeg;
        EXPECT_NEAR(mapping, c.mapping, 0.0005) << c.model << " " << c.elevationDeg;
    }
    // Above 10 km, or at no height at all: nothing, and the mapping is left.
    for (double h : {10001.0, -10001.0, std::numeric_limits<double>::quiet_NaN()}) {
        for (int model : {1, 2}) {
            double mapping = -1.0;
            EXPECT_EQ(engine.TropoDelay(model, h, 0.0, 10.0 * kDeg, mapping), 0.0) << h;
            EXPECT_EQ(mapping, -1.0);
        }
    }
    // Higher stations see less atmosphere.
    double mapping = 0.0;
    EXPECT_LT(engine.TropoDelay(2, 2000.0, 0.8, 30.0 * kDeg, mapping),
              engine.TropoDelay(2, 0.0, 0.8, 30.0 * kDeg, mapping) * 0.85);
}

TEST(CodeModels, CodeIonosphereLessTheGroupDelays)
{
    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkEngine& engine = ktest::Ctx(s).EngineA();
    const int f1 = 1575420000;
    const int f2 = 1227600000;
    const double factor = double(f2) * f2 / (double(f1) * f1 - double(f2) * f2);
    EXPECT_NEAR(engine.IonoFromCodes(5, f1, f2, 21000000.0, 21000004.0), 4.0 * factor, 1e-9);
    engine.SetGroupDelays(5, -1.0e-8, 0.0);
    const double d0 = engine.GetSatTableValue(0, 5);
    const double d2 = engine.GetSatTableValue(2, 5);
    EXPECT_NEAR(engine.IonoFromCodes(5, f1, f2, 21000000.0, 21000004.0), (4.0 - d2 + d0) * factor, 1e-6);
    EXPECT_GT(std::fabs(d2 - d0), 1.0);
}

TEST(CodeModels, AltitudeCheckAcceptsPointsNearTheEllipsoid)
{
    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkEngine& engine = ktest::Ctx(s).EngineA();
    const GeographicLib::Geocentric& wgs84 = GeographicLib::Geocentric::WGS84();
    struct Case {
        double latDeg;
        double lonDeg;
        double heightM;
    };
    for (const Case& c : {Case{0.0, 0.0, 0.0}, Case{45.0, 10.0, 500.0}, Case{-33.9, 151.2, 40.0},
                          Case{89.0, -120.0, 3000.0}, Case{30.0, 90.0, -80.0}}) {
        double x = 0.0, y = 0.0, z = 0.0;
        wgs84.Forward(c.latDeg, c.lonDeg, c.heightM, x, y, z);
        EXPECT_TRUE(engine.CheckAltitude(kinra::Vec3{x, y, z})) << c.latDeg;
        EXPECT_LT(std::fabs(engine.GetAltitudeMisclosure()), 1.0) << c.latDeg;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(engine.CheckAltitude(kinra::Vec3{nan, 0.0, 0.0}));
    // On the equator the partials are 2x / a^2 (x 10^6) and the misclosure 0.
    double partials[3] = {};
    double misclosure = 1.0;
    kinra::CRtkEngine::PositionRatios(6378137.0, 0.0, 0.0, 0.0, partials, misclosure);
    EXPECT_NEAR(partials[0], 2.0 / 6378137.0 * 1e6, 1e-12);
    EXPECT_EQ(partials[1], 0.0);
    EXPECT_NEAR(misclosure, 0.0, 1e-9);
    // 100 km below the ellipsoid (with the height ignored) is far off.
    kinra::CRtkEngine::PositionRatios(6278137.0, 0.0, 0.0, 0.0, partials, misclosure);
    EXPECT_GT(misclosure, 10.0);
}

}  // namespace
