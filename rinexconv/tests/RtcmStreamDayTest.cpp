// Which days obsforge writes an RTCM 3 stream's epochs on: the day given
// with --DATE dates the stream's time line, not a damaged first record;
// every GPS week of data is written, 1024 among them; and a Galileo or BDS
// week before that system's first broadcast dates nothing. Where a stream
// holds MSM4 epochs that give no observation file, obsforge says so
// instead of saying there are none.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ObsmillTestSupport.h"
#include "Str2strSupport.h"
#include "api/BitReader.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "rtcmstream/Frames.h"
#include "rtcmstream/StreamWeek.h"

using namespace obsmill_test;

namespace {

namespace fs = std::filesystem;
using Frame = std::vector<uint8_t>;

constexpr int64_t kDayMs = 86400000;
constexpr double kWeekS = 604800.0;

uint64_t Bits(const Frame& f, int pos, int count) { return obsmill::GetBits(f.data(), f.size(), pos, count); }
int TypeOf(const Frame& f) { return int(Bits(f, 24, 12)); }
bool IsMsm(int type) { return type >= 1071 && type <= 1137 && type % 10 >= 1 && type % 10 <= 7; }

// The frames of a stream, each MSM frame with the number of its epoch (an
// epoch ends with the MSM frame whose multiple-message bit is clear), -1
// for the others.
struct Stream {
    std::vector<Frame> frames;
    std::vector<int> epochOf;
    int epochs = 0;

    Frame Bytes() const {
        Frame bytes;
        for (const Frame& f : frames) Append(bytes, f);
        return bytes;
    }
};

Stream StreamOf(const std::string& path) {
    Stream s;
    s.frames = FrameBytesOf(path);
    for (const Frame& f : s.frames) {
        s.epochOf.push_back(IsMsm(TypeOf(f)) ? s.epochs : -1);
        if (IsMsm(TypeOf(f)) && Bits(f, 78, 1) == 0) ++s.epochs;
    }
    return s;
}

// The epochs [first, first + run) moved by `ms` within their system's
// week (GLONASS keeps its day of week and time of day), sealed again.
Stream Moved(Stream s, int first, int run, int64_t ms) {
    for (size_t i = 0; i < s.frames.size(); ++i) {
        if (s.epochOf[i] < first || s.epochOf[i] >= first + run) continue;
        s.frames[i] = rtcmtest::MsmFrameMovedMs(s.frames[i], ms, rtcmstream::Crc24q);
    }
    return s;
}

// The same frames, every one that is no observation ahead of the first
// observation, as a logger that starts with the receiver's stored
// ephemerides records them.
Stream EphemeridesFirst(const Stream& s) {
    Stream out = s;
    out.frames.clear();
    out.epochOf.clear();
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < s.frames.size(); ++i)
            if ((s.epochOf[i] < 0) == (pass == 0)) {
                out.frames.push_back(s.frames[i]);
                out.epochOf.push_back(s.epochOf[i]);
            }
    return out;
}

// The observations alone.
Stream ObservationsOnly(const Stream& s) {
    Stream out = s;
    out.frames.clear();
    out.epochOf.clear();
    for (size_t i = 0; i < s.frames.size(); ++i)
        if (s.epochOf[i] >= 0) {
            out.frames.push_back(s.frames[i]);
            out.epochOf.push_back(s.epochOf[i]);
        }
    return out;
}

// The same frames with the week field of every ephemeris of `type` set.
Stream WithEphemerisWeek(Stream s, int type, int field) {
    for (Frame& f : s.frames) {
        if (TypeOf(f) != type) continue;
        rtcmtest::SetBits(f, 42, type == 1042 ? 13 : 12, uint64_t(field));
        rtcmtest::Reseal(f, rtcmstream::Crc24q);
    }
    return s;
}

