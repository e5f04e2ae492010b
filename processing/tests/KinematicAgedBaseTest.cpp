// Base data older than the rover's epoch on a real pair of several km:
// GEONET 3034 the base (Trimble) and a Septentrio rover 5.29 km away, a
// minute at 1 s, GPS, Galileo and QZSS, solved through the kinematic
// driver at the settings a new project has. The base is thinned to one
// epoch every 2 to 30 s from its first, the rover solved every second from
// 0 to 15 s later (112 runs).
//
// No fixed epoch of any run lies beyond 30 mm in 3D of the published
// vector (every fix within 24.1 mm), and each run fixes at least the
// epochs it fixes now.
//
// Base data older than the epoch carry the base position's error times the
// change of each line of sight over their age (the base file's header
// position lies 8.5 m off the station's published one: with it rnx2rtkp -p
// 2 -f 2 -m 15 -sys G,E,J fixes a 30 s base from +1 s up to 51 mm off,
// with the published one within 16.8 mm). From the first fix on base data
// of the epoch's own time on, the fix check holds the height that fix
// confirmed and every fix lies within 24.1 mm; before it, nothing tells a
// good fix from a wrong one: of the fixes on data 2 s old one in 24 lay
// beyond 30 mm (33.9 mm, base every 3 s, rover from +1 s), of those on
// data 3 to 20 s old 403 of 551, up to 118.7 mm. Such fixes are now
// reported Float where the data are more than 1 s old (the 21 fixes on
// data 1 s old lay within 16.9 mm). Of the 4147 fixes of the table 404 lay
// beyond 30 mm, all before the first fix on fresh data; that rule takes
// them and 171 fixes within 30 mm that it cannot tell from them, each on
// base data 2 to 14 s old before any fresh fix (the worst 30.0 mm), so the
// runs' fixes below are those the rule leaves:
//   every 2 s: all kept (no fix before the first fresh one is older than 1 s);
//   every 3 s: 14 fixes on data 2 s old at the rover's start, one 33.9 mm off;
//   every 5 s: 20 on data 2 to 4 s old, 3 of them 35.8 to 39.0 mm off;
//   every 10 s: 69, 31 beyond 30 mm (to 81.6 mm), 38 within 30.0 mm; the
//     runs from +9 s on lose the fixes from 12 to 19 s;
//   every 15 s: 156, 71 beyond (to 90.7 mm); the runs from +7, +9 and
//     +12 to +15 s, with no fix at 15 s, lose the interval from 17 to 29 s
//     (11 to 13 fixes within 17.6 mm);
//   every 20 s: 150, 141 beyond (to 111.6 mm), 9 within 30.0 mm;
//   every 30 s: 166, 157 beyond (to 118.7 mm), 9 within 30.0 mm: each run
//     keeps the fix at 30 s.
// The table prints each run's fixes, fixes beyond 30 mm and worst fix.
#include <gtest/gtest.h>

#include <algorithm>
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

struct AgedBaseOutcome {
    int fixed = 0;
    int fixedBeyond = 0;
    double worst3d = 0.0;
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
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++o.fixed;
        const double d = (r.GetVector() - kAgedBasePublishedVector).Length();
        o.worst3d = std::max(o.worst3d, d);
        o.fixedBeyond += d > kAgedBaseFixedWithinM ? 1 : 0;
    }
    return o;
}

struct AgedBaseRate {
    int baseEveryS;
    int fixedAtLeast[kAgedBaseLatestStartS + 1];   // by the rover's start, 0 to 15 s
};

// The fixes of each run (the whole pair at 1 s fixes 56 of 60, every fix
// within 12.2 mm).
const AgedBaseRate kAgedBaseRates[] = {
    {2, {56, 55, 53, 54, 52, 51, 49, 49, 47, 48, 45, 45, 43, 43, 41, 41}},
    {3, {55, 53, 52, 50, 50, 49, 47, 47, 47, 46, 44, 43, 41, 41, 41, 38}},
    {5, {51, 51, 51, 51, 46, 46, 46, 46, 42, 42, 41, 41, 41, 41, 37, 36}},
    {10, {41, 41, 41, 41, 41, 41, 41, 41, 41, 32, 31, 31, 31, 31, 31, 31}},
    {15, {31, 31, 31, 31, 31, 31, 31, 17, 31, 16, 31, 31, 16, 16, 17, 16}},
    {20, {21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21}},
    {30, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
};

TEST(KinematicAgedBase, EveryRunKeepsItsFixesAndFixesOnlyOnTheVector) {
    VTEST_REQUIRE_DATA(AgedBasePairDir() / "SEPT078M1.21O");
    for (const AgedBaseRate& rate : kAgedBaseRates) {
        std::printf("base every %2d s, rover from +0 to +%d s:", rate.baseEveryS, kAgedBaseLatestStartS);
        for (int from = 0; from <= kAgedBaseLatestStartS; ++from) {
            const AgedBaseOutcome o = SolveAgedBase(rate.baseEveryS, from);
            SCOPED_TRACE("base every " + std::to_string(rate.baseEveryS) + " s, rover from +" + std::to_string(from) +
                         " s");
            std::printf(" %d/%d/%.1f", o.fixed, o.fixedBeyond, o.worst3d * 1000.0);
            EXPECT_GE(o.fixed, rate.fixedAtLeast[from]);
            EXPECT_EQ(o.fixedBeyond, 0) << "worst " << o.worst3d * 1000.0 << " mm";
        }
        std::printf("\n");
    }
}

}  // namespace
