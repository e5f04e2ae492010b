// The running program tells why a static vector has no solution: one minute
// of the 1 m pair with the Melbourne-Wuebbena strategy, chosen in the
// processing settings as a user chooses it, rounds no wide lane, and the
// output pane names the vector and that step in the error colour before
// the processing's closing line.
#include "controls/testing/WxTestEnvironment.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/SimulatorImportSupport.h"
#include "document/tests/TimeSystemSupport.h"
#include "model/VestrelConfig.h"
#include "model/Vector.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

// The programs this test starts keep UTC: the window's times of day are
// then the same whichever zone the machine keeps. The zone in force before
// is put back.
class UtcForPrograms {
public:
    UtcForPrograms() {
        if (const char* zone = std::getenv("TZ")) m_old = zone;
        setenv("TZ", "UTC", 1);
    }
    ~UtcForPrograms() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
    }
    UtcForPrograms(const UtcForPrograms&) = delete;
    UtcForPrograms& operator=(const UtcForPrograms&) = delete;

private:
    std::optional<std::string> m_old;
};

class VectorWithoutSolutionProgram : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-unsolved"); }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(VectorWithoutSolutionProgram, TheOutputPaneSaysWhichStepLeftTheVectorUnsolved) {
    const fs::path data = vtest::TestDataFile("static/matrtklib_1m_2024");
    VTEST_REQUIRE_DATA(data / "rover.obs");
    ProgramRun program(m_dir);
    // The project's template, in the program's own library, shows GPS time
    // as the data's files give it: the window is read in it.
    {
        LibraryFolders folders;
        folders.defaults = fs::path(VESTREL_PROGRAM).parent_path().parent_path() / "share" / "vestrel";
        folders.user = program.DataDir();
        CProjectTemplate templates(folders);
        ASSERT_TRUE(templates.Add("GPS时", "", "WGS-84", doctest::kGps, 0, 18, 1000, 1, 100, 5, 0, 5.0, 1.0, 0, 0));
    }

    // The pair imported at 1 s and saved as a project.
    const fs::path folder = m_dir / "minute";
    fs::create_directories(folder);
    const fs::path project = folder / "minute.vtj";
    std::string pair;
    {
        // The rover has no navigation file of its own: the import's question
        // is answered with the base's.
        doctest::NavigationAnswer listener;
        listener.nav = {(data / "base.nav").string()};
        CVestrelDoc doc;
        doc.SetListener(&listener);
        ASSERT_TRUE(doc.OnOpenDocument(project.string(), true));
        // Applied by the program when it opens the project.
        doc.GetConfig()->SetTemplateName("GPS时");
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        // The pair spans five minutes.
        settings.minDurationMin = 1;
        settings.sampleIntervalMs = 1000;
        doctest::SilentProgress progress;
        doc.SetImportFiles({(data / "base.obs").string(), (data / "rover.obs").string()});
        doc.StartImport(kImportRinex, false, &progress);
        ASSERT_TRUE(doc.WaitForImport());
        ASSERT_EQ(doc.GetVectorCount(), 1);
        pair = doc.GetVector(0)->GetMarkerPair();
        ASSERT_TRUE(doc.OnSaveDocument(project.string()));
        doc.OnCloseDocument();
        doc.SetListener(nullptr);
    }

    const UtcForPrograms utc;
    const std::string state = program.Run({
        "open " + project.string(),
        // The strategy and the pair's second minute in the processing settings.
        std::to_string(cmd::kProcessSettings), "set 1015 Melbourne-Wuebena方法(长基线)", "set 1437 1",
        "set 1438 2024/06/24 08:21:00", "set 1439 2024/06/24 08:21:59", "button ok",
        "click-tool " + std::to_string(cmd::kProcessStatic), "wait-control cancel enabled", "button cancel",
        "wait-idle",
    });
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string why = "{\"text\": \"" + pair + ": 宽巷模糊度未能固定，无法解算\", \"kind\": 2}";
    const size_t said = state.find(why);
    ASSERT_NE(said, std::string::npos) << why << "\n" << state;
    const size_t done = state.find("{\"text\": \"所有基线已经被处理！\", \"kind\": 0}");
    ASSERT_NE(done, std::string::npos) << state;
    EXPECT_LT(said, done) << "the reason comes before the closing line";
    EXPECT_EQ(progtest::Count(state, why), 1) << state;
}

// The stop button of the processing dialog, clicked with the real mouse
// early in a run of many vectors: the dialog ends after the vector being
// solved, and the output pane says that the user stopped the run and names
// each vector the stop left, which stay unsolved in the list.
TEST_F(VectorWithoutSolutionProgram, AStoppedRunNamesTheVectorsItLeft) {
    const fs::path folder = m_dir / "stop";
    fs::create_directories(folder);
    const fs::path project = folder / "stop.vtj";
    constexpr int kVectors = 100;
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        // The pair's vector many times over: far more work than the click
        // takes to arrive.
        for (int i = 1; i < kVectors; ++i) {
            auto* vector = new CVector;
            ASSERT_TRUE(vector->Attach(doc.GetObsFile(0), doc.GetObsFile(1), 1, 1000.0, doc.GetConfig()));
            doc.AddObject(vector);
        }
        doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {"open " + project.string(), "click-tool " + std::to_string(cmd::kProcessStatic), "click ok", "wait-closed",
         "wait-idle"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_EQ(state.find("所有基线已经被处理！"), std::string::npos) << "the run was stopped\n" << state;
    EXPECT_EQ(progtest::Count(state, "{\"text\": \"用户停止了解算\", \"kind\": 1}"), 1) << state;
    const int notReached = progtest::Count(state, ": 用户停止了解算，未处理\", \"kind\": 1}");
    EXPECT_GE(notReached, kVectors / 2) << "the click came early in the run\n" << state;
    // The list: the vectors solved before the stop, then those it left.
    const size_t list = state.find("\"vectorList\": [");
    ASSERT_NE(list, std::string::npos) << state;
    const std::string vectors = state.substr(list, state.find(']', list) - list);
    const int solved = progtest::Count(vectors, "\"solution\": ");
    const int stoppedIn = progtest::Count(state, ": 解算中被用户停止，未解算\", \"kind\": 1}");
    EXPECT_LE(stoppedIn, 1) << state;
    EXPECT_EQ(solved + stoppedIn + notReached, kVectors) << "each vector is solved or named as left\n" << vectors;
}

}  // namespace
