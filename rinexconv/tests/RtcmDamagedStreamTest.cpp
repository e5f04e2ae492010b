// RTCM 3 streams with damaged or foreign records whose checksums hold: epochs
// dated far ahead, a stream whose week turns inside it, an ephemeris of
// another stream or with an impossible week. Every good epoch is written,
// and the stream is dated by the week most of its own ephemerides give.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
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

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kWeekMs = 7 * kDayMs;

int TypeOf(const std::vector<uint8_t>& f) { return int(obsmill::GetBits(f.data(), f.size(), 24, 12)); }

bool IsMsm(int type) { return type >= 1071 && type <= 1137 && type % 10 >= 1 && type % 10 <= 7; }

uint64_t Bits(const std::vector<uint8_t>& f, int pos, int count) {
    return obsmill::GetBits(f.data(), f.size(), pos, count);
}

// A stream's frames, each MSM frame with the number of its epoch: an epoch
// ends with the MSM frame whose multiple-message bit is clear.
struct StreamEpochs {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> epochOf;   // -1 for frames that are no MSM
    int count = 0;
};

StreamEpochs EpochsOf(const std::string& path) {
    StreamEpochs s;
    s.frames = FrameBytesOf(path);
    for (const std::vector<uint8_t>& f : s.frames) {
        if (!IsMsm(TypeOf(f))) {
            s.epochOf.push_back(-1);
            continue;
        }
        s.epochOf.push_back(s.count);
        if (Bits(f, 78, 1) == 0) ++s.count;
    }
    return s;
}

// The stream with the epochs [first, first + run) moved by `ms`.
std::vector<uint8_t> WithEpochsMoved(const StreamEpochs& s, int first, int run, int64_t ms) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        std::vector<uint8_t> f = s.frames[i];
        if (s.epochOf[i] >= first && s.epochOf[i] < first + run)
            f = rtcmtest::MsmFrameMovedMs(f, ms, rtcmstream::Crc24q);
        Append(bytes, f);
    }
    return bytes;
}

// GPS seconds of a RINEX epoch (the calendar of GPS time) from 1980-01-06.
double GpsSecondsOf(const RinexEpoch& e) {
    // Days from 1970-01-01 of a civil date (proleptic Gregorian).
    const int y = e.year - (e.month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (e.month + (e.month > 2 ? -3 : 9)) + 2) / 5 + e.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468 - 3657;   // 3657: 1970-01-01 to 1980-01-06
    return days * 86400.0 + e.hour * 3600.0 + e.minute * 60.0 + e.second;
}

// The shared drone log (MSM5, 5 Hz) in its MSM4 form: 2341 epochs.
class DroneStream : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path source = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
        VTEST_REQUIRE_DATA(source);
        if (!str2str_test::HaveStr2str())
            GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
        m_whole = str2str_test::Msm4StreamOf(m_dir.Path(), source, "drone.rtcm3");
        m_stream = EpochsOf(m_whole);
        ASSERT_EQ(m_stream.count, 2341);
    }

    // The observations obsforge writes of `bytes`, dated by the stream.
    RinexObsFile Convert(const std::vector<uint8_t>& bytes) {
        const fs::path folder = m_dir.Path() / ("run" + std::to_string(++m_runs));
        fs::create_directory(folder);
        const std::string input = (folder / "damaged.rtcm3").string();
        WriteBytes(input, bytes);
        EXPECT_EQ(ConvertRtcmStream(input, nullptr), 0);
        return ReadRinexObs((folder / "damaged.18O").string());
    }

    TempDir m_dir;
    int m_runs = 0;
    std::string m_whole;
    StreamEpochs m_stream;
};

