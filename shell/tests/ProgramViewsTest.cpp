// The project views in the real program: opened from the outlook tasks and
// the map command, filled from the open project, and the map's toolbar
// commands reaching the map.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/MyObject.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/ViewRegistry.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

// One view of a dumped state, flattened for text searches: the cells lose their row and column, so
// only `rows` tells how many rows there were.
struct DumpedView {
    int rows = 0;
    bool active = false;
    std::string title;
    std::string cells;  // every cell, one a line
    std::string text;
};

// The views of a dumped state, read by Python's own JSON parser.
std::map<int, DumpedView> ViewsOf(const fs::path& state, const fs::path& scratch) {
    const fs::path out = scratch / "views.txt";
    // Python rewrites the JSON as lines that each begin with a keyword: "view 7 2 1" would be type
    // 7 with two rows, active. The view line comes first, as the title, text and cell lines after
    // it belong to that view.
    const char* script =
        "import json,sys\n"
        "s=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "with open(sys.argv[2],'w',encoding='utf-8') as o:\n"
        "  for v in s['views']:\n"
        "    o.write('view %d %d %d\\n' % (v['type'], len(v['rows']), 1 if v['active'] else 0))\n"
        "    o.write('title %s\\n' % v['title'])\n"
        "    o.write('text %s\\n' % v['text'])\n"
        "    for r in v['rows']:\n"
        "      for c in r: o.write('cell %s\\n' % c)\n";
    const platform::ProgramRun run =
        platform::StartProgram("python3", {"-c", script, state.string(), out.string()}, true);
    // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns
    // one.
    EXPECT_EQ(run.exitCode, 0);
    std::map<int, DumpedView> views;
    std::istringstream lines(ReadText(out));
    // Points at the view that the latest "view" line named. Until there is one, title, text and
    // cell lines are passed over, as is a line with no known keyword at any time.
    DumpedView* current = nullptr;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 looks only at the start of the line, so this is a prefix test.
        // Each substr below drops the keyword and its blank: 5 characters here, 6 for "title ".
        if (line.rfind("view ", 0) == 0) {
            std::istringstream fields(line.substr(5));
            int type = 0, rows = 0, active = 0;
            fields >> type >> rows >> active;
            // The map is keyed by type, so two views of one type would share an entry, the later
            // one's row count and title replacing the earlier and the cells running on. The map's
            // size is therefore the number of different types, not of views.
            current = &views[type];
            current->rows = rows;
            current->active = active != 0;
        } else if (current && line.rfind("title ", 0) == 0) {
            current->title = line.substr(6);
        } else if (current && line.rfind("text ", 0) == 0) {
            current->text = line.substr(5);
        } else if (current && line.rfind("cell ", 0) == 0) {
            current->cells += line.substr(5) + "\n";
        }
    }
    return views;
}

