// A project saved with its own template shows the same texts when the
// program is started again and the project opened: the times, angles and
// leap seconds come from the project, not from the template applied last.
#include "controls/testing/WxTestEnvironment.h"
#include "document/DatumLib.h"
#include "document/LibraryFiles.h"
#include "document/ProjectTemplate.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/TimeSystemSupport.h"
#include "model/MyObject.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProjectFixtures.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

// What a Python script reads out of a dumped state with Python's own JSON
// parser (`s`): it writes into the file sys.argv[2]; sys.argv[3] is `arg`.
std::string ReadState(const fs::path& state, const std::string& script, const std::string& name,
                      const fs::path& scratch, const std::string& arg = {}) {
    const fs::path out = scratch / (state.stem().string() + "-" + name + ".txt");
    const platform::ProgramRun run = platform::StartProgram(
        "python3",
        {"-c", "import json,sys\ns=json.load(open(sys.argv[1],encoding='utf-8'))\n" + script, state.string(),
         out.string(), arg},
        true);
    EXPECT_EQ(run.exitCode, 0);
    return ReadText(out);
}

// The rows of the observation file, vector and station lists of a dumped
// state, one line a cell.
std::string ListTexts(const fs::path& state, const fs::path& scratch) {
    return ReadState(state,
                     "with open(sys.argv[2],'w',encoding='utf-8') as o:\n"
                     "  for v in sorted(s['views'], key=lambda v: v['type']):\n"
                     "    if v['type'] not in (11, 12, 14): continue\n"
                     "    o.write('view %d\\n' % v['type'])\n"
                     "    for r in v['rows']: o.write(' | '.join(r) + '\\n')\n",
                     "lists", scratch);
}

// A listing without the line that tells when it was written.
std::string WithoutClock(const std::string& text) {
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);)
        if (line.find("创建时间") == std::string::npos) out += line + "\n";
    return out;
}

class ProjectReopenProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-reopen"); }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(ProjectReopenProgramTest, AProjectReopensInANewProgramWithTheTextsItWasSavedWith) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "reopen.vtj";
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    ProgramRun program(m_dir);
    {
        // The program's libraries with a template of packed minutes and
        // seconds of the day, in UTC.
        LibraryFolders folders;
        folders.defaults = fs::path(VESTREL_PROGRAM).parent_path().parent_path() / "share" / "vestrel";
        folders.user = program.DataDir();
        CProjectTemplate templates(folders);
        ASSERT_TRUE(templates.Add("minutes", "", "WGS-84", doctest::kUtc, 0, 13, 30000, 10, 100, 5, 0, 5.0, 1.0, 2, 1));
    }
    const auto listingsAndLists = [&](const std::string& name) {
        return std::vector<std::string>{
            std::to_string(cmd::kBriefResults),
            std::to_string(cmd::kDetailedResults),
            "task " + std::to_string(kObjectTypeObsFile),
            "task " + std::to_string(kObjectTypeVector),
            "task " + std::to_string(kObjectTypeStation),
            "screenshot " + (progtest::ArtefactFolder() / (name + ".png")).string(),
            "dump " + (m_dir / (name + ".json")).string(),
        };
    };
    const fs::path brief = folder / "reopen.iss";
    const fs::path detailed = folder / "reopen_detailed_report.txt";

    // The first program chooses the template in the project's properties.
    std::vector<std::string> first = {"open " + project.string(), std::to_string(cmd::kProjectProperties),
                                      "set 1208 minutes", "button ok"};
    for (const std::string& step : listingsAndLists("reopen-first")) first.push_back(step);
    program.Run(first);
    ASSERT_EQ(program.ExitCode(), 0) << ReadText(m_dir / "reopen-first.json");
    const std::string briefFirst = WithoutClock(ReadText(brief));
    const std::string detailedFirst = WithoutClock(ReadText(detailed));
    const std::string listsFirst = ListTexts(m_dir / "reopen-first.json", m_dir);
    // The template took effect: packed minutes, no colons, in the listing.
    ASSERT_NE(briefFirst.find("3507."), std::string::npos) << briefFirst;
    ASSERT_EQ(briefFirst.find("35:07:"), std::string::npos) << briefFirst;
    ASSERT_NE(listsFirst.find("view 14"), std::string::npos) << listsFirst;
    fs::remove(brief);
    fs::remove(detailed);

    // A new program only opens the project.
    std::vector<std::string> second = {"open " + project.string()};
    for (const std::string& step : listingsAndLists("reopen-second")) second.push_back(step);
    program.Run(second);
    ASSERT_EQ(program.ExitCode(), 0) << ReadText(m_dir / "reopen-second.json");
    EXPECT_EQ(WithoutClock(ReadText(brief)), briefFirst);
    EXPECT_EQ(WithoutClock(ReadText(detailed)), detailedFirst);
    EXPECT_EQ(ListTexts(m_dir / "reopen-second.json", m_dir), listsFirst);
}

