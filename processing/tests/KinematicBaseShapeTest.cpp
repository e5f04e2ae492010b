// Base files shaped as receivers and their logging leave them, each solved
// through the kinematic driver at the settings a new project has (the
// simulated set without troposphere and ionosphere models, GPS and
// Galileo, its mask 10 degrees): base data at every rover epoch come by one
// rule (BaseInterpolation), however the base's epochs fall. No fix of any
// run lies beyond 30 mm of its truth (the car's drive: 45 mm of its
// whole base's fix at the same epoch), and each run fixes at least its
// figure here.
//
// - KinematicBaseShapes: a base kept at random (each epoch with
//   probability 0.3, a fixed seed), one base epoch written out of order
//   (swapped with the next), a base logged every 1 s and then in
//   stretches of 10, 3 and 20 s, on the 5.29 km pair (its published
//   vector) and the simulated moving rover (the simulation's truth). The
//   epoch out of order costs nothing: the runs fix as the base every 10 s
//   does (48 of 51 and 598 of 601).
// - KinematicBaseShapeFastRover: the 1.2 m pair's rover refilled to 10 Hz
//   over its base every 5 s fixes as over its base every second (517 of
//   551).
// - KinematicBaseShapeSlipInGap: one satellite slips inside a short gap of
//   a 1 s base (every satellite of the 5.29 km pair in turn, five of the
//   simulated set's; one cycle on both carriers, 4 and 3, minus one on
//   L1); the slipped satellite is left out over the gap and the gap's
//   rover epochs stay fixed on the others.
// - KinematicBaseShapeMasks: the 5.29 km pair and the car at
//   GPS+GLONASS+Galileo and all systems, the base every 5, 10 and 20 s.
//
// What these shapes cost before: a span whose base epochs before it came
// at the rover's own times (a gap in a 1 s base, the first span after a
// stretch at 1 s) had no side before it, and a span longer than the one
// before it (a base kept at random) a side whose noise, carried over the
// longer span, hid a slip of a cycle; every satellite was then left out
// and the span not laid. The 5 s gap of the 5.29 km pair and the 8 s gap
// of the simulated rover fixed none of their epochs (now all), the base in
// stretches fixed 27 of 57 on the 5.29 km pair (now 53), the base kept at
// random 35 of 58 and 495 of 600 (now 49 and 569). Now such a span is
// judged against the base epoch kept a span's length before it, for
// spans up to 20 s. And the base epochs a span is judged by keep their
// places while its others are prepared: the oldest of them, the side
// before, had been overwritten by the side after, a span of no length
// whose moves came out not a number, and every satellite was called
// jumped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "processing/BlProcessConfig.h"
#include "processing/tests/AgedBaseSets.h"
#include "processing/tests/FastPairFiles.h"
#include "processing/tests/WrittenPairFixes.h"

