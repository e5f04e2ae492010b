// Satellite positions from broadcast ephemerides, through the exported query,
// checked against the precise orbits (SP3) of the same day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "Basaltdll.h"
#include "BroadcastOrbit.h"
#include "GlonassOrbit.h"
#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/Sp3Reader.h"

namespace basalt {
namespace {

std::unique_ptr<XVectorSolve> SolverWithNav(const vtest::NavData& nav)
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->bdsTimeOffsetS = 14.0;
    std::unique_ptr<XVectorSolve> solver(XVectorSolve::Create(*info, nullptr));
    for (const auto& e : nav.broadcast) EXPECT_GT(solver->AddBroadcastEphemeris(e), 0);
    for (const auto& g : nav.glonass) EXPECT_GT(solver->AddGlonassEphemeris(g), 0);
    if (nav.leapSeconds > 0) solver->leapSeconds = nav.leapSeconds;
    return solver;
}

double Distance(double x, double y, double z, const vtest::Sp3Position& p)
{
    return std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) + (z - p.z) * (z - p.z));
}

struct Case {
    const char* nav;
    const char* sp3;
    int minGps, minGlonass, minGalileo;   // comparisons expected of each system
};

// Broadcast orbits refer to the antenna phase centre, SP3 orbits to the centre
// of mass: within the hour of toe they agree to a few metres. Used up to two
// hours from toe (the store's reach), an ephemeris drifts further.
constexpr double kNearToeLimit = 6.0;      // m, GPS and Galileo within 3600 s of toe
constexpr double kReachLimit = 25.0;       // m, anywhere within the store's reach
constexpr double kGlonassLimit = 15.0;     // m, GLONASS within 2700 s of tb

class BroadcastAgainstPrecise : public testing::TestWithParam<Case> {};

