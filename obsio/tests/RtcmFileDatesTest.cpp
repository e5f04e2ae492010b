// RTCM 3 files read as the import reads them (the observation file object
// with the file's own ephemerides loaded) carry the dates of their data:
// the day, span and epoch count of RTKLIB convbin's conversion (dated by
// hand there), epochs that only go forward, and no date at all where
// nothing in the file gives one. Whatever week the carrier table was left
// at by files read earlier in the program changes none of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Satellites.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "obsio/tests/support/RinexObsOracle.h"
#include "platform/testing/TestData.h"

namespace fs = std::filesystem;
using obsfile_test::Opened;

namespace {

// The carrier table's reference time as another file left it; the old
// value comes back at the end.
class CarrierReferenceScope {
public:
    CarrierReferenceScope(int week, int seconds)
        : m_week(SatFrequencyTable::Instance().ReferenceWeek()),
          m_seconds(SatFrequencyTable::Instance().ReferenceSeconds()) {
        SatFrequencyTable::Instance().SetReferenceTime(week, seconds);
    }
    ~CarrierReferenceScope() { SatFrequencyTable::Instance().SetReferenceTime(m_week, m_seconds); }

private:
    int m_week, m_seconds;
};

struct DatedStream {
    const char* name;
    const char* file;
    // convbin's RINEX of the stream (its epochs, dated by the date given
    // to convbin), or null.
    const char* reference;
    // How much later the reference dates the epochs: 14 s where the BDS
    // messages carry GPS time, which convbin reads as BDS time.
    double referenceLateS;
    int epochs;
    // The file list's span: first message and last epoch of the stream.
    const char* start;
    const char* end;
};

const DatedStream kStreams[] = {
    // Station 611 (GMSD) across the GPS week's end, 13/14 October 2012; its
    // GPS messages run from 23:59:44 to 00:04:00, and the BDS messages of
    // each epoch carry the same time (on GPS time in this early stream).
    {"gmsd", "rtcm3/GMSD7_20121014.rtcm3", "rtcm3/reference/GMSD7_20121014_v304.obs", 14.0, 257,
     "2012.10.13 23:59:44", "2012.10.14 00:04:00"},
    // A drone's log of 24 October 2018 (GPS week 2024, as its camera's MRK
    // file says) whose first GPS ephemeris is six weeks old.
    {"dji", "geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin",
     "geotag/dji_p4rtk_100_0004/reference/100_0004_PPKRAW_v304.obs", 0.0, 2341, "2018.10.24 04:28:07",
     "2018.10.24 04:35:55"},
    // One frame of each message type from an NTRIP caster: its Galileo and
    // BDS ephemerides carry GPS week 2305 whole.
    {"ntrip", "rtcm3/pyrtcm_NTRIP-USCL00CHL0.log", nullptr, 0.0, 1, "2024.03.13 16:35:45", "2024.03.13 16:35:45"},
    // No ephemeris in the stream: nothing dates it.
    {"ublox", "rtcm3/gpsd_ublox-zed-f9t-rtcm3.log", nullptr, 0.0, 26, "日期未知", "日期未知"},
    {"mixed", "rtcm3/pyrtcm_MIXED-RTCM3.log", nullptr, 0.0, 1, "日期未知", "日期未知"},
    {"mixed_bad_crc", "rtcm3/pyrtcm_MIXED-RTCM3BADCRC.log", nullptr, 0.0, 1, "日期未知", "日期未知"},
};

class RtcmFileDates : public ::testing::TestWithParam<DatedStream> {};

TEST_P(RtcmFileDates, DaySpanAndEpochsAreTheDatas) {
    const DatedStream& c = GetParam();
    const fs::path path = vtest::TestDataFile(c.file);
    VTEST_REQUIRE_DATA(path);
    vtest::OracleObs reference;
    if (c.reference) {
        reference = vtest::ReadObsOracle(vtest::TestDataFile(c.reference));
        ASSERT_EQ(static_cast<int>(reference.epochs.size()), c.epochs);
    }
    // Once as the first file of the program, once after files of 2005 and
    // of 2026 moved the carrier table's reference time.
    for (const auto& [week, seconds] : {std::pair{0, 0}, std::pair{1330, 345600}, std::pair{2449, 259200}}) {
        SCOPED_TRACE(week);
        const CarrierReferenceScope earlierFile(week, seconds);
        CObsFile obs;
        ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRtcm, false)));
        obs.LoadEphemerides(false, nullptr);
        EXPECT_EQ(obs.GetStartTimeText(), c.start);
        EXPECT_EQ(obs.GetEndTimeText(), c.end);

        int count = 0;
        int64_t previousMs = 0;
        CEpoch e;
        for (bool ok = obs.ReadFirstEpoch(&e); ok; ok = obs.ReadNextEpoch(&e), ++count) {
            const int64_t ms = CObsFile::GetEpochTimeMs(e);
            if (count > 0) {
                ASSERT_GT(ms, previousMs) << "epoch " << count << " goes back";
            }
            previousMs = ms;
            if (!c.reference) continue;
            const vtest::OracleEpoch& o = reference.epochs[static_cast<size_t>(count)];
            ASSERT_NEAR(e.Record().gpsWeek * 604800.0 + e.GetSecondsOfWeek(),
                        o.week * 604800.0 + o.sow - c.referenceLateS, 1e-6)
                << "epoch " << count;
        }
        EXPECT_EQ(count, c.epochs);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedStreams, RtcmFileDates, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