// Gives each test its own scratch folder, which also serves as the scratch of its ProgramRun:
// projects, scripts, dumps, settings and library lie together in it and go with it in TearDown.
class ProgramViewsTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-views"); }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// The document that writes the project file stays in memory and later supplies the expected row
// counts, so the lists are compared with the model and not with fixed numbers.
TEST_F(ProgramViewsTest, ListViewsAndMapShowTheOpenProject) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "views.vtj";
    CVestrelDoc doc;
    // The skip leaves the test here, before the program is started.
    if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ASSERT_TRUE(doc.SaveProjectFile(project.string()));

    const fs::path shots = progtest::ArtefactFolder();
    const fs::path state = m_dir / "views.json";
    // The project opens on its map; each list comes from its outlook task,
    // then the map command brings the map back to the front.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"task " + std::to_string(kObjectTypeObsFile), "views-obs-files"},
        {"task " + std::to_string(kObjectTypeVector), "views-vectors"},
        {"task " + std::to_string(kObjectTypeBaseline), "views-baselines"},
        {"task " + std::to_string(kObjectTypeStation), "views-stations"},
        {std::to_string(cmd::kMapView), "views-map"},
    };
    std::vector<std::string> script;
    // Each view is pictured right after the step that brings it up, while it is still in front.
    for (const auto& [step, shot] : steps) {
        script.push_back(step);
        script.push_back("screenshot " + (shots / (shot + ".png")).string());
    }
    // The toolbar's zoom reaches the map: its scale changes.
    script.push_back("dump " + (m_dir / "before-zoom.json").string());
    // The zoom is the only step between the two dumps, so a difference in the map's text comes
    // from it.
    script.push_back(std::to_string(cmd::kZoomIn));
    script.push_back("dump " + state.string());

    ProgramRun program(m_dir);
    // The project goes in as the first argument; Run appends its own script and dump options after
    // it. The returned end state serves only as a failure message here, since the checks read the
    // dumps the script wrote.
    const std::string final = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;

    const std::map<int, DumpedView> views = ViewsOf(state, m_dir);
    // Four lists and the map: the project has opened no view of a further type.
    ASSERT_EQ(views.size(), 5u) << ReadText(state);
    const std::pair<int, int> expected[] = {{kObjectTypeObsFile, doc.GetObsFileCount()},
                                            {kObjectTypeVector, doc.GetVectorCount()},
                                            {kObjectTypeBaseline, doc.GetBaselineCount()},
                                            {kObjectTypeStation, doc.GetStationCount()}};
    for (const auto& [type, count] : expected) {
        // Asserted first because at() throws for a type that is not in the map.
        ASSERT_TRUE(views.count(type)) << "no view of type " << type;
        EXPECT_EQ(views.at(type).rows, count) << "view of type " << type;
        EXPECT_FALSE(views.at(type).active) << "the map was brought to the front last";
    }
    EXPECT_EQ(views.at(kObjectTypeObsFile).title, "观测文件");
    EXPECT_NE(views.at(kObjectTypeObsFile).cells.find("07590920.05o"), std::string::npos)
        << views.at(kObjectTypeObsFile).cells;
    EXPECT_NE(views.at(kObjectTypeObsFile).cells.find("30400920.05o"), std::string::npos);

    ASSERT_TRUE(views.count(kViewTypeMap));
    const DumpedView& map = views.at(kViewTypeMap);
    EXPECT_TRUE(map.active);
    // This call overwrites views.txt from the call above, which does no harm: `views`, and with it
    // `map`, holds its own copies of the text.
    const std::map<int, DumpedView> before = ViewsOf(m_dir / "before-zoom.json", m_dir);
    ASSERT_TRUE(before.count(kViewTypeMap));
    // Without this check an empty text before the zoom would already count as different from the
    // one after it.
    EXPECT_FALSE(before.at(kViewTypeMap).text.empty());
    EXPECT_NE(before.at(kViewTypeMap).text, map.text) << "the zoom command did not reach the map";

    for (const auto& [step, shot] : steps) EXPECT_TRUE(fs::exists(shots / (shot + ".png"))) << shot;
}

