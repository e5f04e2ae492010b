// Orbit tables and their use: nodes and interpolation against the direct
// Kepler evaluation, the window edges, BDS GEO and BDS-3 orbits, group
// delays by data profile, the GLONASS integrator, the signal travel time
// against a light-time solved on precise orbits, and the position caches.
#include "EphemerisFixtures.h"
#include "RtkContext.h"
#include "SolverHandle.h"
#include "intake/GloOrbit.h"
#include "support/NavReader.h"
#include "support/Sp3Reader.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ktest::KeplerRecord;

constexpr double kC = 299792458.0;
constexpr double kToe = 352800.0;   // a multiple of 900 s

double Dist(const kinra::Vec3& a, const kinra::Vec3& b)
{
    return a.Minus(b).Norm();
}

// The direct evaluation the table is built from.
kinra::Vec3 Direct(kinra::BroadcastEphemeris e, double t)
{
    e.eccentricityFactor = std::sqrt((1.0 + e.eccentricity) / (1.0 - e.eccentricity));
    double n = 0.0;
    double root = 0.0;
    return e.PositionAt(t, kinra::RtkSettings::GetMuRoot(e.satIndex), n, root);
}

class OrbitTable : public ::testing::Test {
protected:
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    kinra::EphemerisStore& store = ctx.GetEphemerisStore();

    const kinra::EphemerisSlot& Take(const kinra::BroadcastEphemeris& e)
    {
        EXPECT_EQ(ctx.AddEphemeris(ktest::Bytes(e)), 1);
        return store.Slot(store.SlotOf(e.satIndex));
    }
};

TEST_F(OrbitTable, NodesAreReturnedAsStoredAndInterpolationFollowsTheOrbit)
{
    const kinra::BroadcastEphemeris e = KeplerRecord(4, kToe);
    const kinra::EphemerisSlot& slot = Take(e);
    for (int k = 0; k < kinra::EphemerisSlot::kNodes; ++k) {
        const double t = kToe - 10800.0 + 900.0 * k;
        const kinra::Vec3 p = slot.InterpolatePosition(t);
        EXPECT_EQ(p.x, slot.nodeX[k]) << k;
        EXPECT_EQ(p.y, slot.nodeY[k]) << k;
        EXPECT_EQ(p.z, slot.nodeZ[k]) << k;
        EXPECT_EQ(slot.InterpolateClock(t), slot.nodeClock[k]) << k;
        EXPECT_LT(Dist(p, Direct(e, t)), 1e-6) << k;
    }
    // Between nodes the polynomial stays on the orbit; towards the ends of
    // the table the window is off-centre, and past the first and last node
    // (t = toe + 11000 s uses the last nine nodes) it extrapolates.
    for (double d = -11699.0; d <= 11699.0; d += 137.3) {
        const double tolerance = std::fabs(d) <= 9000.0 ? 0.01 : (std::fabs(d) <= 10800.0 ? 0.1 : 5.0);
        EXPECT_LT(Dist(slot.InterpolatePosition(kToe + d), Direct(e, kToe + d)), tolerance) << d;
    }
    EXPECT_LT(Dist(slot.InterpolatePosition(kToe + 11000.0), Direct(e, kToe + 11000.0)), 1.0);
    // Beyond the window: nothing.
    const kinra::Vec3 none = slot.InterpolatePosition(kToe + 11700.5);
    EXPECT_EQ(none.x, 0.0);
    EXPECT_EQ(none.Norm(), 0.0);
    EXPECT_EQ(slot.InterpolateClock(kToe + 11700.5), 0.0);
    EXPECT_EQ(slot.InterpolatePosition(kToe - 11700.5).Norm(), 0.0);
}

TEST_F(OrbitTable, AReferenceTimeBetweenNodesStaysInsideTheTable)
{
    // toe 400 s past a node: near the window's end the request lies beyond
    // the last node; the value is extrapolated from the last nine nodes.
    const kinra::BroadcastEphemeris e = KeplerRecord(4, kToe + 400.0);
    const kinra::EphemerisSlot& slot = Take(e);
    // At toe + 11300 s the request falls exactly one step past the last node.
    for (double d : {11000.0, 11300.0, 11400.0, 11499.0, -11699.0}) {
        const double t = e.toe + d;
        const kinra::Vec3 p = slot.InterpolatePosition(t);
        EXPECT_LT(Dist(p, Direct(e, t)), 10.0) << d;
        EXPECT_TRUE(std::isfinite(slot.InterpolateClock(t))) << d;
    }
}

