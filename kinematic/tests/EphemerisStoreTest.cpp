// The ephemeris intake and store: results of the intake, slot choice and
// protection, ageing, rate estimates, the slot-map text and the GLONASS
// records that the export converts in place.
#include "EphemerisFixtures.h"
#include "IntakeFrames.h"
#include "RtkContext.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using ktest::Bytes;
using ktest::KeplerRecord;

constexpr double kToe = 352800.0;   // a multiple of 900 s
constexpr double kC = 299792458.0;

class EphemerisStoreTest : public ::testing::Test {
protected:
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    kinra::EphemerisStore& store = ctx.GetEphemerisStore();

    int Offer(const kinra::BroadcastEphemeris& e) { return ctx.AddEphemeris(Bytes(e)); }
};

TEST_F(EphemerisStoreTest, ANewReferenceTimeIsTakenOnceAndKept)
{
    const kinra::BroadcastEphemeris e = KeplerRecord(5, kToe);
    EXPECT_EQ(Offer(e), 1);
    const int slot = store.SlotOf(5);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(store.Slot(slot).IsUsed());
    EXPECT_EQ(store.Slot(slot).RefTime(), static_cast<int>(kToe));
    EXPECT_EQ(Offer(e), -303);
    kinra::BroadcastEphemeris close = e;
    close.toe += 0.05;
    EXPECT_EQ(Offer(close), -303);
    EXPECT_EQ(store.SlotOf(5), slot);
    EXPECT_TRUE(store.Slot(slot).IsUsed());
    // A later toe replaces the table in the satellite's own slot.
    EXPECT_EQ(Offer(KeplerRecord(5, kToe + 7200.0)), 1);
    EXPECT_EQ(store.SlotOf(5), slot);
    EXPECT_EQ(store.Slot(slot).RefTime(), static_cast<int>(kToe + 7200.0));
}

TEST_F(EphemerisStoreTest, RefusedSatellitesChangeNothing)
{
    kinra::BroadcastEphemeris e = KeplerRecord(0, kToe);
    EXPECT_EQ(Offer(e), -301);
    e.satIndex = 204;
    EXPECT_EQ(Offer(e), -301);
    ctx.SendCommand(22, 3);   // Galileo off
    e.satIndex = 75;
    EXPECT_EQ(Offer(e), -301);
    for (int s = 1; s <= kinra::kMaxSatIndex; ++s)
        EXPECT_EQ(store.SlotOf(s), -1) << s;
}

TEST_F(EphemerisStoreTest, RecordsWithoutATableLoseTheSlotButGiveTheirSettings)
{
    struct Case {
        const char* name;
        int sat;
        uint8_t health;
        int16_t iodc;
        int32_t iode;
    };
    const Case cases[] = {
        {"unhealthy GPS", 9, 1, 0, 0},
        {"BDS with IODE 4", 150, 0, 3, 4},
        {"BDS with IODC 4", 151, 0, 4, 3},
    };
    for (const Case& c : cases) {
        kinra::BroadcastEphemeris e = KeplerRecord(c.sat, kToe);
        e.health = c.health;
        e.iodc = c.iodc;
        e.iode = c.iode;
        e.orbitKind = 3;
        EXPECT_EQ(Offer(e), -304) << c.name;
        EXPECT_EQ(store.SlotOf(c.sat), -1) << c.name;
        EXPECT_EQ(ctx.Settings().GetSatByte(c.sat), 3) << c.name;
        EXPECT_NE(ctx.EngineA().GetSatTableValue(0, c.sat), 0.0) << c.name;
    }
    // A BDS record within the accuracy limits is taken.
    kinra::BroadcastEphemeris good = KeplerRecord(152, kToe);
    good.iodc = 3;
    good.iode = 3;
    EXPECT_EQ(Offer(good), 1);
    EXPECT_GE(store.SlotOf(152), 0);
}

