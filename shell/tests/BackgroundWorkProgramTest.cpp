// Closing, opening another project, a new project and quitting, each given
// at once after a background work started in the real program (an import
// of the GEONET pair, a kinematic processing of the simulated pair, a
// trajectory export): the program goes on, saves a consistent project and
// ends by itself. VESTREL_REPETITIONS repeats each case (default once).
#include "controls/testing/WxTestEnvironment.h"
#include "shell/tests/ProjectFixtures.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using progtest::Count;
using progtest::ProgramRun;
using progtest::ReadText;

enum class Work { Import, Kinematic, Export };
enum class Action { Close, Open, New, Quit };

struct Case {
    Work work;
    Action action;
    const char* name;
};

int Repetitions() {
    const char* text = std::getenv("VESTREL_REPETITIONS");
    const int n = text ? std::atoi(text) : 1;
    return n > 0 ? n : 1;
}

class BackgroundWorkProgramTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-background"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // The project the work starts in, fresh for each repetition.
    fs::path Project(Work work, int round) {
        const fs::path folder = m_dir / ("round" + std::to_string(round));
        if (work == Work::Import) return progtest::MakeEmptyGeonetProject(folder, "survey");
        fs::path& master = work == Work::Kinematic ? m_unsolved : m_solved;
        if (master.empty()) master = progtest::MakeKinematicProject(m_dir / (work == Work::Kinematic ? "unsolved" : "solved"),
                                                                    work == Work::Export);
        if (master.empty()) return {};
        fs::create_directories(folder);
        fs::copy_file(master, folder / "flight.vtj", fs::copy_options::overwrite_existing);
        return folder / "flight.vtj";
    }

    static std::vector<std::string> StartSteps(Work work) {
        switch (work) {
            case Work::Import:
                return {"files " + doctest::PairFile("07590920.05o").string() + "|" +
                            doctest::PairFile("30400920.05o").string(),
                        "32887", "set 1157 RINEX 2.0/3.0数据", "button ok"};
            // The processing dialog opens and stays up: the action comes from within it.
            case Work::Kinematic: return {"32873"};
            // The baseline list, its row focused, and the outlook bar's export.
            case Work::Export: return {"page 3", "select 0", "task 36"};
        }
        return {};
    }

    std::vector<std::string> ActionSteps(Action action, int round) {
        switch (action) {
            case Action::Close: return {"57602", "wait-idle"};
            case Action::Open: return {"files " + Other().string(), "57601", "wait-idle"};
            case Action::New: {
                const fs::path folder = m_dir / ("new" + std::to_string(round));
                fs::create_directories(folder);
                return {"57600", "wait-control 1357 enabled", "set 1357 " + folder.string(), "set 1010 fresh",
                        "button ok", "wait-idle"};
            }
            case Action::Quit: return {"57665"};
        }
        return {};
    }

    fs::path Other() {
        const fs::path path = m_dir / "other" / "other.vtj";
        if (!fs::exists(path)) {
            fs::create_directories(path.parent_path());
            CVestrelDoc doc;
            EXPECT_TRUE(doc.OnOpenDocument(path.string(), true));
            doc.OnCloseDocument();
        }
        return path;
    }

    // The saved project holds what the work made, and nothing half made.
    static void ExpectSavedProject(Work work, const fs::path& path) {
        // Read before the project opens again: opening starts its log anew.
        const std::string log = ReadText(path.parent_path() / "survey.log");
        CVestrelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.string())) << path;
        if (work == Work::Import) {
            EXPECT_EQ(doc.GetStationCount(), doc.GetObsFileCount());
            EXPECT_EQ(doc.GetVectorCount(), doc.GetObsFileCount() == 2 ? 1 : 0);
            // Every file the import loaded before it stopped (one station
            // line each in the project's log) is in the file.
            EXPECT_EQ(Count(log, "生成站点...\n"), doc.GetObsFileCount()) << log;
        } else {
            EXPECT_EQ(doc.GetObsFileCount(), 2);
            EXPECT_EQ(doc.GetBaselineCount(), 1);
            if (work == Work::Export) {
                const auto* baseline = dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
                ASSERT_NE(baseline, nullptr);
                EXPECT_EQ(baseline->GetRecordCount(), 601);
            }
        }
        doc.OnCloseDocument();
    }

    fs::path m_dir;
    fs::path m_unsolved, m_solved;
};