// The civil date of a GPS day number (days from 1980-01-06).
struct Civil {
    int year, month, day;
};
Civil CivilOfGpsDay(int64_t gpsDay) {
    const int64_t z = gpsDay + 3657 + 719468;   // days from 0000-03-01
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// GPS seconds of a RINEX epoch (the calendar of GPS time) from 1980-01-06.
double GpsSecondsOf(const RinexEpoch& e) {
    const int y = e.year - (e.month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (e.month + (e.month > 2 ? -3 : 9)) + 2) / 5 + e.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468 - 3657;
    return days * 86400.0 + e.hour * 3600.0 + e.minute * 60.0 + e.second;
}

// One obsforge run: exit status, what it said on standard error, and the
// observations it wrote under the name of `yy`.
struct ForgeRun {
    int exitCode = -1;
    std::string said;
    RinexObsFile obs;
    std::vector<double> seconds;   // GPS seconds of the written epochs
};

ForgeRun Obsforge(const fs::path& folder, const Frame& bytes, const char* date, int yy,
                  const std::string& options = "--A 1 --Interval 0") {
    fs::create_directories(folder);
    const fs::path input = folder / "stream.rtcm3";
    WriteBytes(input.string(), bytes);
    const fs::path said = folder / "said.txt";
    ForgeRun run;
    run.exitCode = str2str_test::RunCommand(std::string("'") + OBSFORGE_PATH + "' --filename '" + input.string() +
                                            "' --VER 5 " + options + " --SEPNAV 1" +
                                            (date ? std::string(" --DATE ") + date : "") + " --FileTYPE 1 >/dev/null 2>'" +
                                            said.string() + "'");
    for (const std::string& line : ReadLines(said.string())) run.said += line + "\n";
    char name[32];
    std::snprintf(name, sizeof name, "stream.%02dO", yy % 100);
    if (fs::exists(folder / name)) run.obs = ReadRinexObs((folder / name).string());
    for (const RinexEpoch& e : run.obs.epochs) run.seconds.push_back(GpsSecondsOf(e));
    return run;
}

// The shared drone log of 24 October 2018 (MSM5, 5 Hz, GPS week 2024) in
// its MSM4 form with its own ephemerides: 2341 epochs from Wednesday
// 04:28:07.
class DroneDays : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path source = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
        VTEST_REQUIRE_DATA(source);
        if (!str2str_test::HaveStr2str())
            GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
        m_stream = StreamOf(
            str2str_test::Msm4StreamWithOwnEphemeridesOf(m_dir.Path(), source, "drone.rtcm3", rtcmstream::Crc24q));
        ASSERT_EQ(m_stream.epochs, 2341);
        const ForgeRun whole = Convert(m_stream.Bytes(), nullptr, 18);
        ASSERT_EQ(whole.exitCode, 0) << whole.said;
        ASSERT_EQ(whole.seconds.size(), 2341u) << whole.said;
        m_wholeSeconds = whole.seconds;
        ASSERT_EQ(int64_t(m_wholeSeconds.front()) / int64_t(kWeekS), 2024);
    }

    ForgeRun Convert(const Frame& bytes, const char* date, int yy, const std::string& options = "--A 1 --Interval 0") {
        return Obsforge(m_dir.Path() / ("run" + std::to_string(++m_runs)), bytes, date, yy, options);
    }

    TempDir m_dir;
    int m_runs = 0;
    Stream m_stream;
    std::vector<double> m_wholeSeconds;
};