TEST_F(OrbitTable, ClocksTakeTheGroupDelayOfTheDataProfile)
{
    const kinra::BroadcastEphemeris e = KeplerRecord(4, kToe);
    const double firstClock = Take(e).nodeClock[12];
    struct Case {
        int profile;
        double delay;
    };
    for (const Case& c : {Case{1, e.tgd}, Case{2, e.tgd2}, Case{7, e.tgd2}, Case{0, e.tgd}}) {
        ktest::Solver s = ktest::NewSolver();
        ktest::Ctx(s).Reset(c.profile);
        ASSERT_EQ(ktest::Ctx(s).AddEphemeris(ktest::Bytes(e)), 1);
        const kinra::EphemerisStore& st = ktest::Ctx(s).GetEphemerisStore();
        EXPECT_NEAR(st.Slot(st.SlotOf(4)).nodeClock[12], firstClock + (e.tgd - c.delay) * kC, 1e-6) << c.profile;
    }
    // At toe the clock is af0 less the group delay plus the relativistic
    // term, below 15 m at this eccentricity.
    EXPECT_NEAR(firstClock, (e.af0 - e.tgd) * kC, 15.0);
}

TEST_F(OrbitTable, RecordsWithoutAnOrbitGiveEmptyTablesAndNoPositions)
{
    struct Case {
        const char* name;
        int sat;
        uint8_t valid;
        uint8_t kind;
        double sqrtA;
        double eccentricity;
    };
    const Case cases[] = {
        {"BDS-3 orbit kind 4", 170, 2, 4, 0.0, 0.001},
        {"invalid record", 5, 0, 0, 5153.65, 0.01},
        {"zero sqrtA", 6, 1, 0, 0.0, 0.01},
        {"hyperbolic", 7, 1, 0, 5153.65, 1.5},
    };
    const kinra::Vec3 receiver{4075580.0, 931854.0, 4801568.0};
    for (const Case& c : cases) {
        kinra::BroadcastEphemeris e = KeplerRecord(c.sat, kToe);
        e.valid = c.valid;
        e.orbitKind = c.kind;
        e.sqrtA = c.sqrtA;
        e.eccentricity = c.eccentricity;
        const kinra::EphemerisSlot& slot = Take(e);
        for (int k = 0; k < kinra::EphemerisSlot::kNodes; ++k) {
            EXPECT_EQ(slot.nodeX[k], 0.0) << c.name;
            EXPECT_EQ(slot.nodeZ[k], 0.0) << c.name;
        }
        kinra::Vec3 direction{9.0, 9.0, 9.0};
        double range = -1.0;
        EXPECT_FALSE(store.ComputeSatPosition(c.sat, receiver, kToe, 0.0, direction, range)) << c.name;
        EXPECT_FALSE(std::isnan(range)) << c.name;
    }
    // A reference time outside the week builds nothing.
    kinra::BroadcastEphemeris e = KeplerRecord(8, 1e300);
    EXPECT_EQ(ctx.AddEphemeris(ktest::Bytes(e)), -304);
    e.toe = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ctx.AddEphemeris(ktest::Bytes(e)), -304);
}

TEST_F(OrbitTable, AbsurdTimesAndRecordsNeverReachBeyondTheTables)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const kinra::Vec3 receiver{4075580.0, 931854.0, 4801568.0};
    const kinra::EphemerisSlot& slot = Take(KeplerRecord(4, kToe));
    EXPECT_EQ(slot.InterpolatePosition(nan).Norm(), 0.0);
    EXPECT_EQ(slot.InterpolateClock(nan), 0.0);
    kinra::Vec3 direction;
    double range = 0.0;
    EXPECT_FALSE(store.ComputeSatPosition(4, receiver, nan, 0.0, direction, range));
    store.AgeOut(nan);
    EXPECT_GE(store.SlotOf(4), 0);
    // GLONASS issue numbers and states from a corrupt message.
    for (int32_t issue : {std::numeric_limits<int32_t>::min() / 900, std::numeric_limits<int32_t>::max() / 900, 2386092}) {
        __M723DATA g = ktest::GloRecord(50, 349215000u, issue);
        ctx.AddGloEphemeris(&g);
    }
    __M723DATA g = ktest::GloRecord(51, 349215000u, 16);
    g.position[0] = nan;
    EXPECT_EQ(ctx.AddGloEphemeris(&g), 1);
    EXPECT_FALSE(store.ComputeSatPosition(51, receiver, 349215.0, 0.0, direction, range));
}

