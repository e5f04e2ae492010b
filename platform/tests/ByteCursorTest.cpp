#include "platform/ByteCursor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/testing/TestData.h"

namespace {

using platform::ByteCursor;
using platform::TruncatedError;
using Bytes = std::vector<std::uint8_t>;

TEST(ByteCursor, ReadsLittleEndianValuesOfEveryWidth) {
    const Bytes b = {0xFE,                                            // int8 -2
                     0x34, 0x12,                                      // uint16 0x1234
                     0xEB, 0x32, 0xA4, 0xF8,                          // int32 -123456789
                     0xEF, 0xBE, 0xAD, 0xDE,                          // uint32
                     0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // int64 -2
                     0x00, 0x00, 0xC0, 0x3F,                          // float 1.5
                     0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}; // double pi
    ByteCursor c(b);
    EXPECT_EQ(c.Get<std::int8_t>(), -2);
    EXPECT_EQ(c.Get<std::uint16_t>(), 0x1234);
    EXPECT_EQ(c.Get<std::int32_t>(), -123456789);
    EXPECT_EQ(c.Get<std::uint32_t>(), 0xDEADBEEFu);
    EXPECT_EQ(c.Get<std::int64_t>(), -2);
    EXPECT_EQ(c.Get<float>(), 1.5f);
    EXPECT_EQ(c.Get<double>(), 3.141592653589793);
    EXPECT_TRUE(c.AtEnd());
}

TEST(ByteCursor, RefusesToPassTheEndAndStaysWhereItWas) {
    const Bytes b = {1, 2, 3, 4, 5};
    ByteCursor c(b);
    c.Skip(2);
    try {
        c.Get<std::uint32_t>();
        FAIL() << "read 4 bytes with 3 left";
    } catch (const TruncatedError& e) {
        EXPECT_EQ(e.Position(), 2u);
        EXPECT_EQ(e.Needed(), 4u);
    }
    EXPECT_EQ(c.Position(), 2u);
    EXPECT_THROW(c.GetBytes(4), TruncatedError);
    EXPECT_THROW(c.Skip(4), TruncatedError);
    EXPECT_THROW(c.Seek(6), TruncatedError);
    const auto rest = c.GetBytes(3);
    EXPECT_EQ(Bytes(rest.begin(), rest.end()), (Bytes{3, 4, 5}));
    EXPECT_TRUE(c.AtEnd());
    c.Seek(1);
    EXPECT_EQ(c.Get<std::uint8_t>(), 2);
    c.Seek(5);  // the end itself is a position
    EXPECT_EQ(c.Remaining(), 0u);
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// NovAtel OEM7 TIMEB logs (sync AA 44 12, 28-byte header, 44-byte body,
// CRC-32). Each carries its GPS time in the header and the same instant in
// UTC in the body; decoding both and converting one into the other checks
// every width the cursor reads against the receiver's own arithmetic.
TEST(ByteCursor, DecodesRealNovatelTimeLogs) {
    const auto path = vtest::TestDataFile("novatel/oem7_time.gps");
    VTEST_REQUIRE_DATA(path);
    const Bytes file = ReadFile(path);
    ByteCursor c(file);
    int logs = 0;
    while (!c.AtEnd()) {
        const size_t start = c.Position();
        ASSERT_EQ(c.Get<std::uint8_t>(), 0xAA);
        ASSERT_EQ(c.Get<std::uint8_t>(), 0x44);
        ASSERT_EQ(c.Get<std::uint8_t>(), 0x12);
        const auto headerLen = c.Get<std::uint8_t>();
        ASSERT_EQ(headerLen, 28);
        EXPECT_EQ(c.Get<std::uint16_t>(), 101);  // TIME
        c.Skip(2);
        const auto bodyLen = c.Get<std::uint16_t>();
        ASSERT_EQ(bodyLen, 44);
        c.Skip(4);
        const auto week = c.Get<std::uint16_t>();
        const auto towMs = c.Get<std::uint32_t>();
        c.Seek(start + headerLen);

        EXPECT_EQ(c.Get<std::uint32_t>(), 0u);  // clock status: valid
        c.Skip(16);                              // receiver clock offset and its deviation
        const double utcOffsetS = c.Get<double>();
        const auto year = c.Get<std::uint32_t>();
        const auto month = c.Get<std::uint8_t>();
        const auto day = c.Get<std::uint8_t>();
        const auto hour = c.Get<std::uint8_t>();
        const auto minute = c.Get<std::uint8_t>();
        const auto utcMs = c.Get<std::uint32_t>();
        c.Skip(4 + 4);  // UTC status, CRC

        using namespace std::chrono;
        EXPECT_NEAR(utcOffsetS, -18.0, 1e-6);  // GPS-UTC leap seconds in 2019
        const auto gps = sys_days(year_month_day(1980y / January / 6)) + weeks(week) + milliseconds(towMs);
        const auto utc = gps + milliseconds(std::llround(utcOffsetS * 1000));
        const auto date = year_month_day(floor<days>(utc));
        EXPECT_EQ(date, year_month_day(std::chrono::year(int(year)) / int(month) / int(day)));
        const auto ms = (utc - floor<days>(utc)) / milliseconds(1);
        EXPECT_EQ(ms, (hour * 60 + minute) * 60000 + utcMs) << "log " << logs;
        ++logs;
    }
    EXPECT_EQ(logs, 6);
}

TEST(ByteCursor, CutRealLogFailsAtItsLastRecord) {
    const auto path = vtest::TestDataFile("novatel/oem7_time.gps");
    VTEST_REQUIRE_DATA(path);
    Bytes file = ReadFile(path);
    file.pop_back();
    ByteCursor c(file);
    int whole = 0;
    try {
        for (;; ++whole) c.Skip(28 + 44 + 4);
    } catch (const TruncatedError& e) {
        EXPECT_EQ(e.Position(), 5u * 76);
    }
    EXPECT_EQ(whole, 5);
}

}  // namespace
