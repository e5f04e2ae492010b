// The satellite chart of the output pane in the real program, worked with
// the real mouse: spans excluded over a vector's satellites and deleted
// again from the chart's popup menu, each time followed by a static solve;
// and the chart of a kinematic baseline while epochs are clicked in its
// route list.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/MyObject.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProjectFixtures.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

class SatelliteChartProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-chart"); }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path MakePairProject(const std::string& name) { return progtest::MakePairProject(m_dir, name); }

    static std::string Shot(const char* name) { return "screenshot " + (progtest::ArtefactFolder() / name).string(); }

    fs::path m_dir;
};

// A dumped state's part that starts with the key, up to the line's end.
std::string Part(const std::string& state, const std::string& key) {
    const size_t at = state.find("\"" + key + "\": ");
    return at == std::string::npos ? std::string() : state.substr(at, state.find('\n', at) - at);
}

std::string VectorResult(const std::string& state) {
    const size_t at = state.find("\"vectorList\": ");
    return at == std::string::npos ? std::string() : state.substr(at, state.find(']', at) - at);
}

const std::vector<std::string> kSolve = {"32778", "wait-control cancel enabled", "button cancel"};

// Spans marked over four satellites change the static solution; deleted
// through the menu's 删除 (32852), the next solve gives the result of the
// untouched project again.
TEST_F(SatelliteChartProgramTest, ASpanDeletedFromTheChartReachesTheNextSolve) {
    const fs::path marked = MakePairProject("marked"), untouched = MakePairProject("untouched");
    if (marked.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun reference(m_dir / "reference");
    const std::string plain = reference.Run(kSolve, {untouched.string()});
    ASSERT_EQ(reference.ExitCode(), 0) << plain;
    ASSERT_NE(VectorResult(plain).find("\"length\""), std::string::npos) << plain;

    std::vector<std::string> script = {"current vector 0", "output-page 1", "wait-idle"};
    for (int row = 0; row < 4; ++row) script.push_back("chart-drag " + std::to_string(row) + " 0.1 0.9");
    script.insert(script.end(), {"dump " + (m_dir / "marked.json").string(), Shot("satellite-chart-marked.png")});
    script.insert(script.end(), kSolve.begin(), kSolve.end());
    script.insert(script.end(), {"dump " + (m_dir / "solved-marked.json").string(), "current vector 0"});
    for (int row = 0; row < 4; ++row) script.push_back("chart-delete " + std::to_string(row));
    script.insert(script.end(), {"dump " + (m_dir / "deleted.json").string(), Shot("satellite-chart-deleted.png")});
    script.insert(script.end(), kSolve.begin(), kSolve.end());
    ProgramRun program(m_dir / "program");
    const std::string final = program.Run(script, {marked.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;

    const std::string withSpans = ReadText(m_dir / "marked.json");
    EXPECT_EQ(progtest::Count(Part(withSpans, "satelliteChart"), "],["), 3) << Part(withSpans, "satelliteChart");
    const std::string solvedMarked = ReadText(m_dir / "solved-marked.json");
    EXPECT_NE(VectorResult(solvedMarked), VectorResult(plain)) << "the excluded spans change the solution";
    EXPECT_NE(Part(ReadText(m_dir / "deleted.json"), "satelliteChart").find("\"spans\": []"), std::string::npos)
        << Part(ReadText(m_dir / "deleted.json"), "satelliteChart");
    EXPECT_EQ(VectorResult(final), VectorResult(plain)) << "the deleted spans no longer exclude data";
}

// The excluded spans and satellites are the project's: a span dragged and a
// satellite unchecked on the chart mark the project changed, closing asks
// to save, and the next program finds them; a span deleted from the chart's
// menu marks it too.
TEST_F(SatelliteChartProgramTest, ChartEditsMarkTheProjectAndAreKeptOverClosing) {
    const fs::path project = MakePairProject("kept");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const std::string chart = "current vector 0";
    ProgramRun program(m_dir / "program");
    const fs::path edited = m_dir / "edited.json", reopened = m_dir / "reopened.json";
    const std::string closed = program.Run({chart, "output-page 1", "wait-idle", "chart-drag 0 0.2 0.6",
                                            "chart-check 2", "dump " + edited.string(),
                                            // Closing asks; the answer (yes) saves.
                                            "answer yes", std::to_string(cmd::kClose)},
                                           {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << closed;
    const std::string first = ReadText(edited);
    EXPECT_NE(first.find("\"modified\": true"), std::string::npos) << Part(first, "project");
    const std::string editedChart = Part(first, "satelliteChart");
    EXPECT_NE(editedChart.find("\"checked\": [true,true,false"), std::string::npos) << editedChart;
    const std::string editedSpans = editedChart.substr(std::min(editedChart.find("\"spans\""), editedChart.size()));
    // Row 0's span and row 2's whole span.
    EXPECT_NE(editedSpans.find("[0,"), std::string::npos) << editedSpans;
    EXPECT_NE(editedSpans.find("[2,"), std::string::npos) << editedSpans;
    EXPECT_NE(closed.find("的修改?"), std::string::npos) << "closing asked nothing";

    const std::string final = program.Run({chart, "output-page 1", "wait-idle", "dump " + reopened.string(),
                                           "chart-delete 0"},
                                          {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;
    const std::string again = ReadText(reopened);
    const std::string againChart = Part(again, "satelliteChart");
    EXPECT_EQ(againChart.substr(std::min(againChart.find("\"spans\""), againChart.size())), editedSpans)
        << "the spans of the first program are kept";
    EXPECT_NE(againChart.find("\"checked\": [true,true,false"), std::string::npos)
        << "the cleared box of the first program stays cleared: " << againChart;
    EXPECT_NE(again.find("\"modified\": false"), std::string::npos) << Part(again, "project");
    EXPECT_NE(final.find("\"modified\": true"), std::string::npos) << "a deleted span marks the project";
}

// A box cleared on the chart of a solved vector (which drops the solver's
// use of the satellite) stays cleared when the vector is shown again after
// another object, and when the saved project is opened in a new program
// and the vector clicked in its list.
TEST_F(SatelliteChartProgramTest, AClearedBoxOfASolvedVectorStaysClearedWhenShownAgainAndReopened) {
    const fs::path project = MakePairProject("cleared");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path edited = m_dir / "edited.json", again = m_dir / "again.json", reopened = m_dir / "reopened.json";
    std::vector<std::string> script = {"page 2", "click-row 0", "output-page 1", "wait-idle"};
    script.insert(script.end(), kSolve.begin(), kSolve.end());
    script.insert(script.end(), {"chart-check 2", "dump " + edited.string(), "current obs 1", "current vector 0",
                                 "dump " + again.string(), std::to_string(cmd::kSave)});
    ProgramRun program(m_dir / "program");
    const std::string saved = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << saved;
    const std::string first = Part(ReadText(edited), "satelliteChart");
    ASSERT_NE(first.find("\"checked\": [true,true,false,true"), std::string::npos) << first;
    EXPECT_EQ(Part(ReadText(again), "satelliteChart"), first);

    const std::string final = program.Run({"page 2", "click-row 0", "output-page 1", "wait-idle",
                                           Shot("satellite-chart-cleared-reopened.png"), "dump " + reopened.string()},
                                          {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;
    EXPECT_EQ(Part(ReadText(reopened), "satelliteChart"), first);
}

// The chart of a baseline keeps its check boxes while epochs of it are
// clicked in the route list; the cursor follows the epoch clicked.
TEST_F(SatelliteChartProgramTest, TheBaselineChartKeepsItsCheckBoxesWhileEpochsAreClicked) {
    const fs::path project = progtest::MakeKinematicProject(m_dir);
    if (project.empty()) GTEST_SKIP() << "the simulated kinematic set of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string final = program.Run(
        {"task " + std::to_string(kObjectTypeBaseline), "current baseline 0", "output-page 1", "wait-idle", Shot("satellite-chart-baseline.png"),
         "dump " + (m_dir / "baseline.json").string(), "double-click-row 0", "wait-idle", "click-row 5",
         "dump " + (m_dir / "first-epoch.json").string(), "click-row 40", "wait-idle",
         Shot("satellite-chart-epoch.png")},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << final;
    const std::string baseline = ReadText(m_dir / "baseline.json");
    const std::string first = ReadText(m_dir / "first-epoch.json");
    ASSERT_NE(Part(baseline, "satelliteChart").find("\"editable\": true, \"cursor\": null"), std::string::npos)
        << Part(baseline, "satelliteChart");
    for (const std::string* state : {&first, &final}) {
        EXPECT_NE(Part(*state, "satelliteChart").find("\"editable\": true"), std::string::npos)
            << Part(*state, "satelliteChart");
        EXPECT_EQ(Part(*state, "satellites"), Part(baseline, "satellites"));
        EXPECT_EQ(Part(*state, "satelliteChart").find("\"cursor\": null"), std::string::npos);
    }
    EXPECT_NE(Part(first, "satelliteChart"), Part(final, "satelliteChart")) << "the cursor moved to the second epoch";
}

}  // namespace