TEST_F(EphemerisStoreTest, FortySeenSatellitesKeepTheirSlotsUntilOneIsForgotten)
{
    uint8_t sats[40];
    for (int k = 0; k < 40; ++k)
        sats[k] = static_cast<uint8_t>(k < 37 ? k + 1 : 71 + k - 37);
    for (uint8_t s : sats)
        ASSERT_EQ(Offer(KeplerRecord(s, kToe)), 1) << int(s);
    store.MarkSeen(kToe, 40, sats);
    const int slotOfFirst = store.SlotOf(sats[0]);
    EXPECT_EQ(Offer(KeplerRecord(80, kToe)), -302);
    EXPECT_EQ(store.SlotOf(80), -1);
    // Thirty epochs one second apart without the first satellite.
    for (int k = 1; k <= 30; ++k)
        store.MarkSeen(kToe + k, 39, sats + 1);
    EXPECT_EQ(store.SeenCount(sats[0]), 0);
    EXPECT_EQ(Offer(KeplerRecord(80, kToe)), 1);
    EXPECT_EQ(store.SlotOf(80), slotOfFirst);
    EXPECT_EQ(store.SlotOf(sats[0]), -1);
    for (int k = 1; k < 40; ++k)
        EXPECT_GE(store.SlotOf(sats[k]), 0) << int(sats[k]);
}

TEST_F(EphemerisStoreTest, StaleTablesGiveWayToANewcomer)
{
    uint8_t sats[40];
    for (int k = 0; k < 40; ++k)
        sats[k] = static_cast<uint8_t>(k < 37 ? k + 1 : 71 + k - 37);
    for (int k = 0; k < 40; ++k)
        ASSERT_EQ(Offer(KeplerRecord(sats[k], k == 7 ? kToe - 14400.0 : kToe)), 1);
    store.MarkSeen(kToe, 40, sats);
    // Only satellite 8's table is more than 3 hours from the newcomer's toe.
    EXPECT_EQ(Offer(KeplerRecord(90, kToe)), 1);
    EXPECT_EQ(store.SlotOf(8), -1);
    EXPECT_GE(store.SlotOf(90), 0);
}

TEST_F(EphemerisStoreTest, AgeingFreesTablesOlderThanThreeHours)
{
    ASSERT_EQ(Offer(KeplerRecord(12, kToe)), 1);
    const int slot = store.SlotOf(12);
    store.AgeOut(kToe + 10800.0);
    EXPECT_EQ(store.SlotOf(12), slot);
    EXPECT_TRUE(store.Slot(slot).IsUsed());
    store.AgeOut(kToe + 10800.5);
    EXPECT_EQ(store.SlotOf(12), -1);
    EXPECT_FALSE(store.Slot(slot).IsUsed());
    EXPECT_EQ(store.Slot(slot).RefTime(), 0);
    // Across the week's end the difference is folded.
    ASSERT_EQ(Offer(KeplerRecord(13, 600.0)), 1);
    store.AgeOut(604000.0);
    EXPECT_GE(store.SlotOf(13), 0);
}

TEST_F(EphemerisStoreTest, GroupDelaysFollowTheSystemsCarriers)
{
    struct Case {
        int sat;
        double second;   // expected frequency-2 delay (m)
    };
    const double tgd = -1.1e-8;   // the record's TGD; its TGD2 (2.3e-8) reaches no slot
    const Case cases[] = {
        {3, tgd * kC * std::pow(1575.42 / 1227.60, 2)},
        {75, tgd * kC * std::pow(1575.42 / 1207.14, 2)},
        // BDS-2 and BDS-3: the second carrier is B3I, the broadcast
        // clock's own; TGD2 is the delay of B2I, which is no slot of theirs.
        {150, 0.0},
        {170, 0.0},
    };
    for (const Case& c : cases) {
        kinra::BroadcastEphemeris e = KeplerRecord(c.sat, kToe);
        e.iodc = 1;
        e.iode = 1;
        Offer(e);
        EXPECT_NEAR(ctx.EngineA().GetSatTableValue(0, c.sat), tgd * kC, 0.001) << c.sat;
        EXPECT_NEAR(ctx.EngineA().GetSatTableValue(2, c.sat), c.second, 0.001) << c.sat;
        EXPECT_EQ(ctx.EngineA().GetSatTableValue(1, c.sat), 0.0);
    }
    ctx.EngineA().SetGroupDelays(45, 1e-9, 2e-9);   // GLONASS: the second delay as given
    EXPECT_NEAR(ctx.EngineA().GetSatTableValue(2, 45), 2e-9 * kC, 0.001);
    // Out-of-range indexes and delays no millimetre count can hold.
    ctx.EngineA().SetGroupDelays(204, 1e-9, 1e-9);
    EXPECT_EQ(ctx.EngineA().GetSatTableValue(0, 204), 0.0);
    ctx.EngineA().SetGroupDelays(4, 1e10, NAN);
    EXPECT_EQ(ctx.EngineA().GetSatTableValue(0, 4), 0.0);
}

