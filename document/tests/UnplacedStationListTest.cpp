// The file list's position of a station that nothing places: an RTCM 3
// stream without its station's position (the u-blox log without its 1005
// messages) and without ephemerides shows what a raw log in the same state
// (the GAVLab log: no position, no ephemeris the reader decodes) shows, a
// height of 0.0000, and not the earth's centre (-6378137.0000).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/tests/ScenarioFixture.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "platform/ui/MemoryListRows.h"
#include "rtcmstream/Frames.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

// The ephemeris question closed without a file.
class DeclinedNavigation : public doctest::RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile&, bool&) override { return false; }
};

class UnplacedStationList : public ScenarioTest {
protected:
    // The file's row in the file list, imported alone into a new project.
    std::vector<std::string> ListedRow(const fs::path& path, int kind, const std::string& project) {
        CVestrelDoc doc;
        DeclinedNavigation listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / project);
        RecordingProgress progress;
        doc.SetImportFiles({path.string()});
        doc.StartImport(kind, false, &progress);
        std::vector<std::string> row;
        if (doc.WaitForImport() && doc.GetObsFileCount() == 1) {
            EXPECT_FALSE(doc.GetObsFile(0)->HasPosition()) << path;
            platform::MemoryListRows rows(12);
            doc.GetObsFile(0)->FillListRow(&doc, 0, &rows, false);
            for (int column = 0; column < rows.ColumnCount(); ++column) row.push_back(rows.Text(0, column));
        }
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
        return row;
    }
};

TEST_F(UnplacedStationList, AnRtcmStreamWithoutItsStationShowsWhatARawLogShows) {
    const fs::path raw = vtest::TestDataFile("novatel/gavlab_test2_rcvr1.dat");
    const fs::path log = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(raw);
    VTEST_REQUIRE_DATA(log);
    std::vector<uint8_t> unplaced;
    int left = 0;
    for (const std::vector<uint8_t>& f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(log), rtcmstream::Crc24q)) {
        const auto number = rtcmtest::GetBits(f, 24, 12);
        if (number == 1005 || number == 1006) {
            ++left;
            continue;
        }
        unplaced.insert(unplaced.end(), f.begin(), f.end());
    }
    ASSERT_GT(left, 0) << "the log places its station";
    const fs::path stream = m_root / "unplaced" / "ublox.rtcm3";
    fs::create_directories(stream.parent_path());
    std::ofstream(stream, std::ios::binary)
        .write(reinterpret_cast<const char*>(unplaced.data()), static_cast<std::streamsize>(unplaced.size()));

    const std::vector<std::string> rawRow = ListedRow(raw, kImportRaw, "raw.vtj");
    const std::vector<std::string> rtcmRow = ListedRow(stream, kImportRtcm3, "rtcm.vtj");
    ASSERT_EQ(rawRow.size(), 12u);
    ASSERT_EQ(rtcmRow.size(), 12u);
    // Latitude, longitude and height (大地高).
    EXPECT_EQ(rawRow[8], "0.0000");
    for (const int column : {6, 7, 8}) EXPECT_EQ(rtcmRow[column], rawRow[column]) << "column " << column;
}

}  // namespace
