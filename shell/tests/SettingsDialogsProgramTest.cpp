// The processing dialog and the settings dialogs in the real program:
// each opened from its command on an open project, filled through the test
// hook, and what OK wrote read back from the saved project.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

namespace fs = std::filesystem;
using progtest::Count;
using progtest::ProgramRun;
using progtest::ReadText;

class SettingsDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-settings-dialogs"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // The GEONET pair as a project; extra vectors between the same two
    // files give a run of several lines.
    fs::path MakeProject(int vectors) {
        const fs::path folder = m_dir / "project";
        fs::create_directories(folder);
        const fs::path path = folder / "geonet.vtj";
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) return {};
        for (int i = 1; i < vectors; ++i) {
            auto* vector = new CVector;
            const bool swap = i % 2 == 1;
            if (!vector->Attach(doc.GetObsFile(swap ? 1 : 0), doc.GetObsFile(swap ? 0 : 1), 1, 1000.0, doc.GetConfig())) {
                delete vector;
                return {};
            }
            doc.AddObject(vector);
        }
        EXPECT_TRUE(doc.SaveProjectFile(path.string()));
        return path;
    }

    static fs::path Shot(const std::string& name) { return progtest::ArtefactFolder() / (name + ".png"); }

    // A control of a dialog in a dumped state: its value, range or text.
    static std::string ControlField(const std::string& state, int id, const std::string& field) {
        const std::regex entry("\\{\"id\": " + std::to_string(id) + ", [^}]*\\}");
        std::smatch match;
        if (!std::regex_search(state, match, entry)) return {};
        const std::regex value("\"" + field + "\": (\"[^\"]*\"|[-0-9a-z]+)");
        std::smatch found;
        const std::string text = match.str();
        return std::regex_search(text, found, value) ? found[1].str() : std::string();
    }

    fs::path m_dir;
};

