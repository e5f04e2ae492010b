// Base data older than the rover's epoch on a real pair of several km:
// GEONET 3034 the base (Trimble) and a Septentrio rover 5.29 km away, a
// minute at 1 s, GPS, Galileo and QZSS, solved through the kinematic
// driver at the settings a new project has. The base is thinned to one
// epoch every 2 to 30 s from its first, the rover solved every second from
// 0 to 15 s later (112 runs).
//
// No fixed epoch of any run lies beyond 30 mm in 3D of the published
// vector (every fix within 28.7 mm), and each run fixes at least the epochs
// it fixes now.
//
// Base data older than the epoch carry what changed over their age: the
// base file's position lies 8.3 m off the station's published one, which
// grows with the turn of each line of sight, and the GPS satellites' clocks
// and orbits leave their broadcast model (with the published position the
// fixes on aged data still reached 89 mm; Galileo alone at a 30 s base
// stayed within 22 mm). Base epochs 4 to 15 s apart are now laid between
// at each rover epoch (BaseInterpolation), which takes both out; other
// spans keep the aged data, and there a fix on data more than 1 s old
// before the first fix on fresh data is reported Float. The fixes before, with the aged data:
// of 4147, 404 beyond 30 mm, up to 118.7 mm; the rule then left every 5 s
// run 36 to 51 fixes, every 10 s 31 to 41 and every 15 s 16 to 31.
//   every 2 and 3 s: not laid between (data at most 2 s old);
//   every 5, 10, 15 s: laid between, 37 to 53, 33 to 48 and 27 to 43
//     fixes, within 16.1, 24.0 and 28.7 mm;
//   every 20 s: 21 fixes a run, the first base interval's on aged data
//     Float (over 20 s the first fix of a run lay up to 36 mm off);
//   every 30 s: one fix a run, the rest on aged data before any fresh fix.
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
// and the rover's from roverFromS seconds on, solved every second; `slip`
// may change the base's epochs it keeps. The copies are named as no RINEX
// set is, so that the reader looks for no companion navigation files
// beside them.
AgedBaseOutcome SolveAgedBase(int baseEveryS, int roverFromS, const ptest::Rewrite& slip = nullptr) {
    const fs::path folder = vtest::TestScratchFolder("aged-base");
    const fs::path base = folder / "base.obs", rover = folder / "rover.obs";
    ptest::RewriteRinex3File(AgedBasePairDir() / "3034078M1.21O", base, [&](ptest::RinexEpoch& e) {
        if (e.second % baseEveryS != 0) return false;
        return slip ? slip(e) : true;
    });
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
    {5, {53, 52, 51, 49, 48, 47, 46, 45, 45, 44, 42, 41, 40, 39, 38, 37}},
    {10, {48, 46, 45, 44, 44, 43, 42, 41, 40, 39, 37, 36, 35, 34, 34, 33}},
    {15, {43, 41, 40, 40, 39, 37, 36, 36, 35, 33, 32, 31, 30, 29, 28, 27}},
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

// A base carrier that slips between two base epochs must not be laid
// between them as if it had not: the slip moves the geometry-free
// combination, or, with the same count on both carriers, moves both
// combinations off their rates of the spans before, and that span keeps
// the aged data. Every satellite in turn slips one cycle on L1, or one
// cycle either way on both carriers, from the base epoch at 10 s (in the
// run's first span, before any rate) or at 30 s on, the base every 10 s.
TEST(KinematicAgedBase, ABaseSlipBetweenTwoBaseEpochsLeavesNoWrongFix) {
    VTEST_REQUIRE_DATA(AgedBasePairDir() / "SEPT078M1.21O");
    const char* const satellites[] = {"G01", "G03", "G04", "G06", "G09", "G14", "G17", "G19", "G22", "G28",
                                      "E01", "E03", "E07", "E08", "E13", "E15", "E21", "E26", "E27"};
    struct Slip {
        const char* what;
        double l1, second;   // cycles
    } const slips[] = {{"a cycle on L1", 1, 0}, {"a cycle on both carriers", 1, 1}, {"minus a cycle on both", -1, -1}};
    for (const int from : {10, 30}) {
        for (const char* sat : satellites) {
            for (const Slip& slip : slips) {
                SCOPED_TRACE(std::string(sat) + ", " + slip.what + " from " + std::to_string(from) + " s");
                const AgedBaseOutcome o = SolveAgedBase(10, 0, [&](ptest::RinexEpoch& e) {
                    if (e.second < from) return true;
                    for (ptest::ObsLine& line : e.sats) {
                        if (line.Sat() != sat) continue;
                        // L1 and the second carrier's phase: fields 1 and 4
                        // of both the GPS and the Galileo lists of this file.
                        line.AddToField(1, slip.l1);
                        line.AddToField(4, slip.second);
                    }
                    return true;
                });
                EXPECT_EQ(o.fixedBeyond, 0) << "worst " << o.worst3d * 1000.0 << " mm";
                EXPECT_GT(o.fixed, 0);
            }
        }
    }
}

}  // namespace
