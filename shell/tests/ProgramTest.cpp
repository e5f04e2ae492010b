// The real program, driven through its commands by the test hook.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "shell/frame/MainFrame.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>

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
        // Written aside and renamed: the list stands whole once it is there.
        const std::string args = (m_dir / "viewer-args.txt").string();
        std::ofstream(viewer) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << args
                              << ".part' && mv '" << args << ".part' '" << args << "'\n";
        chmod(viewer.c_str(), 0755);
        return viewer;
    }

    // Python's html.parser reads the page; a closing tag that does not
    // close the innermost open element, or an element left open, is
    // reported. Empty when the page is well formed.
    std::string CheckHtmlWellFormed(const fs::path& page) {
        const fs::path script = m_dir / "check_html.py";
        std::ofstream(script) << R"(import sys
from html.parser import HTMLParser
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
class Check(HTMLParser):
    def __init__(self):
        super().__init__()
        self.open = []
    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)
    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1] != tag:
            raise ValueError("unbalanced </%s> at %s, open %s" % (tag, self.getpos(), self.open[-3:]))
        self.open.pop()
check = Check()
try:
    check.feed(open(sys.argv[1], encoding="utf-8").read())
    check.close()
    if check.open:
        raise ValueError("left open: %s" % check.open)
except Exception as error:
    open(sys.argv[2], "w", encoding="utf-8").write(str(error))
    sys.exit(1)
)";
        const fs::path out = m_dir / "check_html.txt";
        const platform::ProgramRun run =
            platform::StartProgram("python3", {script.string(), page.string(), out.string()}, true);
        return run.exitCode == 0 ? std::string() : "html check failed: " + ReadText(out);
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
    EXPECT_NE(state.find("{\"text\": \"打开项目\", \"kind\": 0},{\"text\": \"" + project.string() + "\""),
              std::string::npos)
        << state;
    EXPECT_NE(state.find("\"stations\": 2"), std::string::npos);
    EXPECT_NE(state.find("\"vectors\": 1"), std::string::npos);
    EXPECT_NE(state.find("\"menus\": [\"&项目相关\""), std::string::npos) << "the open project's menu";
    // The project log gets the line too, in the project's folder.
    EXPECT_EQ(Count(ReadText(project.parent_path() / "geonet pair.log"), "打开项目\n" + project.string() + "\n"), 1);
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