namespace {

using ptest::AgedSet;

constexpr uint32_t kShapeGpsGlonassGalileo = kSystemBitGps | kSystemBitGlonass | kSystemBitGalileo;
constexpr uint32_t kShapeAllSystems = kSystemBitGps | kSystemBitGlonass | kSystemBitGalileo | kSystemBitBds;

// ---- shapes of a base file ----

// Each base epoch kept with probability `share`, drawn from a fixed seed
// (the generator's own draws, the same on every platform).
ptest::BaseShape KeptAtRandom(double share, uint32_t seed) {
    ptest::BaseShape shape;
    auto draws = std::make_shared<std::mt19937>(seed);
    shape.edit = [draws, share](ptest::RinexEpoch&, const ptest::Rinex3Obs&) {
        return (*draws)() < static_cast<uint32_t>(share * 4294967295.0);
    };
    return shape;
}

// The base every `everyS` s with the epoch at `atS` written after the one
// following it.
ptest::BaseShape OutOfOrder(int everyS, int atS) {
    ptest::BaseShape shape;
    shape.everyS = everyS;
    shape.editAll = [atS](ptest::Rinex3Obs& file) {
        for (size_t k = 0; k + 1 < file.epochs.size(); ++k)
            if (file.epochs[k].second == atS) {
                std::swap(file.epochs[k], file.epochs[k + 1]);
                return;
            }
    };
    return shape;
}

// The base at 1 s for its first stretch, then every 10, 3 and 20 s in
// stretches of `stretchS` each.
ptest::BaseShape InStretches(int stretchS) {
    ptest::BaseShape shape;
    shape.edit = [stretchS](ptest::RinexEpoch& e, const ptest::Rinex3Obs&) {
        constexpr int kEvery[] = {1, 10, 3, 20};
        const int stretch = std::min(e.second / stretchS, 3);
        return (e.second - stretch * stretchS) % kEvery[stretch] == 0;
    };
    return shape;
}

struct ShapeRow {
    const char* name;
    AgedSet set;
    ptest::BaseShape shape;
    int fixedAtLeast;
};

std::vector<ShapeRow> ShapeRows() {
    return {
        {"5.29 km pair, kept at random", AgedSet::Pair5km, KeptAtRandom(0.3, 20211), 49},
        {"5.29 km pair, out of order at 20 s, every 10 s", AgedSet::Pair5km, OutOfOrder(10, 20), 48},
        {"5.29 km pair, 1 s then 10, 3, 20 s", AgedSet::Pair5km, InStretches(12), 53},
        {"simulated moving rover, kept at random", AgedSet::SimMoving, KeptAtRandom(0.3, 20211), 569},
        {"simulated moving rover, out of order at 300 s, every 10 s", AgedSet::SimMoving, OutOfOrder(10, 300), 598},
        {"simulated moving rover, 1 s then 10, 3, 20 s", AgedSet::SimMoving, InStretches(150), 588},
    };
}

TEST(KinematicBaseShapes, NoFixLeavesItsTruthAndEachShapeKeepsItsFixes) {
    for (const ShapeRow& row : ShapeRows()) {
        VTEST_REQUIRE_DATA(ptest::FilesOf(row.set).rover);
        SCOPED_TRACE(row.name);
        const ptest::AgedOutcome o = ptest::SolveAgedSet(row.set, row.shape);
        std::printf("%s: %d of %d fixed, %d beyond, worst %.1f mm\n", row.name, o.fixed, o.records, o.beyond,
                    o.worst * 1000.0);
        EXPECT_EQ(o.beyond, 0) << "worst " << o.worst * 1000.0 << " mm at " << o.worstAt;
        EXPECT_GE(o.fixed, row.fixedAtLeast);
    }
}

// ---- a fast rover over a slow base ----

constexpr int kFastFromS = 60;
constexpr int kFastSeconds = 55;

// The 1.2 m pair's rover refilled to 10 Hz (FastPairFiles.h) over 55 s,
// its base at its own 1 s or kept every `baseEveryS` s.
ptest::PairFixes SolveTenHertzRover(int baseEveryS) {
    namespace fs = std::filesystem;
    const fs::path folder = vtest::TestScratchFolder("shape-fast-rover-" + std::to_string(baseEveryS));
    EXPECT_TRUE(ptest::WriteFastPairFile(folder / "rover.obs", "rover.obs", 100, kFastFromS, kFastSeconds));
    ptest::RewriteRinex3File(ptest::PairDir() / "base.obs", folder / "base.obs", [&](ptest::RinexEpoch& e) {
        return e.second >= kFastFromS && e.second <= kFastFromS + kFastSeconds &&
               (e.second - kFastFromS) % baseEveryS == 0;
    });
    return ptest::SolveWrittenPair(folder, 100);
}

TEST(KinematicBaseShapeFastRover, ATenHertzRoverOverAFiveSecondBaseFixesAsOverItsWholeBase) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    const ptest::PairFixes whole = SolveTenHertzRover(1);
    std::printf("10 Hz rover, base every 1 s: %d of %d fixed, every fix within %.1f mm\n", whole.fixed, whole.records,
                whole.worst * 1000.0);
    EXPECT_EQ(whole.beyond, 0);
    const ptest::PairFixes five = SolveTenHertzRover(5);
    std::printf("10 Hz rover, base every 5 s: %d of %d fixed, every fix within %.1f mm\n", five.fixed, five.records,
                five.worst * 1000.0);
    EXPECT_EQ(five.beyond, 0) << "worst " << five.worst * 1000.0 << " mm";
    EXPECT_GE(five.fixed, whole.fixed);
}

