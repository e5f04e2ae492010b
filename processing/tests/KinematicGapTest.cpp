// Signal gaps cut into the simulated static rover 2 km east of its base:
// the bridge carries the fixed integers across them, so the epochs after a
// gap are fixed or bridged at once and every one lies on the known point.
// The rover files are rewritten into the test's own folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"
#include "processing/tests/SpirentGaps.h"

namespace {

using ptest::kGapStart;
using ptest::kStaticRover;

// One way of damaging the rover's file. The rewrite is handed to the file writer before the solve,
// and firstAfter is compared with seconds counted from the run's first record, so both must
// describe the same stretch.
struct GapCase {
    const char* name;
    ptest::Rewrite rewrite;
    int firstAfter;   // seconds into the run of the first epoch after the gap
};

// Names the case in the test's output.
void PrintTo(const GapCase& gap, std::ostream* os) { *os << gap.name; }

// Filled in one pass over the records. The worst offsets (m) cover fixed and bridged epochs only,
// and stay zero when there are none.
struct GapOutcome {
    int neitherAfter = 0;        // epochs after the gap before the first fixed or bridged one
    int fixedOrBridged = 0;
    int bridged = 0;
    double worstH = 0.0, worstV = 0.0, worst3d = 0.0;
};

// Writes the damaged rover into the folder, solves it against the untouched base, then joins the
// records with the bridged seconds from the diff log, since a record's solution type alone does
// not tell a bridged epoch.
GapOutcome RunGap(const std::filesystem::path& folder, const GapCase& gap) {
    GapOutcome o;
    ptest::QuietRun run;
    const std::filesystem::path rover = ptest::WriteStaticRover(folder, gap.rewrite);
    EXPECT_TRUE(ptest::OpenSpirentFile(run.base, "Base-static_MO_Spirent.obs"));
    // Either status will do, so a header that still needs a position does not fail the case.
    const int status = run.rover.OpenFile(rover.string(), kReaderRinex, false);
    EXPECT_TRUE(status == kHeaderPositionKnown || status == kHeaderNeedsPosition);
    run.rover.AddNavigationFile((ptest::SpirentDir() / "RINEX_GN_Spirent.23N").string());
    run.rover.AddNavigationFile((ptest::SpirentDir() / "RINEX_EN_Spirent.23L").string());
    run.rover.ScanEpochs();
    run.settings.sampleIntervalMs = 1000;
    run.settings.elevationMaskDeg = 10;
    run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    run.settings.minEpochs = 5;
    run.settings.tropoModel = 0;
    run.settings.ionoModel = 0;
    run.config.SetProjectFolder(folder.string() + "/");
    // Must be set before the run, because the bridge log is read from this output afterwards.
    run.settings.kinDiffFile = 1;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    // An EXPECT does not stop the function. The empty outcome returned here still fails the test,
    // as its zero fixedOrBridged is below the 550 asked for.
    if (!run.baseline.IsSolved()) return o;
    const ptest::BridgeLog bridgeLog = ptest::ReadBridgeLog(run.ReadDiffLog());
    const std::set<int>& bridgedSeconds = bridgeLog.bridgedSeconds;
    const int saves = bridgeLog.saves, matches = bridgeLog.matches, fixes = bridgeLog.fixes;
    const double start = run.baseline.GetRecord(0)->GetTime();
    bool counting = true;
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        // Rounding absorbs small fractions in the record times, so the second can be looked up in
        // the integer set from the log.
        const int second = static_cast<int>(std::lround(r.GetTime() - start));
        const int type = r.GetSolutionType();
        const bool bridged = type != kSolutionNone && bridgedSeconds.count(second) != 0;
        const bool good = type == kSolutionFix || bridged;
        // Counts only up to the first good epoch: bad, bad, good, bad gives 2. A later bad epoch
        // shows only as a lower fixedOrBridged.
        if (second >= gap.firstAfter && counting) {
            if (good)
                counting = false;
            else
                ++o.neitherAfter;
        }
        if (!good) continue;
        ++o.fixedOrBridged;
        // An epoch that is both fixed and in the bridge log counts as fixed, not as bridged.
        o.bridged += bridged && type != kSolutionFix;
        double h = 0.0, v = 0.0;
        const XYZ solved = run.base.GetXyz() + r.GetVector();
        ptest::SplitOffset(kStaticRover, solved - kStaticRover, h, v);
        o.worstH = std::max(o.worstH, h);
        // The vertical offset is signed, so its size is taken; otherwise a point below the truth
        // would never raise the worst.
        o.worstV = std::max(o.worstV, std::fabs(v));
        o.worst3d = std::max(o.worst3d, std::sqrt(h * h + v * v));
    }
    std::printf("%s: %d epochs after the gap neither fixed nor bridged, %d fixed or bridged (%d bridged), "
                "saves %d matches %d bridge fixes %d, worst H %.3f V %.3f\n",
                gap.name, o.neitherAfter, o.fixedOrBridged, o.bridged, saves, matches, fixes, o.worstH, o.worstV);
    return o;
}

class KinematicGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(KinematicGap, TheEpochsAfterTheGapAreFixedOrBridgedOnThePoint) {
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-static-2km-east_MO_Spirent.obs");
    const std::filesystem::path folder = vtest::TestScratchFolder("kingap");
    ASSERT_FALSE(folder.empty());
    const GapOutcome o = RunGap(folder, GetParam());
    EXPECT_LE(o.neitherAfter, 1);
    EXPECT_LT(o.worstH, 0.02);
    EXPECT_LT(o.worstV, 0.03);
    EXPECT_LT(o.worst3d, 0.10);
    // Guards the limits above, which a run with hardly any good epochs would pass.
    EXPECT_GE(o.fixedOrBridged, 550);
}

// The two loss cases start counting once their 20 or 30 s are over, the slip case at kGapStart
// itself. The names become part of the test names, so they may hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Gaps, KinematicGap,
                         ::testing::Values(GapCase{"AllSatellitesFor20s", ptest::AllLost, kGapStart + 20},
                                           GapCase{"HalfTheSatellitesFor30s", ptest::HalfLost, kGapStart + 30},
                                           GapCase{"SevenCyclesOnOneL1", ptest::OneSlip, kGapStart}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

}  // namespace
