#include "core/GnssTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <thread>
#include <vector>

namespace {

// Julian day number of a Gregorian date and back, by Fliegel and Van
// Flandern (Comm. ACM 11, 657, 1968): an integer method unrelated to the
// era/day-of-era arithmetic of the code under test.
long JulianDayNumber(long y, long m, long d) {
    return d - 32075 + 1461 * (y + 4800 + (m - 14) / 12) / 4 +
           367 * (m - 2 - (m - 14) / 12 * 12) / 12 - 3 * ((y + 4900 + (m - 14) / 12) / 100) / 4;
}

void CalendarFromJulianDay(long jd, int& y, int& m, int& d) {
    long l = jd + 68569;
    const long n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    const long i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const long j = 80 * l / 2447;
    d = static_cast<int>(l - 2447 * j / 80);
    l = j / 11;
    m = static_cast<int>(j + 2 - 12 * l);
    y = static_cast<int>(100 * (n - 49) + i + l);
}

const long kGpsOriginJd = JulianDayNumber(1980, 1, 6);

class GnssTime : public ::testing::Test {
protected:
    void SetUp() override { SetTimeSystem(kTimeSystemGps, 800, 18); }
    void TearDown() override { SetTimeSystem(kTimeSystemGps, 800, 18); }
};

// Every day from the GPS origin to the end of 2100 against the independent
// Julian-day count: date to day number, calendar to week/seconds, and back.
TEST_F(GnssTime, EveryDayFrom1980To2100MatchesJulianDayCount) {
    const long last = JulianDayNumber(2100, 12, 31);
    for (long jd = kGpsOriginJd; jd <= last; ++jd) {
        int y = 0, m = 0, d = 0;
        CalendarFromJulianDay(jd, y, m, d);
        const int gpsDay = static_cast<int>(jd - kGpsOriginJd);
        const std::optional<int> days = DateToGpsDay(y * 10000 + m * 100 + d);
        ASSERT_TRUE(days.has_value()) << y << "-" << m << "-" << d;
        ASSERT_EQ(*days, gpsDay) << y << "-" << m << "-" << d;
        if (y < 2080) {
            ASSERT_EQ(DateToGpsDay((y % 100) * 10000 + m * 100 + d), gpsDay);
        }

        int week = -1;
        double sow = -1;
        ASSERT_TRUE(CalendarToGpsTime(week, sow, y, m, d, 13, 45, 12.25));
        ASSERT_EQ(week, gpsDay / 7);
        ASSERT_EQ(sow, (gpsDay % 7) * 86400.0 + 13 * 3600 + 45 * 60 + 12.25);

        int cy = 0, cm = 0, cd = 0, hh = 0, mi = 0, ss = 0;
        GpsToCalendar(week, static_cast<int>(sow), cy, cm, cd, hh, mi, ss);
        ASSERT_EQ(cy * 10000 + cm * 100 + cd, y * 10000 + m * 100 + d);
        ASSERT_EQ(hh * 3600 + mi * 60 + ss, 13 * 3600 + 45 * 60 + 12);

        GpsDateTime t;
        t.SetGpsTime(week, sow);
        ASSERT_EQ(t.year * 10000 + t.month * 100 + t.day, y * 10000 + m * 100 + d);
        ASSERT_DOUBLE_EQ(t.second, 12.25);
    }
}

// In UTC every GPS day start lands on the previous day, 18 s before
// midnight; in local time +8 it is 07:59:42 of the same day.
TEST_F(GnssTime, DisplayShiftAcrossEveryDayAndWeekBoundary) {
    const long last = JulianDayNumber(2100, 12, 31);
    for (long jd = kGpsOriginJd + 1; jd <= last; ++jd) {
        const int gpsDay = static_cast<int>(jd - kGpsOriginJd);
        int py = 0, pm = 0, pd = 0, y = 0, m = 0, d = 0;
        CalendarFromJulianDay(jd - 1, py, pm, pd);
        CalendarFromJulianDay(jd, y, m, d);
        for (int mode : {kTimeSystemUtc, kTimeSystemLocal}) {
            SetTimeSystem(mode, 800, 18);
            int cy = 0, cm = 0, cd = 0, hh = 0, mi = 0, ss = 0;
            GpsToCalendar(gpsDay / 7, (gpsDay % 7) * 86400, cy, cm, cd, hh, mi, ss);
            if (mode == kTimeSystemUtc) {
                ASSERT_EQ(cy * 10000 + cm * 100 + cd, py * 10000 + pm * 100 + pd);
                ASSERT_EQ(hh * 3600 + mi * 60 + ss, 86400 - 18);
            } else {
                ASSERT_EQ(cy * 10000 + cm * 100 + cd, y * 10000 + m * 100 + d);
                ASSERT_EQ(hh * 3600 + mi * 60 + ss, 8 * 3600 - 18);
            }
            int week = 0, sec = 0;
            ASSERT_TRUE(DisplayCalendarToGpsTime(week, sec, cy, cm, cd, hh, mi, ss));
            ASSERT_EQ(week, gpsDay / 7);
            ASSERT_EQ(sec, (gpsDay % 7) * 86400);
        }
    }
}

// Leap seconds from the IERS bulletins: at each introduction, GPS time
// minus the new count is midnight UTC of that date.
TEST_F(GnssTime, UtcAtLeapSecondIntroductions) {
    struct Leap { int y, m, d, gpsMinusUtc; };
    const Leap leaps[] = {{1981, 7, 1, 1},   {1988, 1, 1, 5},   {1999, 1, 1, 13},
                          {2006, 1, 1, 14},  {2009, 1, 1, 15},  {2012, 7, 1, 16},
                          {2015, 7, 1, 17},  {2017, 1, 1, 18}};
    for (const Leap& l : leaps) {
        SetTimeSystem(kTimeSystemUtc, 0, l.gpsMinusUtc);
        const int gpsDay = static_cast<int>(JulianDayNumber(l.y, l.m, l.d) - kGpsOriginJd);
        int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
        GpsToCalendar(gpsDay / 7, (gpsDay % 7) * 86400 + l.gpsMinusUtc, y, m, d, hh, mi, ss);
        EXPECT_EQ(y * 10000 + m * 100 + d, l.y * 10000 + l.m * 100 + l.d);
        EXPECT_EQ(hh * 3600 + mi * 60 + ss, 0) << l.y;
    }
}

TEST_F(GnssTime, WeekRolloverDates) {
    struct Rollover { int week, y, m, d; };
    // Published starts of GPS weeks 1024 and 2048 (the 10-bit rollovers).
    for (const Rollover& r : {Rollover{0, 1980, 1, 6}, Rollover{1024, 1999, 8, 22},
                              Rollover{2048, 2019, 4, 7}, Rollover{3072, 2038, 11, 21}}) {
        int week = -1;
        double sow = -1;
        ASSERT_TRUE(CalendarToGpsTime(week, sow, r.y, r.m, r.d, 0, 0, 0));
        EXPECT_EQ(week, r.week);
        EXPECT_EQ(sow, 0.0);
        int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
        GpsToCalendar(r.week - 1, 604799, y, m, d, hh, mi, ss);
        EXPECT_EQ(hh * 10000 + mi * 100 + ss, 235959);
        EXPECT_EQ(JulianDayNumber(y, m, d) + 1, JulianDayNumber(r.y, r.m, r.d));
    }
}

TEST_F(GnssTime, DisplayShiftExamples) {
    struct Case { int mode, zone, week, sec, expWeek, expSec; };
    const Case cases[] = {
        {kTimeSystemGps, 800, 2000, 10, 2000, 10},
        {kTimeSystemUtc, 800, 2000, 10, 1999, 604792},
        {kTimeSystemLocal, 800, 2000, 604790, 2001, 28772},
        // landing on the week's end is the next week's start
        {kTimeSystemLocal, 800, 2000, 604800 - 28800 + 18, 2001, 0},
        // negative zones stay inside the week in both directions
        {kTimeSystemLocal, -500, 2000, 100, 1999, 604800 + 100 - 18 - 18000},
        {kTimeSystemLocal, -550, 2000, 19818, 2000, 0},
        {kTimeSystemLocal, 550, 2000, 604790, 2001, 19800 - 28},
    };
    for (const Case& c : cases) {
        SetTimeSystem(c.mode, c.zone, 18);
        int week = c.week, sec = c.sec;
        GpsToDisplayTime(week, sec);
        EXPECT_EQ(week, c.expWeek) << c.mode << " " << c.zone << " " << c.sec;
        EXPECT_EQ(sec, c.expSec) << c.mode << " " << c.zone << " " << c.sec;
        DisplayToGpsTime(week, sec);
        EXPECT_EQ(week, c.week);
        EXPECT_EQ(sec, c.sec);
    }
}

TEST_F(GnssTime, NegativeZoneNeverGivesNegativeClock) {
    SetTimeSystem(kTimeSystemLocal, -1200, 18);
    for (int sec : {0, 17, 18, 43217, 43218, 604799}) {
        int y = 0, m = 0, d = 0, hh = -1, mi = -1, ss = -1;
        GpsToCalendar(2100, sec, y, m, d, hh, mi, ss);
        EXPECT_GE(hh, 0);
        EXPECT_GE(mi, 0);
        EXPECT_GE(ss, 0);
        int week = 2100, s = sec;
        GpsToDisplayTime(week, s);
        EXPECT_GE(s, 0);
        EXPECT_LT(s, 604800);
    }
}

TEST_F(GnssTime, DateToGpsDayForms) {
    struct Case { int date; long days; };
    const Case cases[] = {{20210101, 14971}, {210101, 14971}, {800106, 0},    {0, 0},
                          {-5, -5},          {800105, 0},     {800104, -1},   {19800106, 0},
                          {20210230, JulianDayNumber(2021, 3, 2) - kGpsOriginJd},
                          {19700101, JulianDayNumber(1970, 1, 1) - kGpsOriginJd + 1}};
    for (const Case& c : cases) {
        const std::optional<int> days = DateToGpsDay(c.date);
        ASSERT_TRUE(days.has_value()) << c.date;
        EXPECT_EQ(*days, c.days) << c.date;
    }
}

// Impossible dates come back as "no value" rather than an exception, so a
// file reader can skip the record and go on.
TEST_F(GnssTime, ImpossibleDateIsAnErrorReturn) {
    for (int date : {20210001, 20211301, 20210100, 20210132, 19691231, 18991231, 1000101}) {
        EXPECT_FALSE(DateToGpsDay(date).has_value()) << date;
        int week = 77;
        double sow = 5;
        EXPECT_FALSE(CalendarToGpsTime(week, sow, date / 10000, date / 100 % 100, date % 100, 0, 0, 0));
        EXPECT_EQ(week, 77);
        EXPECT_EQ(sow, 5);
        int w = 77, s = 5;
        EXPECT_FALSE(DisplayCalendarToGpsTime(w, s, date / 10000, date / 100 % 100, date % 100, 0, 0, 0));
        EXPECT_EQ(w, 77);
    }
    // fields that would pack into another valid date
    struct Fields { int y, m, d; };
    for (const Fields& f : {Fields{2021, 0, 101}, Fields{2021, 1, 100}, Fields{2021, 13, 1}, Fields{-1, 1, 1},
                            Fields{2021, 1, -1}, Fields{1000000, 1, 1}}) {
        int week = 77;
        double sow = 5;
        EXPECT_FALSE(CalendarToGpsTime(week, sow, f.y, f.m, f.d, 0, 0, 0)) << f.y << " " << f.m << " " << f.d;
        EXPECT_EQ(week, 77);
    }
    // a failure leaves the cache alone
    EXPECT_EQ(DateToGpsDay(20210101), 14971);
    EXPECT_FALSE(DateToGpsDay(20210132).has_value());
    EXPECT_EQ(DateToGpsDay(20210101), 14971);
}

TEST_F(GnssTime, DayCacheIsSafeAcrossThreads) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 20000; ++i) {
                const int y = 1990 + (i + t) % 50, m = 1 + i % 12, d = 1 + i % 28;
                const std::optional<int> days = DateToGpsDay(y * 10000 + m * 100 + d);
                if (!days || *days != JulianDayNumber(y, m, d) - kGpsOriginJd) ++wrong[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

TEST_F(GnssTime, CalendarExamples) {
    int week = 0;
    double sow = 0;
    ASSERT_TRUE(CalendarToGpsTime(week, sow, 2021, 1, 1, 0, 0, 0));
    EXPECT_EQ(week, 2138);
    EXPECT_EQ(sow, 432000.0);
    EXPECT_TRUE(IsValidCalendarTime(2, 30, 0, 0, 0));
    EXPECT_FALSE(IsValidCalendarTime(13, 1, 0, 0, 0));
    EXPECT_FALSE(IsValidCalendarTime(1, 1, 0, -1, 0));
    EXPECT_FALSE(IsValidCalendarTime(1, 1, 0, 0, 60));
}

TEST_F(GnssTime, Texts) {
    std::string date, time;
    FormatGpsDateTime(2138, 432000 + 0.9999, date, time);
    EXPECT_EQ(date, "2021-01-01");
    EXPECT_EQ(time, "00:00:00.999");
    SetTimeSystem(kTimeSystemLocal, 800, 18);
    FormatGpsDateTime(2138, 432000 + 3723.5, date, time);
    EXPECT_EQ(date, "2021-01-01");
    EXPECT_EQ(time, "09:01:45.500");

    EXPECT_EQ(FormatDuration(3725), "01:02:05");
    EXPECT_EQ(FormatClockTime(90061.7), "1:01");
    EXPECT_EQ(FormatClockTime(604799), "23:59");

    GpsDateTime t;
    t.SetGpsTime(2138, 432000 + 3723.5);
    EXPECT_EQ(t.Format(0), " 1:02:03.50");
    EXPECT_EQ(t.Format(1), " 435723.50");
    EXPECT_EQ(t.Format(2), "  3723.50");
    t.SetSecondsOfDay(86400 + 61.25);
    EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, 19880106);
    EXPECT_EQ(t.Format(0), " 0:01:01.25");
    t.SetClock(-0.5);
    EXPECT_EQ(t.Format(0), " 0:00      ");
    EXPECT_EQ(t.year, 1988);
}

TEST_F(GnssTime, HoursTextsRoundTrip) {
    struct Case { const char* text; double hours; };
    const Case cases[] = {{"5:30", 5.5},   {"-5:30", -5.5}, {"5:45", 5.75},  {"-0:30", -0.5},
                          {"8:00", 8.0},   {"5:20", 5 + 20 / 60.0}, {"-9:30", -9.5}, {"0:00", 0.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseHours(c.text), c.hours) << c.text;
        EXPECT_EQ(FormatHours(c.hours), c.text);
    }
    EXPECT_DOUBLE_EQ(ParseHours("8"), 8.0);
    EXPECT_DOUBLE_EQ(ParseHours("5.5"), 5.5);
    EXPECT_DOUBLE_EQ(ParseHours("x:30"), 0.0);
    EXPECT_DOUBLE_EQ(ParseHours(" :30"), 0.0);
    EXPECT_DOUBLE_EQ(ParseHours(" .5:30"), 1.0);
    EXPECT_EQ(FormatHours(5.75), "5:45");
}

// A decimal-comma locale must not change texts or parsing.
TEST_F(GnssTime, TextsIgnoreTheLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    GpsDateTime t;
    t.SetGpsTime(2138, 3723.5);
    const std::string text = t.Format(0);
    const double hours = ParseHours("5.5");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, " 1:02:03.50");
    EXPECT_DOUBLE_EQ(hours, 5.5);
}

}  // namespace