TEST_F(EphemerisStoreTest, SlotRatesUpdateOnlyForPlausibleSteps)
{
    ASSERT_EQ(Offer(KeplerRecord(6, kToe)), 1);
    const int slot = store.SlotOf(6);
    const int t0 = 400000000;
    // A long silence restarts the slot; the estimate waits three windows.
    store.UpdateSlotRate(false, slot, t0, 1000, 0.005, 10);
    EXPECT_EQ(store.GetSlotRate(6), 0.0);
    store.UpdateSlotRate(false, slot, t0 + 20000, 1000, 0.005, 10);
    EXPECT_EQ(store.GetSlotRate(6), 0.0);
    // After them a step longer than the window takes the rate itself.
    store.UpdateSlotRate(false, slot, t0 + 40000, 1000, 0.005, 10);
    EXPECT_NEAR(store.GetSlotRate(6), 0.005, 1e-15);
    EXPECT_FALSE(store.RateFresh());
    struct Case {
        const char* name;
        int intervalMs;
        double increment;
    };
    const Case ignored[] = {{"no interval", 0, 0.001}, {"interval above an hour", 3600001, 0.001},
                            {"increment too large", 1000, 0.009}, {"not a number", 1000, NAN}};
    for (const Case& c : ignored) {
        store.UpdateSlotRate(false, slot, t0 + 41000, c.intervalMs, c.increment, 10);
        EXPECT_NEAR(store.GetSlotRate(6), 0.005, 1e-15) << c.name;
    }
    // Within the window the rate is smoothed: a = 1 s / 10 s.
    store.UpdateSlotRate(false, slot, t0 + 41000, 1000, 0.001, 10);
    EXPECT_NEAR(store.GetSlotRate(6), 0.9 * 0.005 + 0.1 * 0.001, 1e-15);
    // Slots outside the store and huge windows are safe.
    store.UpdateSlotRate(false, 40, t0 + 42000, 1000, 0.001, 10);
    store.UpdateSlotRate(false, slot, t0 + 42000, 1000, 0.001, 2147483647);
    EXPECT_EQ(store.GetSlotRate(0), 0.0);
}

TEST_F(EphemerisStoreTest, LowRateSatellitesMoveToTheFront)
{
    const int t0 = 400000000;
    for (int sat : {6, 7}) {
        ASSERT_EQ(Offer(KeplerRecord(sat, kToe)), 1);
        store.UpdateSlotRate(false, store.SlotOf(sat), t0, 100, 0.002, 10);
        store.UpdateSlotRate(true, store.SlotOf(sat), t0 + 40000, 100, 0.002, 10);   // 0.02 per second
        ASSERT_NEAR(store.GetSlotRate(sat), 0.02, 1e-12);
    }
    uint8_t fast[2] = {6, 7};
    EXPECT_EQ(store.KeepLowRateSats(2, fast), 2);
    EXPECT_EQ(fast[0], 6);
    EXPECT_EQ(fast[1], 7);
    // Satellites without a slot count as rate 0 and come first, in order.
    uint8_t mixed[4] = {6, 30, 7, 31};
    EXPECT_EQ(store.KeepLowRateSats(4, mixed), 2);
    EXPECT_EQ(std::string(mixed, mixed + 4), std::string("\x1e\x1f\x06\x07", 4));
}

TEST_F(EphemerisStoreTest, SlotMapTextListsEachSystemAndTheList)
{
    ASSERT_EQ(Offer(KeplerRecord(5, kToe)), 1);
    ASSERT_EQ(Offer(KeplerRecord(77, kToe)), 1);
    kinra::BroadcastEphemeris bds = KeplerRecord(160, kToe);
    ASSERT_EQ(Offer(bds), 1);
    store.AddToList(5);
    store.AddToList(5);
    store.AddToList(160);
    char text[kinra::EphemerisStore::kSlotMapTextSize];
    store.FormatSlotMap(text, sizeof text);
    EXPECT_STREQ(text, "[  5/ 0 ]; [ 77/ 1 ]; []\n[]; [160/ 2 ]\n[ 2:   5 160 ]\n");
    // A short buffer is filled and terminated, never overrun.
    char small[12];
    std::memset(small, 'x', sizeof small);
    store.FormatSlotMap(small, 10);
    EXPECT_EQ(std::strlen(small), 9u);
    EXPECT_EQ(small[10], 'x');
    store.ClearList();
    EXPECT_EQ(store.ListCount(), 0);
}

