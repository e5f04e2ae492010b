// Gaps in a kinematic run's data leave no wrong fix behind.
// - The real 1.2 m pair (GPS, GLONASS, Galileo and BDS, five minutes at
//   1 s) with its base thinned to 1, 5 or 30 s and a gap of 1 to 150 s cut
//   into its base's or its rover's file, solved every second: every fixed
//   epoch lies within 3 cm in 3D of the peer's static vector.
// - The simulated Spirent rovers (GPS and Galileo, ten minutes at 1 s), the
//   one standing 2 km east of its base and the one driving a rose figure
//   round it, with the base silent for 30 s to 5 minutes: every fixed
//   epoch lies within 3 cm in 3D of the truth.
// - The same rovers with the base thinned to one epoch every 2, 5, 10 or
//   30 s, solved every second: every epoch from the sixth whose base data
//   are at most the 20 s a fix may carry (setting 14) is fixed, every fix
//   within 3 cm of the truth. The project says the data carry no
//   troposphere; the library modelled one all the same, the base's at the
//   base epoch and the rover's at the rover epoch, and a low satellite's
//   delay changes by centimetres in ten seconds: on the moving rover 91
//   (10 s) and 103 (30 s) fixes lay beyond 3 cm, up to 49.3 and 83.1 mm,
//   on the standing one 84 (30 s, up to 64.3 mm), and at 30 s 80 and 49
//   young epochs were not fixed. Before the first fix on base data of the
//   epoch's own time a fix on data more than 1 s old is reported Float
//   (on a real 5.29 km pair whose base file's position is 8.3 m off such
//   fixes lay up to 118.7 mm off): here that costs the first base
//   interval's fixes, 5 with the base every 10 s and 16 every 30 s, each
//   on the truth, so the young epochs counted are those after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/PairEpochs.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/Rinex3Rewrite.h"
#include "processing/tests/SpirentFiles.h"
#include "processing/tests/SpirentGaps.h"
#include "processing/tests/WrittenPairFixes.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFixedWithinM = 0.03;
constexpr int kEverySecondMs = 1000;

// The oldest base data a fix may carry (s): the library's setting 14.
constexpr int kFixAgeLimitS = 20;
// The oldest base data a fix may stand on before a fix on base data of
// the epoch's own time has confirmed the integers and the height (s).
constexpr int kUncheckedFixAgeS = 1;
// The epochs a run needs before its first confirmed fix.
constexpr int kStartEpochs = 5;

struct FileGapOutcome {
    int records = 0;
    int fixed = 0;
    int fixedBeyond = 0;
    double worst3d = 0.0;
    double worstAt = 0.0;   // GPS second of that epoch
    int young = 0;          // epochs after the start whose base data a fix may carry
    int youngFixed = 0;
};

// Measures each fixed epoch of the solved line with `offset` (m, 3D).
template <typename Offset>
FileGapOutcome MeasureFixes(const CBaseline& line, const Offset& offset) {
    FileGapOutcome o;
    o.records = line.GetRecordCount();
    for (int i = 0; i < o.records; ++i) {
        const CRecord& r = *line.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++o.fixed;
        const double d = offset(r);
        if (d > o.worst3d) {
            o.worst3d = d;
            o.worstAt = r.GetTime();
        }
        o.fixedBeyond += d > kFixedWithinM ? 1 : 0;
    }
    return o;
}

// ---- the 1.2 m pair ----

struct PairGap {
    int baseEveryS;   // the base keeps one epoch every this many seconds
    bool inBase;      // the gap is cut into the base's file, else the rover's
    int fromS;        // seconds from 08:20:00
    int seconds;
};

std::string Name(const PairGap& g) {
    return "base every " + std::to_string(g.baseEveryS) + " s, " + std::to_string(g.seconds) + " s from " +
           std::to_string(g.fromS) + " s missing in the " + (g.inBase ? "base" : "rover");
}

FileGapOutcome SolvePairWithGap(const PairGap& g) {
    const fs::path folder = vtest::TestScratchFolder("pair-gap");
    const auto outside = [&g](int second) { return second < g.fromS || second >= g.fromS + g.seconds; };
    EXPECT_TRUE(ptest::WritePairEpochs(folder / "base.obs", "base.obs", [&](int second) {
        return second % g.baseEveryS == 0 && (!g.inBase || outside(second));
    }));
    EXPECT_TRUE(ptest::WritePairEpochs(folder / "rover.obs", "rover.obs",
                                       [&](int second) { return g.inBase || outside(second); }));
    ptest::QuietRun run;
    const fs::path nav = ptest::PairDir() / "base.nav";
    EXPECT_TRUE(ptest::OpenWithNavigation(run.base, folder / "base.obs", {nav}));
    EXPECT_TRUE(ptest::OpenWithNavigation(run.rover, folder / "rover.obs", {nav}));
    XYZ answer;
    EXPECT_TRUE(ptest::PeerStaticBaseline(answer));
    run.settings.sampleIntervalMs = kEverySecondMs;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    return MeasureFixes(run.baseline, [&](const CRecord& r) { return (r.GetVector() - answer).Length(); });
}

