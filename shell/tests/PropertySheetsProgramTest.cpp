// The property sheets of observation files and vectors in the real program:
// opened from the list view's "属性" command over the solved GEONET pair,
// their pages turned, their values changed and confirmed.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/MyObject.h"
#include "processing/BlProcessConfig.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <map>

#include <wx/defs.h>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

struct Control {
    std::string text;
    std::string value;
    bool enabled = false;
    bool clipped = false;  // an edit too narrow for its text
};

// The controls of the first open dialog of a dumped state by id, and the
// dialog's title, read by Python's own JSON parser.
std::map<int, Control> DialogOf(const fs::path& state, const fs::path& scratch, std::string* title = nullptr) {
    const fs::path out = scratch / "dialog.txt";
    const char* script =
        "import json,sys\n"
        "s=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "with open(sys.argv[2],'w',encoding='utf-8') as o:\n"
        "  if s['dialogs']:\n"
        "    d=s['dialogs'][0]\n"
        "    o.write('title\\t%s\\n' % d['title'])\n"
        "    for c in d['controls']:\n"
        "      o.write('%d\\t%d\\t%s\\t%d\\t%s\\n' % (c['id'], 1 if c['enabled'] else 0, c.get('value',''),"
        " 1 if c.get('clipped') else 0, c['text'].replace('\\n',' ')))\n";
    const platform::ProgramRun run =
        platform::StartProgram("python3", {"-c", script, state.string(), out.string()}, true);
    EXPECT_EQ(run.exitCode, 0);
    std::map<int, Control> controls;
    std::istringstream lines(ReadText(out));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (f.size() == 2 && f[0] == "title") {
            if (title) *title = f[1];
        } else if (f.size() >= 5) {
            std::string text = f[4];
            for (size_t i = 5; i < f.size(); ++i) text += "\t" + f[i];
            // Pages of one kind repeat their ids: the first one counts, as
            // for the script's steps.
            controls.emplace(std::stoi(f[0]), Control{text, f[2], f[1] == "1", f[3] == "1"});
        }
    }
    return controls;
}

class PropertySheetsProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-sheets"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // The pair with its vector solved, saved as a project.
    fs::path MakeSolvedPair() {
        const fs::path folder = m_dir / "project";
        fs::create_directories(folder);
        const fs::path path = folder / "sheets.vtj";
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) return {};
        doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
        doc.OnProcessStatic();
        EXPECT_TRUE(doc.SaveProjectFile(path.string()));
        return path;
    }

    fs::path m_dir;
};