TEST_F(OrbitTable, BdsGeoOrbitsStayOverOnePlace)
{
    const auto navPath = vtest::TestDataFile("sp3/mgex_2020_177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz");
    VTEST_REQUIRE_DATA(navPath);
    const ktest::NavData nav = ktest::ReadNav(navPath, 18);
    int geos = 0;
    for (const kinra::BroadcastEphemeris& e : nav.broadcast) {
        if (e.satIndex < 141 || e.satIndex > 145 || e.health != 0 || geos > 0)
            continue;
        kinra::BroadcastEphemeris geo = e;
        const kinra::EphemerisSlot& slot = Take(geo);
        const kinra::Vec3 first = slot.InterpolatePosition(geo.toe + 14.0 - 7200.0);
        for (double d = -7200.0; d <= 7200.0; d += 600.0) {
            const kinra::Vec3 p = slot.InterpolatePosition(geo.toe + 14.0 + d);
            // Geostationary radius, and the small figure-eight of a slightly
            // inclined GEO (a satellite moving with its orbit would travel
            // some 30000 km in two hours).
            EXPECT_NEAR(p.Norm(), 42164000.0, 150000.0) << d;
            EXPECT_LT(Dist(p, first), 2000000.0) << d;
        }
        // The same elements as a MEO index are not rotated into the GEO
        // frame and run round the Earth.
        kinra::BroadcastEphemeris meo = e;
        meo.satIndex = 160;
        const kinra::EphemerisSlot& meoSlot = Take(meo);
        EXPECT_GT(Dist(meoSlot.InterpolatePosition(geo.toe + 14.0 + 7200.0),
                       meoSlot.InterpolatePosition(geo.toe + 14.0 - 7200.0)),
                  1e6);
        ++geos;
    }
    EXPECT_EQ(geos, 1);
}

TEST(GloIntegrator, StepsAndLimits)
{
    struct Case {
        double dt;
        int steps;
    };
    for (const Case& c : {Case{45.0, 45}, Case{61.0, 3}, Case{0.2, 1}, Case{-45.4, 45}, Case{900.0, 31},
                          Case{10800.0, 361}})
        EXPECT_EQ(kinra::GloIntegrationSteps(c.dt), c.steps) << c.dt;
    const double state[6] = {10697116.0, 21058906.0, 8451570.0, 1143.7, -1567.6, 2430.2};
    const double acc[3] = {0.0, 0.0, 0.0};
    double out[6] = {};
    EXPECT_FALSE(kinra::GloIntegrate(11700.1, state, acc, out));
    EXPECT_FALSE(kinra::GloIntegrate(std::numeric_limits<double>::quiet_NaN(), state, acc, out));
    const double centre[6] = {};
    EXPECT_FALSE(kinra::GloIntegrate(10.0, centre, acc, out));
    // Forward and back again returns to the start.
    double there[6] = {};
    double back[6] = {};
    ASSERT_TRUE(kinra::GloIntegrate(900.0, state, acc, there));
    ASSERT_TRUE(kinra::GloIntegrate(-900.0, there, acc, back));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back[k], state[k], 0.01) << k;
    // Energy in the rotating frame (Jacobi constant, J2 omitted) hardly
    // changes over 900 s.
    auto jacobi = [](const double* s) {
        const double w = 7.292115e-5;
        const double r = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        return 0.5 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]) - 3.9860044e14 / r -
               0.5 * w * w * (s[0] * s[0] + s[1] * s[1]);
    };
    EXPECT_NEAR(jacobi(there), jacobi(state), 2e3);
}

