// Navigation intake of raw messages: week rules against the data's own
// time, the ionosphere/UTC stores, GLONASS strings and Galileo satellites.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "nav/GloNavDecoder.h"
#include "nav/NavDispatch.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

class NavDispatch : public ::testing::Test {
protected:
    void SetUp() override { ResetIonoStores(); }
    void TearDown() override { ResetIonoStores(); }
    TempDir dir;
    NavFileNames names{dir.File("n"), dir.File("g"), dir.File("c"), dir.File("l")};
    NavTimeContext context;
};

struct GpsWeekCase {
    const char* what;
    uint16_t frameWeek;
    double frameSow;
    int week10;
    double toc;
    int expectedWeek;   // 0: refused
};

TEST_F(NavDispatch, GpsWeekResolvedAgainstTheFrameTime) {
    const GpsWeekCase cases[] = {
        {"same week", 2100, 302400, 52, 302400, 2100},
        {"broadcast last week, toc last week", 2100, 1000, 51, 590400, 2099},
        {"toc 0 logged late in the week", 2100, 600000, 52, 0, 2101},
        {"toc 16 s logged late in the week", 2100, 600000, 52, 16, 2101},
        {"toc 0 logged just after the week began", 2100, 3600, 52, 0, 2100},
        {"10-bit roll-over between broadcast and frame", 2048, 100, 1023, 590400, 2047},
        {"weeks up to the first 10-bit roll-over", 1000, 1000, 1000, 1000, 1000},
        {"the roll-over's week", 1024, 1000, 0, 1000, 1024},
        {"before GPS time", 100, 1000, 1000, 1000, 0},
    };
    for (const GpsWeekCase& c : cases) {
        NavTimeContext ctx;
        int leap = 18;
        const RawFrame f = Frame(41, c.frameWeek, c.frameSow, Msg41(7, c.week10, c.toc, c.toc));
        const std::string path = dir.File(std::string("n") + std::to_string(c.expectedWeek) + c.what);
        NavFileNames n = names;
        n.gps = path;
        const bool ok = DecodeRawNavMessage(leap, f, ctx, 3, true, n);
        EXPECT_EQ(ok, c.expectedWeek != 0) << c.what;
        if (!c.expectedWeek) continue;
        const NavFile nav = ReadRinexNav(path);
        ASSERT_EQ(nav.records.size(), 1u) << c.what;
        EXPECT_EQ(nav.records[0].values[21], c.expectedWeek) << c.what;
        EXPECT_EQ(ctx.currentWeek, c.expectedWeek) << c.what;
    }
}

TEST_F(NavDispatch, UtcWeekOfMessage8BecomesTheFullWeekOfEachRecord) {
    int leap = 18;
    ASSERT_TRUE(DecodeRawNavMessage(leap, Frame(8, 2100, 1000, Msg8(52)), context, 3, true, names));
    ASSERT_TRUE(DecodeRawNavMessage(leap, Frame(41, 2100, 2000, Msg41(3, 52, 7200, 7200)), context, 3, true, names));
    const NavFile nav = ReadRinexNav(names.gps);
    const std::string gput = HeaderLine(nav, "TIME SYSTEM CORR");
    EXPECT_EQ(gput.substr(0, 4), "GPUT");
    EXPECT_EQ(gput.substr(38, 17), " 405504 2100     ");
    EXPECT_EQ(GpsIonoStore().week, 52.0);   // the store keeps the week as received
    EXPECT_NE(HeaderLine(nav, "IONOSPHERIC CORR").find("1.1176D-08"), std::string::npos);
}

TEST_F(NavDispatch, LateMessage8ReachesOnlyFilesCreatedAfterIt) {
    int leap = 18;
    ASSERT_TRUE(DecodeRawNavMessage(leap, Frame(41, 2100, 2000, Msg41(3, 52, 7200, 7200)), context, 3, true, names));
    ASSERT_TRUE(DecodeRawNavMessage(leap, Frame(8, 2100, 2100, Msg8(52)), context, 3, true, names));
    ASSERT_TRUE(DecodeRawNavMessage(leap, Frame(41, 2100, 2200, Msg41(4, 52, 7200, 7200)), context, 3, false, names));
    const NavFile gps = ReadRinexNav(names.gps);
    EXPECT_EQ(HeaderLine(gps, "IONOSPHERIC CORR"), "");
    EXPECT_EQ(gps.records.size(), 2u);

    // A BDS ephemeris without a BDS store of its own takes the GPS coefficients.
    tag_NavEphemeris r{};
    AttachBdsIonoUtc(r, BdsIonoStoreInstance(), GpsIonoStore());
    EXPECT_EQ(r.ionoPresent, 1);
    EXPECT_EQ(r.alpha[0], 1.1176e-08);
    EXPECT_EQ(r.utcWeek, 52.0);
}