// The pair solved through the dialog: the bar reaches its end, the status
// and the output say so, and the vector holds its fixed solution.
TEST_F(SettingsDialogsTest, ProcessingDialogSolvesTheGeonetPair) {
    const fs::path project = MakeProject(1);
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const fs::path during = m_dir / "during.json";
    const std::string state = program.Run(
        {"32778", "wait-control cancel enabled", "dump " + during.string(), "screenshot " + Shot("processing-dialog").string(),
         "button cancel"},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string open = ReadText(during);
    EXPECT_NE(open.find("{\"title\": \"基线处理\""), std::string::npos) << open;
    const std::string range = ControlField(open, 1118, "range");
    ASSERT_FALSE(range.empty()) << open;
    EXPECT_GT(std::stoi(range), 0);
    EXPECT_EQ(ControlField(open, 1118, "value"), range) << "the bar stands at 100 %";
    EXPECT_EQ(ControlField(open, 1257, "text"), "\"解算完成\"");
    EXPECT_EQ(ControlField(open, 1117, "text").rfind("\"[ 1/1 ] : ", 0), 0u) << open;
    EXPECT_EQ(ControlField(open, 5100, "enabled"), "false") << "stop is off once all lines are done";

    EXPECT_EQ(state.find("\"title\": \"基线处理\""), std::string::npos) << "closed by 关闭";
    EXPECT_NE(state.find("\"solution\": \"固定\", \"length\": 3335.3"), std::string::npos) << state;
    EXPECT_EQ(Count(state, "\"text\": \"所有基线已经被处理！\""), 1);
    EXPECT_NE(state.find("\"modified\": true"), std::string::npos);
}

// The processing window typed into the settings dialog, in the program
// running on Beijing time: the mouse turns to the rules page and ticks the
// window on, and the times are typed. The vector is solved over
// those ten minutes of the hour (GPS time 00:10 to 00:20 of the GEONET
// day): the dialog once kept the typed times as UTC while the processing
// read them as local times, and cut at 08:10 to 08:20, where the files
// hold no epoch.
TEST_F(SettingsDialogsTest, TheTypedProcessingWindowIsTheWindowSolvedOnBeijingTime) {
    const fs::path project = MakeProject(1);
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    struct BeijingTime {
        BeijingTime() {
            if (const char* old = std::getenv("TZ")) previous = old, had = true;
            setenv("TZ", "CST-8", 1);
        }
        ~BeijingTime() {
            if (had)
                setenv("TZ", previous.c_str(), 1);
            else
                unsetenv("TZ");
        }
        std::string previous;
        bool had = false;
    } beijing;
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {"32799", "click-page 1", "click 1437", "type 1438 2005/04/02 00:10:00",
         "type 1439 2005/04/02 00:20:00", "screenshot " + Shot("processing-window").string(), "click ok",
         "wait-closed", "32778", "wait-control cancel enabled", "button cancel", "57603", "wait-idle"},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;

    CVestrelDoc doc;
    ASSERT_TRUE(doc.OpenProjectFile(project.string()));
    ASSERT_EQ(doc.GetVectorCount(), 1);
    const CVector& vector = *doc.GetVector(0);
    EXPECT_FALSE(vector.GetResults().empty()) << "the window holds epochs to solve";
    // 21 epochs at 30 s from 00:10:00 to 00:20:00 (GPS second of week
    // 518400 is 00:00 of that Saturday).
    ASSERT_FALSE(vector.GetPositionErrors().empty());
    EXPECT_LE(vector.GetPositionErrors().size(), 21u);
    for (const tag_ServerPosition& epoch : vector.GetPositionErrors()) {
        EXPECT_GE(epoch.timeS, 518400 + 600 - 1);
        EXPECT_LE(epoch.timeS, 518400 + 1200 + 1);
    }
}

// Stop during the second of three lines: the dialog ends when that line
// has ended; the third line is never started.
TEST_F(SettingsDialogsTest, StopDuringAThreeLineRunEndsAfterTheCurrentLine) {
    const fs::path project = MakeProject(3);
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string state =
        program.Run({"32778", "wait-control 1117 [ 2/3 ]", "button ok", "screenshot " + Shot("processing-stopped").string()},
                    {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    ASSERT_NE(state.find("\"vectors\": 3"), std::string::npos) << state;
    EXPECT_EQ(state.find("\"title\": \"基线处理\""), std::string::npos) << "the dialog ended by itself";
    EXPECT_EQ(Count(state, "----------\", \"kind\": 0}"), 2) << "two lines were started:\n" << state;
    EXPECT_EQ(Count(state, "所有基线已经被处理！"), 0);
    EXPECT_EQ(Count(state, "\"solution\": \"固定\""), 1) << "the first line solved, the second stopped, the third untouched";
}

// Each settings dialog from its command: a value typed in, OK, the project
// saved; the saved project holds what the dialog wrote. A refused value
// keeps its dialog open with the range message.
TEST_F(SettingsDialogsTest, SettingsDialogsWriteTheProject) {
    const fs::path project = MakeProject(1);
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {
            // processing settings: a refused mask, then 20°
            "32799", "set 1028 91", "button ok", "screenshot " + Shot("processing-settings").string(),
            "set 1028 20", "set 1208 5", "button ok",
            // adjustment settings
            // adjustment settings, with the meridian of the data's zone
            "32798", "set 1156 2.5", "set 1025 0", "set 1133 1", "set 1106 141:00:00.00000E",
            "dump " + (m_dir / "adjustment-settings.json").string(),
            "screenshot " + Shot("adjustment-settings").string(), "button ok",
            // adjustment report sections: "Tau 表" on
            "33021", "set 1323 1", "screenshot " + Shot("adjustment-report-settings").string(), "button ok",
            // route view settings through "细节...", then the report settings cancelled
            "32922", "button 1376", "set 1243 1", "set 1153 1", "set 1257 2.5",
            "screenshot " + Shot("route-view-settings").string(), "button ok", "button cancel",
            // trajectory report settings: stop and go with heights less the geoid
            "task 35", "set 1359 1", "set 1388 1", "screenshot " + Shot("trajectory-report-settings").string(),
            "button ok",
            "57603",
        },
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("{\"text\": \"Please enter an integer between 0 and 90.\""), std::string::npos) << state;
    EXPECT_EQ(state.find("\"modal\": true"), std::string::npos) << "every dialog closed";
    // The meridian's edit shows the whole text.
    const std::string adjustment = ReadText(m_dir / "adjustment-settings.json");
    EXPECT_NE(adjustment.find("\"text\": \"141:00:00.00000E\""), std::string::npos) << adjustment;
    EXPECT_EQ(adjustment.find("\"clipped\": true"), std::string::npos) << adjustment;

    CVestrelDoc doc;
    ASSERT_TRUE(doc.OpenProjectFile(project.string()));
    EXPECT_EQ(doc.GetBlProcessConfig()->GetElevationMask(), 20);
    EXPECT_EQ(doc.GetBlProcessConfig()->GetSampleIntervalMs(), 1000);
    EXPECT_EQ(doc.GetCovarianceScale(), 2.5);
    EXPECT_FALSE(doc.IsConstrained2DOn());
    EXPECT_TRUE(doc.IsConstrained3DOn());
    EXPECT_EQ(doc.GetGeodetic()->heightModel, 1);
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().centralMeridianText.Str(), "141:00:00.00000E");
    EXPECT_EQ(doc.GetAdjustReportOption(), 0x7F9Fu | 0x20u);
    const RouteViewSettings& route = doc.GetRouteViewSettings();
    EXPECT_EQ(route.filterOn, 1);
    EXPECT_EQ(route.filterByDistance, 1);
    EXPECT_EQ(route.distanceIntervalM, 2.5);
    EXPECT_EQ(doc.GetOutputMode(), 1);
    EXPECT_EQ(doc.GetReportHeightType(), 1) << "正常高 is the geoid-reduced height";
}

// A file whose marker names a station already in the project: the text
// prompt asks for another name, typed with the keyboard into its own edit
// box, and the new station takes the typed one.
TEST_F(SettingsDialogsTest, TakenStationNameIsAskedInTheTextPrompt) {
    const fs::path project = MakeProject(1);
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path copy = m_dir / "07590921.05o";
    fs::copy_file(doctest::PairFile("07590920.05o"), copy);
    // With its navigation file beside it, so no ephemeris dialog comes first.
    fs::copy_file(doctest::PairFile("07590920.05n"), m_dir / "07590921.05n");
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {"files " + copy.string(), "32887", "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-control 1268 enabled",
         "screenshot " + Shot("text-prompt").string(), "dump " + (m_dir / "prompt.json").string(), "type 1268 0759_B",
         "screenshot " + Shot("text-prompt-typed").string(),
         // The data lie far from the project's meridian: the offer of another
         // coordinate system is declined.
         "answer cancel", "click ok", "wait-idle"},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string dump = ReadText(m_dir / "prompt.json");
    const size_t title = dump.find("{\"title\": \"提示...\"");
    ASSERT_NE(title, std::string::npos) << dump;
    const std::string prompt = dump.substr(title);
    EXPECT_NE(ControlField(prompt, 1073, "text").find("站点 0759 重复,更改为:"), std::string::npos) << prompt;
    EXPECT_EQ(ControlField(prompt, 1268, "text"), "\"0759_1\"");
    EXPECT_EQ(ControlField(prompt, 1268, "type"), "\"CMyEdit\"") << "the value box is the program's own edit";
    EXPECT_NE(state.find("{\"name\": \"0759_B\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"stations\": 3"), std::string::npos);
}

}  // namespace

namespace {

// 编辑... in the coordinate-system manager writes the library: the user is
// told so, as 增加... tells a system added.
TEST_F(SettingsDialogsTest, EditingACoordinateSystemSaysItWasSaved) {
    // A new project on the shipped template, whose system is the library's WGS-84.
    const fs::path folder = m_dir / "new";
    fs::create_directories(folder);
    ProgramRun program(m_dir);
    const std::string state = program.Run({"57600", "set 1357 " + folder.string(), "set 1010 grid", "answer ok",
                                           "button ok", "32826", "button 1018", "button cancel"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("已保存到坐标系库"), std::string::npos) << state;
}

}  // namespace
