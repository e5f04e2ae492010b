// The week of an RTCM 3 stream from the ephemerides in it: a 10-bit GPS
// week within the 1024 weeks up to today, Galileo and BDS weeks as they
// stand, and the week most of the records give.
#include <gtest/gtest.h>

#include <vector>

#include "rtcmstream/StreamWeek.h"

namespace {

using rtcmstream::FirstDataWeek;
using rtcmstream::WeekTestimony;

WeekTestimony Gps(int week10, double toe, double dataSecond = 0.0, int turnsBefore = 0) {
    return {week10, true, toe, dataSecond, turnsBefore};
}

WeekTestimony Full(int week, double toe, double dataSecond = 0.0, int turnsBefore = 0) {
    return {week, false, toe, dataSecond, turnsBefore};
}

// The GPS records of GMSD7 (10-bit week 685, toe 597600 s, met beside data
// at the week's end) and one more record.
std::vector<WeekTestimony> Gmsd7With(const WeekTestimony& other) {
    std::vector<WeekTestimony> records(15, Gps(685, 597600, 604790));
    records.push_back(other);
    return records;
}

TEST(StreamWeek, TheWeekMostRecordsGiveWins) {
    const struct {
        const char* what;
        std::vector<WeekTestimony> records;
        int now;
        int expected;
    } cases[] = {
        // 10-bit week 685 (2012) lies more than 1024 weeks before 2026.
        {"a 2012 record read in 2026", {Gps(685, 7200, 3600)}, 2449, 1709},
        // The span that ends with today holds its first and its last week.
        {"the span's first week", {Gps(2449 % 1024, 3600, 3600)}, 2449 + 1023, 2449},
        {"the span's last week", {Gps(2449 % 1024, 3600, 3600)}, 2449, 2449},
        // A stale first record (six weeks old) is outvoted.
        {"a stale first record",
         {Gps(994, 122400, 275300), Gps(1000, 280800, 275400), Gps(1000, 273600, 275500)},
         2449,
         2024},
        // Galileo records give the week whole, and 10-bit weeks follow them
        // even outside today's span.
        {"Galileo before today's span",
         {Full(1100, 7200, 3600), Gps(1100 % 1024, 7200, 3700), Gps(1100 % 1024, 7200, 3800)},
         2449,
         1100},
        // Records met after the week's turn speak for the week before it.
        {"after the turn", {Gps(686, 7200, 100, 1), Gps(686, 7200, 200, 1)}, 2449, 1709},
        // A toe at the week's first second lies in the week after the
        // broadcast week (that of transmission).
        {"toe zero", {Gps(251, 0, 100)}, 2449, 2300},
        // Beside data at Saturday 23:58 of week 2024, and at Sunday 00:02,
        // two GPS records of toe Sunday 01:28 sent with their week of
        // transmission (10-bit 1000), a GPS record of toe Saturday 23:28 and
        // a Galileo one of 22:50: the records whose toes lie in the week's
        // first hours do not say on which side of the turn they were sent,
        // and the others date the data. (The weeks on the turn's two sides
        // tied: the stream was left undated.)
        {"records on both sides of the turn",
         {Gps(1000, 5280, 604680), Gps(1000, 5280, 604680), Gps(1000, 602880, 604680), Full(2024, 600600, 604680)},
         2449,
         2024},
        {"the same after the turn",
         {Gps(1000, 5280, 120, 1), Gps(1000, 5280, 120, 1), Gps(1000, 602880, 120, 1), Full(2024, 600600, 120, 1)},
         2449,
         2024},
        // Records of other weeks relayed among current ones (the drone's
        // log: GPS weeks 993 and 997 beside data of week 1000), their toes
        // two days from the data.
        {"stale records among current ones",
         {Gps(993, 453600, 275519.8), Gps(997, 475200, 275579.8), Gps(1000, 280800, 275639.8)},
         2449,
         2024},
        // One Galileo record of another stream (2024) does not move the week
        // fifteen GPS records of 2012 give, nor one whose week reads 0.
        {"a foreign Galileo record", Gmsd7With(Full(2305, 316800, 318945)), 2449, 1709},
        {"a Galileo record of week 0", Gmsd7With(Full(1024, 316800, 318945)), 2449, 1709},
        // Weeks after today count for nothing: BDS week field 4095 (GPS week
        // 5451), or 1356 (2712, in 2032) read in 2026.
        {"BDS weeks after today",
         {Full(5451, 3600, 3600), Full(5451, 3600, 3600), Full(2712, 3600, 3600), Gps(2449 % 1024, 3600, 3600)},
         2449,
         2449},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstDataWeek(c.records, c.now), c.expected) << c.what;
    // Nothing settles the week: the stream is left undated.
    const struct {
        const char* what;
        std::vector<WeekTestimony> records;
    } undated[] = {
        // The drone log's first minute: its one GPS record, of week 994 six
        // weeks back, and its one Galileo record of week 2024, neither
        // within hours of the data (toes 42 h before and 29 h after them).
        {"the drone log's first minute", {Gps(994, 122400, 275339.8), Full(2024, 381000, 275339.8)}},
        // Two current records, of two systems, that give two weeks.
        {"a GPS week contradicted by Galileo's", {Gps(994, 273600, 275339.8), Full(2024, 273000, 275339.8)}},
        {"two weeks tied", {Full(2000, 3600, 3600), Full(2001, 3600, 3600)}},
        // A toe more than four hours from the data, either way round the
        // week's turn.
        {"a toe hours after the data", {Gps(1000, 280800, 280800 - 4 * 3600 - 1)}},
        {"a toe hours before the data across the week's turn", {Full(2024, 600000, 4 * 3600 - 4800 + 1)}},
    };
    for (const auto& c : undated) EXPECT_FALSE(FirstDataWeek(c.records, 2449)) << c.what;
    // Records of the navigation files given with a stream speak for it
    // whatever their toes: the user chose them for its day.
    WeekTestimony given = Full(2024, 381000, 275339.8);
    given.beside = false;
    EXPECT_EQ(FirstDataWeek({given}, 2449), 2024);
    EXPECT_FALSE(FirstDataWeek({}, 2449)) << "nothing dates a stream without ephemerides";
    EXPECT_FALSE(FirstDataWeek({Full(5451, 3600, 3600)}, 2449)) << "a week after today dates nothing";
    EXPECT_EQ(FirstDataWeek({Full(2712, 3600, 3600)}, 2712), 2712) << "in 2032 that week is the data's";
}


// Data dated on a guessed day (GLONASS times of an unknown day, on Moscow's
// Sunday): the current records beside them tell how many days later they
// lie; stale records, and none at all, tell nothing.
TEST(StreamWeek, TheCurrentRecordsTellAGuessedDay) {
    using rtcmstream::DaysAfterGuess;
    // The drone's data at 04:28 on Wednesday, read as Sunday's 04:28.
    const double sunday = 275287.6 - 3 * 86400.0;
    EXPECT_EQ(DaysAfterGuess({Gps(994, 122400, sunday), Full(2024, 381000, sunday), Gps(1000, 280800, sunday),
                              Full(2024, 273000, sunday)}),
              3);
    EXPECT_FALSE(DaysAfterGuess({Gps(994, 122400 + 12 * 3600, sunday)})) << "no day makes it current";
    EXPECT_FALSE(DaysAfterGuess({})) << "nothing tells the day";
    EXPECT_FALSE(DaysAfterGuess({Gps(1000, 280800, sunday), Gps(1000, 280800 + 86400, sunday)})) << "two days tie";
}

}  // namespace