TEST_P(BroadcastAgainstPrecise, EverySatelliteEveryQuarterHour)
{
    const Case c = GetParam();
    const auto navPath = vtest::TestDataFile(c.nav);
    const auto sp3Path = vtest::TestDataFile(c.sp3);
    VTEST_REQUIRE_DATA(navPath);
    VTEST_REQUIRE_DATA(sp3Path);
    const vtest::NavData nav = vtest::ReadNav(navPath, 18);
    auto solver = SolverWithNav(nav);
    // A satellite that the message sets unusable at any time of the day is
    // left out: its records are not meant to be used.
    std::set<int> unhealthy;
    for (const auto& e : nav.broadcast)
        if (e.health != 0) unhealthy.insert(e.satIndex);
    for (const auto& g : nav.glonass)
        if (g.health != 0) unhealthy.insert(g.satIndex);

    std::map<int, int> compared;
    std::map<int, double> worstNear, worstAll;
    int missing = 0;
    for (const vtest::Sp3Epoch& ep : vtest::ReadSp3(sp3Path)) {
        for (const auto& [index, p] : ep.sats) {
            const int sys = SystemOf(index);
            if (sys == kSysBds || unhealthy.count(index)) continue;
            if (!solver->orbit.HasUsableOrbit(index, ep.sow, solver->leapSeconds)) continue;
            double x = 0, y = 0, z = 0;
            if (!solver->GetSatellitePos(uint8_t(index), ep.sow, &x, &y, &z)) {
                ++missing;
                continue;
            }
            const double d = Distance(x, y, z, p);
            ++compared[sys];
            worstAll[sys] = std::max(worstAll[sys], d);
            if (sys == kSysGlonass) continue;
            const tag_OrbitEntry* e = solver->orbit.FindBroadcast(index, ep.sow);
            ASSERT_NE(e, nullptr);
            if (std::fabs(FoldWeek(ep.sow - e->eph.toe)) <= 3600.0) worstNear[sys] = std::max(worstNear[sys], d);
        }
    }
    EXPECT_EQ(missing, 0) << "a covered satellite without a position";
    EXPECT_GE(compared[kSysGps], c.minGps);
    EXPECT_GE(compared[kSysGlonass], c.minGlonass);
    EXPECT_GE(compared[kSysGalileo], c.minGalileo);
    for (int sys : {kSysGps, kSysGalileo}) {
        if (!compared[sys]) continue;
        EXPECT_LT(worstNear[sys], kNearToeLimit) << "system " << sys;
        EXPECT_LT(worstAll[sys], kReachLimit) << "system " << sys;
    }
    if (compared[kSysGlonass]) {
        EXPECT_LT(worstAll[kSysGlonass], kGlonassLimit);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SameDay, BroadcastAgainstPrecise,
    testing::Values(Case{"sp3/igs_2010_182/brdc1820.10n", "sp3/igs_2010_182/igs15904.sp3", 2500, 0, 0},
                    Case{"sp3/mgex_2020_177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz",
                         "sp3/mgex_2020_177/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz", 2000, 500, 1000}));

// The 33-node table read back between its nodes agrees with the Kepler
// evaluation it was built from, for every system including the BDS
// geostationary satellites; the only difference allowed is the table's single
// GM (GPS value) against the Galileo/BDS value of the direct evaluation.
TEST(BroadcastTable, InterpolationFollowsTheKeplerOrbit)
{
    const auto navPath = vtest::TestDataFile("sp3/mgex_2020_177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz");
    VTEST_REQUIRE_DATA(navPath);
    const vtest::NavData nav = vtest::ReadNav(navPath, 18);
    auto solver = SolverWithNav(nav);
    int checked = 0, geostationary = 0;
    double worst = 0.0;
    for (const auto& e : solver->orbit.Broadcast()) {
        if (e->eph.health != 0) continue;
        for (double dt = -7000.0; dt <= 7000.0; dt += 1234.5) {
            const double t = e->eph.toe + dt + (SystemOf(e->eph.satIndex) == kSysBds ? e->timeOffset : 0.0);
            const Xyz table = SatPosTable(*e, t);
            const Xyz kepler = SatPosBroadcast(*e, t);
            worst = std::max(worst, Norm(Minus(table, kepler)));
            ++checked;
            if (IsBdsGeostationary(e->eph.satIndex)) ++geostationary;
        }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(geostationary, 100);
    EXPECT_LT(worst, 3.0);
}

// A BDS geostationary satellite stays over its longitude, within its small
// inclination of the equator. Its elements are given in a frame tilted by
// 5 degrees: an evaluation that missed the tilt would swing it 5 degrees
// north and south every day.
TEST(BroadcastTable, BdsGeostationarySatellitesStayOverTheirLongitude)
{
    const auto navPath = vtest::TestDataFile("sp3/mgex_2020_177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz");
    VTEST_REQUIRE_DATA(navPath);
    auto solver = SolverWithNav(vtest::ReadNav(navPath, 18));
    constexpr double kDeg = 180.0 / 3.14159265358979323846;
    int seen = 0;
    for (int index = 141; index <= 145; ++index) {
        double lonMin = 360.0, lonMax = -360.0, latMax = 0.0;
        for (double t = 345600.0; t < 432000.0; t += 900.0) {
            const tag_OrbitEntry* e = solver->orbit.FindBroadcast(index, t);
            if (!e) continue;
            const Xyz p = SatPosBroadcast(*e, t);
            ++seen;
            EXPECT_NEAR(Norm(p), 42164e3, 100e3) << "index " << index;
            const double lon = std::atan2(p.y, p.x) * kDeg;
            lonMin = std::min(lonMin, lon);
            lonMax = std::max(lonMax, lon);
            latMax = std::max(latMax, std::fabs(std::asin(p.z / Norm(p)) * kDeg));
        }
        if (lonMax < lonMin) continue;
        EXPECT_LT(lonMax - lonMin, 0.5) << "index " << index;
        EXPECT_LT(latMax, 3.0) << "index " << index;
    }
    EXPECT_GT(seen, 50);
}

}  // namespace
}  // namespace basalt
