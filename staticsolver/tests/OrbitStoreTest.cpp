// The orbit store's intake: ordering and keeping rules of broadcast and
// GLONASS entries, the 33-node table, GLONASS carriers and validity, and the
// exported position query when there is no position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "BroadcastOrbit.h"
#include "GlonassOrbit.h"
#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"

namespace basalt {
namespace {

std::unique_ptr<XVectorSolve> Solver()
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->bdsTimeOffsetS = 14.0;
    return std::unique_ptr<XVectorSolve>(XVectorSolve::Create(*info, nullptr));
}

// A real GPS ephemeris (PRN 2, 2010-07-01) to vary.
tag_ServerEphemeris RealGps()
{
    const auto path = vtest::TestDataFile("sp3/igs_2010_182/brdc1820.10n");
    for (const auto& e : vtest::ReadNav(path, 15).broadcast)
        if (e.satIndex == 2) return e;
    ADD_FAILURE() << "no PRN 2 in " << path;
    return {};
}

tag_ServerEphemeris With(tag_ServerEphemeris e, int sat, double toe, int health)
{
    e.satIndex = uint8_t(sat);
    e.toe = toe;
    e.toc = toe;
    e.health = uint8_t(health);
    return e;
}

TEST(OrbitStore, BroadcastEntriesKeptInOrderByTheirRules)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("sp3/igs_2010_182/brdc1820.10n"));
    const tag_ServerEphemeris base = RealGps();
    auto solver = Solver();
    struct Arrival { int sat; double toe; int health; };
    const Arrival arrivals[] = {
        {5, 352800, 0},   // first entry: appended
        {3, 345600, 0},   // lower satellite: inserted before
        {5, 345600, 1},   // unhealthy, sorts before an entry: not kept
        {5, 360000, 1},   // unhealthy, sorts last: kept
        {5, 352800, 2},   // the same again: not kept, its health warning copied
        {0, 352800, 0},   // no satellite: not kept
    };
    int count = 0;
    for (const Arrival& a : arrivals) EXPECT_EQ(solver->AddBroadcastEphemeris(With(base, a.sat, a.toe, a.health)), ++count);
    const std::vector<std::pair<int, double>> expected = {{3, 345600}, {5, 352800}, {5, 360000}};
    ASSERT_EQ(solver->orbit.Broadcast().size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(solver->orbit.Broadcast()[k]->eph.satIndex, expected[k].first);
        EXPECT_EQ(solver->orbit.Broadcast()[k]->eph.toe, expected[k].second);
    }
    EXPECT_EQ(solver->orbit.Broadcast()[1]->eph.health, 2);
    EXPECT_EQ(solver->orbitSatFlags[5], 1);
    EXPECT_EQ(solver->orbitSatFlags[3], 1);
    EXPECT_FALSE(solver->orbit.Covers(5, 352800.0, 18.0));   // its only healthy entry was flagged
    EXPECT_TRUE(solver->orbit.Covers(3, 345600.0 + 7000.0, 18.0));
    EXPECT_FALSE(solver->orbit.Covers(3, 345600.0 + 7600.0, 18.0));
    // A satellite of the second BDS signal set is looked up as its satellite.
    solver->AddBroadcastEphemeris(With(base, 150, 352800, 0));
    EXPECT_TRUE(solver->orbit.Covers(220, 352800.0, 18.0));
    EXPECT_EQ(solver->orbit.FindBroadcast(290, 352800.0)->eph.satIndex, 150);
    EXPECT_EQ(solver->orbit.FindBroadcast(150, 352800.0)->timeOffset, 14.0);
}

