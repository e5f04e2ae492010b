// RTCM 3 streams through the document's import, damaged as a user may
// meet them: epochs that go back are dropped and the output pane counts
// them, one foreign ephemeris does not re-date the stream, and a stream
// that starts at the week's first second shows that second.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/tests/BothToolsEpochs.h"
#include "document/tests/ScenarioFixture.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/ObsFile.h"
#include "obsio/Rtcm3Decoders.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "rtcmstream/Frames.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;
using Bytes = std::vector<uint8_t>;
using bothtools::ReadBytes;

Bytes Joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Station 611 (GMSD), 257 epochs from 13 October 2012 23:59:44 to 14
// October 00:04:00 GPS time, dated by its GPS ephemerides.
class ImportRtcmTimeLine : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        const fs::path gmsd = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
        VTEST_REQUIRE_DATA(gmsd);
        m_gmsd = ReadBytes(gmsd);
        m_data = m_root / "data";
        fs::create_directories(m_data);
    }

    // What the import made of a stream: the file's epoch count and times,
    // the epochs its walk delivers, and the output pane's lines.
    struct Imported {
        int files = 0;
        int epochs = 0;
        std::string start, end;
        std::vector<int64_t> walkMs;
        std::vector<std::pair<int, std::string>> lines;
    };
    Imported Import(const std::string& name, const Bytes& stream) {
        const fs::path path = m_data / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / (name + ".vtj"));
        RecordingProgress progress;
        doc.SetImportFiles({path.string()});
        doc.StartImport(kImportRtcm3, false, &progress);
        EXPECT_TRUE(doc.WaitForImport());
        Imported got;
        got.files = doc.GetObsFileCount();
        if (got.files == 1) {
            CObsFile& file = *doc.GetObsFile(0);
            got.epochs = file.GetEpochCount();
            got.start = file.GetStartTimeText();
            got.end = file.GetEndTimeText();
            CEpoch epoch;
            for (bool more = file.ReadFirstEpoch(&epoch); more; more = file.ReadNextEpoch(&epoch))
                got.walkMs.push_back(CObsFile::GetEpochTimeMs(epoch));
        }
        got.lines = listener.lines;
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
        return got;
    }
    int Said(const Imported& got, const std::string& name, const std::string& text) const {
        const std::string line = (m_data / name).string() + ": " + text;
        return static_cast<int>(std::count(got.lines.begin(), got.lines.end(), std::pair<int, std::string>(1, line)));
    }
    static bool GoesForward(const std::vector<int64_t>& ms) {
        return std::adjacent_find(ms.begin(), ms.end(), std::greater_equal<int64_t>()) == ms.end();
    }

    Bytes m_gmsd;
    fs::path m_data;
};

TEST_F(ImportRtcmTimeLine, EpochsThatGoBackAreDroppedAndCounted) {
    // The stream joined to itself: its second half goes back to the start.
    {
        const Imported got = Import("joined.rtcm3", Joined({m_gmsd, m_gmsd}));
        ASSERT_EQ(got.files, 1);
        EXPECT_EQ(got.epochs, 257);
        EXPECT_EQ(got.walkMs.size(), 257u);
        EXPECT_TRUE(GoesForward(got.walkMs));
        EXPECT_EQ(got.start, "2012.10.13 23:59:44");
        EXPECT_EQ(got.end, "2012.10.14 00:04:00");
        EXPECT_EQ(Said(got, "joined.rtcm3", std::string("257") + kOutOfOrderEpochsText), 1);
    }
    // Its frames in reverse order: each epoch lies before the one read
    // before it, so one epoch can be on the line, the first in the file,
    // and the rest are counted. That is the last epoch, whose messages
    // still make one epoch read backwards: the station sends BDS on GPS
    // time, and its BDS message meets the others at their own instant.
    {
        std::vector<Bytes> frames = rtcmtest::SplitFrames(m_gmsd, rtcmstream::Crc24q);
        std::reverse(frames.begin(), frames.end());
        const Imported got = Import("reversed.rtcm3", Joined(frames));
        ASSERT_EQ(got.files, 1);
        EXPECT_EQ(got.epochs, 1);
        EXPECT_EQ(got.walkMs.size(), 1u);
        EXPECT_EQ(got.start, got.end);
        EXPECT_EQ(got.start, "2012.10.14 00:04:00");
        EXPECT_EQ(Said(got, "reversed.rtcm3", std::string("256") + kOutOfOrderEpochsText), 1);
    }
}