// One epoch, or a run of three, dated a day or days ahead at the start or
// in the middle of the log, or back at its end: exactly the good epochs
// are written, in order. A run at the end dated a day ahead goes forward
// within a week: it reads as a gap in the log and is written. (An epoch a
// day ahead became the time every later one was compared with: 1 epoch was
// written with the first moved, 1171 with one in the middle.)
TEST_F(DroneStream, EpochsDatedFarAheadDropNoGoodEpoch) {
    ASSERT_EQ(ConvertRtcmStream(m_whole, nullptr), 0);
    const RinexObsFile whole = ReadRinexObs(m_dir.File("drone.18O"));
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    ASSERT_EQ(whole.epochs.size(), 2341u);
    // Epochs by their GPS time in milliseconds.
    const auto msOf = [](const RinexEpoch& e) { return std::llround(GpsSecondsOf(e) * 1000.0); };
    std::vector<int64_t> times;
    for (const RinexEpoch& e : whole.epochs) times.push_back(msOf(e));

    const int last = m_stream.count - 1, middle = m_stream.count / 2;
    const struct {
        const char* what;
        int first, run;
        int64_t ms;
        bool written;  // the run itself
    } cases[] = {{"the first a day ahead", 0, 1, kDayMs, false},
                 {"one in the middle a day ahead", middle, 1, kDayMs, false},
                 {"the last a day back", last, 1, -kDayMs, false},
                 {"the first three, three days ahead", 0, 3, 3 * kDayMs, false},
                 {"three in the middle, two days ahead", middle, 3, 2 * kDayMs, false},
                 {"the last three, a day back", last - 2, 3, -kDayMs, false},
                 {"the last three, a day ahead", last - 2, 3, kDayMs, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RinexObsFile damaged = Convert(WithEpochsMoved(m_stream, c.first, c.run, c.ms));
        ASSERT_TRUE(damaged.error.empty()) << damaged.error;
        std::vector<int64_t> expected = times;
        if (c.written) {
            for (int i = c.first; i < c.first + c.run; ++i) expected[size_t(i)] += c.ms;
        } else {
            expected.erase(expected.begin() + c.first, expected.begin() + c.first + c.run);
        }
        std::vector<int64_t> written;
        for (const RinexEpoch& e : damaged.epochs) written.push_back(msOf(e));
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected) << "first written " << damaged.epochs.front().Key() << ", last "
                                         << damaged.epochs.back().Key();
    }
}

// The log moved whole so that its GPS week turns in the middle: every epoch
// is written, 0.2 s after the one before, across the turn. (The four epochs
// in the week's last second were dropped: 2337 of 2341.)
TEST_F(DroneStream, AWeekTurnInsideTheStreamDropsNothing) {
    const int middle = m_stream.count / 2;
    int64_t middleMs = -1;
    for (size_t i = 0; i < m_stream.frames.size() && middleMs < 0; ++i)
        if (m_stream.epochOf[i] == middle && TypeOf(m_stream.frames[i]) == 1074)
            middleMs = int64_t(Bits(m_stream.frames[i], 48, 30));
    ASSERT_GE(middleMs, 0);
    // Its ephemerides move with it, to the nearest step of their times
    // (240 s): records days from the data cannot be current for them.
    const int64_t byMs = kWeekMs - middleMs;
    std::vector<uint8_t> moved;
    for (const std::vector<uint8_t>& f : rtcmtest::SplitFrames(WithEpochsMoved(m_stream, 0, m_stream.count, byMs),
                                                                rtcmstream::Crc24q))
        Append(moved, rtcmtest::ShiftedEphemerisFrame(f, int((byMs + 120000) / 240000 * 240), rtcmstream::Crc24q));
    const RinexObsFile turned = Convert(moved);
    ASSERT_TRUE(turned.error.empty()) << turned.error;
    ASSERT_EQ(turned.epochs.size(), 2341u);
    const RinexEpoch& atTurn = turned.epochs[size_t(middle)];
    EXPECT_EQ(atTurn.Key().substr(11), "00:00:00.000") << atTurn.Key();
    EXPECT_EQ(std::fmod(GpsSecondsOf(atTurn), 604800.0), 0.0) << atTurn.Key();
    for (size_t i = 1; i < turned.epochs.size(); ++i)
        ASSERT_NEAR(GpsSecondsOf(turned.epochs[i]) - GpsSecondsOf(turned.epochs[i - 1]), 0.2, 1e-6)
            << turned.epochs[i - 1].Key() << " to " << turned.epochs[i].Key();
}

