// The real program, driven through its commands by the test hook.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "shell/frame/MainFrame.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using progtest::Count;
using progtest::ProgramRun;
using progtest::ReadText;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-program"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // The GEONET pair saved as a project file by the document.
    fs::path MakePairProject(const std::string& name) {
        const fs::path folder = m_dir / "project";
        fs::create_directories(folder);
        const fs::path path = folder / (name + ".vtj");
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) return {};
        EXPECT_TRUE(doc.SaveProjectFile(path.string()));
        return path;
    }

    // A stand-in viewer that records its arguments, one a line in brackets.
    fs::path MakeRecordingViewer() {
        const fs::path viewer = m_dir / "viewer.sh";
        std::ofstream(viewer) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '"
                              << (m_dir / "viewer-args.txt").string() << "'\n";
        chmod(viewer.c_str(), 0755);
        return viewer;
    }

    fs::path m_dir;
};

TEST_F(ProgramTest, StartsWithTheProjectNamedOnItsCommandLine) {
    const fs::path project = MakePairProject("geonet pair");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const fs::path shot = progtest::ArtefactFolder() / "main-window-project-open.png";
    const std::string state = program.Run({"screenshot " + shot.string()}, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    EXPECT_NE(state.find("\"title\": \"geonet pair - Vestrel Solution\""), std::string::npos) << state;
    const std::string openLine = "打开项目: " + project.string();
    EXPECT_NE(state.find("{\"text\": \"" + openLine + "\", \"kind\": 0}"), std::string::npos) << state;
    EXPECT_NE(state.find("\"stations\": 2"), std::string::npos);
    EXPECT_NE(state.find("\"vectors\": 1"), std::string::npos);
    EXPECT_NE(state.find("\"menus\": [\"&项目相关\""), std::string::npos) << "the open project's menu";
    // The project log gets the line too, in the project's folder.
    EXPECT_EQ(Count(ReadText(project.parent_path() / "geonet pair.log"), openLine + "\n"), 1);
    EXPECT_TRUE(fs::is_directory(project.parent_path() / "Report" / "Ephemeris"));
    EXPECT_TRUE(fs::exists(shot));
}

// Grid coordinates come out of the projection the program installs before
// its first window: without it every station would sit at grid (0, 0).
TEST_F(ProgramTest, StationsHaveGridCoordinatesOfTheProjectProjection) {
    const fs::path project = MakePairProject("grid");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string state = program.Run({}, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_EQ(Count(state, "\"N\": 0.0000, \"E\": 0.0000"), 0) << state;
    EXPECT_EQ(Count(state, "\"N\": "), 2) << state;
}

TEST_F(ProgramTest, ProjectCommandsWithoutAProjectSaySoAndChangeNothing) {
    ProgramRun program(m_dir);
    const std::string state = program.Run({"57603", "57602", "57604", "33048", "task 1", "task 39"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_EQ(Count(state, std::string("{\"text\": \"") + kNoProjectText + "\""), 6) << state;
    EXPECT_NE(state.find("\"project\": null"), std::string::npos);
    EXPECT_NE(state.find("\"title\": \"Vestrel Solution\""), std::string::npos);
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
}

TEST_F(ProgramTest, AnUnknownStepFailsTheRun) {
    ProgramRun program(m_dir);
    const std::string state = program.Run({"no-such-step"});
    EXPECT_EQ(program.ExitCode(), 3);
    EXPECT_NE(state.find("no-such-step: unknown step"), std::string::npos) << state;
}

TEST_F(ProgramTest, NewProjectDialogCreatesTheProjectAndItsFolders) {
    const fs::path folder = m_dir / "new";
    fs::create_directories(folder);
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {"57600", "set 1357 " + folder.string(), "set 1010 survey", "answer ok", "button ok"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_TRUE(fs::exists(folder / "survey.vtj"));
    EXPECT_TRUE(fs::is_directory(folder / "Report" / "Static Baseline"));
    EXPECT_NE(state.find("\"title\": \"survey - Vestrel Solution\""), std::string::npos) << state;
    EXPECT_NE(state.find("新项目目录:"), std::string::npos) << "the confirmation was asked";
    EXPECT_NE(state.find("\"recent\": [\"" + (folder / "survey.vtj").string() + "\"]"), std::string::npos);
}

TEST_F(ProgramTest, NewProjectDialogRefusesAMissingFolder) {
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {"57600", "set 1357 " + (m_dir / "absent").string(), "button ok", "button cancel"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("无效路径."), std::string::npos) << state;
    EXPECT_NE(state.find("\"project\": null"), std::string::npos);
}

// The KML viewer is started with an argument vector: the program the user
// chose and the KML path as one argument, whatever it holds.
TEST_F(ProgramTest, GoogleEarthStartsTheChosenViewerWithTheKmlPathOnly) {
    const fs::path project = MakePairProject("kml");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    {
        platform::Settings settings(program.SettingsFile());
        settings.WriteString("Software\\Keldgnss VX", "GoogleEarthPath", MakeRecordingViewer().string());
    }
    // No project: nothing starts.
    program.Run({"33048"});
    EXPECT_FALSE(fs::exists(m_dir / "viewer-args.txt"));

    const std::string state = program.Run({"open " + project.string(), "33048", "wait-idle"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    // Never exported: the viewer gets one empty argument.
    for (int i = 0; i < 50 && !fs::exists(m_dir / "viewer-args.txt"); ++i) wxMilliSleep(100);
    EXPECT_EQ(ReadText(m_dir / "viewer-args.txt"), "[]\n");
}

TEST_F(ProgramTest, AViewerThatIsNoProgramIsReportedNotStarted) {
    const fs::path project = MakePairProject("kml");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const fs::path notProgram = m_dir / "viewer.txt";
    std::ofstream(notProgram) << "not a program";
    {
        platform::Settings settings(program.SettingsFile());
        settings.WriteString("Software\\Keldgnss VX", "GoogleEarthPath", notProgram.string());
    }
    const std::string state = program.Run({"open " + project.string(), "33048"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find(notProgram.string() + "\", \"kind\": 2}"), std::string::npos) << state;
}

}  // namespace
