// The observation tools opened from their commands in the real program with
// a project open: one path through each, a screenshot of each kept.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/DocumentListener.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "shell/tests/ProgramProjects.h"
#include "shell/tests/ProgramTestSupport.h"
#include "tools/ui/ToolDialogSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

class ToolsProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-tools"); }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path MakePairProject() { return progtest::MakePairProject(m_dir / "project", "tools"); }

    static std::string Shot(const char* name) { return "screenshot " + (progtest::ArtefactFolder() / name).string(); }

    // Steps that let a worker of an open dialog run for about ms milliseconds.
    static void Wait(std::vector<std::string>& script, int ms) {
        for (int i = 0; i < ms / 200; ++i) script.push_back("wait-idle");
    }

    fs::path MakeKinematicProject(bool solve = true) {
        return progtest::MakeKinematicProject(m_dir / "kinematic", solve);
    }

    fs::path m_dir;
};

TEST_F(ToolsProgramTest, EachToolOpensFromItsCommandAndRunsAPath) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = project.parent_path();
    std::vector<std::string> script = {
        // Quality analysis of both files: the report opens in the report view.
        "32997", "dump " + (m_dir / "quality.json").string(), "button 1291"};
    Wait(script, 16000);
    script.insert(script.end(), {Shot("tool-quality.png"), "button ok",
                                 // Averaged single-point coordinates of the first file, then its KML.
                                 "current obs 0", "33071", "button 1238"});
    Wait(script, 4000);
    script.insert(script.end(), {Shot("tool-average.png"), "button 1237", "button ok",
                                 // The conversion of the shown RINEX files: obsforge refuses each, per file.
                                 "33020", "button 1316"});
    Wait(script, 1600);
    script.insert(script.end(), {Shot("tool-convert.png"), "button ok",
                                 // The flight-data merge without its files says which is missing.
                                 "33072", "button 1299", Shot("tool-flydata.png"), "button ok",
                                 // Without a solved kinematic baseline the matching says so.
                                 "current obs 0", "33036", "33030"});

    // obsforge is found on the search path when it is not beside the program.
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (fs::path(OBSFORGE_PATH).parent_path().string() + ":" + saved).c_str(), 1);
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    setenv("PATH", saved.c_str(), 1);
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::string quality = progtest::ReadText(m_dir / "quality.json");
    EXPECT_NE(quality.find("数据分析"), std::string::npos) << quality;
    // One page per file, shown in the report view.
    EXPECT_TRUE(fs::is_regular_file(folder / "Report/Observation/数据质量报告(07590920).html"));
    EXPECT_TRUE(fs::is_regular_file(folder / "Report/Observation/数据质量报告(30400920).html"));
    EXPECT_NE(state.find("\"title\": \"报告\""), std::string::npos) << state;
    EXPECT_NE(state.find("Report/Observation/数据质量报告("), std::string::npos) << state;

    // The first observation file of the project is station 3040's.
    EXPECT_TRUE(fs::is_regular_file(folder / "tools-3040-Single.kml")) << state;
    EXPECT_NE(state.find("tools-3040-Single.kml.    OK!"), std::string::npos) << state;
    EXPECT_NE(state.find("Not Found Photo data!"), std::string::npos) << state;
    EXPECT_EQ(progtest::Count(state, "请先选择已解算的动态基线"), 2) << state;
}

// The matching dialogs open on a solved kinematic baseline of the project.
TEST_F(ToolsProgramTest, MatchingDialogsOpenOnASolvedKinematicBaseline) {
    const fs::path project = MakeKinematicProject();
    if (project.empty()) GTEST_SKIP() << "the simulator's kinematic data could not be made a solved project";
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {"current baseline 0", "33036", "dump " + (m_dir / "mrk.json").string(), Shot("tool-mrk.png"),
         // Output before a folder was matched: message 102, the dialog stays.
         "button 1432", "button ok", "33030"},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(progtest::ReadText(m_dir / "mrk.json").find("MRK影像文件匹配"), std::string::npos);
    EXPECT_NE(state.find("请先选择需要匹配的影像文件夹"), std::string::npos) << state;
    // The simulated rover carries no markers: the photo matching says so.
    EXPECT_NE(state.find("流动站观测文件中没有 Marker"), std::string::npos) << state;
}

}  // namespace

namespace {

// Only a folder goes to the desktop's file manager: a file, or a name that
// is no folder, is refused with the reason.
TEST(ToolFolders, OnlyAFolderIsOpened) {
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-tool-folders");
    const fs::path file = dir / "report.html";
    std::ofstream(file) << "<html></html>";
    for (const fs::path& p : {file, dir / "missing", dir / "x;touch pwned"}) {
        std::string error;
        EXPECT_FALSE(tools_ui::OpenFolder(p.string(), &error)) << p;
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    fs::remove_all(dir);
}

// The kinematic baseline solved from its command in the program: the
// processing dialog runs the simulator's rover epoch by epoch, and the saved
// project holds the trajectory, fixed from its first seconds on.
TEST_F(ToolsProgramTest, TheKinematicCommandSolvesTheTrajectory) {
    const fs::path project = MakeKinematicProject(false);
    if (project.empty()) GTEST_SKIP() << "the simulated kinematic set of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string state = program.Run({"32873", "wait-control cancel enabled", Shot("kinematic-processed.png"),
                                           "button cancel", "57603"},
                                          {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    CVestrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(project.string()));
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    const auto* baseline = dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    int fixed = 0;
    for (int i = 0; i < baseline->GetRecordCount(); ++i)
        fixed += baseline->GetRecord(i)->GetSolutionType() == kSolutionFix ? 1 : 0;
    EXPECT_EQ(baseline->GetRecordCount(), 600) << state;
    EXPECT_GE(fixed, 590) << state;
    doc.OnCloseDocument();
}

}  // namespace