// A genuine Galileo ephemeris of another stream (2024), appended as it is
// and with its week set to 0: the fifteen GPS ephemerides of the stream
// still date it.
TEST_F(ImportRtcmTimeLine, OneForeignEphemerisDoesNotRedateTheStream) {
    const fs::path ntrip = vtest::TestDataFile("rtcm3/pyrtcm_NTRIP-USCL00CHL0.log");
    VTEST_REQUIRE_DATA(ntrip);
    const Bytes log = ReadBytes(ntrip);
    ASSERT_GE(log.size(), 1250u + 69u);
    const Bytes galileo(log.begin() + 1250, log.begin() + 1250 + 69);
    ASSERT_EQ(rtcmtest::GetBits(galileo, 24, 12), 1046u);
    Bytes weekZero = galileo;
    rtcmtest::SetBits(weekZero, 42, 12, 0);
    rtcmtest::Reseal(weekZero, rtcmstream::Crc24q);
    for (const auto& [name, appended] : {std::pair{"galileo.rtcm3", galileo}, {"galileo_week0.rtcm3", weekZero}}) {
        SCOPED_TRACE(name);
        const Imported got = Import(name, Joined({m_gmsd, appended}));
        ASSERT_EQ(got.files, 1);
        EXPECT_EQ(got.epochs, 257);
        EXPECT_EQ(got.start, "2012.10.13 23:59:44");
        EXPECT_EQ(got.end, "2012.10.14 00:04:00");
        ASSERT_FALSE(got.walkMs.empty());
        EXPECT_EQ(got.walkMs.front(), (1709 * 604800LL + 604784) * 1000);
    }
}

// The drone's log of 24 October 2018 with Galileo or BDS ephemerides whose
// week lies before that system's first broadcast, more of them than its
// own GPS ephemerides: the GPS ephemerides date it, and the file list
// shows its day. (Its seven Galileo ephemerides with week field 0 dated
// it 25 August 1999, shown as known.)
TEST_F(ImportRtcmTimeLine, AWeekBeforeItsSystemBroadcastDatesNothing) {
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    const fs::path bdsFrame = vtest::TestDataFile("rtcm3/frames/1042_frame.bin");
    VTEST_REQUIRE_DATA(drone);
    VTEST_REQUIRE_DATA(bdsFrame);
    const std::vector<Bytes> frames = rtcmtest::SplitFrames(ReadBytes(drone), rtcmstream::Crc24q);
    auto withGalileoWeek = [&](uint64_t field) {
        std::vector<Bytes> out = frames;
        for (Bytes& f : out)
            if (rtcmtest::GetBits(f, 24, 12) == 1045) {
                rtcmtest::SetBits(f, 42, 12, field);
                rtcmtest::Reseal(f, rtcmstream::Crc24q);
            }
        return Joined(out);
    };
    auto withBdsWeek = [&](uint64_t field) {
        Bytes bds = ReadBytes(bdsFrame);
        rtcmtest::SetBits(bds, 42, 13, field);
        rtcmtest::Reseal(bds, rtcmstream::Crc24q);
        Bytes all = Joined(frames);
        for (int i = 0; i < 8; ++i) all.insert(all.end(), bds.begin(), bds.end());
        return all;
    };
    const std::pair<const char*, Bytes> cases[] = {
        {"galileo_week0.rtcm3", withGalileoWeek(0)},     // GPS week 1024, 1999
        {"galileo_week633.rtcm3", withGalileoWeek(633)}, // GPS week 1657, a week before the first launch
        {"bds_week0.rtcm3", withBdsWeek(0)},              // GPS week 1356, 2006
        {"bds_week65.rtcm3", withBdsWeek(65)},            // GPS week 1421, a week before the first launch
    };
    for (const auto& [name, stream] : cases) {
        SCOPED_TRACE(name);
        const Imported got = Import(name, stream);
        ASSERT_EQ(got.files, 1);
        EXPECT_EQ(got.epochs, 2341);
        EXPECT_EQ(got.start, "2018.10.24 04:28:07");
        EXPECT_EQ(got.end, "2018.10.24 04:35:55");
        ASSERT_FALSE(got.walkMs.empty());
        EXPECT_EQ(got.walkMs.front() / (604800LL * 1000), 2024);
    }
}

// Every message of the stream dated 16 s later: its first epoch lies at
// the first second of GPS week 1710.
TEST_F(ImportRtcmTimeLine, AStreamStartingAtTheWeeksFirstSecondShowsThatSecond) {
    Bytes later;
    for (const Bytes& frame : rtcmtest::SplitFrames(m_gmsd, rtcmstream::Crc24q)) {
        const Bytes shifted = rtcmtest::ShiftedMsmFrame(frame, 16, rtcmstream::Crc24q);
        later.insert(later.end(), shifted.begin(), shifted.end());
    }
    const Imported got = Import("week_start.rtcm3", later);
    ASSERT_EQ(got.files, 1);
    EXPECT_EQ(got.epochs, 257);
    EXPECT_EQ(got.start, "2012.10.14 00:00:00");
    EXPECT_EQ(got.end, "2012.10.14 00:04:16");
    ASSERT_FALSE(got.walkMs.empty());
    EXPECT_EQ(got.walkMs.front(), 1710 * 604800LL * 1000);
}

}  // namespace
