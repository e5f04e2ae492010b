// The real program's file list for a station that nothing places: an RTCM 3
// stream without its station's position or ephemerides (the u-blox log
// without its 1005 messages) shows the height a raw log in the same state
// (the GAVLab log) shows, 0.0000, and not the earth's centre
// (-6378137.0000).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "controls/testing/WxTestEnvironment.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "rtcmstream/Frames.h"
#include "shell/tests/ProgramTestSupport.h"

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

class UnplacedStationProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-unplaced"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // The file imported in the format given into a new project, the
    // ephemeris question closed without a file, and the page of observation
    // files shown: the file list's cells of its one row.
    std::vector<std::string> ListedRow(const fs::path& file, const std::string& format, const std::string& name) {
        const fs::path folder = m_dir / name;
        fs::create_directories(folder);
        ProgramRun program(folder / "program");
        const std::string state =
            program.Run({"57600", "set 1357 " + folder.string(), "set 1010 " + name, "answer ok", "button ok",
                         "files " + file.string(), "32887", "set 1157 " + format, "button ok", "wait-dialog",
                         "button ok", "wait-idle", "page 1", "wait-idle"});
        EXPECT_EQ(program.ExitCode(), 0) << state;
        EXPECT_NE(state.find("\"obsFiles\": 1,"), std::string::npos) << state;
        std::smatch match;
        const std::regex listed(R"x("columns": \["序号","文件"[^\]]*\], "rows": \[\[((?:"[^"]*",?)*)\]\])x");
        if (!std::regex_search(state, match, listed)) {
            ADD_FAILURE() << "no file list of one row\n" << state;
            return {};
        }
        std::vector<std::string> cells;
        const std::string row = match[1].str();
        const std::regex cell(R"x("([^"]*)")x");
        for (auto it = std::sregex_iterator(row.begin(), row.end(), cell); it != std::sregex_iterator(); ++it)
            cells.push_back((*it)[1].str());
        return cells;
    }

    fs::path m_dir;
};

TEST_F(UnplacedStationProgramTest, AnRtcmStreamWithoutItsStationShowsTheHeightARawLogShows) {
    const fs::path raw = vtest::TestDataFile("novatel/gavlab_test2_rcvr1.dat");
    const fs::path log = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    if (!fs::exists(raw) || !fs::exists(log)) GTEST_SKIP() << "the GAVLab or the u-blox log of the shared data is missing";
    std::vector<uint8_t> unplaced;
    for (const std::vector<uint8_t>& f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(log), rtcmstream::Crc24q)) {
        const auto number = rtcmtest::GetBits(f, 24, 12);
        if (number != 1005 && number != 1006) unplaced.insert(unplaced.end(), f.begin(), f.end());
    }
    const fs::path stream = m_dir / "ublox.rtcm3";
    std::ofstream(stream, std::ios::binary)
        .write(reinterpret_cast<const char*>(unplaced.data()), static_cast<std::streamsize>(unplaced.size()));

    const std::vector<std::string> rawRow = ListedRow(raw, "原始数据", "raw");
    const std::vector<std::string> rtcmRow = ListedRow(stream, "RTCM32数据", "rtcm");
    ASSERT_EQ(rawRow.size(), 12u);
    ASSERT_EQ(rtcmRow.size(), 12u);
    // 大地高 is the ninth column.
    EXPECT_EQ(rawRow[8], "0.0000");
    EXPECT_EQ(rtcmRow[8], rawRow[8]);
}

}  // namespace
