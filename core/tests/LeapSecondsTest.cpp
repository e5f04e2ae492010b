#include "core/LeapSeconds.h"

#include <gtest/gtest.h>

namespace {

// Dates on both sides of leap seconds, with their GPS weeks and seconds
// worked out from the calendar (1980-01-06 = week 0) and GPS-UTC from
// IERS Bulletin C.
TEST(LeapSeconds, GpsMinusUtcAroundTheLeaps) {
    const struct {
        int week;
        double sow;
        int expected;
        const char* when;
    } cases[] = {
        {0, 0.0, 0, "1980-01-06"},
        {77, 259200.0, 0, "1981-06-30 24:00:00 UTC, one second before the first leap"},
        {77, 259201.0, 1, "1981-07-01 00:00:00 UTC"},
        {1355, 604799.0, 13, "2005-12-31, before the 2006 leap"},
        {1356, 14.0, 14, "2006-01-01 00:00:00 UTC"},
        {1563, 432000.0, 15, "2009-12-18, the OEMV log's day"},
        {1710, 0.0, 16, "2012-10-14, a week turn after the 2012 leap"},
        {1929, 604799.0, 17, "2016-12-31"},
        {1930, 18.0, 18, "2017-01-01 00:00:00 UTC"},
        {2400, 0.0, 18, "2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(GpsMinusUtcAt(c.week, c.sow), c.expected) << c.when;
}

}  // namespace
