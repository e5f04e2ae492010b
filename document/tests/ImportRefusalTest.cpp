// Receiver files the import must take or refuse for what they hold: an
// RTCM 3 stream whose epochs only an undecoded message ends is taken with
// its epochs; a raw receiver file without observations is refused, saying
// so, and leaves no station behind; a path that is no file to read is
// refused with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/tests/ScenarioFixture.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsNavFileSet.h"
#include "obsio/Rtcm3Decoders.h"
#include "obsio/tests/FrameTestSupport.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "platform/testing/WatchedFifo.h"
#include "rtcmstream/Frames.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ImportRefusalTest : public ScenarioTest {
protected:
    // A new project with the listener, then the import of one file.
    void NewProjectAndImport(CVestrelDoc& doc, RecordingListener& listener, const fs::path& path, int kind) {
        doc.SetListener(&listener);
        NewProject(doc, m_project / "p.vtj");
        m_messages.clear();
        RecordingProgress progress;
        doc.SetImportFiles({path.string()});
        doc.StartImport(kind, false, &progress);
        ASSERT_TRUE(doc.WaitForImport());
    }
    // Message boxes wrap their text: it is searched without the breaks.
    int CountMessagesWith(const std::string& a, const std::string& b = {}) const {
        int n = 0;
        for (std::string m : m_messages) {
            std::erase_if(m, [](char c) { return c == '\r' || c == '\n'; });
            n += m.find(a) != std::string::npos && m.find(b) != std::string::npos;
        }
        return n;
    }
};

// MSM7 of GPS, GLONASS and Galileo with the ephemerides every epoch, each
// epoch ended by SBAS 1107 alone: the file comes in with its three epochs.
TEST_F(ImportRefusalTest, RtcmStreamEndedByAnUndecodedMessageIsTakenWithItsEpochs) {
    const fs::path frames = vtest::TestDataFile("rtcm3/frames");
    VTEST_REQUIRE_DATA(frames);
    const fs::path stream = m_project / "msm7_sbas_last.rtcm3";
    WriteBytes(stream, rtcmtest::StreamClosedByMessage(frames, {1005}, {1019, 1020}, {1077, 1087, 1097}, 1107, 3,
                                                       442521.0, rtcmstream::Crc24q));
    CVestrelDoc doc;
    RecordingListener listener;
    NewProjectAndImport(doc, listener, stream, kImportRtcm3);
    EXPECT_EQ(CountMessagesWith("观测文件错误"), 0);
    ASSERT_EQ(doc.GetObsFileCount(), 1);
    EXPECT_EQ(doc.GetObsFile(0)->GetEpochCount(), 3);
    EXPECT_EQ(doc.GetStationCount(), 1);
}

// Ephemerides and position logs but no observation: refused at the import
// with the file and what it lacks; no file, no station at 0 N 0 E.
TEST_F(ImportRefusalTest, RawFileWithoutObservationsIsRefusedSayingSo) {
    const fs::path source = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(source);
    for (const bool damagedRanges : {false, true}) {
        SCOPED_TRACE(damagedRanges ? "range logs without readable records" : "no range log");
        const fs::path raw = m_project / (damagedRanges ? "damaged_ranges.gps" : "no_ranges.gps");
        WriteBytes(raw, obsio_test::RawFileWithoutObservations(source, damagedRanges));
        CVestrelDoc doc;
        RecordingListener listener;
        NewProjectAndImport(doc, listener, raw, kImportRaw);
        EXPECT_EQ(doc.GetObsFileCount(), 0);
        EXPECT_EQ(doc.GetStationCount(), 0);
        EXPECT_EQ(CountMessagesWith(raw.string(), "没有观测数据"), 1);
        // The output pane's line says it too, in one piece.
        int said = 0;
        for (const auto& [kind, text] : listener.lines)
            said += kind == 2 && text.find(raw.string() + "\r\n文件中没有观测数据") != std::string::npos;
        EXPECT_EQ(said, 1);
        doc.OnCloseDocument();
    }
}

// A chosen observation path that is no file to read (a folder, a pipe, a
// device, gone by the time the import comes to it) is refused as E2001 with
// the path and the reason, in the words a navigation file refused for the
// same reason gets; a pipe is never opened.
TEST_F(ImportRefusalTest, APathThatIsNoFileIsRefusedWithTheReason) {
    const fs::path folder = m_project / "folder.05o", device = m_project / "device.05o",
                   gone = m_project / "gone.05o";
    fs::create_directory(folder);
    fs::create_symlink("/dev/null", device);
    const fs::path pipePath = m_project / "pipe.05o";
    vtest::WatchedFifo pipe(pipePath);
    struct Case {
        fs::path path;
        const char* why;
    };
    const Case cases[] = {
        {folder, "是文件夹，不是普通文件"},
        {pipePath, "不是普通文件（管道、设备或套接字）"},
        {device, "不是普通文件（管道、设备或套接字）"},
        {gone, "文件不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        // The navigation files' words for the same path.
        ASSERT_EQ(NavFileProblem(c.path.string()), c.why);
        CVestrelDoc doc;
        RecordingListener listener;
        NewProjectAndImport(doc, listener, c.path, kImportRinex);
        EXPECT_EQ(doc.GetObsFileCount(), 0);
        const std::string expected = "E2001:观测文件错误,请检查该观测文件或联系相关人员!\r\n" + c.path.string() + " (" +
                                     c.why + ")";
        int said = 0;
        for (const auto& [kind, text] : listener.lines) said += kind == 2 && text == expected;
        EXPECT_EQ(said, 1);
        EXPECT_EQ(CountMessagesWith(c.path.string() + " (" + c.why + ")", "E2001:观测文件错误"), 1);
        doc.OnCloseDocument();
    }
    EXPECT_FALSE(pipe.WasOpened());
}

}  // namespace