TEST(OrbitStore, TableNodesFromTheRoundedReferenceTimeAcrossTheWeek)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("sp3/igs_2010_182/brdc1820.10n"));
    tag_OrbitEntry e;
    e.eph = With(RealGps(), 2, 7000.0, 0);
    e.eph.week = 566;   // a rolled-over ten-bit week
    BuildOrbitTable(e, std::sqrt(3.986005e14));
    EXPECT_EQ(e.roundedToe, 7200.0);
    EXPECT_EQ(e.eph.week, 1590);
    EXPECT_EQ(e.nodeTime[0], 597600.0);
    EXPECT_EQ(e.nodeTime[7], 603900.0);
    EXPECT_EQ(e.nodeTime[8], 0.0);
    EXPECT_EQ(e.nodeTime[32], 21600.0);
    // Nodes hold the Kepler positions; between them the table follows the orbit.
    const Xyz node = OrbitPositionAt(e, 0.0, std::sqrt(3.986005e14));
    EXPECT_EQ(e.nodeX[8], node.x);
    const Xyz mid = SatPosTable(e, 450.0);
    EXPECT_LT(Norm(Minus(mid, SatPosBroadcast(e, 450.0))), 0.01);
    // Across the week boundary, and outside the table's reach.
    EXPECT_LT(Norm(Minus(SatPosTable(e, 604000.0), SatPosBroadcast(e, 604000.0))), 0.01);
    EXPECT_TRUE(IsZero(SatPosTable(e, 7200.0 + 17 * 900.0)));
    tag_OrbitEntry invalid = e;
    invalid.eph.valid = 0;
    EXPECT_TRUE(IsZero(OrbitPositionAt(invalid, 0.0, std::sqrt(3.986005e14))));
}

TEST(OrbitStore, KeplerTimeFoldsAcrossTheWeek)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("sp3/igs_2010_182/brdc1820.10n"));
    tag_OrbitEntry gal;
    gal.eph = With(RealGps(), 80, 0.0, 0);   // a Galileo index
    gal.timeOffset = 0.0;
    const Xyz a = SatPosBroadcast(gal, 604790.0);
    const Xyz b = SatPosBroadcast(gal, -10.0);
    EXPECT_LT(Norm(Minus(a, b)), 1e-6);
    EXPECT_GT(Norm(Minus(a, SatPosBroadcast(gal, 10.0))), 1000.0);
}

TEST(OrbitStore, NoPositionIsAnsweredAsNone)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("sp3/igs_2010_182/brdc1820.10n"));
    auto solver = Solver();
    solver->AddBroadcastEphemeris(With(RealGps(), 2, 352800.0, 0));
    double x = 1, y = 2, z = 3;
    EXPECT_EQ(solver->GetSatellitePos(2, 352800.0 + 3600.0, &x, &y, &z), 1);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 26.56e6, 0.4e6);
    // An entry is found (within 7500 s) but its table holds only zeros: a
    // zero position must not be handed out as a position.
    solver->orbit.ClearBroadcast();
    tag_ServerEphemeris invalid = With(RealGps(), 2, 352800.0, 0);
    invalid.valid = 0;
    solver->AddBroadcastEphemeris(invalid);
    x = y = z = 7;
    EXPECT_EQ(solver->GetSatellitePos(2, 352800.0, &x, &y, &z), 0);
    EXPECT_EQ(solver->GetSatellitePos(9, 352800.0, &x, &y, &z), 0);
    EXPECT_EQ(x, 7);
}

tag_TeshGloEphemeris Glo(int sat, double refTime, int channelPlus7, int health = 0)
{
    tag_TeshGloEphemeris g;
    std::memset(&g, 0, sizeof g);
    g.satIndex = uint8_t(sat);
    g.valid = 1;
    g.refTime = refTime;
    g.health = uint16_t(health);
    g.channelPlus7 = uint16_t(channelPlus7);
    return g;
}

