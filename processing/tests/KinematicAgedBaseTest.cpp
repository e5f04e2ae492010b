// Base data older than the rover's epoch on a real pair of several km:
// GEONET 3034 the base (Trimble) and a Septentrio rover 5.29 km away, a
// minute at 1 s, GPS, Galileo and QZSS, solved through the kinematic
// driver at the settings a new project has. The base is thinned to one
// epoch every 2 to 30 s from its first, the rover solved every second from
// 0 to 15 s later (112 runs).
//
// Each run fixes at least the epochs it fixed when the table was made;
// from its first fix on base data of the epoch's own time on no fixed
// epoch lies beyond 30 mm in 3D of the published vector (every fix within
// 24.1 mm), and on a base of 2 s none from the first. Before, the fixes
// on old base data were held to a height learned from the fixes of the
// first base interval, centimetres low: with the base every 20 s and the
// rover from +1 s 19 fixes after the first fresh one lay beyond 30 mm
// (42.0 mm), every 15 s 12 (36.3 mm).
//
// The fixes before the first on fresh base data are not mended yet. A fix
// that starts on old base data, with no multipath step, lies 20 to 118 mm
// off (the base every 20 s, rover from +0: 17 of them, 53.3 mm): on this
// pair the checked position sinks as the data age, in part because the
// base file's header position lies 8.5 m off the station's published one
// (the change of each line of sight over the age times that error: with
// the header position rnx2rtkp -p 2 -f 2 -m 15 -sys G,E,J fixes a 30 s
// base from +1 s up to 51 mm off, with the published one within 16.8 mm).
// The table prints each run's fixes, fixes beyond 30 mm and worst fix, and
// the same two from the first fix on fresh base data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/Rinex3Rewrite.h"

namespace {

namespace fs = std::filesystem;

fs::path AgedBasePairDir() { return vtest::TestDataFile("static/cssrlib_sept_3034_2021"); }

// Base 3034 to the rover, from the pair's published coordinates.
const XYZ kAgedBasePublishedVector(-2708.042, -4394.959, 1155.527);
constexpr double kAgedBaseFixedWithinM = 0.030;
constexpr int kAgedBaseLatestStartS = 15;

// The pair's first epoch, 2021-03-19 12:00:00 GPS time (second of week).
constexpr double kAgedBaseFirstEpochS = 475200.0;

struct AgedBaseOutcome {
    int fixed = 0;
    int fixedBeyond = 0;
    double worst3d = 0.0;
    // From the first fix on base data of the epoch's own time on.
    int laterBeyond = 0;
    double laterWorst3d = 0.0;
};

// The pair with the base's epochs every baseEveryS seconds from its first
// and the rover's from roverFromS seconds on, solved every second. The
// copies are named as no RINEX set is, so that the reader looks for no
// companion navigation files beside them.
AgedBaseOutcome SolveAgedBase(int baseEveryS, int roverFromS) {
    const fs::path folder = vtest::TestScratchFolder("aged-base");
    const fs::path base = folder / "base.obs", rover = folder / "rover.obs";
    ptest::RewriteRinex3File(AgedBasePairDir() / "3034078M1.21O", base,
                             [&](ptest::RinexEpoch& e) { return e.second % baseEveryS == 0; });
    ptest::RewriteRinex3File(AgedBasePairDir() / "SEPT078M1.21O", rover,
                             [&](ptest::RinexEpoch& e) { return e.second >= roverFromS; });
    ptest::QuietRun run;
    const fs::path nav = AgedBasePairDir() / "SEPT078M.21P";
    EXPECT_TRUE(ptest::OpenWithNavigation(run.base, base, {nav}));
    EXPECT_TRUE(ptest::OpenWithNavigation(run.rover, rover, {nav}));
    run.settings.sampleIntervalMs = 1000;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    AgedBaseOutcome o;
    bool freshFix = false;
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        freshFix = freshFix || std::lround(r.GetTime() - kAgedBaseFirstEpochS) % baseEveryS == 0;
        ++o.fixed;
        const double d = (r.GetVector() - kAgedBasePublishedVector).Length();
        o.worst3d = std::max(o.worst3d, d);
        o.fixedBeyond += d > kAgedBaseFixedWithinM ? 1 : 0;
        if (freshFix) {
            o.laterWorst3d = std::max(o.laterWorst3d, d);
            o.laterBeyond += d > kAgedBaseFixedWithinM ? 1 : 0;
        }
    }
    return o;
}

struct AgedBaseRate {
    int baseEveryS;
    int fixedAtLeast[kAgedBaseLatestStartS + 1];   // by the rover's start, 0 to 15 s
    bool allWithinLimit;
};

// The fixes of each run when the table was made (the whole pair at 1 s
// fixes 56 of 60, every fix within 12.2 mm).
const AgedBaseRate kAgedBaseRates[] = {
    {2, {56, 55, 53, 54, 52, 51, 49, 49, 47, 48, 45, 45, 43, 43, 41, 41}, true},
    {3, {55, 54, 53, 51, 51, 50, 48, 48, 48, 46, 45, 44, 42, 42, 42, 39}, false},
    {5, {53, 52, 51, 51, 49, 47, 47, 46, 45, 45, 42, 42, 41, 41, 40, 37}, false},
    {10, {48, 47, 46, 46, 45, 43, 43, 42, 41, 40, 37, 37, 36, 36, 35, 34}, false},
    {15, {43, 42, 41, 41, 40, 38, 38, 32, 36, 31, 34, 33, 29, 29, 30, 27}, false},
    {20, {38, 37, 36, 36, 35, 33, 33, 25, 31, 27, 29, 28, 26, 25, 24, 23}, false},
    {30, {19, 18, 17, 17, 16, 14, 14, 6, 12, 8, 10, 9, 7, 6, 5, 4}, false},
};

TEST(KinematicAgedBase, EveryRunKeepsItsFixesAndFixesOnTheVectorAfterAFixOnFreshData) {
    VTEST_REQUIRE_DATA(AgedBasePairDir() / "SEPT078M1.21O");
    for (const AgedBaseRate& rate : kAgedBaseRates) {
        std::printf("base every %2d s, rover from +0 to +%d s:", rate.baseEveryS, kAgedBaseLatestStartS);
        for (int from = 0; from <= kAgedBaseLatestStartS; ++from) {
            const AgedBaseOutcome o = SolveAgedBase(rate.baseEveryS, from);
            SCOPED_TRACE("base every " + std::to_string(rate.baseEveryS) + " s, rover from +" + std::to_string(from) +
                         " s");
            std::printf(" %d/%d/%.1f/%d/%.1f", o.fixed, o.fixedBeyond, o.worst3d * 1000.0, o.laterBeyond, o.laterWorst3d * 1000.0);
            EXPECT_GE(o.fixed, rate.fixedAtLeast[from]);
            EXPECT_EQ(o.laterBeyond, 0) << "worst " << o.laterWorst3d * 1000.0 << " mm after a fix on fresh data";
            if (rate.allWithinLimit) {
                EXPECT_EQ(o.fixedBeyond, 0) << "worst " << o.worst3d * 1000.0 << " mm";
            }
        }
        std::printf("\n");
    }
}

}  // namespace