// A project of any name the folder takes is created: its file's temporary
// name is shortened to fit, never the project's. One that cannot be created
// (its file name too long for the folder, a folder under that name) is
// refused and leaves nothing in the folder: no log, no report folders.
TEST_F(ProgramTest, NewProjectOfAnyNameTheFolderTakesIsCreatedOrLeavesNothing) {
    const long longest = pathconf(m_dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    const size_t limit = static_cast<size_t>(longest);
    struct Case {
        std::string what, name;
        bool created;
    };
    const Case cases[] = {
        {"a name of 246 characters", std::string(246 <= limit - 4 ? 246 : limit - 4, 'p'), true},
        {"a name whose file is too long for the folder", std::string(limit - 3, 'r'), false},
        {"a folder under the project file's name", "taken", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = m_dir / ("new-" + std::to_string(&c - cases));
        fs::create_directories(folder);
        if (c.name == "taken") fs::create_directory(folder / "taken.vtj");
        const std::set<fs::path> before{fs::directory_iterator(folder), fs::directory_iterator()};
        ProgramRun program(m_dir);
        const std::string state = program.Run(
            {"57600", "set 1357 " + folder.string(), "set 1010 " + c.name, "answer ok", "button ok"});
        ASSERT_EQ(program.ExitCode(), 0) << state;
        const fs::path project = folder / (c.name + ".vtj");
        if (c.created) {
            EXPECT_TRUE(fs::is_regular_file(project));
            EXPECT_TRUE(fs::is_regular_file(folder / (c.name + ".log")));
            EXPECT_TRUE(fs::is_directory(folder / "Report" / "Static Baseline"));
            EXPECT_NE(state.find("\"title\": \"" + c.name + " - Vestrel Solution\""), std::string::npos) << state;
        } else {
            EXPECT_NE(state.find("无法创建项目文件"), std::string::npos) << state;
            EXPECT_NE(state.find("\"project\": null"), std::string::npos) << state;
            const std::set<fs::path> after{fs::directory_iterator(folder), fs::directory_iterator()};
            EXPECT_EQ(after, before);
        }
    }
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
    for (const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         !fs::exists(m_dir / "viewer-args.txt") && std::chrono::steady_clock::now() < limit;)
        wxMilliSleep(20);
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

namespace {

TEST_F(ProgramTest, TheCurrentObjectFillsThePanesAndAnAcceptedEditMarksTheProject) {
    const fs::path project = MakePairProject("panes");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const fs::path shots = progtest::ArtefactFolder();
    const std::string state = program.Run(
        {"current vector 0", "output-page 1", "screenshot " + (shots / "satellite-page.png").string(),
         "current obs 0", "output-page 2", "screenshot " + (shots / "quality-page.png").string(),
         "dump " + (m_dir / "before-edit.json").string(), "edit-property 大地高 123.4567", "wait-idle"},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string before = ReadText(m_dir / "before-edit.json");
    EXPECT_NE(before.find("\"modified\": false"), std::string::npos);
    EXPECT_NE(before.find("\"name\": \"WGS84纬度\""), std::string::npos) << before;
    EXPECT_EQ(Count(before, "\"satellites\": []"), 0) << "the observation file's satellites are charted";
    EXPECT_NE(before.find("\"时间\"]"), std::string::npos) << "the time row ends the chart";
    EXPECT_NE(state.find("\"modified\": true"), std::string::npos) << state;
    EXPECT_NE(state.find("\"value\": \"123.4567\""), std::string::npos) << state;
    EXPECT_TRUE(fs::exists(shots / "satellite-page.png"));
}

}  // namespace

namespace {

// A surveyor's road through the commands: a new project, the GEONET pair
// imported, the static baseline processed, the network adjusted and the
// results listed; each step is the command a user gives.
TEST_F(ProgramTest, NewProjectImportProcessAdjustAndReportThroughTheCommands) {
    const fs::path data = doctest::PairFile("07590920.05o").parent_path();
    if (!fs::exists(data / "07590920.05o")) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = m_dir / "survey";
    fs::create_directories(folder);
    ProgramRun program(m_dir);
    const std::string state = program.Run({
        "57600", "set 1357 " + folder.string(), "set 1010 geonet", "answer ok", "button ok",
        "files " + (data / "07590920.05o").string() + "|" + (data / "30400920.05o").string(),
        // The data lie far from the default template's meridian: the
        // offer of another coordinate system is declined.
        "answer cancel", "32887", "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-idle",
        "32778", "wait-control cancel enabled", "button cancel",
        "32779", "answer ok", "answer ok",
        "32780",
        "32857",
        "current vector 0", "output-page 1",
        "screenshot " + (progtest::ArtefactFolder() / "project-processed.png").string(),
    });
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"obsFiles\": 2, \"vectors\": 1, \"baselines\": 0, \"stations\": 2"), std::string::npos)
        << state;
    EXPECT_NE(state.find("{\"name\": \"3040\""), std::string::npos);
    EXPECT_NE(state.find("{\"name\": \"0759\""), std::string::npos);
    // The fixed solution of the pair; the data's reference length is 3335.3895 m.
    const size_t solution = state.find("\"solution\": \"固定\", \"length\": ");
    ASSERT_NE(solution, std::string::npos) << state;
    const double length = std::stod(state.substr(solution + std::string("\"solution\": \"固定\", \"length\": ").size()));
    EXPECT_NEAR(length, 3335.3895, 0.02);
    EXPECT_NE(state.find("\"text\": \"所有基线已经被处理！\""), std::string::npos);
    EXPECT_NE(state.find("\"text\": \"解算完成\""), std::string::npos) << "the adjustment ran";
    EXPECT_TRUE(fs::exists(folder / "geonet_detailed_report.txt"));
    // The adjustment report is an HTML page in the project's report folder
    // whose tags an independent parser finds balanced.
    const fs::path report = folder / "Report/Adjustment" / "平差报告(geonet).html";
    ASSERT_TRUE(fs::is_regular_file(report));
    EXPECT_EQ(CheckHtmlWellFormed(report), "");
    EXPECT_NE(ReadText(report).find("3040"), std::string::npos)
        << "the adjustment report names the stations";
    // Every line of the output pane went into the project log too.
    const std::string log = ReadText(folder / "geonet.log");
    for (const char* line : {"文件导入完成！", "所有基线已经被处理！", "解算完成"})
        EXPECT_NE(log.find(std::string(line) + "\n"), std::string::npos) << line;
}

}  // namespace
