// The output pane's satellite-system switches in the real program: with a
// multi-system observation file current, the BDS button takes the BDS
// satellites off the satellite page at once and greys itself; a second
// press brings them back. The switch is the project's, so a new object
// made current keeps it.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

class SystemSwitchProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-systems"); }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// The satellite numbers on the page, and how many start with the letter.
std::vector<std::string> SatelliteRows(const std::string& dump) {
    const size_t at = dump.find("\"satellites\": [");
    const size_t end = dump.find(']', at);
    std::vector<std::string> rows;
    const std::string list = dump.substr(at, end - at);
    const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
        rows.push_back((*it)[1]);
    rows.erase(rows.begin());  // the key itself
    return rows;
}

int CountSystem(const std::vector<std::string>& rows, char letter) {
    int n = 0;
    for (const std::string& row : rows) n += !row.empty() && row[0] == letter;
    return n;
}

std::string Buttons(const std::string& dump) {
    const size_t at = dump.find("\"systemButtons\": ");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find(']', at) - at + 1);
}

TEST_F(SystemSwitchProgramTest, TheBdsButtonHidesAndShowsBdsSatellitesOnTheSatellitePage) {
    const fs::path rinex = vtest::TestDataFile("rinex/v3/ACOR00ESP_R_20213550000_01D_30S_MO.rnx");
    if (!fs::exists(rinex)) GTEST_SKIP() << "the ACOR multi-system file of the shared data is missing";
    const fs::path project = m_dir / "acor" / "acor.vtj";
    fs::create_directories(project.parent_path());
    {
        CVestrelDoc doc;
        doc.CreateEmptyContents();
        doc.GetGeodetic()->ApplyDatum();
        CObsFile* file = doctest::OpenStatic(rinex);
        ASSERT_NE(file, nullptr);
        doc.AddObject(file);
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    const fs::path shown = m_dir / "shown.json", hidden = m_dir / "hidden.json", again = m_dir / "again.json";
    ProgramRun program(m_dir);
    const std::string final = program.Run(
        {"current obs 0", "output-page 1", "dump " + shown.string(), "caption 123", "wait-idle",
         "screenshot " + (progtest::ArtefactFolder() / "satellite-page-bds-hidden.png").string(),
         "current obs 0", "dump " + hidden.string(), "caption 123", "dump " + again.string()},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;
    // The message list as the user first sees it, for a person to look at.
    program.Run({"output-page 0", "screenshot " + (progtest::ArtefactFolder() / "output-page.png").string()},
                {project.string()});

    const std::vector<std::string> before = SatelliteRows(ReadText(shown));
    const std::vector<std::string> without = SatelliteRows(ReadText(hidden));
    const std::vector<std::string> after = SatelliteRows(ReadText(again));
    ASSERT_GT(CountSystem(before, 'C'), 0) << ReadText(shown);
    ASSERT_GT(CountSystem(before, 'G'), 0);
    EXPECT_EQ(CountSystem(without, 'C'), 0) << ReadText(hidden);
    EXPECT_EQ(without.size(), before.size() - size_t(CountSystem(before, 'C')));
    EXPECT_EQ(CountSystem(without, 'G'), CountSystem(before, 'G')) << "the other systems stay";
    EXPECT_EQ(after, before);

    EXPECT_EQ(Buttons(ReadText(shown)), "\"systemButtons\": [true,true,true,true]");
    EXPECT_EQ(Buttons(ReadText(hidden)), "\"systemButtons\": [true,false,true,true]") << "the BDS button greys";
    EXPECT_EQ(Buttons(ReadText(again)), "\"systemButtons\": [true,true,true,true]");
}

TEST_F(SystemSwitchProgramTest, WithoutAProjectTheButtonsChangeNothing) {
    ProgramRun program(m_dir);
    const std::string final = program.Run({"caption 124"});
    ASSERT_EQ(program.ExitCode(), 0) << final;
    EXPECT_NE(final.find("\"systemButtons\": [true,true,true,true]"), std::string::npos) << final;
}

}  // namespace
