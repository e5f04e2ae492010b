// A project closed, another opened or a new one made while an import runs
// in the real program: the import stops before its next file, and the
// output pane says that the user stopped it and how many files it left
// unread, not that they failed to load.
#include "controls/testing/WxTestEnvironment.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/tests/ProjectFixtures.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

enum class StopAction { Close, OpenAnother, New };

struct StopCase {
    StopAction action;
    const char* name;
};

class ImportStopProgramTest : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-import-stop"); }
    void TearDown() override { fs::remove_all(m_dir); }

    std::vector<std::string> ActionSteps(StopAction action) {
        switch (action) {
            case StopAction::Close: return {"57602"};
            case StopAction::OpenAnother: return {"files " + progtest::MakeEmptyGeonetProject(m_dir, "other").string(), "57601"};
            case StopAction::New: {
                const fs::path folder = m_dir / "fresh";
                fs::create_directories(folder);
                return {"57600", "wait-control 1357 enabled", "set 1357 " + folder.string(), "set 1010 fresh",
                        "button ok"};
            }
        }
        return {};
    }

    fs::path m_dir;
};

TEST_P(ImportStopProgramTest, TheOutputSaysTheUserStoppedTheImport) {
    const StopCase c = GetParam();
    if (!fs::exists(doctest::PairFile("07590920.05o"))) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path project = progtest::MakeEmptyGeonetProject(m_dir, "survey");
    ASSERT_FALSE(project.empty());
    // The worker's first word to the window waits until the action has
    // asked it to stop: it stops before its first file, whatever the
    // machine's speed.
    std::vector<std::string> script = {
        "hold-worker",
        "files " + doctest::PairFile("07590920.05o").string() + "|" + doctest::PairFile("30400920.05o").string(),
        "32887", "set 1157 RINEX 2.0/3.0数据", "button ok"};
    for (const std::string& step : ActionSteps(c.action)) script.push_back(step);
    script.insert(script.end(), {"wait-idle", "release-worker"});

    ProgramRun program(m_dir / "run");
    program.SetTimeLimit(600);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
    EXPECT_NE(state.find("用户停止了导入, 2 个观测文件未读取"), std::string::npos) << state;
    EXPECT_EQ(state.find("加载失败"), std::string::npos) << state;
}

constexpr StopCase kStopCases[] = {
    {StopAction::Close, "Close"},
    {StopAction::OpenAnother, "OpenAnother"},
    {StopAction::New, "New"},
};

INSTANTIATE_TEST_SUITE_P(EachAction, ImportStopProgramTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
