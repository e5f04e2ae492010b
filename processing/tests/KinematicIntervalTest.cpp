// A kinematic baseline solves at every sampling interval the processing
// settings offer: the simulated dynamic rover read through the driver at
// 2, 5, 10 and 30 s fixes from its second minute on and follows the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/Satellites.h"
#include "model/Record.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"

namespace {

struct IntervalCase {
    int intervalMs;
    double fixedShare;   // of the epochs from the second minute on
};

// Names the case in the test's output.
void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.intervalMs << " ms"; }

class KinematicInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(KinematicInterval, FixesFromTheSecondMinuteAndFollowsTheTruth) {
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs");
    ptest::SpirentTruth truth;
    ASSERT_TRUE(truth.Load());
    ptest::QuietRun run;
    ASSERT_TRUE(ptest::OpenSpirentFile(run.base, "Base-static_MO_Spirent.obs"));
    ASSERT_TRUE(ptest::OpenSpirentFile(run.rover, "Rover-dynamic_MO_Spirent.obs"));
    run.settings.sampleIntervalMs = GetParam().intervalMs;
    run.settings.elevationMaskDeg = 10;
    run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    run.settings.minEpochs = 5;
    run.settings.tropoModel = 0;
    run.settings.ionoModel = 0;
    ASSERT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    ASSERT_TRUE(run.baseline.IsSolved());

    const double interval = GetParam().intervalMs / 1000.0;
    int types[32] = {};
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) ++types[run.baseline.GetRecord(i)->GetSolutionType() & 31];
    const ptest::LaterFixes f = ptest::CheckLaterFixes(run.baseline, run.base.GetXyz(), truth);
    const int later = f.later, fixed = f.fixed;
    std::printf("interval %.0f s: %d epochs, %d of %d fixed from the second minute (worst H %.3f m, V %.3f m); types:",
                interval, run.baseline.GetRecordCount(), fixed, later, f.worstH, f.worstV);
    for (int k = 0; k < 32; ++k)
        if (types[k] != 0) std::printf(" %d:%d", k, types[k]);
    std::printf("\n");
    EXPECT_GE(later, static_cast<int>(540.0 / interval) - 1) << "every sampled epoch after the first minute";
    EXPECT_GE(fixed, GetParam().fixedShare * later);
}

INSTANTIATE_TEST_SUITE_P(Intervals, KinematicInterval,
                         // At 30 s the engine starts its filter at the run's
                         // second epoch (the first sets up the base), tries
                         // its first fix at the third and has it confirmed by
                         // a second consistent fix at the fourth: 17 of the
                         // 18 epochs from the second minute on.
                         ::testing::Values(IntervalCase{2000, 0.95}, IntervalCase{5000, 0.95},
                                           IntervalCase{10000, 0.95}, IntervalCase{30000, 0.94}),
                         [](const ::testing::TestParamInfo<IntervalCase>& info) {
                             return std::to_string(info.param.intervalMs / 1000) + "s";
                         });

}  // namespace