// The log moved as a whole (its epochs and its ephemerides) to a Saturday
// evening, its first epoch then a day ahead of the rest (Sunday, the next
// GPS week): the day given (the Saturday, as the conversion dialog passes
// the day the import shows) and the stream's own ephemerides, wherever
// they lie in it, date the other 2340 epochs on that Saturday; undamaged,
// across midnight into the next week, all of them go on from that
// Saturday. (The given week was paired with the first record's second:
// all 2340 were written a week early, on 20 October.)
TEST_F(DroneDays, TheDayOfTheTimeLineDatesItNotADamagedFirstRecord) {
    const int saturday2000 = 3 * 86400 + 15 * 3600 + 32 * 60;   // Wednesday 04:28:07.6 to Saturday 20:00:07.6
    const int saturday2356 = 3 * 86400 + 19 * 3600 + 28 * 60;   // to Saturday 23:56:07.6, ending on Sunday
    const struct {
        const char* what;
        int shiftS;
        bool firstAhead;   // the first epoch then a day ahead
        bool ephemeridesFirst;
        const char* date;
    } cases[] = {
        {"Saturday 20:00, the first a day ahead, the day given", saturday2000, true, false, "2018/10/27"},
        {"the same dated by its ephemerides", saturday2000, true, false, nullptr},
        {"the same, its ephemerides ahead of the data, the day given", saturday2000, true, true, "2018/10/27"},
        {"the same dated by its ephemerides ahead of the data", saturday2000, true, true, nullptr},
        {"Saturday 23:56, across the week's turn, the day given", saturday2356, false, false, "2018/10/27"},
        {"the same dated by its ephemerides", saturday2356, false, false, nullptr},
        {"the same, the first a day ahead, the day given", saturday2356, true, false, "2018/10/27"},
        {"the same dated by its ephemerides", saturday2356, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stream moved = Moved(m_stream, 0, m_stream.epochs, int64_t(c.shiftS) * 1000);
        for (Frame& f : moved.frames) f = rtcmtest::ShiftedEphemerisFrame(f, c.shiftS, rtcmstream::Crc24q);
        if (c.firstAhead) moved = Moved(moved, 0, 1, kDayMs);
        if (c.ephemeridesFirst) moved = EphemeridesFirst(moved);
        const ForgeRun run = Convert(moved.Bytes(), c.date, 18);
        ASSERT_EQ(run.exitCode, 0) << run.said;
        ASSERT_TRUE(run.obs.error.empty()) << run.obs.error;
        std::vector<double> expected(m_wholeSeconds.begin() + (c.firstAhead ? 1 : 0), m_wholeSeconds.end());
        for (double& s : expected) s += c.shiftS;
        ASSERT_EQ(run.seconds.size(), expected.size()) << run.said;
        EXPECT_EQ(run.obs.epochs.front().Key().substr(0, 10), "2018-10-27") << run.obs.epochs.front().Key();
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(run.seconds[i], expected[i], 1e-6) << "epoch " << i << " " << run.obs.epochs[i].Key();
    }
}

// The log's GLONASS messages alone (each its epoch's last), with or without
// the day of week they carry (day 7: the sender does not know it), and no
// ephemeris: only a day given dates them.
Stream GlonassAlone(const Stream& s, bool dayUnknown) {
    Stream out;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        if (TypeOf(s.frames[i]) != 1084) continue;
        Frame f = s.frames[i];
        rtcmtest::SetBits(f, 78, 1, 0);
        if (dayUnknown) rtcmtest::SetBits(f, 48, 3, 7);
        rtcmtest::Reseal(f, rtcmstream::Crc24q);
        out.frames.push_back(f);
        out.epochOf.push_back(out.epochs++);
    }
    return out;
}

// --DATE dates GLONASS messages that do not know their day: they are
// written on the day given, as the same messages with their day are on
// theirs (both were written from Sunday the 21st, three days early, where
// only the given week was taken). A stream that carries its time of week
// keeps it and only takes the date's week: obsforge says on which day it
// wrote the first epoch where that is not the day given, and where the
// stream's own ephemerides date it in another week, that too (the log
// given 2026/12/17, a Thursday, was written on Wednesday 2026/12/16 with
// nothing said).
TEST_F(DroneDays, ADateGivenDatesGlonassOfAnUnknownDayAndAMovedDayIsSaid) {
    const struct {
        const char* what;
        bool dayUnknown;
        const char* date;
        int laterDays;
    } glonass[] = {
        {"GLONASS of day 7, the log's day given", true, "2018/10/24", 0},
        {"GLONASS of day 3, the log's day given", false, "2018/10/24", 0},
        {"GLONASS of day 7, the Friday given", true, "2018/10/26", 2},
        {"GLONASS of day 7, the Sunday given", true, "2018/10/21", -3},
    };
    for (const auto& c : glonass) {
        SCOPED_TRACE(c.what);
        const ForgeRun run = Convert(GlonassAlone(m_stream, c.dayUnknown).Bytes(), c.date, 18);
        ASSERT_EQ(run.exitCode, 0) << run.said;
        ASSERT_EQ(run.seconds.size(), m_wholeSeconds.size()) << run.said;
        for (size_t i = 0; i < run.seconds.size(); ++i)
            ASSERT_NEAR(run.seconds[i], m_wholeSeconds[i] + c.laterDays * 86400.0, 1e-6) << "epoch " << i;
        EXPECT_EQ(run.said.find("was written on"), std::string::npos) << run.said;
    }
    // A date a whole week off the stream's own ephemerides, on the log's
    // own Wednesday, is said too. (Nothing was said where the day of the
    // week matched.)
    const struct {
        const char* date;
        int yy;
        const char* firstDay;
        const char* said;   // null: nothing said of the day
        bool ownWeekSaid;
    } moved[] = {
        {"2018/10/24", 18, "2018-10-24", nullptr, false},
        {"2018/10/25", 18, "2018-10-24", "--DATE 2018/10/25: the stream's first epoch was written on 2018/10/24",
         false},
        {"2026/12/17", 26, "2026-12-16",
         "--DATE 2026/12/17: the stream's first epoch was written on 2026/12/16, in the week of the date given: the "
         "stream's messages give its time of week, so only the date's GPS week counts; the stream's own "
         "ephemerides date that epoch on 2018/10/24 (GPS week 2024), 425 weeks from the date given",
         true},
        {"2018/10/31", 18, "2018-10-31",
         "--DATE 2018/10/31: the stream's first epoch was written on 2018/10/31, the stream's own ephemerides date "
         "that epoch on 2018/10/24 (GPS week 2024), 1 week from the date given",
         true},
        {"2018/10/17", 18, "2018-10-17",
         "--DATE 2018/10/17: the stream's first epoch was written on 2018/10/17, the stream's own ephemerides date "
         "that epoch on 2018/10/24 (GPS week 2024), 1 week from the date given",
         true},
    };
    for (const auto& c : moved) {
        SCOPED_TRACE(c.date);
        const ForgeRun run = Convert(m_stream.Bytes(), c.date, c.yy);
        ASSERT_EQ(run.exitCode, 0) << run.said;
        ASSERT_EQ(run.seconds.size(), m_wholeSeconds.size()) << run.said;
        EXPECT_EQ(run.obs.epochs.front().Key().substr(0, 10), c.firstDay);
        if (c.said)
            EXPECT_NE(run.said.find(c.said), std::string::npos) << run.said;
        else
            EXPECT_EQ(run.said.find("was written on"), std::string::npos) << run.said;
        EXPECT_EQ(run.said.find("own ephemerides") != std::string::npos, c.ownWeekSaid) << run.said;
    }
    // Nothing dates GLONASS of an unknown day without a date, and obsforge
    // says so.
    const ForgeRun undated = Convert(GlonassAlone(m_stream, true).Bytes(), nullptr, 18);
    EXPECT_TRUE(undated.seconds.empty());
    EXPECT_NE(undated.said.find("no ephemeris in the stream dates them: give --DATE"), std::string::npos)
        << undated.said;
}

