// The real program's window repaints without pause, each paint taking its
// time, as on a loaded machine where the main loop never runs out of work:
// the static processing of the GEONET pair and the kinematic processing of
// the simulated flight still end, their results reach the project, it is
// saved and the program ends when its script is done; a quit given while
// the kinematic processing runs ends the program. The workers' words to the
// window, and what the window does once they came, do not wait for an idle
// moment that never comes.
#include "controls/testing/WxTestEnvironment.h"
#include "model/Baseline.h"
#include "model/Vector.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/tests/ProjectFixtures.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

enum class StormRoad { Static, Kinematic, KinematicQuit };

struct StormCase {
    StormRoad road;
    const char* name;
};

class RepaintWithoutPauseProgramTest : public ::testing::TestWithParam<StormCase> {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-repaint-storm"); }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_P(RepaintWithoutPauseProgramTest, TheWorkEndsAndTheProgramWithIt) {
    const StormCase c = GetParam();
    // Every fifth second of the simulated flight: 121 epochs.
    const fs::path project = c.road == StormRoad::Static ? progtest::MakePairProject(m_dir, "pair")
                                                         : progtest::MakeKinematicProject(m_dir, false, 5000);
    if (project.empty()) GTEST_SKIP() << "the GEONET pair or the simulated kinematic set of the shared data is missing";
    // Nothing in these steps hands anything to the window itself: what the
    // workers send arrives, or the run hangs until its limit.
    ProgramRun program(m_dir / "run");
    program.SetTimeLimit(900);
    std::vector<std::string> script = {"repaint-without-pause 25", c.road == StormRoad::Static ? "32778" : "32873"};
    // The quit comes once the solver has told the dialog its run started
    // (the dialog's status, 1257), however long the storm kept it from that.
    if (c.road == StormRoad::KinematicQuit)
        script.insert(script.end(), {"wait-control 1257 正在解算", "57665"});
    else
        script.insert(script.end(), {"wait-control cancel enabled", "button cancel", "57603"});
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
    if (c.road == StormRoad::KinematicQuit) return;

    CVestrelDoc saved;
    ASSERT_TRUE(saved.OnOpenDocument(project.string()));
    if (c.road == StormRoad::Static) {
        ASSERT_EQ(saved.GetVectorCount(), 1);
        EXPECT_FALSE(saved.GetVector(0)->GetResults().empty());
    } else {
        const auto* baseline = dynamic_cast<const CBaseline*>(saved.GetBaseline(0));
        ASSERT_NE(baseline, nullptr);
        EXPECT_EQ(baseline->GetRecordCount(), 121);
    }
    saved.OnCloseDocument();
}

constexpr StormCase kStormCases[] = {
    {StormRoad::Static, "Static"},
    {StormRoad::Kinematic, "Kinematic"},
    {StormRoad::KinematicQuit, "KinematicQuit"},
};

INSTANTIATE_TEST_SUITE_P(EachRoad, RepaintWithoutPauseProgramTest, ::testing::ValuesIn(kStormCases),
                         [](const ::testing::TestParamInfo<StormCase>& info) { return std::string(info.param.name); });

}  // namespace
