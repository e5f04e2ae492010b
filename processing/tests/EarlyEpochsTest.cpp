// The first seconds of a kinematic run, read through the library's log of
// the run. A run is not fixed from its first epoch:
// - the first rover epoch has no previous epoch, so the step filter makes
//   no step, the engine is not asked and the epoch is the single point;
// - the epoch that starts the filter has no float age, so the search waits
//   (E201);
// - until the ionosphere model has been fitted once (it needs three seconds
//   of continuous base data) every satellite's elevation reads 0: its rows
//   are weighted down, the float rests on the step position and no state
//   stands high enough to be searched (E205);
// - the first search that passes is compared with the step position, whose
//   offset from the fixed position has nothing to be compared with yet, so
//   the first fix is refused (E102) and the next one confirmed.
// After that first confirmed fix every epoch of these runs is fixed, within
// 2 cm horizontally and 4 cm vertically of the truth (the simulated Spirent
// rover) or 2 cm of the static answer (the real 1 m GPS+GLONASS pair).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "model/VestrelConfig.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/BlProcessConfig.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"

namespace {

using ptest::PairDir;

// The library's log of one rover epoch: from its step line to the next.
struct EpochLog {
    double t = 0.0;
    std::vector<std::string> lines;
    bool Has(const char* text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

std::vector<EpochLog> SplitByStep(std::ifstream& in) {
    std::vector<EpochLog> epochs;
    std::string line;
    while (std::getline(in, line)) {
        int n = 0;
        double t = 0.0;
        if (std::sscanf(line.c_str(), "L1 Step-%d, %lf", &n, &t) == 2) {
            epochs.emplace_back();
            epochs.back().t = t;
        }
        if (!epochs.empty()) epochs.back().lines.push_back(line);
    }
    return epochs;
}

const EpochLog* Find(const std::vector<EpochLog>& epochs, double t) {
    for (const EpochLog& e : epochs)
        if (std::fabs(e.t - t) < 1e-3) return &e;
    return nullptr;
}

class EarlyEpochs : public ::testing::Test, protected ptest::QuietRun {
protected:
    void Run() {
        dir = vtest::TestScratchFolder("earlyepochs");
        ASSERT_FALSE(dir.empty());
        config.SetProjectFolder(dir.string() + "/");
        settings.sampleIntervalMs = 1000;
        settings.minEpochs = 5;
        settings.kinDiffFile = 1;
        ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, &config));
        controller.SetMessageTarget(&target);
        RunToEnd();
        ASSERT_TRUE(controller.IsFinished());
        const auto name = baseline.GetDiffFileName(config.GetProjectFolder());
        ASSERT_TRUE(name);
        std::ifstream log(name->string() + ".txt");
        epochs = SplitByStep(log);
    }

    // Checks the start of the run as the header describes it and returns
    // the index of the first fixed record.
    int CheckStart() {
        const int count = baseline.GetRecordCount();
        EXPECT_GT(count, 10);
        if (count <= 10) return count;
        const CRecord& first = *baseline.GetRecord(0);
        EXPECT_EQ(first.GetSolutionType(), 1) << "the first rover epoch is the single point";
        EXPECT_EQ(Find(epochs, first.GetTime()), nullptr) << "the first rover epoch makes no step";

        int firstFix = 0;
        while (firstFix < count && baseline.GetRecord(firstFix)->GetSolutionType() != kSolutionFix) ++firstFix;
        EXPECT_LE(firstFix, 5) << "the run floats beyond its start";
        bool modelFitted = false;
        for (int i = 1; i < firstFix && i < count; ++i) {
            const CRecord& r = *baseline.GetRecord(i);
            const EpochLog* e = Find(epochs, r.GetTime());
            if (e == nullptr) {
                ADD_FAILURE() << "no log of epoch " << r.GetTime();
                continue;
            }
            modelFitted = modelFitted || e->Has("VTEC, rms:");
            if (i == 1) {
                EXPECT_TRUE(e->Has(">>> Init. Kalman")) << r.GetTime();
                EXPECT_TRUE(e->Has("Amb. Resolution Error: E201")) << r.GetTime();
            } else if (!modelFitted) {
                EXPECT_TRUE(e->Has("Amb. Resolution Error: E205")) << r.GetTime();
            } else {
                EXPECT_TRUE(e->Has("First fix check error: E102")) << r.GetTime();
            }
            std::printf("  %.0f type %d: %s\n", r.GetTime(), r.GetSolutionType(),
                        i == 1 ? "filter start, no float age (E201)"
                               : (!modelFitted ? "no search before the first model fit (E205)"
                                               : "first fix refused by the step comparison (E102)"));
        }
        for (int i = firstFix; i < count; ++i)
            EXPECT_EQ(baseline.GetRecord(i)->GetSolutionType(), kSolutionFix)
                << "epoch " << baseline.GetRecord(i)->GetTime() << " after the first fix";
        return firstFix;
    }

    std::filesystem::path dir;
    std::vector<EpochLog> epochs;
};

TEST_F(EarlyEpochs, TheSpirentRoverIsFixedFromItsFirstConfirmedFixOn) {
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs");
    ASSERT_TRUE(ptest::OpenSpirentFile(base, "Base-static_MO_Spirent.obs"));
    ASSERT_TRUE(ptest::OpenSpirentFile(rover, "Rover-dynamic_MO_Spirent.obs"));
    ptest::SpirentTruth truth;
    ASSERT_TRUE(truth.Load());
    settings.elevationMaskDeg = 10;
    settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    settings.tropoModel = 0;
    settings.ionoModel = 0;
    Run();
    const int firstFix = CheckStart();
    double worstH = 0.0, worstV = 0.0;
    int fixed = 0;
    for (int i = firstFix; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        XYZ t;
        ASSERT_TRUE(truth.At(r.GetTime(), t));
        double h = 0.0, v = 0.0;
        ptest::SplitOffset(t, base.GetXyz() + r.GetVector() - t, h, v);
        worstH = std::max(worstH, h);
        worstV = std::max(worstV, std::fabs(v));
        fixed += r.GetSolutionType() == kSolutionFix;
    }
    EXPECT_LT(worstH, 0.02);
    EXPECT_LT(worstV, 0.04);
    std::printf("spirent: %d of %d fixed from %.0f on, worst H %.4f m, V %.4f m\n", fixed,
                baseline.GetRecordCount(), baseline.GetRecord(firstFix)->GetTime(), worstH, worstV);
}

TEST_F(EarlyEpochs, TheGlonassPairIsFixedFromItsFirstConfirmedFixOn) {
    VTEST_REQUIRE_DATA(PairDir() / "rover.obs");
    ASSERT_TRUE(ptest::OpenPairFile(base, "base.obs"));
    ASSERT_TRUE(ptest::OpenPairFile(rover, "rover.obs"));
    XYZ answer;
    ASSERT_TRUE(ptest::PeerStaticBaseline(answer));
    settings.elevationMaskDeg = 15;
    settings.systemMask = kSystemBitGps | kSystemBitGlonass;
    Run();
    const int firstFix = CheckStart();
    double worst = 0.0;
    int fixed = 0;
    for (int i = firstFix; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        const XYZ d = r.GetVector() - answer;
        worst = std::max(worst, std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z));
        fixed += r.GetSolutionType() == kSolutionFix;
    }
    EXPECT_LT(worst, 0.02);
    std::printf("pair: %d of %d fixed from %.0f on, worst %.4f m\n", fixed, baseline.GetRecordCount(),
                baseline.GetRecord(firstFix)->GetTime(), worst);
}

}  // namespace