// ---- a slip in a short base gap ----

struct GapSlip {
    const char* what;
    double l1, l2;   // cycles
};

const GapSlip kGapSlips[] = {{"1 cycle on both", 1, 1}, {"4 and 3", 4, 3}, {"-1 on L1", -1, 0}};

struct GapCase {
    const char* name;
    AgedSet set;
    double firstS;   // the base's first epoch, time of day
    int gapFromS, gapS;
    std::vector<std::string> satellites;
};

// The fixes of a run at rover epochs inside [fromS, fromS + lengthS) of the
// day.
int FixesIn(const ptest::AgedOutcome& o, double fromS, double lengthS) {
    int n = 0;
    for (const ptest::FixAt& f : o.fixes) {
        const double day = std::fmod(f.t, 86400.0);
        n += day > fromS - 0.0005 && day < fromS + lengthS - 0.0005 ? 1 : 0;
    }
    return n;
}

// A 1 s base that misses a few seconds, over which one satellite's
// carriers slip (no mark: the receiver kept no epoch to mark it in). The
// slipped satellite is left out of the span over the gap and the others
// are laid: no fix leaves the truth by 30 mm, and the gap's rover epochs
// fix as they do where nothing slipped, but for one.
TEST(KinematicBaseShapeSlipInGap, TheGapsEpochsFixOnTheOtherSatellites) {
    const GapCase cases[] = {
        {"5.29 km pair", AgedSet::Pair5km, 43200.0, 20, 5,
         {"G01", "G03", "G04", "G06", "G09", "G14", "G17", "G19", "G22", "G28", "E01", "E03", "E07", "E08", "E13",
          "E15", "E21", "E26", "E27"}},
        {"simulated moving rover", AgedSet::SimMoving, 36000.0, 300, 8, {"G05", "G13", "G24", "E05", "E24"}},
    };
    for (const GapCase& c : cases) {
        VTEST_REQUIRE_DATA(ptest::FilesOf(c.set).rover);
        ptest::BaseShape gap;
        gap.edit = [&](ptest::RinexEpoch& e, const ptest::Rinex3Obs&) {
            return e.second < c.gapFromS || e.second >= c.gapFromS + c.gapS;
        };
        const ptest::AgedOutcome clean = ptest::SolveAgedSet(c.set, gap);
        const int cleanInGap = FixesIn(clean, c.firstS + c.gapFromS, c.gapS);
        EXPECT_EQ(clean.beyond, 0);
        EXPECT_GE(cleanInGap, c.gapS - 1);
        int fewest = cleanInGap, runs = 0;
        double worst = clean.worst;
        for (const std::string& sat : c.satellites) {
            for (const GapSlip& slip : kGapSlips) {
                ptest::BaseShape shape;
                shape.edit = [&](ptest::RinexEpoch& e, const ptest::Rinex3Obs& file) {
                    if (e.second >= c.gapFromS && e.second < c.gapFromS + c.gapS) return false;
                    if (e.second < c.gapFromS) return true;
                    for (ptest::ObsLine& line : e.sats) {
                        if (line.Sat() != sat) continue;
                        ptest::SlipCarrier(line, file, 0, slip.l1, false);
                        ptest::SlipCarrier(line, file, 1, slip.l2, false);
                    }
                    return true;
                };
                const ptest::AgedOutcome o = ptest::SolveAgedSet(c.set, shape);
                SCOPED_TRACE(std::string(c.name) + ", " + sat + ", " + slip.what);
                const int inGap = FixesIn(o, c.firstS + c.gapFromS, c.gapS);
                EXPECT_EQ(o.beyond, 0) << "worst " << o.worst * 1000.0 << " mm at " << o.worstAt;
                EXPECT_GE(inGap, cleanInGap - 1);
                fewest = std::min(fewest, inGap);
                worst = std::max(worst, o.worst);
                ++runs;
            }
        }
        std::printf("%s, a %d s base gap: %d of its epochs fixed without a slip; with one satellite's slip in it "
                    "(%d runs) at least %d, every fix within %.1f mm\n",
                    c.name, c.gapS, cleanInGap, runs, fewest, worst * 1000.0);
    }
}