// A BDS ephemeris (the shared 1042 frame) whose 13-bit week field says
// `field`, sealed again.
std::vector<uint8_t> BdsEphemerisOfWeek(uint64_t field) {
    std::vector<uint8_t> f = rtcmtest::ReadFrameFile(vtest::TestDataFile("rtcm3/frames/1042_frame.bin"));
    if (f.empty()) return f;
    rtcmtest::SetBits(f, 42, 13, field);
    rtcmtest::Reseal(f, rtcmstream::Crc24q);
    return f;
}

// The genuine Galileo I/NAV ephemeris of another stream (the NTRIP log's
// 1046 at byte 1250), with its week field set where one is given.
std::vector<uint8_t> ForeignGalileoEphemeris(int week = -1) {
    const std::vector<uint8_t> log = rtcmtest::ReadFrameFile(vtest::TestDataFile("rtcm3/pyrtcm_NTRIP-USCL00CHL0.log"));
    if (log.size() < 1250 + 69) return {};
    std::vector<uint8_t> f(log.begin() + 1250, log.begin() + 1250 + 69);
    if (week >= 0) {
        rtcmtest::SetBits(f, 42, 12, uint64_t(week));
        rtcmtest::Reseal(f, rtcmstream::Crc24q);
    }
    return f;
}