TEST_F(OrbitTable, TravelTimeMatchesALightTimeSolvedOnThePreciseOrbit)
{
    const auto navPath = vtest::TestDataFile("sp3/igs_2010_182/brdc1820.10n");
    const auto sp3Path = vtest::TestDataFile("sp3/igs_2010_182/igs15904.sp3");
    VTEST_REQUIRE_DATA(navPath);
    VTEST_REQUIRE_DATA(sp3Path);
    const ktest::NavData nav = ktest::ReadNav(navPath, 15);
    const std::vector<ktest::Sp3Epoch> sp3 = ktest::ReadSp3(sp3Path);
    const kinra::Vec3 receiver{4075580.0, 931854.0, 4801568.0};   // central Europe
    int checked = 0;
    for (const kinra::BroadcastEphemeris& e : nav.broadcast) {
        if (e.health != 0 || e.satIndex == 1 || std::fabs(e.toe - 388800.0) > 1.0)
            continue;
        kinra::BroadcastEphemeris copy = e;
        if (ctx.AddEphemeris(ktest::Bytes(copy)) != 1)
            continue;
        const kinra::EphemerisSlot& slot = store.Slot(store.SlotOf(e.satIndex));
        for (const ktest::Sp3Epoch& ep : sp3) {
            if (std::fabs(ep.sow - e.toe) > 3600.0 || !ep.sats.count(e.satIndex))
                continue;
            const ktest::Sp3Position& p = ep.sats.at(e.satIndex);
            // Transmission at the SP3 epoch: rotate the orbit by the Earth's
            // turn during the flight and solve the flight time.
            double flight = 0.07;
            kinra::Vec3 rotated;
            for (int k = 0; k < 5; ++k) {
                const double a = 7.292115e-5 * flight;
                rotated = kinra::Vec3{std::cos(a) * p.x + std::sin(a) * p.y, -std::sin(a) * p.x + std::cos(a) * p.y, p.z};
                flight = Dist(rotated, receiver) / kC;
            }
            const double received = ep.sow + flight;
            const double tc = ep.sow - e.toc;
            const double clockS = e.af0 + e.af1 * tc + e.af2 * tc * tc;
            // The store reads times on the satellite's clock: the signal
            // carries transmission time plus the clock offset.
            const double t = received + clockS;
            kinra::Vec3 direction;
            double range = 0.0;
            ASSERT_TRUE(store.ComputeSatPosition(e.satIndex, receiver, t, 0.0, direction, range));
            const double geometric = Dist(rotated, receiver);
            EXPECT_NEAR(range + slot.InterpolateClock(t), geometric, 10.0) << int(e.satIndex) << " " << ep.sow;
            const kinra::Vec3 expected{(receiver.x - rotated.x) / geometric, (receiver.y - rotated.y) / geometric,
                                       (receiver.z - rotated.z) / geometric};
            EXPECT_LT(Dist(direction, expected), 1e-6);
            EXPECT_NEAR(direction.Norm(), 1.0, 1e-12);
            // With the range as a hint the same answer comes back.
            kinra::Vec3 hinted;
            double hintedRange = 0.0;
            EXPECT_TRUE(store.ComputeSatPosition(e.satIndex, receiver, t, range, hinted, hintedRange));
            EXPECT_NEAR(hintedRange, range, 0.001);
            // A hint 400 km off is refused, but range and direction are written.
            double farRange = 0.0;
            kinra::Vec3 farDirection;
            EXPECT_FALSE(store.ComputeSatPosition(e.satIndex, receiver, t, range + 400000.0, farDirection, farRange));
            EXPECT_GT(farRange, 1.9e7);
            EXPECT_NEAR(farDirection.Norm(), 1.0, 1e-12);
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
    // No satellite, or a time outside the table's window: nothing.
    kinra::Vec3 direction{1.0, 2.0, 3.0};
    double range = 5.0;
    EXPECT_FALSE(store.ComputeSatPosition(0, receiver, 388800.0, 0.0, direction, range));
    EXPECT_EQ(range, 5.0);
    EXPECT_FALSE(store.ComputeSatPosition(2, receiver, 388800.0 + 11701.0, 0.0, direction, range));
    EXPECT_EQ(range, 0.0);
    EXPECT_EQ(direction.x, 1.0);
}

TEST_F(OrbitTable, PositionCachesFollowNewTables)
{
    const kinra::Vec3 receiver{4075580.0, 931854.0, 4801568.0};
    Take(KeplerRecord(4, kToe));
    kinra::SatPosCache& cache = ctx.PosCache();
    cache.BeginEpoch(0.0, kToe);
    kinra::SatPosEntry* entry = cache.CurrentEntryOf(4);
    ASSERT_NE(entry, nullptr);
    entry->Set(4, receiver, kToe, kinra::Vec3{1.0, 0.0, 0.0}, 1.0);
    // A new table recomputes the entry for its time and receiver.
    Take(KeplerRecord(4, kToe + 3600.0));
    kinra::Vec3 direction;
    double range = 0.0;
    ASSERT_TRUE(store.ComputeSatPosition(4, receiver, kToe, 0.0, direction, range));
    EXPECT_EQ(cache.Current(store.SlotOf(4)).range, range);
    // Lookups move the range along the line of sight.
    const kinra::Vec3 moved{receiver.x + 10.0, receiver.y, receiver.z};
    kinra::Vec3 d;
    double r = 0.0;
    ASSERT_TRUE(cache.LookupCurrent(4, kToe + 0.0005, moved, d, r));
    EXPECT_NEAR(r, range + 10.0 * direction.x, 1e-9);
    EXPECT_FALSE(cache.LookupCurrent(4, kToe + 0.002, moved, d, r));
    EXPECT_FALSE(cache.LookupPrevious(4, kToe, moved, d, r));
    double dir[3] = {};
    EXPECT_TRUE(cache.GetDirectionAt(4, kToe, dir));
    EXPECT_EQ(dir[0], direction.x);
    // The next epoch keeps this one as the previous bank.
    cache.BeginEpoch(kToe, kToe + 1.0);
    EXPECT_TRUE(cache.LookupPrevious(4, kToe, receiver, d, r));
    EXPECT_FALSE(cache.GetDirection(4, d));
    // The satellite model's cache is refreshed the same way.
    EXPECT_TRUE(ctx.EngineA().GetSatModel() != nullptr);
}

}  // namespace