TEST_P(BackgroundWorkProgramTest, TheProgramGoesOnAndSavesAConsistentProject) {
    const Case c = GetParam();
    if (!fs::exists(doctest::PairFile("07590920.05o")) ||
        !fs::exists(progtest::SimulatorData() / "Base-static_MO_Spirent.obs"))
        GTEST_SKIP() << "the GEONET pair or the simulated kinematic set of the shared data is missing";
    for (int round = 0; round < Repetitions(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path project = Project(c.work, round);
        ASSERT_FALSE(project.empty());
        std::vector<std::string> script = StartSteps(c.work);
        for (const std::string& step : ActionSteps(c.action, round)) script.push_back(step);
        ProgramRun program(m_dir / ("run" + std::to_string(round)));
        program.SetTimeLimit(120);
        const std::string state = program.Run(script, {project.string()});
        ASSERT_EQ(program.ExitCode(), 0) << state;
        switch (c.action) {
            case Action::Close: EXPECT_NE(state.find("\"project\": null"), std::string::npos) << state; break;
            case Action::Open:
                EXPECT_NE(state.find("\"path\": \"" + Other().string() + "\""), std::string::npos) << state;
                break;
            case Action::New: EXPECT_NE(state.find("\"name\": \"fresh\""), std::string::npos) << state; break;
            case Action::Quit: break;  // the program ended before its dump
        }
        ExpectSavedProject(c.work, project);
    }
}

// A script that ends, or fails a step, while dialogs are open: the program
// closes them in order (the processing dialog stops its worker) and ends
// with the hook's status, never with a crash.
TEST(ProgramEndTest, AScriptEndingInsideDialogsEndsTheProgramCleanly) {
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-end");
    const fs::path project = progtest::MakePairProject(dir / "project", "geonet");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    struct EndCase {
        const char* what;
        std::vector<std::string> script;
        int status;
        bool dumped = true;  // false: the program ended before the script did
    };
    const EndCase cases[] = {
        {"static processing with the brief results given inside", {"32778", "32792"}, 0},
        {"a failing step inside the processing dialog", {"32778", "button 4242"}, 3},
        {"the processing settings sheet left open", {"32799"}, 0},
        {"the new-project dialog over the processing dialog", {"32778", "57600", "wait-control 1357 enabled"}, 0},
        // Found by the random sequences: steps after Exit reached a frame
        // being deleted; a second processing dialog ended while the first
        // still unwound; the toolkit's own Save As chooser was never closed.
        {"steps after Exit", {"57665", "32900", "task 26"}, 0, false},
        {"a processing run stopped and another started", {"32778", "button ok", "32778"}, 0},
        {"the Save As chooser left open", {"57604"}, 0},
        {"the program's end waiting behind a New that opens its dialog", {"32778", "task 26"}, 0},
        {"a wait while a New that waited for a dialog shows its own", {"32778", "57600", "wait-idle"}, 0},
    };
    int run = 0;
    for (int round = 0; round < Repetitions(); ++round) {
        for (const EndCase& c : cases) {
            SCOPED_TRACE(c.what);
            ProgramRun program(dir / ("run" + std::to_string(++run)));
            program.SetTimeLimit(120);
            const std::string state = program.Run(c.script, {project.string()});
            EXPECT_EQ(program.ExitCode(), c.status) << state;
            EXPECT_EQ(state.empty(), !c.dumped) << "the state is dumped at the script's end";
        }
    }
    fs::remove_all(dir);
}

constexpr Case kCases[] = {
    {Work::Import, Action::Close, "ImportClose"},       {Work::Import, Action::Open, "ImportOpen"},
    {Work::Import, Action::New, "ImportNew"},           {Work::Import, Action::Quit, "ImportQuit"},
    {Work::Kinematic, Action::Close, "KinematicClose"}, {Work::Kinematic, Action::Open, "KinematicOpen"},
    {Work::Kinematic, Action::New, "KinematicNew"},     {Work::Kinematic, Action::Quit, "KinematicQuit"},
    {Work::Export, Action::Close, "ExportClose"},       {Work::Export, Action::Open, "ExportOpen"},
    {Work::Export, Action::New, "ExportNew"},           {Work::Export, Action::Quit, "ExportQuit"},
};

INSTANTIATE_TEST_SUITE_P(EachWorkAndAction, BackgroundWorkProgramTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