TEST(NearestFullWeek, TruncatedWeeksNearTheReference) {
    struct Case { int truncated, modulus, reference, full; };
    for (const Case c : {Case{52, 1024, 2100, 2100}, Case{51, 1024, 2100, 2099}, Case{1023, 1024, 2048, 2047},
                         Case{0, 1024, 2047, 2048}, Case{52, 256, 2100, 2100}, Case{255, 256, 2100, 2047},
                         Case{1562, 1024, 1562, 1562}})
        EXPECT_EQ(NearestFullWeek(c.truncated, c.modulus, c.reference), c.full)
            << c.truncated << " mod " << c.modulus << " near " << c.reference;
}

TEST_F(NavDispatch, GalileoSatellitesOneToThirtySixAndTheirWeek) {
    struct Case { uint32_t sat; uint16_t frameWeek; double frameSow; uint32_t toe; int week; };
    const Case cases[] = {
        {36, 2100, 1000, 2000, 2100},      // E36 exists
        {1, 2100, 1000, 597600, 2099},     // toe on Saturday, frame on the following Sunday
        {5, 2100, 600000, 0, 2101},        // toe at the coming week's start, frame late on Saturday
        {37, 2100, 1000, 2000, 0},
        {0, 2100, 1000, 2000, 0},
    };
    for (const Case& c : cases) {
        NavTimeContext ctx;
        int leap = 18;
        NavFileNames n = names;
        n.galileo = dir.File("l" + std::to_string(c.sat));
        EXPECT_EQ(DecodeRawNavMessage(leap, Frame(1122, c.frameWeek, c.frameSow, Msg1122(c.sat, c.toe)), ctx, 3,
                                      true, n),
                  c.week != 0)
            << c.sat;
        if (!c.week) continue;
        EXPECT_EQ(ctx.currentWeek, c.week) << c.sat;
        const NavFile nav = ReadRinexNav(n.galileo);
        ASSERT_EQ(nav.records.size(), 1u);
        EXPECT_EQ(nav.records[0].values[21], c.week) << c.sat;
    }
}

// GLONASS string bits n = 85..1 right-aligned in 11 bytes (bit n at
// MSB-first position 88 - n); sign-magnitude fields as the ICD gives them.
struct GloStringBuilder {
    std::vector<uint8_t>& body;
    size_t at;
    void U(int hi, int lo, uint64_t v) { SetBits(body, at, 88 - hi, hi - lo + 1, v); }
    void SM(int hi, int lo, int64_t v) {
        U(hi, hi, v < 0 ? 1 : 0);
        U(hi - 1, lo, uint64_t(v < 0 ? -v : v));
    }
};

std::vector<uint8_t> Msg792(int slot, int k, uint16_t week, double refGpsS, int tbUnits, int hh, int mm, int half) {
    std::vector<uint8_t> body(20 + 4 * 12, 0);
    PutU16(body, 0, uint16_t(slot + 37));
    PutU16(body, 2, uint16_t(k + 7));
    PutU32(body, 8, week);
    PutU32(body, 12, uint32_t(std::llround(refGpsS * 1000)));
    PutU32(body, 16, 4);
    GloStringBuilder s1{body, 20}, s2{body, 32}, s3{body, 44}, s4{body, 56};
    s1.U(76, 72, uint64_t(hh));
    s1.U(71, 66, uint64_t(mm));
    s1.U(65, 65, uint64_t(half));
    s1.SM(64, 41, -1011807);     // x' = -0.964970588684 km/s in 2^-20 units
    s1.SM(35, 9, -29811194);     // x = -14556.4423828 km in 2^-11 units
    s2.U(80, 78, 0);
    s2.U(76, 70, uint64_t(tbUnits));
    s3.SM(79, 69, 2);            // gamma = 2 x 2^-40
    s4.SM(80, 59, -14049);       // tau = -14049 x 2^-30 s
    s4.U(58, 54, 3);             // delta tau: sign 0, magnitude 3
    s4.U(53, 49, 20);            // En
    return body;
}

