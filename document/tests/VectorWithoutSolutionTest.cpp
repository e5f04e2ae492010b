// A static vector that the solver leaves without a solution says why: the
// processing command names the vector and the step that stopped it as an
// error, before its closing line. The Melbourne-Wuebbena strategy in one
// minute of the 1 m pair rounds no wide lane (an arc's mean wants more
// epochs than a minute holds); a minute of the GEONET pair at 30 s keeps
// too few epochs for any arc to pass the screening.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "document/tests/ScenarioFixture.h"
#include "document/tests/StoppableSolve.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "processing/SolverNotify.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

// A file without a navigation file of its own gets the one given at the
// import's question, as a surveyor answers it with the base's.
class NavigationAnswer : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        if (nav.empty()) return false;
        file.AddNavigationFile(nav);
        applyToAll = true;
        return true;
    }
    std::string nav;
};

// A local date-time at that time of day: the settings keep only the time
// of day of their window.
int64_t AtTimeOfDay(int hour, int minute, int second) {
    std::tm day{};
    day.tm_year = 124;
    day.tm_mon = 0;
    day.tm_mday = 15;
    day.tm_hour = hour;
    day.tm_min = minute;
    day.tm_sec = second;
    day.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&day));
}

TEST_F(ScenarioTest, AVectorLeftWithoutASolutionIsNamedWithTheStepThatStoppedIt) {
    struct Case {
        const char* folder;
        std::vector<const char*> files;
        const char* nav;   // answers the import's question; null: the files have their own
        int strategy;
        int intervalMs;
        int minEpochs;
        int hour, minute;   // the minute processed, GPS time as the template shows it
        const char* why;
    };
    const Case cases[] = {
        {"static/matrtklib_1m_2024", {"base.obs", "rover.obs"}, "base.nav", kStrategyMelbourneWuebbena, 1000, 5, 8,
         21, "宽巷模糊度未能固定，无法解算"},
        // The least epoch count lowered so that the two epochs reach the solver.
        {"static/geonet_0759_3040_2005", {"07590920.05o", "30400920.05o"}, nullptr, kStrategyAutomatic, 30000, 1, 0,
         25, "有效历元或弧段太少，无法解算"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path data = vtest::TestDataFile(c.folder);
        VTEST_REQUIRE_DATA(data / c.files[0]);
        CVestrelDoc doc;
        NavigationAnswer listener;
        if (c.nav) listener.nav = (data / c.nav).string();
        doc.SetListener(&listener);
        NewProject(doc, m_project / ("p" + std::to_string(n++) + ".vtj"));
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        // The 1 m pair spans five minutes: the template's ten would form no vector.
        settings.minDurationMin = 1;
        std::vector<std::string> paths;
        for (const char* file : c.files) paths.push_back((data / file).string());
        RecordingProgress progress;
        Import(doc, paths, progress);
        ASSERT_EQ(doc.GetVectorCount(), 1);
        settings.sampleIntervalMs = c.intervalMs;
        settings.minEpochs = c.minEpochs;
        settings.strategy = c.strategy;
        settings.timeWindowOn = 1;
        settings.windowStart = AtTimeOfDay(c.hour, c.minute, 0);
        settings.windowEnd = AtTimeOfDay(c.hour, c.minute, 59);

        listener.lines.clear();
        doc.OnProcessStatic();
        CVector& vector = *doc.GetVector(0);
        EXPECT_TRUE(vector.GetResults().empty());
        const std::pair<int, std::string> why{2, vector.GetMarkerPair() + ": " + c.why};
        const auto& lines = listener.lines;
        const auto said = std::find(lines.begin(), lines.end(), why);
        const auto done = std::find(lines.begin(), lines.end(), std::pair<int, std::string>{0, "所有基线已经被处理！"});
        std::string all;
        for (const auto& [kind, text] : lines) all += std::to_string(kind) + " " + text + "\n";
        ASSERT_NE(said, lines.end()) << why.second << "\n" << all;
        EXPECT_LT(said, done) << "the reason comes before the closing line\n" << all;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), why), 1) << all;
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// The processing dialog, as the program's: the controller runs the lines
// the document hands it, its lines go to the document's output pane, and
// the user presses stop at the first epoch of the second line.
class StoppingDialog : public RecordingListener {
public:
    bool RunProcessingDialog(CVestrelDoc& doc, const std::vector<CMyLine*>& lines) override {
        doctest::RunStoppableSolve(doc, lines, [](RouteSolveController& controller, const platform::Message& m) {
            if (m.wParam == kNotifyEpoch && controller.GetCurrentIndex() == 1) controller.OnStop();
        });
        return true;
    }
};

// A stop during static processing: the pane says that the user stopped the
// run and names the vector the stop left unsolved and the one it never
// reached, after the stopped vector's header; both stay unsolved (未解算).
TEST(VectorsLeftByAStop, TheOutputPaneSaysTheUserStoppedAndNamesTheVectorsLeft) {
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    // Three vectors between the pair's files, as the dialog's three lines.
    for (int i = 0; i < 2; ++i) {
        auto* vector = new CVector;
        ASSERT_TRUE(vector->Attach(doc.GetObsFile(0), doc.GetObsFile(1), 1, 1000.0, doc.GetConfig()));
        doc.AddObject(vector);
    }
    ASSERT_EQ(doc.GetVectorCount(), 3);
    doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
    StoppingDialog listener;
    doc.SetListener(&listener);
    doc.OnProcessStatic();
    doc.SetListener(nullptr);

    const std::string stopped = doc.GetVector(1)->GetMarkerPair(), left = doc.GetVector(2)->GetMarkerPair();
    std::vector<std::pair<int, std::string>> tail(listener.lines.end() - std::min<size_t>(listener.lines.size(), 4),
                                                  listener.lines.end());
    const std::vector<std::pair<int, std::string>> expected = {{0, "---------- " + stopped + " ----------"},
                                                               {1, "用户停止了解算"},
                                                               {1, stopped + ": 解算中被用户停止，未解算"},
                                                               {1, left + ": 用户停止了解算，未处理"}};
    EXPECT_EQ(tail, expected);
    int type = -1;
    VectorSolution solution;
    EXPECT_TRUE(doc.GetVector(0)->GetResultRowEx(type, solution)) << "the first vector was solved";
    for (int i = 1; i < 3; ++i) EXPECT_FALSE(doc.GetVector(i)->GetResultRowEx(type, solution)) << i;
}

}  // namespace