TEST(KinematicPairGap, NoFixedEpochLeavesTheStaticVector) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    int runs = 0, fewest = 1000;
    double worst = 0.0;
    for (const int every : {1, 5, 30}) {
        for (const bool inBase : {true, false}) {
            for (const int fromS : {60, 130}) {
                for (const int seconds : {1, 5, 10, 30, 60, 150}) {
                    const PairGap g{every, inBase, fromS, seconds};
                    const FileGapOutcome o = SolvePairWithGap(g);
                    SCOPED_TRACE(Name(g));
                    EXPECT_EQ(o.fixedBeyond, 0) << o.fixed << " fixed, worst " << o.worst3d * 1000.0 << " mm at " << o.worstAt;
                    ++runs;
                    fewest = std::min(fewest, o.fixed);
                    worst = std::max(worst, o.worst3d);
                }
            }
        }
    }
    std::printf("1.2 m pair, %d runs with a gap: at least %d fixed, every fix within %.1f mm in 3D\n", runs, fewest,
                worst * 1000.0);
}

// ---- the simulated rovers ----

// A rover of the simulated set and where it truly is at a GPS second.
struct SpirentRover {
    const char* name;
    const char* file;
    bool moving;   // the rose figure round the base, else 2 km east of it
};

// The rover against the base file with one epoch every baseEveryS seconds,
// silent for `seconds` from `fromS` seconds after 10:00:00; each fix
// measured against the rover's truth at its time.
FileGapOutcome SolveSpirentRover(const SpirentRover& rover, const ptest::SpirentTruth& truth, int baseEveryS, int fromS = 0,
                             int seconds = 0) {
    const fs::path folder = vtest::TestScratchFolder("spirent-base-gap");
    const fs::path base = ptest::WriteSpirentFile(folder, "Base-static_MO_Spirent.obs", [&](ptest::RinexEpoch& e) {
        return e.second % baseEveryS == 0 && (e.second < fromS || e.second >= fromS + seconds);
    });
    ptest::QuietRun run;
    EXPECT_TRUE(ptest::OpenWithNavigation(
        run.base, base, {ptest::SpirentDir() / "RINEX_GN_Spirent.23N", ptest::SpirentDir() / "RINEX_EN_Spirent.23L"}));
    EXPECT_TRUE(ptest::OpenSpirentFile(run.rover, rover.file));
    run.settings.sampleIntervalMs = kEverySecondMs;
    run.settings.elevationMaskDeg = 10;
    run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    run.settings.tropoModel = 0;
    run.settings.ionoModel = 0;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    const XYZ basePosition = run.base.GetXyz();
    FileGapOutcome o = MeasureFixes(run.baseline, [&](const CRecord& r) {
        XYZ at = ptest::kStaticRover;
        if (rover.moving && !truth.At(r.GetTime(), at)) ADD_FAILURE() << "no truth at " << r.GetTime();
        return (basePosition + r.GetVector() - at).Length();
    });
    if (seconds == 0) {
        const double first = run.baseline.GetRecordCount() > 0 ? run.baseline.GetRecord(0)->GetTime() : 0.0;
        bool freshFix = false;
        for (int i = kStartEpochs; i < run.baseline.GetRecordCount(); ++i) {
            const CRecord& r = *run.baseline.GetRecord(i);
            const int age = static_cast<int>(std::lround(r.GetTime() - first)) % baseEveryS;
            freshFix = freshFix || (age == 0 && r.GetSolutionType() == kSolutionFix);
            if (age > kFixAgeLimitS || (age > kUncheckedFixAgeS && !freshFix)) continue;
            ++o.young;
            o.youngFixed += r.GetSolutionType() == kSolutionFix ? 1 : 0;
        }
    }
    return o;
}

class KinematicSpirentBaseGap : public ::testing::TestWithParam<SpirentRover> {};

void PrintTo(const SpirentRover& r, std::ostream* os) { *os << r.name; }

TEST_P(KinematicSpirentBaseGap, NoFixedEpochLeavesTheTruth) {
    const SpirentRover& rover = GetParam();
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / rover.file);
    ptest::SpirentTruth truth;
    ASSERT_TRUE(truth.Load());
    int runs = 0, fewest = 1000;
    double worst = 0.0;
    for (const int fromS : {120, 240, 360}) {
        for (const int seconds : {30, 60, 120, 300}) {
            const FileGapOutcome o = SolveSpirentRover(rover, truth, 1, fromS, seconds);
            SCOPED_TRACE("base silent " + std::to_string(seconds) + " s from " + std::to_string(fromS) + " s");
            EXPECT_EQ(o.fixedBeyond, 0) << o.fixed << " fixed, worst " << o.worst3d * 1000.0 << " mm at "
                                        << o.worstAt;
            if (o.fixedBeyond > 0)
                std::printf("%s, base silent %d s from %d s: %d of %d fixed, %d beyond 3 cm, worst %.1f mm at %.0f\n",
                            rover.name, seconds, fromS, o.fixed, o.records, o.fixedBeyond, o.worst3d * 1000.0,
                            o.worstAt);
            ++runs;
            fewest = std::min(fewest, o.fixed);
            worst = std::max(worst, o.worst3d);
        }
    }
    std::printf("simulated %s, %d runs with the base silent 30 s to 5 minutes: at least %d fixed, every fix within "
                "%.1f mm in 3D\n",
                rover.name, runs, fewest, worst * 1000.0);
}

