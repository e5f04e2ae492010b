// The instant an MSM message's header gives, on GPS time, for each time
// scale; and the headers that give none.
#include "rtcmstream/MsmTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "rtcmstream/tests/MsmHeaders.h"

namespace {

using rtcmstream::GpsMsOfWeek;
using rtcmstream::ReadMsmStamp;

std::optional<rtcmstream::MsmStamp> StampOf(const msmtest::Message& frame) {
    return ReadMsmStamp(std::span<const uint8_t>(frame).first(frame.size() - 3));
}

uint32_t GlonassField(uint32_t day, uint32_t msOfDay) { return day << 27 | msOfDay; }

TEST(MsmTime, EachScaleGivesItsInstantOnGpsTime) {
    const struct {
        int number;
        uint32_t field;
        int leapSeconds;
        std::optional<int64_t> nearMs;
        int64_t gpsMs;
    } cases[] = {
        {1074, 345600000, 18, {}, 345600000},
        // The week's last millisecond stays in the week.
        {1097, 604799999, 18, {}, 604799999},
        {1117, 1000, 18, {}, 1000},
        // BDT is 14 s behind: its week's last seconds are the next GPS week's first.
        {1124, 604790000, 18, {}, 4000},
        {1127, 0, 18, {}, 14000},
        // GLONASS on Moscow time: 01:00 on Monday is Sunday 22:00 UTC.
        {1084, GlonassField(1, 3600000), 18, {}, 86400000 + 3600000 - 10800000 + 18000},
        {1084, GlonassField(1, 3600000), 16, {}, 86400000 + 3600000 - 10800000 + 16000},
        // Moscow's Sunday before 03:00 less the leap seconds is GPS Saturday.
        {1084, GlonassField(0, 10000000), 18, {}, 604800000 + 10000000 - 10800000 + 18000},
        {1087, GlonassField(0, 0), 18, {}, 604800000 - 10800000 + 18000},
        // Saturday 23:59:59.999 Moscow time.
        {1084, GlonassField(6, 86399999), 18, {}, 6 * 86400000LL + 86399999 - 10800000 + 18000},
        // An unknown day (7): the day nearest the stream's time, Moscow's
        // Sunday without one.
        {1084, GlonassField(7, 20000000), 18, {}, 20000000 - 10800000 + 18000},
        {1084, GlonassField(7, 20000000), 18, 3 * 86400000LL, 3 * 86400000LL + 20000000 - 10800000 + 18000},
        {1084, GlonassField(7, 1000000), 18, 604000000, 604800000 + 1000000 - 10800000 + 18000},
        {1084, GlonassField(7, 20000000), 18, 1000, 20000000 - 10800000 + 18000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(c.field));
        const std::optional<rtcmstream::MsmStamp> stamp = StampOf(msmtest::Frame(c.number, c.field, false));
        ASSERT_TRUE(stamp);
        EXPECT_EQ(GpsMsOfWeek(*stamp, c.leapSeconds, c.nearMs), c.gpsMs);
        EXPECT_FALSE(stamp->more);
    }
    EXPECT_TRUE(StampOf(msmtest::Frame(1124, 0, true))->more);
}

TEST(MsmTime, HeadersThatNameNoInstantGiveNone) {
    // Not MSM messages, or MSM of a system without a known time (1140).
    for (const int number : {1005, 1019, 1070, 1078, 1140})
        EXPECT_FALSE(StampOf(msmtest::Frame(number, 1000, false))) << number;
    // A time field past the week or past the longest day.
    EXPECT_FALSE(StampOf(msmtest::Frame(1074, 604800000, false)));
    EXPECT_FALSE(StampOf(msmtest::Frame(1124, 1073741823, false)));
    EXPECT_FALSE(StampOf(msmtest::Frame(1084, GlonassField(2, 86401000), false)));
    // A leap second's day lasts a second longer.
    EXPECT_TRUE(StampOf(msmtest::Frame(1084, GlonassField(2, 86400500), false)));
    // Too short for the multiple-message bit.
    const msmtest::Message whole = msmtest::Frame(1074, 1000, false);
    EXPECT_FALSE(ReadMsmStamp(std::span<const uint8_t>(whole).first(9)));
    EXPECT_TRUE(ReadMsmStamp(std::span<const uint8_t>(whole).first(10)));
}

}  // namespace
