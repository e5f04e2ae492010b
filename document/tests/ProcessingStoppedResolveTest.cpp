// A project whose lines were solved, solved again through the document's
// commands and stopped by the user: the line the stop cut short keeps the
// solution it had, static vector and kinematic baseline, and the output
// pane says it was stopped and kept it; a line whose solve the stop did not
// cut takes its new solution. The project of two lines, the GEONET pair's
// and the 1.2 m pair's, its 1.2 m rover gone before the run that is
// stopped in the GEONET line's epochs: the refused line keeps its solution
// too, and is counted. (The stopped line had taken the copy of its cut
// run: the vector read "解算中被用户停止，未解算", its fixed vector gone;
// the baseline kept only the epochs before the stop.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentAnalysisHost.h"
#include "document/tests/PairNavigation.h"
#include "document/tests/ScenarioFixture.h"
#include "document/tests/StoppableSolve.h"
#include "model/Baseline.h"
#include "model/Vector.h"
#include "model/VectorAnalysis.h"
#include "platform/MessageTarget.h"
#include "processing/BlProcessConfig.h"
#include "processing/SolverNotify.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/HeldSolution.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingProgress;

using ptest::HeldSolution;
using ptest::HeldSolutionOf;

// The processing dialog of these tests: the document's run through the
// dialog's controller without a window, as RunHeadlessSolve runs it, the
// user's stop coming once the line of the marker pair `stopPair` has sent
// its `stopEpoch`-th epoch (0: its run's start), while its worker waits for
// the dialog. Without a pair the run is not stopped.
class StoppedSolveDialog final : public doctest::PairNavigation {
public:
    bool RunProcessingDialog(CVestrelDoc& doc, const std::vector<CMyLine*>& lines) override {
        int epochs = 0;
        doctest::RunStoppableSolve(doc, lines, [&](RouteSolveController& controller, const platform::Message& m) {
            const int index = controller.GetCurrentIndex();
            const bool inPair = !stopPair.empty() && index < static_cast<int>(lines.size()) &&
                                lines[static_cast<size_t>(index)]->GetMarkerPair() == stopPair;
            if (inPair && !stopped) {
                epochs += m.wParam == kNotifyEpoch;
                if ((stopEpoch == 0 && m.wParam == kNotifyRunStart) ||
                    (stopEpoch > 0 && m.wParam == kNotifyEpoch && epochs == stopEpoch)) {
                    stopped = true;
                    controller.OnStop();
                }
            }
        });
        return true;
    }

    // The baseline analysis as the program's dialog runs it, stopped at the
    // `stopEpoch`-th epoch of its run (0: not stopped).
    bool RunAnalysisDialog(CVestrelDoc& doc, const std::vector<CVector*>& vectors) override {
        CDocumentAnalysisHost host(doc);
        CVectorAnalysis analysis(host);
        for (CVector* v : vectors) analysis.AddVector(v);
        StaticProcessingRoad road(*doc.GetBlProcessConfig(), TheStaticSolver());
        int epochs = 0;
        platform::QueuedMessageTarget target([&](const platform::Message& m) -> intptr_t {
            if (m.code != kWmSolverNotify) return 0;
            const intptr_t r = analysis.OnNotify(static_cast<int>(m.wParam), m.lParam);
            epochs += m.wParam == kNotifyEpoch;
            if (!stopped && stopEpoch > 0 && m.wParam == kNotifyEpoch && epochs == stopEpoch) {
                stopped = true;
                analysis.RequestStop();
            }
            return r;
        });
        const uint32_t handle = notify_targets::Register(&target);
        if (analysis.Start(road, &target, handle))
            while (!analysis.IsIdle()) target.WaitAndProcess(std::chrono::milliseconds(50));
        notify_targets::Unregister(handle);
        return true;
    }

    std::string stopPair;
    int stopEpoch = 0;
    bool stopped = false;
};

class ProcessingStoppedResolve : public doctest::TwoPairsTest {
protected:
    static bool Said(const doctest::RecordingListener& listener, int kind, const std::string& text) {
        return std::find(listener.lines.begin(), listener.lines.end(), std::pair(kind, text)) != listener.lines.end();
    }
};