TEST_F(EphemerisStoreTest, GlonassRecordsAreConvertedInPlaceEachTimeTheyAreOffered)
{
    // 2010-07-01 01:00 UTC: tb 04:00 Moscow time (issue 16), GPS time 15 s later.
    __M723DATA g = ktest::GloRecord(45, 349215000u, 16);
    EXPECT_EQ(ctx.AddGloEphemeris(&g), 1);
    EXPECT_EQ(g.ephTime, 349215u);
    EXPECT_EQ(g.tb, 14400);
    EXPECT_EQ(ctx.Settings().GetLeapSeconds(), 15);
    const int slot = store.SlotOf(45);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(store.Slot(slot).RefTime(), 349215);
    EXPECT_EQ(store.Slot(slot).TimeOffset(), 15 - 10800);
    EXPECT_EQ(store.Slot(slot).refSecOfDay, 14400);
    // Offered again, the converted record is converted once more.
    ctx.AddGloEphemeris(&g);
    EXPECT_EQ(g.ephTime, 349u);
    EXPECT_EQ(g.tb, 14400 * 900);
}

TEST_F(EphemerisStoreTest, EachGlonassTableIntegratesFromItsOwnEphemeris)
{
    // Satellite 45 at tb 04:00; then satellite 46 at tb 10:00, whose first
    // node (07:00) lies where the first table's integration ended.
    __M723DATA first = ktest::GloRecord(45, 349215000u, 16);
    ASSERT_EQ(ctx.AddGloEphemeris(&first), 1);
    __M723DATA second = ktest::GloRecord(46, 370815000u, 40);
    second.position[0] = -14000000.0;
    second.position[1] = 9000000.0;
    second.position[2] = 19000000.0;
    second.velocity[0] = 2000.0;
    second.velocity[1] = 2500.0;
    second.velocity[2] = 300.0;
    __M723DATA alone = second;
    ASSERT_EQ(ctx.AddGloEphemeris(&second), 1);

    ktest::Solver fresh = ktest::NewSolver();
    ASSERT_EQ(ktest::Ctx(fresh).AddGloEphemeris(&alone), 1);
    const kinra::EphemerisSlot& a = store.Slot(store.SlotOf(46));
    const kinra::EphemerisSlot& b =
        ktest::Ctx(fresh).GetEphemerisStore().Slot(ktest::Ctx(fresh).GetEphemerisStore().SlotOf(46));
    for (int k = 0; k < kinra::EphemerisSlot::kNodes; ++k) {
        EXPECT_EQ(a.nodeX[k], b.nodeX[k]) << k;
        EXPECT_EQ(a.nodeZ[k], b.nodeZ[k]) << k;
    }
}

TEST_F(EphemerisStoreTest, EphemerisMessagesBuildTheSameTablesAsTheExports)
{
    auto dispatch = [this](const std::vector<uint8_t>& frame) {
        return ctx.DispatchMessage(static_cast<int>(frame.size()), frame.data(), ctx.EpochHandle(), ctx.StepHandle(),
                                   nullptr, 0);
    };
    const kinra::BroadcastEphemeris e = KeplerRecord(21, kToe);
    const uint8_t* eb = Bytes(e);
    ASSERT_EQ(dispatch(intake_test::Frame(71, std::vector<uint8_t>(eb, eb + 240))), 71);
    __M723DATA g = ktest::GloRecord(45, 349215000u, 16);
    const uint8_t* gb = reinterpret_cast<const uint8_t*>(&g);
    ASSERT_EQ(dispatch(intake_test::Frame(723, std::vector<uint8_t>(gb + 4, gb + 148))), 723);

    ktest::Solver other = ktest::NewSolver();
    kinra::CRtkContext& direct = ktest::Ctx(other);
    ASSERT_EQ(direct.AddEphemeris(Bytes(e)), 1);
    ASSERT_EQ(direct.AddGloEphemeris(&g), 1);
    for (int sat : {21, 45}) {
        const int mine = store.SlotOf(sat);
        const int theirs = direct.GetEphemerisStore().SlotOf(sat);
        ASSERT_GE(mine, 0) << sat;
        ASSERT_GE(theirs, 0) << sat;
        const kinra::EphemerisSlot& a = store.Slot(mine);
        const kinra::EphemerisSlot& b = direct.GetEphemerisStore().Slot(theirs);
        EXPECT_EQ(a.RefTime(), b.RefTime()) << sat;
        EXPECT_EQ(std::memcmp(a.nodeX, b.nodeX, sizeof a.nodeX), 0) << sat;
        EXPECT_EQ(std::memcmp(a.nodeClock, b.nodeClock, sizeof a.nodeClock), 0) << sat;
    }
}

}  // namespace