// ---- system masks ----

struct MaskRow {
    AgedSet set;
    uint32_t systems;
    const char* systemsName;
    int everyS;
    int fixedAtLeast;
};

// The 5.29 km pair against its published vector, the car against its
// published standing point (30 mm) and its whole base's fix at the same
// epoch (45 mm), with every system the project offers and with
// GPS+GLONASS+Galileo (neither set holds GLONASS or BDS: what the masks
// must keep is what GPS+Galileo keeps).
TEST(KinematicBaseShapeMasks, EveryMaskKeepsItsFixesOnTheTruth) {
    const MaskRow rows[] = {
        {AgedSet::Pair5km, kShapeGpsGlonassGalileo, "GPS+GLONASS+Galileo", 5, 53},
        {AgedSet::Pair5km, kShapeGpsGlonassGalileo, "GPS+GLONASS+Galileo", 10, 48},
        {AgedSet::Pair5km, kShapeGpsGlonassGalileo, "GPS+GLONASS+Galileo", 20, 38},
        {AgedSet::Pair5km, kShapeAllSystems, "all systems", 5, 53},
        {AgedSet::Pair5km, kShapeAllSystems, "all systems", 10, 48},
        {AgedSet::Pair5km, kShapeAllSystems, "all systems", 20, 38},
        {AgedSet::Car, kShapeGpsGlonassGalileo, "GPS+GLONASS+Galileo", 5, 352},
        {AgedSet::Car, kShapeGpsGlonassGalileo, "GPS+GLONASS+Galileo", 10, 347},
        {AgedSet::Car, kShapeGpsGlonassGalileo, "GPS+GLONASS+Galileo", 20, 323},
        {AgedSet::Car, kShapeAllSystems, "all systems", 5, 352},
        {AgedSet::Car, kShapeAllSystems, "all systems", 10, 347},
        {AgedSet::Car, kShapeAllSystems, "all systems", 20, 323},
    };
    for (const MaskRow& row : rows) {
        VTEST_REQUIRE_DATA(ptest::FilesOf(row.set).rover);
        ptest::BaseShape shape;
        shape.everyS = row.everyS;
        shape.systems = row.systems;
        const ptest::AgedOutcome o = ptest::SolveAgedSet(row.set, shape);
        SCOPED_TRACE(std::string(ptest::AgedSetName(row.set)) + ", " + row.systemsName + ", base every " +
                     std::to_string(row.everyS) + " s");
        std::printf("%s, %s, base every %2d s: %d of %d fixed, %d beyond, worst %.1f mm\n", ptest::AgedSetName(row.set),
                    row.systemsName, row.everyS, o.fixed, o.records, o.beyond, o.worst * 1000.0);
        EXPECT_EQ(o.beyond, 0) << "worst " << o.worst * 1000.0 << " mm at " << o.worstAt;
        EXPECT_GE(o.fixed, row.fixedAtLeast);
    }
}

}  // namespace
