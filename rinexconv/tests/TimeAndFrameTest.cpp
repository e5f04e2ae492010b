// Calendar conversion of GPS times, week resolution, and the frame reader's
// handling of damaged and hostile byte streams.
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "ObsmillTestSupport.h"
#include "api/ConvTime.h"
#include "api/Crc32.h"
#include "api/RawFrame.h"
#include "platform/testing/TestData.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

struct CalendarCase {
    int week;
    double sow;
    int year, month, day, hour, minute;
    double second;
};

class GpsCalendar : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(GpsCalendar, MatchesTheCivilDate) {
    const CalendarCase& c = GetParam();
    const CalendarTime t = GpsTimeToCalendar(c.week, c.sow);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_NEAR(t.second, c.second, 1e-9);
    EXPECT_EQ(GpsTimeToYear(c.week, c.sow), c.year);
}

// Dates checked against `date -d` of the GPS epoch plus the offset.
INSTANTIATE_TEST_SUITE_P(Dates, GpsCalendar,
                         ::testing::Values(CalendarCase{0, 0, 1980, 1, 6, 0, 0, 0},
                                           CalendarCase{2138, 432000, 2021, 1, 1, 0, 0, 0},
                                           CalendarCase{2086, 172800, 2019, 12, 31, 0, 0, 0},
                                           CalendarCase{2094, 518400, 2020, 2, 29, 0, 0, 0},
                                           CalendarCase{2095, 0, 2020, 3, 1, 0, 0, 0},
                                           CalendarCase{2138, 345600, 2020, 12, 31, 0, 0, 0},
                                           CalendarCase{1562, 515220, 2009, 12, 18, 23, 7, 0},
                                           CalendarCase{1761, 317088.25, 2013, 10, 9, 16, 4, 48.25}));

TEST(ConvTime, WholeMillisecond) {
    EXPECT_TRUE(IsWholeMillisecond(100.001));
    EXPECT_TRUE(IsWholeMillisecond(100.0));
    EXPECT_FALSE(IsWholeMillisecond(100.0005));
}

TEST(ConvTime, TruncatedWeeksWithoutDataFollowTheEraRule) {
    struct { int week, expected; } cases[] = {{52, 2100}, {1076, 2100}, {2000, 2000}};
    for (const auto& c : cases) {
        NavTimeContext ctx;
        ResolveGpsWeek(ctx, c.week, 0.0);
        EXPECT_EQ(ctx.currentWeek, c.expected) << c.week;
        EXPECT_EQ(ctx.lowestWeek, c.expected);
    }
}

TEST(ConvTime, TruncatedWeeksResolveAgainstTheDataOwnWeek) {
    // A 2009 file (week 1562) with a 10-bit week 538 in its navigation data
    // is week 1562, not 2586 as an era rule for today would say.
    struct { int dataWeek, week, expected; } cases[] = {{1562, 538, 1562}, {1562, 52, 1076}, {2100, 52, 2100},
                                                        {2300, 252, 2300}, {1000, 1000, 1000}};
    for (const auto& c : cases) {
        NavTimeContext ctx;
        ctx.dataWeek = c.dataWeek;
        ResolveGpsWeek(ctx, c.week, 0.0);
        EXPECT_EQ(ctx.currentWeek, c.expected) << c.dataWeek << " " << c.week;
    }
}

TEST(Crc32, RealFramesCheckAndADamagedOneFails) {
    const auto path = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int64_t consumed = 0;
    CRawFrameReader reader(f, consumed);
    RawFrame frame;
    int ranges = 0, frames = 0;
    while (reader.Next(frame)) {
        ++frames;
        ranges += frame.messageId == 140;
        if (frames == 1) {
            frame.bytes[30] ^= 0x01;
            EXPECT_FALSE(Crc32Check(frame.bytes.data(), frame.bytes.size()));
        }
    }
    std::fclose(f);
    EXPECT_EQ(ranges, 46);       // RANGECMPB messages of the file
    EXPECT_EQ(consumed, 262144); // read to the end, the cut last frame included
}

// Ids of the frames the reader finds in a byte stream.
std::vector<int> FrameIds(const TempDir& dir, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File("stream.bin");
    WriteBytes(path, bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    int64_t consumed = 0;
    CRawFrameReader reader(f, consumed);
    RawFrame frame;
    std::vector<int> ids;
    while (reader.Next(frame)) ids.push_back(frame.messageId);
    std::fclose(f);
    EXPECT_EQ(consumed, int64_t(bytes.size()));
    return ids;
}

std::vector<uint8_t> Frame(uint16_t id, size_t bodyBytes = 8) {
    FrameHeader s;
    s.id = id;
    return BuildFrame(s, std::vector<uint8_t>(bodyBytes, 0x5A));
}

TEST(RawFrameReader, ResynchronisesAfterDamage) {
    TempDir dir;
    std::vector<uint8_t> bytes;
    // A header length too small for the fields read from it (no negative size).
    for (int hl : {0, 3, 4, 19}) Append(bytes, {0xAA, 0x44, 0x12, uint8_t(hl), 0x00, 0x00});
    Append(bytes, Frame(1));
    // A bad CRC.
    auto bad = Frame(2);
    bad[30] ^= 0xFF;
    Append(bytes, bad);
    Append(bytes, Frame(3));
    // A stray 0xAA right before a frame.
    bytes.push_back(0xAA);
    Append(bytes, Frame(4));
    // A body longer than the limit: only its header is passed over.
    std::vector<uint8_t> oversize = {0xAA, 0x44, 0x12, 28};
    oversize.resize(28, 0);
    PutU16(oversize, 8, 8093);
    Append(bytes, oversize);
    Append(bytes, Frame(5));
    // A frame cut by the end of the file.
    auto cut = Frame(6, 40);
    cut.resize(cut.size() - 13);
    Append(bytes, cut);
    EXPECT_EQ(FrameIds(dir, bytes), (std::vector<int>{1, 3, 4, 5}));
}

TEST(RawFrameReader, HeaderOfTwentyBytesIsEnough) {
    TempDir dir;
    FrameHeader s;
    s.id = 7;
    s.headerLength = 20;
    EXPECT_EQ(FrameIds(dir, BuildFrame(s, std::vector<uint8_t>(4, 1))), (std::vector<int>{7}));
}

}  // namespace
