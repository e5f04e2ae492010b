// Base data older than the rover's epoch on a real pair of several km:
// GEONET 3034 the base (Trimble) and a Septentrio rover 5.29 km away, a
// minute at 1 s, GPS, Galileo and QZSS, solved through the kinematic
// driver at the settings a new project has. The base is thinned to one
// epoch every 2 to 30 s from its first, the rover solved every second from
// 0 to 15 s later (112 runs).
//
// No fixed epoch of any run lies beyond 30 mm in 3D of the published
// vector (every fix within 29.0 mm), and each run fixes at least the epochs
// it fixes now.
//
// Base data older than the epoch carry what changed over their age: the
// base file's position lies 8.3 m off the station's published one, which
// grows with the turn of each line of sight, and the GPS satellites' clocks
// and orbits leave their broadcast model (with the published position the
// fixes on aged data still reached 89 mm; Galileo alone at a 30 s base
// stayed within 22 mm). Every rover epoch between two base epochs up to a
// minute apart now gets base data of its own time laid between them
// (BaseInterpolation), which takes both out. The fixes with the aged data:
// of 4147, 404 beyond 30 mm, up to 118.7 mm. Laid over 4 to 15 s only, the
// runs fixed 37 to 53 (5 s), 33 to 48 (10 s), 27 to 43 (15 s), 21 (20 s)
// and 1 (30 s). Now:
//   every 2 and 3 s: 40 to 55 and 39 to 54 fixes, one fewer than on the
//     aged data in some runs: the base marks every satellite's lock lost at
//     12:00:18 (a loss-of-lock indicator the reader now reads), so the
//     span to it is not laid, and the run's first fix comes where the
//     whole base's does, an epoch after the aged data's;
//   every 5, 10, 15 s: 37 to 53, 33 to 48 and 27 to 43 fixes;
//   every 20 s: 23 to 38 (21 before), every fix within 29.0 mm;
//   every 30 s: one fix a run: the base has two epochs, one span without
//     spans beside it, which cannot show its carriers continuous.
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
    {2, {55, 54, 53, 53, 52, 50, 49, 48, 48, 47, 45, 44, 43, 42, 41, 40}},
    {3, {54, 53, 52, 51, 51, 49, 48, 47, 47, 46, 44, 43, 41, 40, 40, 39}},
    {5, {53, 52, 51, 49, 48, 47, 46, 45, 45, 44, 42, 41, 40, 39, 38, 37}},
    {10, {48, 46, 45, 44, 44, 43, 42, 41, 40, 39, 37, 36, 35, 34, 34, 33}},
    {15, {43, 41, 40, 40, 39, 37, 36, 36, 35, 33, 32, 31, 30, 29, 28, 27}},
    {20, {38, 36, 35, 34, 34, 33, 32, 31, 30, 28, 27, 26, 25, 24, 23, 23}},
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
// between them as if it had not: the slip moves the geometry-free or the
// ionosphere-free combination of its carriers off what the spans beside it
// show, and that satellite is left out of the span. Every satellite in
// turn slips one cycle on L1, or one cycle either way on both carriers,
// from the base epoch at 10 s (the end of the run's first span, which has
// a span only after it) or at 30 s on, the base every 10 s.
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