// A second project replaces the views of the first: they show the new one.
TEST_F(ProgramViewsTest, OpeningAnotherProjectClosesTheViewsOfTheFirst) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path pair = folder / "pair.vtj";
    const fs::path empty = folder / "empty.vtj";
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ASSERT_TRUE(doc.SaveProjectFile(pair.string()));
    // The second project has no objects, so any station row left in the list at the end would have
    // to come from the first.
    CVestrelDoc none;
    none.CreateEmptyContents();
    ASSERT_TRUE(none.SaveProjectFile(empty.string()));

    ProgramRun program(m_dir);
    // The station list is opened on the first project, so that a filled view is there when the
    // second is opened, and asked for again afterwards.
    const std::string final = program.Run({"task " + std::to_string(kObjectTypeStation), "open " + empty.string(),
                                           "task " + std::to_string(kObjectTypeStation)},
                                          {pair.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;
    // ViewsOf reads a file, so the state that Run returned is written out first. The stream is a
    // temporary that closes at the end of its statement, before Python opens the file.
    const fs::path state = m_dir / "final.json";
    { std::ofstream(state) << final; }
    const std::map<int, DumpedView> views = ViewsOf(state, m_dir);
    ASSERT_TRUE(views.count(kObjectTypeStation)) << final;
    EXPECT_EQ(views.at(kObjectTypeStation).rows, 0);
    EXPECT_TRUE(views.at(kObjectTypeStation).active);
}

// The loop-closure list in the program: opened from its outlook task, the
// search run from its command over a project that holds the GEONET pair
// observed both ways, the HTML report shown in the report view, and the
// settings dialog writing into the project.
TEST_F(ProgramViewsTest, TheLoopListSearchesReportsAndKeepsItsSettings) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "loops.vtj";
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    CVector* first = doc.GetVector(0);
    auto* second = new CVector;
    // The second vector swaps the first one's end and start files, so the two run over the same
    // pair of stations in opposite directions.
    ASSERT_TRUE(second->Attach(first->GetEndFile(), first->GetStartFile(), 1, 1000.0, doc.GetConfig()));
    doc.AddObject(second);
    const double kDelta[3] = {2022.770, -468.6281, 2610.2897};  // 3040 -> 0759
    for (CVector* v : {first, second}) {
        // The braces set every field to zero, so those not filled in below have a defined value.
        tag_ServerResult row{};
        row.solutionType = 5;
        row.ratioX10 = 80;
        // The vector that starts at 3040 takes the difference as it stands, the other its
        // negative. In X that is 2022.770 and -2022.770, so the sum is zero in each component and
        // the closure passes.
        for (int k = 0; k < 3; ++k) row.dXyzM[k] = (v->GetStartMarkerName() == "3040" ? 1 : -1) * kDelta[k];
        row.varXyz[0] = row.varXyz[1] = row.varXyz[2] = 1e-6;
        v->AddResultRow(row);
    }
    ASSERT_TRUE(doc.SaveProjectFile(project.string()));

    const fs::path shots = progtest::ArtefactFolder();
    const fs::path searched = m_dir / "searched.json";
    ProgramRun program(m_dir);
    // The order matters: the search is dumped before the dialog and the report come up, and the
    // save follows the dialog's OK so that the project file read back below can hold the new
    // value.
    const std::string final = program.Run(
        {"task " + std::to_string(kViewTypeCycle), std::to_string(cmd::kSearchLoops),
         "screenshot " + (shots / "views-loops.png").string(), "dump " + searched.string(),
         std::to_string(cmd::kLoopSettings), "screenshot " + (shots / "loop-settings.png").string(),
         "set 1225 0.002", "button ok", std::to_string(cmd::kSave), std::to_string(cmd::kLoopReport)},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;

    const std::map<int, DumpedView> views = ViewsOf(searched, m_dir);
    ASSERT_TRUE(views.count(kViewTypeCycle)) << ReadText(searched);
    const DumpedView& loops = views.at(kViewTypeCycle);
    EXPECT_EQ(loops.title, "闭合环");
    // Both vectors together make one row, listed as a repeated baseline (重复基线) and marked as
    // passed (通过).
    ASSERT_EQ(loops.rows, 1) << loops.cells;
    EXPECT_NE(loops.cells.find("重复基线"), std::string::npos) << loops.cells;
    EXPECT_NE(loops.cells.find("通过"), std::string::npos) << loops.cells;
    EXPECT_TRUE(fs::exists(folder / "loops.isc"));

    // The report is opened by the script's last step, after the dump of the search, so it is
    // looked for in the end state.
    const fs::path state = m_dir / "final.json";
    { std::ofstream(state) << final; }
    const std::map<int, DumpedView> after = ViewsOf(state, m_dir);
    ASSERT_TRUE(after.count(kViewTypeReport)) << final;
    EXPECT_NE(after.at(kViewTypeReport).text.find("Closure"), std::string::npos) << after.at(kViewTypeReport).text;
    EXPECT_TRUE(fs::exists(folder / "Report" / "Closure" / "ClosureReport.html"));
    // A fresh document reads the project from disk, so the 0.002 typed into control 1225 is
    // checked in the saved file and not in the program's memory.
    CVestrelDoc saved;
    ASSERT_TRUE(saved.OpenProjectFile(project.string()));
    ASSERT_TRUE(saved.GetConfig());
    EXPECT_DOUBLE_EQ(saved.GetConfig()->m_minMisclosure, 0.002) << "the settings did not reach the project";
    EXPECT_TRUE(fs::exists(shots / "loop-settings.png"));
}

}  // namespace
