// The real program gives up a project while every view and pane shows its
// objects: the kinematic baseline solved in the program (so the project is
// modified), the lists of files, vectors, baselines, stations and loops
// open, and the baseline's epoch list, opened with a real double click on
// its row, the active tab, the baseline in the properties and satellite
// panes. Then a new project is made (its dialog's OK clicked with the real
// mouse, the old project saved when asked), another project is opened, or
// the project is closed. The program goes on, the panes are empty and the
// project given up is saved whole; built with AddressSanitizer
// (scripts/sanitize.sh) a view or pane that read the freed project ends
// the run with a report.
#include "controls/testing/WxTestEnvironment.h"
#include "model/MyObject.h"
#include "shell/frame/ViewRegistry.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/tests/ProjectFixtures.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

enum class ClosingAction { NewSavingThis, OpenAnother, Close };

struct ClosingCase {
    ClosingAction action;
    const char* name;
};

class ProjectClosingProgramTest : public ::testing::TestWithParam<ClosingCase> {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-closing"); }
    void TearDown() override { fs::remove_all(m_dir); }

    std::vector<std::string> ActionSteps(ClosingAction action) {
        switch (action) {
            case ClosingAction::NewSavingThis: {
                const fs::path folder = m_dir / "fresh";
                fs::create_directories(folder);
                return {"57600", "wait-control 1357 enabled", "set 1357 " + folder.string(), "set 1010 fresh",
                        "answer yes", "click ok", "wait-idle"};
            }
            case ClosingAction::OpenAnother: {
                const fs::path other = progtest::MakePairProject(m_dir, "other");
                return {"answer yes", "files " + other.string(), "57601", "wait-idle"};
            }
            case ClosingAction::Close: return {"answer yes", "57602", "wait-idle"};
        }
        return {};
    }

    fs::path m_dir;
};

TEST_P(ProjectClosingProgramTest, TheViewsLetGoOfTheProjectAndTheProgramGoesOn) {
    const ClosingCase c = GetParam();
    // Every fifth second of the simulated flight: 121 epochs to solve.
    const fs::path project = progtest::MakeKinematicProject(m_dir, false, 5000);
    if (project.empty()) GTEST_SKIP() << "the simulated kinematic set of the shared data is missing";
    if (c.action == ClosingAction::OpenAnother && progtest::MakePairProject(m_dir, "probe").empty())
        GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path before = m_dir / "before.json";
    std::vector<std::string> script = {"32873", "wait-control cancel enabled", "button cancel"};
    for (const int view : {kObjectTypeObsFile, kObjectTypeVector, kObjectTypeStation, kViewTypeCycle,
                           kObjectTypeBaseline})
        script.push_back("task " + std::to_string(view));
    // The baseline list is the active view: a double click on its row opens
    // the epochs (解算详情), which become the active tab.
    script.insert(script.end(), {"double-click-row 0", "wait-idle", "dump " + before.string()});
    for (const std::string& step : ActionSteps(c.action)) script.push_back(step);

    ProgramRun program(m_dir / "run");
    program.SetTimeLimit(1200);  // a hang guard only: the instrumented build takes minutes
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;

    // Before: every list and the epochs of the solved baseline were shown,
    // the epoch list in front.
    const std::string shown = ReadText(before);
    for (const int view : {kObjectTypeObsFile, kObjectTypeVector, kObjectTypeStation, kViewTypeCycle,
                           kObjectTypeBaseline, kViewTypeRoute, kViewTypeMap})
        EXPECT_NE(shown.find("{\"type\": " + std::to_string(view)), std::string::npos) << view << "\n" << shown;
    const size_t route = shown.find("{\"type\": " + std::to_string(kViewTypeRoute));
    ASSERT_NE(route, std::string::npos) << shown;
    const std::string epochs = shown.substr(route, shown.find("\"text\":", route) - route);
    EXPECT_NE(epochs.find("\"active\": true"), std::string::npos) << epochs.substr(0, 300);
    EXPECT_NE(epochs.find("\"rows\": [[\""), std::string::npos) << epochs.substr(0, 2000);
    // The panes showed the baseline: its properties and its satellites.
    EXPECT_EQ(shown.find("\"properties\": []"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\"satellites\": []"), std::string::npos) << shown;

    // After: the project given up, its epochs saved with it.
    switch (c.action) {
        case ClosingAction::NewSavingThis:
            EXPECT_NE(state.find("\"name\": \"fresh\""), std::string::npos) << state;
            break;
        case ClosingAction::OpenAnother: EXPECT_NE(state.find("\"name\": \"other\""), std::string::npos) << state; break;
        case ClosingAction::Close: EXPECT_NE(state.find("\"project\": null"), std::string::npos) << state; break;
    }
    EXPECT_EQ(state.find("{\"type\": " + std::to_string(kViewTypeRoute)), std::string::npos) << state;
    EXPECT_NE(state.find("\"properties\": []"), std::string::npos) << state;
    EXPECT_NE(state.find("\"satellites\": []"), std::string::npos) << state;
    CVestrelDoc saved;
    ASSERT_TRUE(saved.OnOpenDocument(project.string()));
    const auto* baseline = dynamic_cast<const CBaseline*>(saved.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    EXPECT_EQ(baseline->GetRecordCount(), 121);
    saved.OnCloseDocument();
}

constexpr ClosingCase kClosingCases[] = {
    {ClosingAction::NewSavingThis, "NewSavingThis"},
    {ClosingAction::OpenAnother, "OpenAnother"},
    {ClosingAction::Close, "Close"},
};

INSTANTIATE_TEST_SUITE_P(EachAction, ProjectClosingProgramTest, ::testing::ValuesIn(kClosingCases),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

}  // namespace