// The log dated into weeks around the GPS week count's turns (10-bit: 1024
// and 2048) and the first weeks of GPS time: every one of its epochs is
// written in the week of the day given, and the run names them as written.
// (Week 1024, 25 August 1999, wrote no observation file and obsforge said
// "no MSM4 observations".)
TEST_F(DroneDays, EveryWeekOfDataIsWritten) {
    for (const int week : {1, 1023, 1024, 1025, 1600, 2047, 2048, 2049}) {
        SCOPED_TRACE(week);
        // The log's own weekday, Wednesday.
        const Civil day = CivilOfGpsDay(int64_t(week) * 7 + 3);
        char date[40];
        std::snprintf(date, sizeof date, "%04d/%02d/%02d", day.year, day.month, day.day);
        const ForgeRun run = Convert(m_stream.Bytes(), date, day.year);
        ASSERT_EQ(run.exitCode, 0) << run.said;
        EXPECT_EQ(run.said.find("no MSM4 observations"), std::string::npos) << run.said;
        ASSERT_EQ(run.seconds.size(), m_wholeSeconds.size()) << date << "\n" << run.said;
        const double shiftS = (week - 2024) * kWeekS;
        for (size_t i = 0; i < run.seconds.size(); ++i)
            ASSERT_NEAR(run.seconds[i], m_wholeSeconds[i] + shiftS, 1e-6) << "epoch " << i;
    }
}

// The BDS ephemeris of the shared frames with its 13-bit week field set.
Frame BdsEphemerisOfWeek(int field) {
    Frame f = rtcmtest::ReadFrameFile(vtest::TestDataFile("rtcm3/frames/1042_frame.bin"));
    if (f.empty()) return f;
    rtcmtest::SetBits(f, 42, 13, uint64_t(field));
    rtcmtest::Reseal(f, rtcmstream::Crc24q);
    return f;
}