TEST(OrbitStore, GlonassEntriesCarriersAndWeek)
{
    auto solver = Solver();
    tag_TeshGloEphemeris g = Glo(40, 1000.0, 7);
    g.week = 2111;
    solver->AddGlonassEphemeris(g);
    g = Glo(50, 1000.0, 7);
    g.week = 2112;
    solver->AddGlonassEphemeris(g);
    g = Glo(45, 1000.0, 5);
    g.week = 2200;
    EXPECT_EQ(solver->AddGlonassEphemeris(g), 3);
    EXPECT_EQ(solver->orbit.glonassWeek, 2112);   // only an append at the end changes it
    // The same time again: not kept, its health copied.
    EXPECT_EQ(solver->AddGlonassEphemeris(Glo(45, 1000.0, 5, 3)), 4);
    ASSERT_EQ(solver->orbit.Glonass().size(), 3u);
    const int order[] = {40, 45, 50};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(solver->orbit.Glonass()[size_t(k)]->eph.satIndex, order[k]);
    EXPECT_EQ(solver->orbit.Glonass()[1]->eph.health, 3);
    // Channel k = -2: 1602 MHz - 2 x 562.5 kHz and 1246 MHz - 2 x 437.5 kHz.
    EXPECT_EQ(solver->carriers.GloChannel(45), -2);
    CarrierTriple f{};
    ASSERT_TRUE(solver->carriers.CarrierOf(45, f));
    EXPECT_EQ(f.f1Hz, 1600875000.0);
    EXPECT_EQ(f.f2Hz, 1245125000.0);
}

// A real GLONASS ephemeris (2020-06-25) integrated through the entry's cache.
TEST(OrbitStore, GlonassValidityAndCache)
{
    const auto path = vtest::TestDataFile("sp3/mgex_2020_177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz");
    VTEST_REQUIRE_DATA(path);
    const vtest::NavData nav = vtest::ReadNav(path, 18);
    ASSERT_FALSE(nav.glonass.empty());
    tag_GloOrbitEntry fresh;
    fresh.eph = nav.glonass.front();
    const double t0 = fresh.eph.refTime;   // at tb
    tag_GloOrbitEntry cached = fresh;
    // Forward, further, then back: the cache must give what a fresh entry gives.
    GloPos(cached, t0 + 1500.0, 18.0);
    GloPos(cached, t0 + 2500.0, 18.0);
    const Xyz back = GloPos(cached, t0 + 700.0, 18.0);
    tag_GloOrbitEntry other = fresh;
    EXPECT_LT(Norm(Minus(back, GloPos(other, t0 + 700.0, 18.0))), 0.01);
    const Xyz atTb = GloPos(other, t0, 18.0);
    EXPECT_NEAR(atTb.x, fresh.eph.posKm[0] * 1000.0, 1e-6);
    EXPECT_TRUE(IsZero(GloPos(other, t0 + 2701.0, 18.0)));
    EXPECT_TRUE(IsZero(GloPos(other, std::nan(""), 18.0)));
    EXPECT_TRUE(IsZero(GloPos(other, t0 - 2701.0, 18.0)));
    EXPECT_FALSE(IsZero(GloPos(other, t0 - 2600.0, 18.0)));
    // Integration refuses spans over an hour and leaves the state untouched.
    GloState s{{1e7, 2e7, 0.0}, {0.0, 0.0, 3000.0}};
    const double acc[3] = {};
    EXPECT_FALSE(GloIntegrate(s, acc, 3601.0));
    EXPECT_EQ(s.r[0], 1e7);
    // A round trip over 45 s (one-second steps) and over 61 s (three steps) returns home.
    for (double dt : {45.0, 61.0, 900.0}) {
        GloState t{{1e7, 2e7, 1e6}, {-2000.0, 1000.0, 3000.0}};
        ASSERT_TRUE(GloIntegrate(t, acc, dt));
        ASSERT_TRUE(GloIntegrate(t, acc, -dt));
        EXPECT_NEAR(t.r[0], 1e7, 1e-3) << dt;
        EXPECT_NEAR(t.v[2], 3000.0, 1e-6) << dt;
    }
}

}  // namespace
}  // namespace basalt
