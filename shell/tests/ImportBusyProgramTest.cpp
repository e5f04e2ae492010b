// While an import runs in the real program, the commands a surveyor gives
// by keys and by the toolbar that read or change the files, stations and
// lines the import adds to are refused with the busy message, and so is an
// edit in the properties pane; once the import has ended they run again.
#include "controls/testing/WxTestEnvironment.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using progtest::Count;
using progtest::ProgramRun;
using progtest::ReadText;

class ImportBusyProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-import-busy"); }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// The import is held at its start (its calls on the user-interface thread
// wait, as those of a long import would) while the keys and the toolbar
// button go through the X server.
TEST_F(ImportBusyProgramTest, CommandsOnTheProjectsObjectsAreRefusedWhileTheImportRuns) {
    if (!fs::exists(doctest::PairFile("07590920.05o"))) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "pair.vtj";
    {
        CVestrelDoc doc;
        ASSERT_TRUE(doctest::FillWithPair(doc));
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    // A third station: a copy of 0759's file under a name and marker of its own.
    const fs::path third = m_dir / "97590920.05o";
    std::string text = ReadText(doctest::PairFile("07590920.05o"));
    text.replace(text.find("0759    "), 1, "9");
    std::ofstream(third, std::ios::binary) << text;
    fs::copy_file(doctest::PairFile("07590920.05n"), m_dir / "97590920.05n");

    const std::string busy = std::string("\"text\": \"") + CVestrelDoc::BusyText() + "\"";
    const std::string reportView = "\"title\": \"报告\"";
    const std::vector<std::string> script = {
        "files " + third.string(), "hold-worker", "32887", "set 1157 RINEX 2.0/3.0数据", "button ok",
        // The adjustment report, the detailed results, the properties, the
        // deletion and the toolbar's adjustment report.
        "key F10", "key Ctrl+R", "key Alt+Enter", "key Del", "click-tool 32857",
        // The first observation file is the current object; its height is
        // edited.
        "current obs 0", "edit-property 大地高 123.4567", "wait-messages 6",
        "dump " + (m_dir / "held.json").string(), "release-worker", "wait-idle",
        "dump " + (m_dir / "imported.json").string(),
        "key Ctrl+R", "wait-idle", "wait-report",
    };
    ProgramRun program(m_dir);
    program.SetTimeLimit(120);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string held = ReadText(m_dir / "held.json");
    EXPECT_EQ(Count(held, busy), 6) << held;
    EXPECT_NE(held.find("\"name\": \"大地高\""), std::string::npos) << held;
    EXPECT_EQ(held.find("123.4567"), std::string::npos) << "the refused edit leaves the height as it was\n" << held;
    EXPECT_EQ(held.find(reportView), std::string::npos) << held;
    const std::string imported = ReadText(m_dir / "imported.json");
    EXPECT_NE(imported.find("\"obsFiles\": 3"), std::string::npos) << imported;
    EXPECT_NE(imported.find("\"name\": \"9759\""), std::string::npos) << imported;
    // The import has ended: the same key lists the results, nothing more is
    // refused.
    EXPECT_EQ(Count(state, busy), 6) << state;
    EXPECT_NE(state.find(reportView), std::string::npos) << state;
}

}  // namespace