// Galileo and BDS ephemerides whose week lies before that system's first
// broadcast (Galileo from GPS week 1658, October 2011; BDS from week 1422,
// April 2007), more of them than the log's own GPS ephemerides: the GPS
// ephemerides date the log. (Its Galileo ephemerides with week field 0
// dated it 25 August 1999, and no observation was written.)
TEST_F(DroneDays, AWeekBeforeItsSystemBroadcastDatesNothing) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile("rtcm3/frames/1042_frame.bin"));
    const struct {
        const char* what;
        int galileoField;   // -1: as the log has them
        int bdsField;       // -1: none added
    } cases[] = {
        {"Galileo week 0 (GPS week 1024)", 0, -1},
        {"Galileo week 633 (GPS week 1657)", 633, -1},
        {"BDS week 0 (GPS week 1356)", -1, 0},
        {"BDS week 65 (GPS week 1421)", -1, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s = c.galileoField >= 0 ? WithEphemerisWeek(m_stream, 1045, c.galileoField) : m_stream;
        Frame bytes = s.Bytes();
        if (c.bdsField >= 0) {
            const Frame bds = BdsEphemerisOfWeek(c.bdsField);
            const auto testimony = rtcmstream::EphemerisTestimony(std::span<const uint8_t>(bds).first(bds.size() - 3));
            EXPECT_FALSE(testimony.has_value());
            for (int i = 0; i < 8; ++i) Append(bytes, bds);
        }
        const ForgeRun run = Convert(bytes, nullptr, 18);
        ASSERT_EQ(run.exitCode, 0) << run.said;
        EXPECT_EQ(run.said.find("no MSM4 observations"), std::string::npos) << run.said;
        ASSERT_EQ(run.seconds.size(), m_wholeSeconds.size()) << run.said;
        EXPECT_EQ(run.seconds.front(), m_wholeSeconds.front());
        EXPECT_EQ(run.seconds.back(), m_wholeSeconds.back());
    }
    // The first weeks each system broadcast still date a stream.
    for (const auto& [type, field, gpsWeek] : {std::tuple{1046, 634, 1658}, std::tuple{1042, 66, 1422}}) {
        Frame f = type == 1042 ? BdsEphemerisOfWeek(field)
                               : rtcmtest::ReadFrameFile(vtest::TestDataFile("rtcm3/pyrtcm_NTRIP-USCL00CHL0.log"));
        if (type == 1046) {
            if (f.size() < 1250 + 69) continue;
            f = Frame(f.begin() + 1250, f.begin() + 1250 + 69);
            rtcmtest::SetBits(f, 42, 12, uint64_t(field));
            rtcmtest::Reseal(f, rtcmstream::Crc24q);
        }
        const auto testimony = rtcmstream::EphemerisTestimony(std::span<const uint8_t>(f).first(f.size() - 3));
        ASSERT_TRUE(testimony.has_value()) << type;
        EXPECT_EQ(testimony->week, gpsWeek) << type;
    }
}

// Streams that hold MSM4 epochs but give no observation file are never
// said to hold none: obsforge counts them and says why none was written.
// A stream without MSM4 epochs (GMSD7's MSM7) is still said to have none.
TEST_F(DroneDays, MsmEpochsThatGiveNoObservationFileAreCounted) {
    // The first 100 epochs (20 s) hold no whole minute.
    Stream first100 = EphemeridesFirst(m_stream);
    for (size_t i = 0; i < first100.frames.size(); ++i)
        if (first100.epochOf[i] >= 100) {
            first100.frames.resize(i);
            break;
        }
    const struct {
        const char* what;
        Frame bytes;
        const char* date;
        std::string options;
        const char* said;
    } cases[] = {
        {"the interval passes none", first100.Bytes(), "2018/10/24", "--A 1 --Interval 60",
         "holds 100 MSM4 epochs, none written as observations"},
        {"nothing dates it", ObservationsOnly(m_stream).Bytes(), nullptr, "--A 1 --Interval 0",
         "holds 2341 MSM4 epochs, but no ephemeris in the stream dates them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ForgeRun run = Convert(c.bytes, c.date, 18, c.options);
        EXPECT_TRUE(run.seconds.empty());
        EXPECT_NE(run.said.find(c.said), std::string::npos) << run.said;
        EXPECT_EQ(run.said.find("no MSM4 observations"), std::string::npos) << run.said;
    }
    const fs::path gmsd = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    VTEST_REQUIRE_DATA(gmsd);
    const ForgeRun msm7 = Convert(rtcmtest::ReadFrameFile(gmsd), nullptr, 12);
    EXPECT_NE(msm7.said.find("no MSM4 observations"), std::string::npos) << msm7.said;
}

}  // namespace
