// The exported calls that feed and query the orbit store, as the main
// program makes them, and the residual search that screens the code solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Basaltdll.h"
#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/ObsReader.h"
#include "support/Sp3Reader.h"

namespace {

std::unique_ptr<tagSOLVEINFO> Settings()
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->bdsTimeOffsetS = 14.0;
    info->leapSeconds = 18;
    info->elevationCutoffRad = 10.0 * 3.14159265358979323846 / 180.0;
    return info;
}

TEST(ExportedOrbitCalls, EphemeridesEpochsAndPositionsThroughTheFacade)
{
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    VTEST_REQUIRE_DATA(dir / "07590920.05o");
    CBasaltdll dll;
    auto info = Settings();
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    const vtest::NavData nav = vtest::ReadNav(dir / "07590920.05n", 13);
    int count = 0;
    for (const auto& e : nav.broadcast) EXPECT_EQ(dll.AddEphemeris(&e), ++count);
    EXPECT_EQ(dll.AddEphemeris(nullptr), 0);

    vtest::ObsFile obs = vtest::ReadObs(dir / "07590920.05o");
    tag_StaticEpoch& e = *obs.epochs[0];
    tag_SinglePosition out;
    std::memset(&out, 0, sizeof out);
    EXPECT_EQ(dll.SinglePosition(4, &e, &out), 0);
    ASSERT_EQ(dll.SinglePosition(5, &e, &out), 1);
    const double published[3] = {-3976219.1454, 3382371.6073, 3652511.1964};
    EXPECT_LT(std::hypot(out.xyzM[0] - published[0], out.xyzM[1] - published[1], out.xyzM[2] - published[2]), 10.0);
    EXPECT_EQ(out.gpsWeek, e.gpsWeek);
    EXPECT_EQ(out.secondOfWeek, e.secondOfWeek);
    EXPECT_GT(out.qXX, 0.0);
    EXPECT_EQ(dll.SinglePositionForAnalyse(5, &e, &out), 1);
    EXPECT_GT(out.gpsObserved, 4);

    double x = 0, y = 0, z = 0;
    EXPECT_EQ(dll.GetSatellitePos(uint8_t(e.satIndex[0]), e.secondOfWeek, &x, &y, &z), 1);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 26.56e6, 0.4e6);
    EXPECT_EQ(dll.GetSatellitePos(33, e.secondOfWeek, &x, &y, &z), 0);
}

TEST(ExportedOrbitCalls, GlonassEphemerisSetsItsCarriers)
{
    CBasaltdll dll;
    auto info = Settings();
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    tag_TeshGloEphemeris g;
    std::memset(&g, 0, sizeof g);
    g.satIndex = 45;
    g.valid = 1;
    g.channelPlus7 = 0;   // k = -7
    EXPECT_EQ(dll.AddEphemerisGLO(&g), 1);
    EXPECT_EQ(dll.AddEphemerisGLO(nullptr), 0);
    // Through the solver: the carriers of the channel.
    // 1602 MHz - 7 x 562.5 kHz = 1598.0625 MHz; 1246 MHz - 7 x 437.5 kHz = 1242.9375 MHz.
    auto solver = std::unique_ptr<basalt::XVectorSolve>(basalt::XVectorSolve::Create(*info, nullptr));
    solver->AddGlonassEphemeris(g);
    basalt::CarrierTriple f{};
    ASSERT_TRUE(solver->carriers.CarrierOf(45, f));
    EXPECT_EQ(f.f1Hz, 1598.0625e6);
    EXPECT_EQ(f.f2Hz, 1242.9375e6);
}

TEST(ExportedOrbitCalls, PreciseBlocksThroughTheFacade)
{
    const auto path = vtest::TestDataFile("sp3/igs_2010_182/igs15904.sp3");
    VTEST_REQUIRE_DATA(path);
    const auto epochs = vtest::ReadSp3(path);
    const auto list = vtest::Sp3SatelliteList(epochs);
    CBasaltdll dll;
    auto info = Settings();
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    for (int b = 0; b < 96; ++b) {
        const auto block = vtest::ToBlock(epochs[size_t(b)], list);
        ASSERT_EQ(dll.SendEpochOrbit(b, uint16_t(list.size()), list.data(), block.get()), 1);
    }
    // PRN 2: clocked all day (PRN 1 has no clock in this file and is not served).
    const int index = 2;
    const vtest::Sp3Position& p = epochs[40].sats.at(index);
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(dll.GetSatellitePos(1, epochs[40].sow, &x, &y, &z), 0);
    ASSERT_EQ(dll.GetSatellitePos(uint8_t(index), epochs[40].sow, &x, &y, &z), 1);
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
    EXPECT_EQ(z, p.z);
}

// Five observations of one unknown; one residual far out is the worst, small
// ones are accepted.
TEST(ResidualSearch, FindsTheBlunderAndAcceptsNoise)
{
    auto info = Settings();
    auto solver = std::unique_ptr<basalt::XVectorSolve>(basalt::XVectorSolve::Create(*info, nullptr));
    const int rows = 5;
    for (int i = 0; i < rows; ++i) {
        std::memset(solver->rowStore[i], 0, sizeof solver->rowStore[i]);
        solver->rowStore[i][0] = 1.0;
    }
    basalt::MATRIX q(1, 1);
    q[0][0] = 1.0 / rows;
    const uint8_t excluded[rows] = {};
    const double w[rows] = {1, 1, 1, 1, 1};
    const double blunder[rows] = {0.01, -0.02, 0.8, 0.0, 0.01};
    EXPECT_EQ(solver->FindWorstResidual(0, &q, rows, 1, 0.025, excluded, w, blunder), 2);
    // Redundancy 1 - 1/5 = 0.8 for every row.
    EXPECT_NEAR(solver->redundancy[0], 0.8, 1e-12);
    const double noise[rows] = {0.01, -0.005, 0.004, 0.0, 0.01};
    EXPECT_EQ(solver->FindWorstResidual(0, &q, rows, 1, 0.025, excluded, w, noise), -1);
    EXPECT_EQ(solver->FindWorstResidual(0, &q, 0, 1, 0.025, excluded, w, noise), -1);
}

}  // namespace