// The meridian of the data's zone, accepted at the import, is this
// project's: saved and opened again in a new program, the stations keep
// their grid coordinates instead of falling back to the template's meridian.
TEST_F(ProjectReopenProgramTest, TheMeridianAcceptedAtTheImportStaysWithTheProject) {
    const fs::path data = doctest::PairFile("07590920.05o").parent_path();
    if (!fs::exists(data / "07590920.05o")) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = m_dir / "survey";
    fs::create_directories(folder);
    const std::string stations = "task " + std::to_string(kObjectTypeStation);
    ProgramRun program(m_dir);
    program.Run({
        std::to_string(cmd::kNew), "set 1357 " + folder.string(), "set 1010 zone", "answer ok", "button ok",
        "files " + (data / "07590920.05o").string() + "|" + (data / "30400920.05o").string(),
        // The offer of the data's zone is accepted.
        "answer ok", std::to_string(cmd::kImport), "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-idle",
        stations, "key Ctrl+S", "wait-command " + std::to_string(cmd::kSave),
        "dump " + (m_dir / "zone-first.json").string(),
    });
    ASSERT_EQ(program.ExitCode(), 0) << ReadText(m_dir / "zone-first.json");
    const std::string first = ListTexts(m_dir / "zone-first.json", m_dir);
    // 3040 lies about 374.6 km east of the grid's origin in the 141E zone.
    ASSERT_NE(first.find("374613."), std::string::npos) << first;

    program.Run({"open " + (folder / "zone.vtj").string(), stations,
                 "screenshot " + (progtest::ArtefactFolder() / "reopen-zone.png").string(),
                 "dump " + (m_dir / "zone-second.json").string()});
    ASSERT_EQ(program.ExitCode(), 0) << ReadText(m_dir / "zone-second.json");
    EXPECT_EQ(ListTexts(m_dir / "zone-second.json", m_dir), first);
    const std::string state = ReadText(m_dir / "zone-second.json");
    EXPECT_NE(state.find("\"modified\": false"), std::string::npos) << state;
}

// The station's grid easting in a dumped state.
double Easting(const std::string& state, const std::string& station) {
    std::smatch match;
    const std::regex pattern("\\{\"name\": \"" + station + "\", [^}]*\"E\": (-?[0-9.]+)\\}");
    return std::regex_search(state, match, pattern) ? std::stod(match[1].str()) : 0.0;
}

// The kinematic road as a new user walks it: a new project, the base as
// static data (its navigation files are asked for and applied to all
// files), the meridian of the data's zone taken for this project, the rover
// as kinematic data (its station name, like the base's, is asked to
// change), the kinematic baseline solved and the project saved. Opened in a
// new program the project keeps the meridian it took: the library's system
// of that name, unchanged, does not put its own back.
TEST_F(ProjectReopenProgramTest, TheKinematicRoadKeepsTheProjectsMeridianWhenReopened) {
    const fs::path data = progtest::SimulatorData();
    if (!fs::exists(data / "Rover-dynamic_MO_Spirent.obs")) GTEST_SKIP() << "the simulated kinematic set is missing";
    const fs::path folder = m_dir / "survey";
    fs::create_directories(folder);
    const fs::path solved = m_dir / "solved.json", reopened = m_dir / "reopened.json";
    const std::string import = std::to_string(cmd::kImport);
    ProgramRun program(m_dir);
    program.SetTimeLimit(240);
    program.Run({
        std::to_string(cmd::kNew), "set 1357 " + folder.string(), "set 1010 road", "answer ok", "button ok",
        // The base: 缺少星历文件 is acknowledged, the ephemeris dialog gets the
        // simulator's files for all files; the meridian offer is taken.
        "files " + (data / "Base-static_MO_Spirent.obs").string(), import, "set 1420 静态数据",
        "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-dialog",
        "files " + (data / "RINEX_GN_Spirent.23N").string(), "button 1006",
        "files " + (data / "RINEX_EN_Spirent.23L").string(), "button 1006", "set 1303 1", "button ok", "wait-idle",
        // The rover: its station name is asked for, the proposal taken.
        "files " + (data / "Rover-dynamic_MO_Spirent.obs").string(), import, "set 1420 动态数据",
        "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-dialog", "button ok", "wait-idle",
        std::to_string(cmd::kProcessKinematic), "wait-control cancel enabled", "button cancel",
        std::to_string(cmd::kSave), "dump " + solved.string()});
    ASSERT_EQ(program.ExitCode(), 0) << ReadText(solved);
    const std::string first = ReadText(solved);
    EXPECT_NE(first.find("缺少星历文件"), std::string::npos) << first;
    EXPECT_NE(first.find("\"baselines\": 1"), std::string::npos) << first;
    EXPECT_NE(first.find("\"name\": \"UNKNOWN_1\""), std::string::npos) << first;
    EXPECT_NE(first.find("所有基线已经被处理"), std::string::npos) << first;
    // On the 9° E meridian of the data's zone the base lies 12.6 km east of
    // the false easting (48.78° N, 9.172° E).
    const double easting = Easting(first, "UNKNOWN");
    EXPECT_NEAR(easting, 512640.13, 1.0) << first;

    program.Run({"open " + (folder / "road.vtj").string(), "dump " + reopened.string()});
    ASSERT_EQ(program.ExitCode(), 0) << ReadText(reopened);
    EXPECT_NEAR(Easting(ReadText(reopened), "UNKNOWN"), easting, 0.001) << ReadText(reopened);
    EXPECT_NEAR(Easting(ReadText(reopened), "UNKNOWN_1"), Easting(first, "UNKNOWN_1"), 0.001);
}

