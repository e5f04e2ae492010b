// A break in a moving rover's data: the simulated Spirent rover driving a
// rose figure round its base (GPS and Galileo, ten minutes at 1 s) with 30 s,
// 2 or 5 minutes of its file left out. The filter's motion states, run on
// over the break, had put the first epochs after 5 minutes up to 45 km off
// (half the rover's acceleration times the break squared) and the step
// position kept the rover's place of before the break, 149 to 520 m off
// after 2 minutes; a fix carried over the break lost its integers, tested
// one by one against a step position metres off, and came back at the 7th
// and 37th epoch after it. After each break no record lies beyond 30 m of
// the truth (the rover's own single point lies 9 to 12 m off), the fix is
// back within 3 epochs, and every fix lies within 3 cm of the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"
#include "processing/tests/SpirentGaps.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRecordWithinM = 30.0;
constexpr double kFixWithinM = 0.03;

struct RoverBreak {
    int fromS;     // seconds after 10:00:00
    int seconds;   // left out of the rover's file
};

struct AfterBreak {
    int records = 0;
    int fixed = 0;
    int firstFix = -1;   // epochs after the break before the first fix
    int beyond = 0;      // records beyond kRecordWithinM
    int fixesBeyond = 0;
    double worst = 0.0;  // m, of every record after the break
    double worstFix = 0.0;
};

AfterBreak SolveMovingRoverWithBreak(const RoverBreak& b, const ptest::SpirentTruth& truth) {
    const fs::path folder = vtest::TestScratchFolder("moving-rover-break");
    const fs::path rover = ptest::WriteSpirentFile(folder, "Rover-dynamic_MO_Spirent.obs", [&](ptest::RinexEpoch& e) {
        return e.second < b.fromS || e.second >= b.fromS + b.seconds;
    });
    ptest::QuietRun run;
    EXPECT_TRUE(ptest::OpenSpirentFile(run.base, "Base-static_MO_Spirent.obs"));
    EXPECT_TRUE(ptest::OpenWithNavigation(
        run.rover, rover, {ptest::SpirentDir() / "RINEX_GN_Spirent.23N", ptest::SpirentDir() / "RINEX_EN_Spirent.23L"}));
    run.settings.sampleIntervalMs = 1000;
    run.settings.elevationMaskDeg = 10;
    run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    run.settings.tropoModel = 0;
    run.settings.ionoModel = 0;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    AfterBreak a;
    if (run.baseline.GetRecordCount() == 0) return a;
    const XYZ base = run.base.GetXyz();
    const double first = run.baseline.GetRecord(0)->GetTime();
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetTime() - first < b.fromS + b.seconds - 0.5) continue;
        XYZ at;
        if (!truth.At(r.GetTime(), at)) {
            ADD_FAILURE() << "no truth at " << r.GetTime();
            continue;
        }
        const double d = (base + r.GetVector() - at).Length();
        const bool fixed = r.GetSolutionType() == kSolutionFix;
        if (fixed && a.firstFix < 0) a.firstFix = a.records;
        ++a.records;
        a.fixed += fixed ? 1 : 0;
        a.beyond += d > kRecordWithinM ? 1 : 0;
        a.worst = std::max(a.worst, d);
        if (fixed) {
            a.fixesBeyond += d > kFixWithinM ? 1 : 0;
            a.worstFix = std::max(a.worstFix, d);
        }
    }
    return a;
}

TEST(KinematicRoverBreak, NoRecordAfterTheBreakLeavesTheMovingRover) {
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs");
    ptest::SpirentTruth truth;
    ASSERT_TRUE(truth.Load());
    for (const RoverBreak& b : {RoverBreak{120, 30}, RoverBreak{240, 30}, RoverBreak{400, 30}, RoverBreak{120, 120},
                                RoverBreak{240, 120}, RoverBreak{400, 120}, RoverBreak{60, 300}, RoverBreak{150, 300}}) {
        const AfterBreak a = SolveMovingRoverWithBreak(b, truth);
        SCOPED_TRACE("rover silent " + std::to_string(b.seconds) + " s from " + std::to_string(b.fromS) + " s");
        EXPECT_GT(a.records, 0);
        EXPECT_EQ(a.beyond, 0) << "worst " << a.worst << " m";
        EXPECT_EQ(a.fixesBeyond, 0) << "worst fix " << a.worstFix * 1000.0 << " mm";
        EXPECT_GE(a.firstFix, 0) << "the fix comes back";
        EXPECT_LT(a.firstFix, 3) << "within 3 epochs";
        std::printf("moving rover silent %3d s from %d s: after it %d of %d fixed, the first fix at its epoch %d, every "
                    "record within %.1f m, every fix within %.1f mm of the truth\n",
                    b.seconds, b.fromS, a.fixed, a.records, a.firstFix + 1, a.worst, a.worstFix * 1000.0);
    }
}

}  // namespace