class KinematicSpirentThinnedBase : public ::testing::TestWithParam<SpirentRover> {};

TEST_P(KinematicSpirentThinnedBase, EveryEpochOnYoungBaseDataFixesOnTheTruth) {
    const SpirentRover& rover = GetParam();
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / rover.file);
    ptest::SpirentTruth truth;
    ASSERT_TRUE(truth.Load());
    for (const int every : {2, 5, 10, 30}) {
        const FileGapOutcome o = SolveSpirentRover(rover, truth, every);
        SCOPED_TRACE("base every " + std::to_string(every) + " s");
        EXPECT_EQ(o.fixedBeyond, 0) << "worst " << o.worst3d * 1000.0 << " mm at " << o.worstAt;
        EXPECT_EQ(o.youngFixed, o.young) << "epochs on base data young enough to carry a fix";
        std::printf("simulated %s, base every %2d s: %d of %d fixed (%d of %d on base data up to %d s old), every fix "
                    "within %.1f mm in 3D\n",
                    rover.name, every, o.fixed, o.records, o.youngFixed, o.young, kFixAgeLimitS, o.worst3d * 1000.0);
    }
}

const SpirentRover kSpirentRovers[] = {{"static rover", "Rover-static-2km-east_MO_Spirent.obs", false},
                                       {"moving rover", "Rover-dynamic_MO_Spirent.obs", true}};

std::string RoverName(const ::testing::TestParamInfo<SpirentRover>& info) {
    return info.param.moving ? "Moving" : "Static";
}

INSTANTIATE_TEST_SUITE_P(SimulatedRovers, KinematicSpirentBaseGap, ::testing::ValuesIn(kSpirentRovers), RoverName);
INSTANTIATE_TEST_SUITE_P(SimulatedRovers, KinematicSpirentThinnedBase, ::testing::ValuesIn(kSpirentRovers), RoverName);

// A base at 1 s that misses 5 or 10 epochs gives base epochs 6 or 11 s
// apart, which the run lays data between; a slip hidden in the gap must not
// be laid across. Every satellite of the 1.2 m pair's base in turn slips a
// cycle on L1, or on both carriers, from the epoch after a gap at 08:21:40
// (no loss-of-lock flag): no fix leaves the static answer by 3 cm, and each
// run fixes at least the whole pair's 297 less the gap less 3.
TEST(KinematicPairGap, ASlipHiddenInABaseGapIsNeverLaidAcross) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "base.obs");
    const char* const satellites[] = {"E04", "E09", "E10", "E11", "E12", "E19", "E21", "E27", "E33", "G05", "G07",
                                      "G11", "G13", "G14", "G15", "G18", "G20", "G22", "G24", "G29", "G30"};
    constexpr int kWholePairFixed = 297;
    constexpr int kGapFrom = 100;
    for (const int gap : {5, 10}) {
        for (const char* sat : satellites) {
            for (const bool both : {false, true}) {
                SCOPED_TRACE(std::string(sat) + (both ? ", a cycle on both carriers" : ", a cycle on L1") +
                             ", base gap of " + std::to_string(gap));
                const fs::path folder = vtest::TestScratchFolder("pair-base-gap-slip");
                ptest::RewriteRinex3File(ptest::PairDir() / "base.obs", folder / "base.obs", [&](ptest::RinexEpoch& e) {
                    if (e.second >= kGapFrom && e.second < kGapFrom + gap) return false;
                    if (e.second < kGapFrom + gap) return true;
                    for (ptest::ObsLine& line : e.sats) {
                        if (line.Sat() != sat) continue;
                        // L1C, and L2W or Galileo's L5Q and L7Q: fields 2, 6 and 10.
                        line.AddToField(2, 1.0);
                        if (!both) continue;
                        line.AddToField(6, 1.0);
                        line.AddToField(10, 1.0);
                    }
                    return true;
                });
                fs::remove(folder / "rover.obs");
                fs::copy_file(ptest::PairDir() / "rover.obs", folder / "rover.obs");
                const ptest::PairFixes f = ptest::SolveWrittenPair(folder, 1000);
                EXPECT_EQ(f.beyond, 0) << "worst " << f.worst * 1000.0 << " mm";
                EXPECT_GE(f.fixed, kWholePairFixed - gap - 3);
            }
        }
    }
}

}  // namespace