TEST_F(NavDispatch, Glonass792StringsAndTheOffsetToUtc) {
    // tb = 93 x 15 min = 23:15 Moscow = 20:15 UTC; the message's reference
    // time is that epoch in GPS time (UTC + 18 s) on Sunday of week 2100.
    const double refGps = 20 * 3600 + 15 * 60 + 18;
    int leap = 18;
    const RawFrame f = Frame(792, 2100, refGps, Msg792(14, -7, 2100, refGps, 93, 1, 15, 1));
    tag_GloNavEphemeris r{};
    int complete = 0;
    leap = 0;
    ASSERT_TRUE(DecodeGloEphemeris(leap, f, r, complete));
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(leap, 18);
    EXPECT_EQ(r.referenceS, 20 * 3600 + 15 * 60);
    EXPECT_EQ(r.slot, 14);
    EXPECT_EQ(r.frequencyChannel, -7);
    EXPECT_EQ(r.tkS, uint32_t(22 * 3600 + 15 * 60 + 30));   // 01:15:30 Moscow = 22:15:30 UTC the day before
    EXPECT_EQ(r.tbS, 93u * 900u);
    EXPECT_DOUBLE_EQ(r.vel[0], -1011807 * std::ldexp(1.0, -20));
    EXPECT_DOUBLE_EQ(r.pos[0], -29811194 * std::ldexp(1.0, -11));
    EXPECT_DOUBLE_EQ(r.gammaN, 2 * std::ldexp(1.0, -40));
    EXPECT_DOUBLE_EQ(r.tauN, -14049 * std::ldexp(1.0, -30));
    EXPECT_DOUBLE_EQ(r.deltaTauN, 3 * std::ldexp(1.0, -30));
    EXPECT_EQ(r.ageDays, 20u);

    // Through the dispatcher: the LEAP SECONDS line carries the derived offset.
    leap = 18;
    ASSERT_TRUE(DecodeRawNavMessage(leap, f, context, 3, true, names));
    const NavFile nav = ReadRinexNav(names.glonass);
    EXPECT_EQ(HeaderLine(nav, "LEAP SECONDS").substr(0, 6), "    18");
    ASSERT_EQ(nav.records.size(), 1u);
    EXPECT_EQ(nav.records[0].EpochKey(), "R14 2020-04-05 20:15:00.0");
    EXPECT_EQ(context.gpsUtcOffsetS, 18);
}

TEST_F(NavDispatch, RefusedGlonassMessages) {
    struct Case { const char* what; int slot; uint32_t strings; size_t bodySize; };
    for (const Case c : {Case{"slot 0", 0, 4, 68}, Case{"three strings", 3, 3, 68}, Case{"short body", 3, 4, 60}}) {
        std::vector<uint8_t> body = Msg792(c.slot, 0, 2100, 1000, 1, 0, 0, 0);
        PutU32(body, 16, c.strings);
        body.resize(c.bodySize);
        int leap = 18;
        EXPECT_FALSE(DecodeRawNavMessage(leap, Frame(792, 2100, 1000, body), context, 3, true, names)) << c.what;
    }
}

}  // namespace

namespace {

// Bodies shorter than their message's layout are refused without a read
// past the frame and without a file; noise of full length never crashes.
TEST(NavRobustness, TruncatedAndNoisyBodies) {
    struct Layout { uint16_t id; size_t length; };
    const Layout layouts[] = {{8, 88}, {41, 102}, {412, 412}, {723, 144}, {792, 68}, {1122, 220}};
    for (const Layout& l : layouts) {
        for (size_t n : {size_t(0), size_t(1), size_t(7), l.length / 2, l.length - 1}) {
            TempDir dir;
            NavFileNames names{dir.File("n"), dir.File("g"), dir.File("c"), dir.File("l")};
            NavTimeContext context;
            int leap = 18;
            // Fill the prefix with what a valid message would start with.
            std::vector<uint8_t> body(n, 0x55);
            if (n >= 2) PutU16(body, 0, 40);   // a real slot / PRN-like value
            EXPECT_FALSE(DecodeRawNavMessage(leap, Frame(l.id, 2100, 1000, body), context, 3, true, names))
                << l.id << " with " << n << " bytes";
            EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << l.id << " with " << n << " bytes";
        }
        uint32_t seed = 12345;
        for (int round = 0; round < 50; ++round) {
            TempDir dir;
            NavFileNames names{dir.File("n"), dir.File("g"), dir.File("c"), dir.File("l")};
            NavTimeContext context;
            int leap = 18;
            std::vector<uint8_t> body(l.length + size_t(round % 3));
            for (uint8_t& b : body) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
            DecodeRawNavMessage(leap, Frame(l.id, 2100, 1000, body), context, round % 4, true, names);
        }
    }
    ResetIonoStores();
}

}  // namespace