// GMSD7 of 2012 with one ephemeris appended that is not its own: its GPS and
// GLONASS navigation files are written as without it, named for 2012.
// (A Galileo ephemeris of another stream made obsforge take every 10-bit
// GPS week near its own and date the stream 2032; with its week set to 0,
// 1993; a BDS week field of 4095, 2074.)
TEST(RtcmStreamDate, AnEphemerisOfAnotherStreamDoesNotRedateIt) {
    const fs::path gmsd = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    VTEST_REQUIRE_DATA(gmsd);
    VTEST_REQUIRE_DATA(vtest::TestDataFile("rtcm3/pyrtcm_NTRIP-USCL00CHL0.log"));
    VTEST_REQUIRE_DATA(vtest::TestDataFile("rtcm3/frames/1042_frame.bin"));
    const std::vector<uint8_t> own = rtcmtest::ReadFrameFile(gmsd);
    ASSERT_EQ(TypeOf(ForeignGalileoEphemeris()), 1046);

    TempDir dir;
    int runs = 0;
    auto navigationOf = [&](const std::vector<uint8_t>& bytes) {
        const fs::path folder = dir.Path() / ("run" + std::to_string(++runs));
        fs::create_directory(folder);
        WriteBytes((folder / "gmsd.rtcm3").string(), bytes);
        EXPECT_EQ(ConvertRtcmStream((folder / "gmsd.rtcm3").string(), nullptr), 0);
        std::set<std::string> names, records;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        for (const char* name : {"gmsd.12N", "gmsd.12G"})
            for (const NavRecord& r : ReadRinexNav((folder / name).string()).records) records.insert(r.EpochKey());
        return std::make_pair(names, records);
    };
    const auto [ownNames, ownRecords] = navigationOf(own);
    ASSERT_TRUE(ownNames.count("gmsd.12N") && ownNames.count("gmsd.12G"));
    ASSERT_EQ(ownRecords.size(), 31u);   // 15 GPS and 16 GLONASS ephemerides of 2012-10-13/14

    const struct {
        const char* what;
        std::vector<uint8_t> frame;
    } cases[] = {{"a Galileo ephemeris of another stream", ForeignGalileoEphemeris()},
                 {"the same with its week set to 0", ForeignGalileoEphemeris(0)},
                 {"a BDS ephemeris of week field 4095", BdsEphemerisOfWeek(4095)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = own;
        Append(bytes, c.frame);
        const auto [names, records] = navigationOf(bytes);
        EXPECT_TRUE(names.count("gmsd.12N") && names.count("gmsd.12G"))
            << "written: " << std::accumulate(names.begin(), names.end(), std::string(" "));
        EXPECT_EQ(records, ownRecords);
    }
}

rtcmstream::WeekTestimony Whole(int week) { return {week, false, 345600.0, 345600.0, 0}; }
rtcmstream::WeekTestimony TenBit(int week) { return {week % 1024, true, 345600.0, 345600.0, 0}; }

// The 13-bit week field of a BDS ephemeris is the whole BDT week: GPS week
// field + 1356, from 2032 on too. A week after today never dates a stream,
// and the week most ephemerides give wins over a few others whole or not.
TEST(RtcmStreamDate, BdsWeeksAreWholeAndNoWeekAfterTodayWins) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile("rtcm3/frames/1042_frame.bin"));
    const struct {
        uint64_t field;
        int gpsWeek;
    } bds[] = {{717, 2073}, {1356, 2712}, {4095, 5451}};
    for (const auto& c : bds) {
        const std::vector<uint8_t> f = BdsEphemerisOfWeek(c.field);
        const std::optional<rtcmstream::WeekTestimony> t =
            rtcmstream::EphemerisTestimony(std::span<const uint8_t>(f).first(f.size() - 3));
        ASSERT_TRUE(t.has_value()) << c.field;
        EXPECT_EQ(t->week, c.gpsWeek) << c.field;
        EXPECT_FALSE(t->tenBit);
    }

    const int today = rtcmstream::CurrentGpsWeek();
    ASSERT_LT(today, 2712) << "the cases below assume a day before 2032";
    const std::vector<rtcmstream::WeekTestimony> gmsd(15, TenBit(1709));
    auto with = [](std::vector<rtcmstream::WeekTestimony> v, std::initializer_list<rtcmstream::WeekTestimony> more) {
        v.insert(v.end(), more);
        return v;
    };
    const struct {
        const char* what;
        std::vector<rtcmstream::WeekTestimony> testimonies;
        int now;
        std::optional<int> week;
    } votes[] = {
        {"a BDS week of 5451 alone", {Whole(5451)}, today, std::nullopt},
        {"a BDS week of 2712 alone, before 2032", {Whole(2712)}, today, std::nullopt},
        {"a BDS week of 2712 alone, in 2032", {Whole(2712)}, 2712, 2712},
        {"GPS of 2012 and a Galileo week of 2300", with(gmsd, {Whole(2300)}), today, 1709},
        {"GPS of 2012 and a Galileo week of 1024", with(gmsd, {Whole(1024)}), today, 1709},
        {"GPS of 2012 and a BDS week of 5451", with(gmsd, {Whole(5451)}), today, 1709},
        {"GPS of 2012 agreeing with Galileo", with(gmsd, {Whole(1709), Whole(1709)}), today, 1709},
        {"Galileo gives the era of 1024 weeks the GPS weeks agree with",
         {Whole(1276), TenBit(2300), TenBit(2300), Whole(2300), Whole(2300)}, today, 2300},
    };
    for (const auto& v : votes) EXPECT_EQ(rtcmstream::FirstDataWeek(v.testimonies, v.now), v.week) << v.what;
}

// A stream nothing of its own dates (the receiver's log without
// ephemerides) is not dated by a BDS ephemeris of a week after today:
// obsforge asks for --DATE and writes nothing. (A field of 4095 dated it
// 2074 and a BDS navigation file was written for that year.)
TEST(RtcmStreamDate, AWeekAfterTodayDoesNotDateAStream) {
    const fs::path log = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(log);
    VTEST_REQUIRE_DATA(vtest::TestDataFile("rtcm3/frames/1042_frame.bin"));
    ASSERT_LT(rtcmstream::CurrentGpsWeek(), 2712) << "the case below assumes a day before 2032";
    for (const uint64_t field : {1356u, 4095u}) {
        SCOPED_TRACE(field);
        TempDir dir;
        std::vector<uint8_t> bytes = rtcmtest::ReadFrameFile(log);
        Append(bytes, BdsEphemerisOfWeek(field));
        const std::string input = dir.File("ublox.rtcm3");
        WriteBytes(input, bytes);
        EXPECT_NE(ConvertRtcmStream(input, nullptr), 0);
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(dir.Path()))
            if (e.path() != input) written.push_back(e.path().filename().string());
        EXPECT_TRUE(written.empty()) << written.front();
    }
}

}  // namespace