// What a dumped state shows of the first row of the active list: the list's
// type, "row" when a property of the properties pane ends with the row's
// cell of `column` (the object's file, its latitude) or "none", and the
// number of satellites on the satellite page.
std::string FirstRowShown(const fs::path& state, int column, const fs::path& scratch) {
    return ReadState(state,
                     "v=[v for v in s['views'] if v['active']][0]\n"
                     "cell=v['rows'][0][int(sys.argv[3])].strip()\n"
                     "shown=any(p['value'].strip().endswith(cell) for p in s['properties'])\n"
                     "n=len([r for r in (s['satellites'] or []) if r!='时间'])\n"
                     "text='%d %s %d'%(v['type'],'row' if shown else 'none',n)\n"
                     "open(sys.argv[2],'w',encoding='utf-8').write(text)\n",
                     "shown", scratch, std::to_string(column));
}

struct ShownRow {
    fs::path state;
    int type;
    int column;
    bool satellites;
};

void ExpectFirstRowsShown(const std::vector<ShownRow>& rows, const fs::path& scratch) {
    for (const ShownRow& row : rows) {
        const std::string shown = FirstRowShown(row.state, row.column, scratch);
        std::istringstream fields(shown);
        int type = 0, satellites = -1;
        std::string properties;
        fields >> type >> properties >> satellites;
        EXPECT_EQ(type, row.type) << row.state;
        EXPECT_EQ(properties, "row") << row.state << ": " << shown;
        if (row.satellites) {
            EXPECT_GT(satellites, 0) << row.state << ": " << shown;
        }
    }
}

// A click on the first row of each list fills the properties pane and the
// satellite page with the row's object: in the program that makes the
// project, and after the project was saved, closed and opened again (where
// no processing has made anything current before the click).
TEST_F(ProjectReopenProgramTest, AClickedRowOfAReopenedProjectShowsItsObject) {
    const fs::path data = doctest::PairFile("07590920.05o").parent_path();
    if (!fs::exists(data / "07590920.05o")) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = m_dir / "survey";
    fs::create_directories(folder);
    const auto click = [&](int page, const std::string& name) {
        return std::vector<std::string>{"page " + std::to_string(page), "click-row 0",
                                        "dump " + (m_dir / (name + ".json")).string()};
    };
    std::vector<std::string> script = {
        std::to_string(cmd::kNew), "set 1357 " + folder.string(), "set 1010 clicks", "answer ok", "button ok",
        "files " + (data / "07590920.05o").string() + "|" + (data / "30400920.05o").string(), "answer ok",
        std::to_string(cmd::kImport), "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-idle"};
    for (const std::string& step : click(1, "fresh-files")) script.push_back(step);
    for (const std::string& step : {std::to_string(cmd::kProcessStatic), std::string("wait-control cancel enabled"),
                                    std::string("button cancel"), std::to_string(cmd::kSave),
                                    std::to_string(cmd::kClose), "open " + (folder / "clicks.vtj").string()})
        script.push_back(step);
    // The reopened project's lists, the files' last.
    for (const auto& [page, name] : std::vector<std::pair<int, std::string>>{
             {2, "vectors"}, {4, "stations"}, {1, "files"}})
        for (const std::string& step : click(page, name)) script.push_back(step);
    ProgramRun program(m_dir);
    const std::string final = program.Run(script);
    ASSERT_EQ(program.ExitCode(), 0) << final;
    EXPECT_NE(final.find("\"modified\": false"), std::string::npos) << "a click changes nothing";
    ExpectFirstRowsShown({{m_dir / "fresh-files.json", kObjectTypeObsFile, 1, true},
                          {m_dir / "vectors.json", kObjectTypeVector, 1, true},
                          {m_dir / "stations.json", kObjectTypeStation, 5, false},
                          {m_dir / "files.json", kObjectTypeObsFile, 1, true}},
                         m_dir);
}

// The kinematic baselines' list of a project opened in the program.
TEST_F(ProjectReopenProgramTest, AClickedBaselineRowOfAnOpenedProjectShowsTheBaseline) {
    const fs::path project = progtest::MakeKinematicProject(m_dir, false);
    if (project.empty()) GTEST_SKIP() << "the simulated kinematic set is missing";
    ProgramRun program(m_dir);
    const std::string final =
        program.Run({"page 3", "click-row 0", "dump " + (m_dir / "baselines.json").string()}, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;
    ExpectFirstRowsShown({{m_dir / "baselines.json", kObjectTypeBaseline, 1, true}}, m_dir);
}

}  // namespace
