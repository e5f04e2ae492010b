// The simulated rover standing 2 km east of its base, with an ionosphere and
// a troposphere laid over both stations' files, solved as a kinematic
// baseline at 1, 5 and 30 s: the fixed heights do not depend on the
// sampling interval and stay with an independent solver's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentAtmosphere.h"
#include "processing/tests/SpirentFiles.h"

namespace {

// rnx2rtkp (RTKLIB 2.4.3, kinematic, L1+L2, GPS+Galileo, 10 degrees,
// Saastamoinen troposphere, no ionosphere model, continuous ambiguity
// resolution) on the same files fixes every epoch at each of the three
// intervals, its mean height 1.1 mm below the truth.
constexpr double kPeerMeanHeightM = -0.0011;

struct HeightStats {
    int epochs = 0, fixed = 0;
    double meanV = 0.0, worstH = 0.0;   // m, of the fixed epochs
};

HeightStats SolveWithAtmosphere(int intervalS) {
    HeightStats st;
    const std::filesystem::path folder = vtest::TestScratchFolder("kinatmo");
    const std::filesystem::path own = folder / std::to_string(intervalS);
    std::filesystem::create_directories(own);
    const std::vector<std::filesystem::path> navs = {ptest::SpirentDir() / "RINEX_GN_Spirent.23N",
                                                     ptest::SpirentDir() / "RINEX_EN_Spirent.23L"};
    ptest::QuietRun run;
    EXPECT_TRUE(ptest::OpenWithNavigation(
        run.base, ptest::WriteWithAtmosphere(own, "Base-static_MO_Spirent.obs", ptest::kSpirentBase, intervalS),
        navs));
    EXPECT_TRUE(ptest::OpenWithNavigation(
        run.rover,
        ptest::WriteWithAtmosphere(own, "Rover-static-2km-east_MO_Spirent.obs", ptest::kStaticRover, intervalS),
        navs));
    run.settings.sampleIntervalMs = intervalS * 1000;
    run.settings.elevationMaskDeg = 10;
    run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    run.settings.minEpochs = 5;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    st.epochs = run.baseline.GetRecordCount();
    double sumV = 0.0;
    for (int i = 0; i < st.epochs; ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        double h = 0.0, v = 0.0;
        const XYZ solved = run.base.GetXyz() + r.GetVector();
        ptest::SplitOffset(ptest::kStaticRover, solved - ptest::kStaticRover, h, v);
        ++st.fixed;
        sumV += v;
        st.worstH = std::max(st.worstH, h);
    }
    st.meanV = st.fixed > 0 ? sumV / st.fixed : 0.0;
    std::printf("atmosphere, %d s: %d epochs, %d fixed, mean fixed height %+.4f m, worst horizontal %.4f m\n",
                intervalS, st.epochs, st.fixed, st.meanV, st.worstH);
    return st;
}

// Before the modelled ranges kept the troposphere between the stations, a
// satellite at 10 degrees carried 2 cm of it into the fixed rows: the mean
// fixed height was 6.4 mm low at 1 s and 5.5 mm high at 5 s.
TEST(KinematicAtmosphere, FixedHeightsDoNotDependOnTheSamplingInterval) {
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-static-2km-east_MO_Spirent.obs");
    double lowest = 1e9, highest = -1e9;
    for (int interval : {1, 5, 30}) {
        const HeightStats st = SolveWithAtmosphere(interval);
        ASSERT_GT(st.fixed, 0) << interval << " s";
        // Float only while the run starts (the first four epochs at most).
        EXPECT_GE(st.fixed, st.epochs - 4) << interval << " s";
        EXPECT_LT(st.worstH, 0.01) << interval << " s";
        EXPECT_NEAR(st.meanV, kPeerMeanHeightM, 0.006) << interval << " s";
        lowest = std::min(lowest, st.meanV);
        highest = std::max(highest, st.meanV);
    }
    EXPECT_LT(highest - lowest, 0.003);
}

}  // namespace