TEST_F(ProcessingStoppedResolve, TheLineTheStopCutShortKeepsItsSolution) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    for (const bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic ? "kinematic" : "static");
        const fs::path data = m_root / (kinematic ? "stopped-kinematic" : "stopped-static");
        CVestrelDoc doc;
        StoppedSolveDialog dialog;
        doc.SetListener(&dialog);
        RecordingProgress progress;
        std::vector<CMyLine*> lines;
        ASSERT_NO_FATAL_FAILURE(ImportTwoPairs(doc, data, kinematic, progress, lines));
        CMyLine* geonet = lines[0]->GetEndFilePath() == (data / "07590920.05o").string() ||
                                  lines[0]->GetStartFilePath() == (data / "07590920.05o").string()
                              ? lines[0]
                              : lines[1];
        CMyLine* pair = geonet == lines[0] ? lines[1] : lines[0];

        Solve(doc, kinematic);
        const HeldSolution geonetSolved = HeldSolutionOf(*geonet), pairSolved = HeldSolutionOf(*pair);
        ASSERT_GT(geonetSolved.Size(), 0u);
        ASSERT_GT(pairSolved.Size(), 0u);

        // Stopped at the GEONET line's run start, then among its epochs.
        const std::string kept = geonet->GetMarkerPair() + ": 解算中被用户停止，保留原有解算结果";
        for (const int epoch : {0, 20}) {
            SCOPED_TRACE("stopped at epoch " + std::to_string(epoch));
            dialog.stopPair = geonet->GetMarkerPair();
            dialog.stopEpoch = epoch;
            dialog.stopped = false;
            dialog.lines.clear();
            doc.GetBlProcessConfig()->sampleIntervalMs = 60000;
            Solve(doc, kinematic);
            ASSERT_TRUE(dialog.stopped) << "the moment came";
            EXPECT_TRUE(HeldSolutionOf(*geonet) == geonetSolved)
                << "the stopped line keeps its " << geonetSolved.Size() << " rows or epochs, not "
                << HeldSolutionOf(*geonet).Size();
            EXPECT_TRUE(Said(dialog, 1, kept)) << kept;
            EXPECT_FALSE(Said(dialog, 1, geonet->GetMarkerPair() + ": 解算中被用户停止，未解算"));
        }

        // The 1.2 m pair's rover gone: refused wherever the run reaches it;
        // the GEONET line stopped among its epochs keeps its solution.
        // (A run above that reached the 1.2 m line before the stop solved it
        // at 60 s.)
        const HeldSolution pairBefore = HeldSolutionOf(*pair);
        fs::remove(data / "rover.obs");
        dialog.stopEpoch = 20;
        dialog.stopped = false;
        dialog.lines.clear();
        Solve(doc, kinematic);
        ASSERT_TRUE(dialog.stopped);
        EXPECT_TRUE(HeldSolutionOf(*geonet) == geonetSolved);
        EXPECT_TRUE(HeldSolutionOf(*pair) == pairBefore) << "the refused line keeps its solution";
        EXPECT_TRUE(Said(dialog, 1, kept)) << kept;
        const bool pairFirst = lines[0] == pair;
        EXPECT_TRUE(Said(dialog, 1, pairFirst ? "用户停止了解算，其中 1 条基线被拒绝解算" : "用户停止了解算"));

        // Not stopped, the run at 60 s solves the GEONET line anew (its
        // files hold an epoch every 30 s).
        fs::copy_file(ptest::PairDir() / "rover.obs", data / "rover.obs");
        dialog.stopPair.clear();
        dialog.lines.clear();
        Solve(doc, kinematic);
        EXPECT_FALSE(HeldSolutionOf(*geonet) == geonetSolved) << "a whole solve at 60 s replaces the one at the files' 30 s";
        EXPECT_GT(HeldSolutionOf(*geonet).Size(), 0u);
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// The baseline analysis runs the vector's solve road in its own mode and
// hands the vector what its run left: stopped among its epochs, it leaves
// the vector the solution it had.
TEST_F(ProcessingStoppedResolve, TheAnalysisStoppedAmongItsEpochsLeavesTheVectorItsSolution) {
    const fs::path data = CopyFiles(m_root / "stopped-analysis", doctest::PairFile("07590920.05o").parent_path(),
                                    {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"});
    CVestrelDoc doc;
    StoppedSolveDialog dialog;
    doc.SetListener(&dialog);
    NewProject(doc, data / "p.vtj");
    doc.GetBlProcessConfig()->minDurationMin = 1;
    RecordingProgress progress;
    Import(doc, {(data / "07590920.05o").string(), (data / "30400920.05o").string()}, progress);
    ASSERT_EQ(doc.GetVectorCount(), 1);
    const CMyLine& vector = *doc.GetVector(0);
    doc.OnProcessStatic();
    const HeldSolution solved = HeldSolutionOf(vector);
    ASSERT_GT(solved.Size(), 0u);
    dialog.stopEpoch = 20;
    doc.OnAnalyseVectors();
    ASSERT_TRUE(dialog.stopped) << "the moment came";
    EXPECT_TRUE(HeldSolutionOf(vector) == solved) << HeldSolutionOf(vector).Size() << " rows";
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

}  // namespace
