// The week of an RTCM 3 stream from the ephemerides in it: a 10-bit GPS
// week within the 1024 weeks up to today, Galileo and BDS weeks as they
// stand, and the week most of the records give: those current for the data
// first, else all of them, the data placed at or after each.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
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
        // Beside data at Saturday 23:58 of week 2024, two GPS records of
        // toe Sunday 01:28 sent with their week of transmission (10-bit
        // 1000), a GPS record of toe Saturday 23:28 and a Galileo one of
        // 22:50: the records whose toes lie in the week's first hours do not
        // say on which side of the turn they were sent, and the others date
        // the data. (The weeks on the turn's two sides tied: the stream was
        // left undated.)
        {"records on both sides of the turn",
         {Gps(1000, 5280, 604680), Gps(1000, 5280, 604680), Gps(1000, 602880, 604680), Full(2024, 600600, 604680)},
         2449,
         2024},
        // The same records beside data at Sunday 00:02, after the turn, of a
        // stream that began before it: with their toes' weeks, and each with
        // the week it was sent in, that of the data beside it (10-bit 1001,
        // 2025). (Read as sent the week before its toe's, the records of
        // Sunday 01:28 put the data in one week with the others read as
        // their toes': a week late.) These records written with the week
        // before for the toes of Sunday 01:28 alone, as if sent before the
        // turn though logged after it, read as the data of the week before
        // written by a receiver (10-bit 1000 on each record) and are no row.
        {"the same after the turn, their toes' weeks",
         {Gps(1001, 5280, 120, 1), Gps(1001, 5280, 120, 1), Gps(1000, 602880, 120, 1), Full(2024, 600600, 120, 1)},
         2449,
         2024},
        {"the same after the turn, the weeks they were sent in",
         {Gps(1001, 5280, 120, 1), Gps(1001, 5280, 120, 1), Gps(1001, 602880, 120, 1), Full(2025, 600600, 120, 1)},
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
        // One record alone, more than four hours from the data, either way
        // round the week's turn: it may be a stale one.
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

namespace {

constexpr double kWeekS = 604800.0;
constexpr double kDayS = 86400.0;
constexpr double kHourS = 3600.0;

// The GPS ephemerides of the shared drone log (24 October 2018, GPS week
// 2024, 10-bit week 1000, its first epoch at 275287.6 s): four current
// ones and three the receiver kept from weeks 2017 to 2021, each with the
// time after the first epoch of the data it lies beside.
struct DroneRecord {
    double afterFirstS;
    int week;
    double toe;
};
constexpr DroneRecord kDroneRecords[] = {
    {52.4, 2018, 122400}, {112.4, 2024, 280800}, {172.4, 2024, 273600}, {232.4, 2017, 453600},
    {292.4, 2021, 475200}, {352.4, 2024, 280800}, {412.4, 2024, 280800},
};
constexpr double kDroneFirstS = 2024 * kWeekS + 275287.6;

// How a sender writes a record's week around the week's turn.
enum class WeekForm {
    Toe,  // the toe's own week (as RTKLIB writes it)
    // A toe in a week's first two hours beside data before the turn: the
    // week before, the week it was sent in (as the GPS signal gives it).
    Transmission,
    SentAfter,   // as Transmission, and a toe before a turn the record is sent after: the week after
    // Every record, current or not, the week it was sent in, as a receiver
    // logs what it receives: the week of the data beside it; for a GPS toe
    // at the week's first second, broadcast wholly before it, the week before.
    DataBeside,
};

// The drone's records as a stream gives them: its data moved `dataLaterS`
// later, its records `recordsLaterS` later (toes and weeks), each record
// beside the data it lies beside in the log or all at the stream's start,
// their weeks written in `form`.
std::vector<WeekTestimony> DroneStream(double dataLaterS, double recordsLaterS, WeekForm form = WeekForm::Toe,
                                       bool atStart = false) {
    std::vector<WeekTestimony> records;
    const double first = kDroneFirstS + dataLaterS;
    for (const DroneRecord& r : kDroneRecords) {
        const double toeTime = r.week * kWeekS + r.toe + recordsLaterS;
        const int toeWeek = static_cast<int>(std::floor(toeTime / kWeekS));
        const double toe = toeTime - toeWeek * kWeekS;
        const double beside = first + (atStart ? 0.0 : r.afterFirstS);
        const int besideWeek = static_cast<int>(std::floor(beside / kWeekS));
        int week = toeWeek;
        if (form == WeekForm::DataBeside) week = toe == 0.0 ? toeWeek - 1 : besideWeek;
        if ((form == WeekForm::Transmission || form == WeekForm::SentAfter) && toe < 2 * kHourS &&
            besideWeek < toeWeek)
            week -= 1;
        if (form == WeekForm::SentAfter && besideWeek > toeWeek && beside - toeTime <= 4 * kHourS) week += 1;
        records.push_back(Gps(week % 1024, toe, beside - besideWeek * kWeekS,
                              besideWeek - static_cast<int>(std::floor(first / kWeekS))));
    }
    return records;
}

// Whether every record that can be current for the data beside it lies on
// the other side of the week's turn from those data.
bool EveryCurrentRecordAcrossTheTurn(const std::vector<WeekTestimony>& records) {
    bool any = false;
    for (const WeekTestimony& t : records) {
        if (!rtcmstream::CanBeCurrent(t)) continue;
        if (std::fabs(t.toe - t.dataSecond) < kWeekS / 2) return false;
        any = true;
    }
    return any;
}

int WeekOf(double gpsSeconds) { return static_cast<int>(std::floor(gpsSeconds / kWeekS)); }

std::string Hours(double s) {
    const double sow = s - WeekOf(s) * kWeekS;
    char text[64];
    std::snprintf(text, sizeof text, "day %d %05.2f h", static_cast<int>(sow / kDayS), std::fmod(sow, kDayS) / kHourS);
    return text;
}

}  // namespace

// The drone log's data moved one to six days later, at several hours of the
// day, its ephemerides left (the data moved in time, as a damaged or edited
// log shows them): no record is current for the data, or only one of the
// three stale ones (moved two days, G09 of week 2017, toe Friday 06:00,
// lies 92 minutes from them): the week the records give, the data placed
// at or after them, dates them, and the source says how far the nearest
// record that dated them lies. (Nothing voted where no record was current,
// and G09 alone dated the Friday data seven weeks early.)
TEST(StreamWeek, DataDaysFromTheirRecordsTakeTheWeekTheRecordsGive) {
    int rows = 0;
    std::vector<double> laters;
    for (int days = 1; days <= 6; ++days)
        for (const double hours : {0.0, 7.5, 15.5, 19.5})
            laters.push_back(days * kDayS + hours * kHourS);
    // Saturday 20:00, 23:56 (across the turn) and Sunday 00:00:07.
    for (const double minutes : {15 * 60.0 + 32, 19 * 60.0 + 28, 19 * 60.0 + 32})
        laters.push_back(3 * kDayS + minutes * 60.0);
    for (const double later : laters) {
        const std::vector<WeekTestimony> records = DroneStream(later, 0.0);
        const std::string what = "data at " + Hours(kDroneFirstS + later);
        rtcmstream::WeekSource source;
        EXPECT_EQ(FirstDataWeek(records, 2449, &source), WeekOf(kDroneFirstS + later)) << what;
        ASSERT_TRUE(source.daysFromData.has_value()) << what;
        // The nearest record: toe Wednesday 06:00, met 112 s after the first epoch.
        EXPECT_NEAR(*source.daysFromData, (later - 5400.0) / kDayS, 1e-6) << what;
        EXPECT_FALSE(source.wholeWeek) << what;
        ++rows;
    }
    // The log as recorded: a stale record ahead of the current ones is
    // outvoted, in the whole log and in its first 1000 epochs (200 s: the
    // stale record and two current ones); its first minute holds the stale
    // record alone, which dates nothing.
    rtcmstream::WeekSource source;
    const std::vector<WeekTestimony> whole = DroneStream(0.0, 0.0);
    EXPECT_EQ(FirstDataWeek(whole, 2449, &source), 2024);
    EXPECT_FALSE(source.daysFromData.has_value()) << "current records dated it";
    EXPECT_EQ(FirstDataWeek({whole.begin(), whole.begin() + 3}, 2449), 2024);
    EXPECT_FALSE(FirstDataWeek({whole.front()}, 2449));
    // Moved two days, G09 alone lies within hours of the data: it does not
    // outvote the rest.
    const std::vector<WeekTestimony> friday = DroneStream(2 * kDayS, 0.0);
    EXPECT_TRUE(rtcmstream::CanBeCurrent(friday[3]));
    EXPECT_EQ(FirstDataWeek(friday, 2449), 2024);
    // The data of week 2025 (moved five days, the Monday after) lie in the
    // first week at or after the records of week 2024.
    EXPECT_EQ(FirstDataWeek(DroneStream(5 * kDayS, 0.0), 2449), 2025);
    std::printf("[ figures  ] %d moves of the drone's data from its ephemerides dated by them\n", rows);
}

// The drone log moved with its ephemerides to start every 4 minutes from
// GPS Saturday 20:00 to Sunday 04:00, its ephemerides beside the data or
// all at the start, their toes also two hours earlier or later than the
// data, and their weeks written as the toe's, as the week they were sent
// in for toes in a week's first two hours beside data before the turn, or
// also as the week after for toes before a turn the record is sent after
// (the record of Saturday 23:32 beside the data of Sunday 00:00:07 carries
// the week after), or every record, current or stale, with the week of the
// data beside it: each stream's first data are dated in their own week.
// (The record sent after the turn with the week after was read a week
// late, and with no other certain record the stream was dated a week late;
// beside the records of Sunday's first hours, read as sent the week before
// their toe's, the streams from Sunday 00:00 to 00:40, and from 01:00 to
// 02:40 with toes two hours earlier, still were.) Where every current
// record lies across the turn from the data beside it (toes two hours
// earlier, data from Sunday 00:00 to 00:47; toes two hours later, data
// from Saturday 22:28 on), the records with the weeks they were sent in
// read as the records of the week before or after written with their
// toe's week, which are taken: those rows are left out.
// (The weeks of transmission once gave the week before to a toe of a
// week's first hours beside data after the turn too, a record logged after
// the turn saying it was sent before it: beside a record before the turn
// those streams carry the weeks a receiver writes for the data a week
// earlier, and are read so.)
TEST(StreamWeek, EveryFormOfTheWeekAroundTheTurnDatesTheData) {
    int rows = 0, across = 0;
    for (double start = 6 * kDayS + 20 * kHourS; start <= 7 * kDayS + 4 * kHourS; start += 240.0) {
        const double later = std::round((2024 * kWeekS + start - kDroneFirstS) / 240.0) * 240.0;
        for (const double records : {0.0, -2 * kHourS, 2 * kHourS})
            for (const WeekForm form :
                 {WeekForm::Toe, WeekForm::Transmission, WeekForm::SentAfter, WeekForm::DataBeside})
                for (const bool atStart : {false, true}) {
                    if (form == WeekForm::SentAfter && records < 0 && start >= 7 * kDayS &&
                        start < 7 * kDayS + kHourS)
                        continue;
                    const std::vector<WeekTestimony> stream = DroneStream(later, later + records, form, atStart);
                    if (form == WeekForm::DataBeside && EveryCurrentRecordAcrossTheTurn(stream)) {
                        ++across;
                        continue;
                    }
                    EXPECT_EQ(FirstDataWeek(stream, 2449), WeekOf(kDroneFirstS + later))
                        << "from " << Hours(kDroneFirstS + later) << ", toes " << records / kHourS
                        << " h moved, form " << static_cast<int>(form) << (atStart ? ", at the start" : "");
                    ++rows;
                }
    }
    std::printf("[ figures  ] %d streams around the turn dated in their week; %d with every current record across "
                "the turn and the weeks of the data beside them left out\n",
                rows, across);
}

// Streams whose only ephemerides have toes in a week's first two hours:
// the records of Sunday 00:32 and 01:28 (the drone's current ones moved
// there) beside data from Saturday 23:00 to Sunday 01:00. Written with the
// toe's week they date the data on either side of the turn; a GPS record
// of toe 0 (broadcast wholly in the week before) carries the week it was
// sent in; records beside data on both sides of the turn carry each the
// week it was sent in. (Beside Saturday's data alone, records with the
// week they were sent in, the week before their toe's, are byte for byte
// the records of the week before written with their toes' weeks beside
// that week's Saturday, the rows at -3600 and -600 a week earlier: they
// are read so, a week early.)
TEST(StreamWeek, RecordsOfAWeeksFirstHoursAloneDateTheData) {
    for (const double data : {-3600.0, -600.0, 600.0, 3600.0}) {
        const int week = data < 0 ? 2024 : 2025;
        const double second = data < 0 ? kWeekS + data : data;
        const int turns = 0;
        const std::vector<WeekTestimony> records = {Gps(1001, 1920, second, turns), Gps(1001, 5280, second, turns),
                                                    Gps(1001, 5280, second, turns)};
        EXPECT_EQ(FirstDataWeek(records, 2449), week) << data;
        EXPECT_EQ(FirstDataWeek({Gps(1000, 0, second, turns)}, 2449), week) << data;
    }
    // The records of Sunday 01:28 beside data from Saturday 23:56, each with
    // the week it was sent in: the week before the turn's beside Saturday
    // 23:58, the week after beside Sunday 00:02 and 00:03.
    EXPECT_EQ(FirstDataWeek({Gps(1000, 5280, 604680), Gps(1001, 5280, 120, 1), Gps(1001, 5280, 180, 1)}, 2449), 2024);
}
