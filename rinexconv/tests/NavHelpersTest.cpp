// Bit fields of navigation words and the GLONASS day-number calendar.
#include <cstdint>

#include <gtest/gtest.h>

#include "api/BitReader.h"
#include "api/GlonassCalendar.h"

using namespace obsmill;

namespace {

TEST(GetBits, MostSignificantBitFirstAndNeverPastTheEnd) {
    const uint8_t b[4] = {0xAB, 0xCD, 0xEF, 0x01};
    struct { int pos, count; uint64_t expected; } cases[] = {
        {0, 4, 0xA},      {4, 8, 0xBC},   {0, 24, 0xABCDEF}, {20, 4, 0xF}, {7, 1, 1},  {31, 1, 1},
        {0, 32, 0xABCDEF01}, {0, 0, 0},  {3, -2, 0},        {30, 3, 0},   {-1, 4, 0}, {0, 65, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetBits(b, sizeof b, c.pos, c.count), c.expected) << c.pos << "," << c.count;
    const uint8_t ones[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(GetBits(ones, sizeof ones, 4, 64), ~uint64_t(0));
}

TEST(GlonassCalendar, DayNumberWithinTheFourYearInterval) {
    // N4 = 7: the interval 2020-2023 (GLONASS ICD 5.1, N4 counted from 1996).
    struct { int nt; int year, month, day; } cases[] = {
        {1, 2020, 1, 1},    {60, 2020, 2, 29}, {61, 2020, 3, 1},   {366, 2020, 12, 31},
        {367, 2021, 1, 1},  {425, 2021, 2, 28}, {426, 2021, 3, 1}, {1461, 2023, 12, 31}};
    for (const auto& c : cases) {
        const CalendarTime t = GlonassDayToCalendar(0.0, c.nt, 28);
        EXPECT_EQ(t.year, c.year) << c.nt;
        EXPECT_EQ(t.month, c.month) << c.nt;
        EXPECT_EQ(t.day, c.day) << c.nt;
    }
    const CalendarTime t = GlonassDayToCalendar(3661.7, 1, 28);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 1);
    EXPECT_EQ(t.second, 1.0);
}

TEST(GlonassCalendar, AbsurdDayNumbersStayInsideTheCalendar) {
    for (int nt : {0, -5, 1462, 100000}) {
        const CalendarTime t = GlonassDayToCalendar(-1.0, nt, 28);
        EXPECT_GE(t.month, 1);
        EXPECT_LE(t.month, 12);
        EXPECT_GE(t.day, 1);
        EXPECT_LE(t.day, 31);
    }
}

}  // namespace