TEST_F(PropertySheetsProgramTest, ObservationFileAndVectorSheetsFromTheListViews) {
    const fs::path project = MakeSolvedPair();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path shots = progtest::ArtefactFolder();
    const std::string properties = std::to_string(cmd::kObjectProperties);
    const std::vector<std::string> script = {
        // The first observation file's sheet from its list.
        "task " + std::to_string(kObjectTypeObsFile), "select 0", properties,
        "dump " + (m_dir / "obs-general.json").string(),
        "screenshot " + (shots / "sheet-obs-general.png").string(),
        // The averaged coordinates page: a run, then its mean into the general page.
        "set 1400 1", "button 1238", "wait-control 1238 开始",
        "screenshot " + (shots / "sheet-obs-average.png").string(), "button 1149",
        "dump " + (m_dir / "obs-average.json").string(),
        // Back on the general page: an empty station name is refused, then a height.
        "set 1400 0", "set 1025 \t", "button ok", "set 1025 P001",
        // A latitude beyond the pole is refused too.
        "set 1019 95:00:00.00000N", "button ok", "set 1019 35:07:55.00000N", "set 1036 12.345678", "button ok",
        // Reopened: the new values, the height with four decimals; a change cancelled.
        "select 0", properties, "dump " + (m_dir / "obs-reopened.json").string(), "set 1036 99", "button cancel",
        // The vector's sheet from its list: the general page and a result page.
        "task " + std::to_string(kObjectTypeVector), "select 0", properties,
        "dump " + (m_dir / "vector-general.json").string(), "set 1400 1",
        "dump " + (m_dir / "vector-result.json").string(),
        "screenshot " + (shots / "sheet-vector-result.png").string(), "set 1218 0",
        // A factor out of range keeps the sheet open; then out of the adjustment.
        "set 1400 0", "set 1179 500", "button ok", "dump " + (m_dir / "vector-refused.json").string(),
        "set 1179 2", "set 1105 0", "button ok",
        // The observation list again: the height shows there; the station took the new name.
        "task " + std::to_string(kObjectTypeObsFile), "task " + std::to_string(kObjectTypeStation)};
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    std::string title;
    std::map<int, Control> c = DialogOf(m_dir / "obs-general.json", m_dir, &title);
    EXPECT_EQ(title, "观测文件属性");
    // The project keeps its files in its own order: the first row is either.
    const std::string fileName = c[1268].text;
    EXPECT_TRUE(fileName == "07590920.05o" || fileName == "30400920.05o") << fileName;
    EXPECT_EQ(c[1025].text, fileName.substr(0, 4));
    EXPECT_EQ(c[1145].text, "静态");
    EXPECT_EQ(c[1233].text, "2.10");
    EXPECT_EQ(c[1400].value, "0") << "the sheet opens on its general page";
    EXPECT_NE(c[1019].text.find('N'), std::string::npos) << c[1019].text;
    EXPECT_NE(c[1020].text.find('E'), std::string::npos) << c[1020].text;
    const std::string headerLatitude = c[1019].text;

    c = DialogOf(m_dir / "obs-average.json", m_dir);
    EXPECT_EQ(c[1400].value, "1");
    EXPECT_EQ(c[1238].text, "开始");
    EXPECT_TRUE(c[wxID_OK].enabled) << "the run ended: the sheet can close";
    EXPECT_NE(c[1106].text, "--") << "the mean is shown";
    EXPECT_NE(c[1019].text, headerLatitude) << "设为初值 took the mean into the general page";

    c = DialogOf(m_dir / "obs-reopened.json", m_dir);
    EXPECT_EQ(c[1025].text, "P001");
    EXPECT_EQ(c[1036].text, "12.3457");
    EXPECT_EQ(c[1019].text, "35:07:55.00000N");
    EXPECT_EQ(c[1268].text, fileName);

    c = DialogOf(m_dir / "vector-general.json", m_dir, &title);
    EXPECT_EQ(title.rfind("静态基线: ", 0), 0u) << title;
    EXPECT_NE(c[1268].text.find(".05o"), std::string::npos) << c[1268].text;
    EXPECT_EQ(c[1104].value, "0") << "automatic chosen";
    EXPECT_EQ(c[1105].value, "1");
    c = DialogOf(m_dir / "vector-result.json", m_dir);
    EXPECT_EQ(c[1400].value, "1");
    EXPECT_FALSE(c[1098].text.empty());
    EXPECT_FALSE(c[1144].text.empty()) << "the solution type's name";
    EXPECT_EQ(c[1218].value, "1") << "all curves on at first";
    c = DialogOf(m_dir / "vector-refused.json", m_dir);
    EXPECT_EQ(c[1400].value, "0");
    EXPECT_EQ(c[1218].value, "0");

    EXPECT_NE(state.find("站点名不能为空"), std::string::npos) << state;
    EXPECT_NE(state.find("坐标无效，请重新输入"), std::string::npos) << state;
    EXPECT_NE(state.find("Please enter a number between 0.1 and 100."), std::string::npos) << state;
    EXPECT_NE(state.find("如果观测文件属性发生变化，请重新解算基线和网平差!"), std::string::npos) << state;
    EXPECT_NE(state.find("12.3457"), std::string::npos) << "the new height in the observation list";
    EXPECT_NE(state.find("P001"), std::string::npos) << "the renamed station";
    EXPECT_EQ(state.find("99.0000"), std::string::npos) << "the cancelled height";
    EXPECT_NE(state.find("禁用"), std::string::npos) << "the vector left out of the adjustment";
    EXPECT_NE(state.find("\"modified\": true"), std::string::npos) << state;
    for (const char* shot : {"sheet-obs-general.png", "sheet-obs-average.png", "sheet-vector-result.png"})
        EXPECT_TRUE(fs::exists(shots / shot)) << shot;
}

// A station's sheet from the adjustment page's 站点约束: without a station
// of the list it asks for one; the sheet shows the coordinates whole, a click on "BLH"
// fills in the station's own position and ticks "约束", and the adjustment
// then holds that station and solves the other.
TEST_F(PropertySheetsProgramTest, AStationFixedInItsSheetConstrainsTheAdjustment) {
    const fs::path project = MakeSolvedPair();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path shots = progtest::ArtefactFolder();
    const std::string knownStation = "task 38";
    const std::vector<std::string> script = {
        // With the map in front no station is focused.
        "page 0", knownStation, "dump " + (m_dir / "station-none.json").string(), "page 4", "select 0", knownStation,
        "dump " + (m_dir / "station-initial.json").string(),
        // The known coordinates' page; the real mouse chooses BLH.
        "set 1400 1", "pause 300", "click 1017", "pause 300",
        "screenshot " + (shots / "sheet-station-known.png").string(),
        "dump " + (m_dir / "station-known.json").string(), "click ok",
        // The adjustment's question is answered OK.
        "answer ok", std::to_string(cmd::kAdjust), "task " + std::to_string(kObjectTypeStation),
        "dump " + (m_dir / "station-adjusted.json").string()};
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::string none = ReadText(m_dir / "station-none.json");
    EXPECT_NE(none.find("请先选择站点."), std::string::npos) << none;
    EXPECT_TRUE(DialogOf(m_dir / "station-none.json", m_dir).empty()) << "no sheet without a station";
    std::string title;
    std::map<int, Control> c = DialogOf(m_dir / "station-initial.json", m_dir, &title);
    EXPECT_EQ(title.rfind("站点: ", 0), 0u) << title;
    const std::string latitude = c[1034].text;
    EXPECT_NE(latitude.find(":"), std::string::npos) << latitude;
    EXPECT_EQ(c[1014].value, "1") << "an unknown station opens on xy";
    for (int id : {1034, 1035, 1036}) EXPECT_FALSE(c[id].clipped) << id << " " << c[id].text;

    c = DialogOf(m_dir / "station-known.json", m_dir);
    EXPECT_EQ(c[1017].value, "1");
    EXPECT_EQ(c[1022].text, "84-Lat.");
    EXPECT_EQ(c[1026].text, latitude) << "the defaults of BLH are the station's position";
    EXPECT_EQ(c[1020].text, c[1035].text);
    EXPECT_EQ(c[1027].value, "1") << "choosing a kind ticks 约束";
    for (int id : {1026, 1020, 1021, 1158, 1159, 1160}) EXPECT_FALSE(c[id].clipped) << id << " " << c[id].text;

    const std::string adjusted = ReadText(m_dir / "station-adjusted.json");
    EXPECT_EQ(progtest::Count(adjusted, "\"固定BLH\""), 1) << adjusted;
    EXPECT_EQ(progtest::Count(adjusted, "\"已解算\""), 1) << adjusted;
    EXPECT_NE(adjusted.find("\"text\": \"解算完成\""), std::string::npos) << adjusted;
}

// The tools and edit menus' commands while the observation list is in front
// work on the list's selected rows: the quality analysis says when none is
// selected and analyses only the selected file; delete asks first.
TEST_F(PropertySheetsProgramTest, ToolsMenuWorksOnTheActiveListsSelection) {
    const fs::path project = MakeSolvedPair();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const std::string analysis = std::to_string(cmd::kAnalyseObsFiles);
    std::vector<std::string> script = {"task " + std::to_string(kObjectTypeObsFile), analysis,
                                       "dump " + (m_dir / "none.json").string(), "select 1",
                                       // Delete from the edit menu asks the list's question; Cancel keeps the row.
                                       "answer cancel", std::to_string(cmd::kDeleteSelected), analysis,
                                       "dump " + (m_dir / "one.json").string(), "button 1291"};
    for (int i = 0; i < 60; ++i) script.push_back("wait-idle");
    script.push_back("button ok");
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::string none = ReadText(m_dir / "none.json");
    EXPECT_NE(none.find("请选择观测文件."), std::string::npos) << none;
    EXPECT_TRUE(DialogOf(m_dir / "none.json", m_dir).empty()) << "no dialog without a selection";
    std::string title;
    DialogOf(m_dir / "one.json", m_dir, &title);
    EXPECT_EQ(title, "数据分析");
    EXPECT_EQ(progtest::Count(state, "确定删除选中的对象?"), 1) << state;
    EXPECT_NE(ReadText(m_dir / "one.json").find("07590920.05o"), std::string::npos) << "both files stay listed";
    EXPECT_NE(ReadText(m_dir / "one.json").find("30400920.05o"), std::string::npos);
    const fs::path reports = project.parent_path() / "Report/Observation";
    // One report: the selected row's file only.
    EXPECT_NE(fs::is_regular_file(reports / "数据质量报告(30400920).html"),
              fs::is_regular_file(reports / "数据质量报告(07590920).html"))
        << state;
}

}  // namespace
