// A car over aged base data: GEONET 3034 the base (Trimble) and a
// Septentrio receiver in a car 5.3 km away, six minutes at 1 s, GPS,
// Galileo and QZSS, no Doppler in the car's file; it stands for its first
// 35 s at a published point, drives about 1.5 km and stands again for its
// last 50 s. Solved through the kinematic driver at the settings a new
// project has, the base thinned to one epoch every 1 to 60 s from its
// first, the car from three starts (standing, just driving off, driving).
// Over the whole base the car fixes 356 of 360 epochs, its standing start
// within 21.1 mm of the published point.
//
// A fix of the standing start lies within 30 mm in 3D of the published
// point, and each run fixes at least what it fixes now. Every other fix
// lies within 45 mm of the fix its own run makes over the whole base at
// that epoch where the table says none lies beyond; elsewhere no more lie
// beyond, and none further off, than the table says.
//
// What a moving rover added on aged base data: the change of the
// ionosphere over the data's age had been taken from the rover's own two
// carriers, and a car's carriers hold more than the ionosphere (the phase
// wind-up as the car turns, multipath that changes within seconds): up to
// 20 mm/s where the base's moved at under 3 mm/s. The base, which stands,
// now gives the rate. Before, by start (fixes beyond 45 mm/worst, mm):
//   every 3 s: 2/50.6, 3/54.8, 1/50.2 (now 0/42.3, 2/53.5, 1/48.9);
//   every 20 s: 55/221.3, 41/222.1, 26/217.2 (now 46/113.3, 34/114.0,
//   16/109.3);
//   every 30 s: 35/117.8, 38/113.1, 24/106.6 with 144, 106 and 56 fixed
//   (now 39/88.5, 29/93.0, 18/88.2 with 153, 132 and 55 fixed).
//
// Base data at every rover epoch now come by one rule (BaseInterpolation):
// laid between the base epochs on either side, each satellite judged on
// its own, and a fix stands only where the error the laying carries, as
// the base's own data show it, stays small in the epoch's geometry
// (BaseErrorAtFix). Before it (spans of 4 to 15 s laid, the others on aged
// data), by start (fixed, fixes beyond 45 mm/worst, mm):
//   every 2 s: 355, 315, 205 with 2/79.6, 2/80.4, 2/75.8 (now none);
//   every 15 s: 328, 286, 176 with 0/43.3, 1/54.1, 1/49.5 (now 342, 300,
//   192, none);
//   every 20 s: 239, 180, 89 with 46/113.3, 34/114.0, 16/109.3 (now 323,
//   270, 180, none);
//   every 30 s: 153, 132, 55 with 39/88.5, 29/93.0, 18/88.2 (now 200, 160,
//   120 with 6/54.4, 6/54.1, 0/40.1);
//   every 60 s: 65, 64, 22 with 20/90.7, 19/93.1, 13/88.2 (now 72, 65, 27
//   with 14/79.9, 15/83.8, 11/79.0).
//
// What base data laid over 30 s and more still cost a moving rover, where
// those rows keep fixes beyond 45 mm, is what changes over the span and
// the base's own data do not show: on this day the GPS satellites' signals
// leave their broadcast clocks by up to 7 mm/s, and what the base's
// carriers do beyond their model over 30 to 60 s moves a fix at fixed
// integers by up to 84 mm, while the error the base's epochs show stays
// within what a fix must stand against there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/Rinex3Rewrite.h"

namespace {

namespace fs = std::filesystem;

fs::path CarDir() { return vtest::TestDataFile("kinematic/cssrlib_car_3034_2021_265"); }

// The car's published standing point less 3034's published position (the
// base file's own position lies 4.4 m off; vectors are compared).
const XYZ kCarStandingVector(-3961953.0189 - -3959400.6303, 3381199.0224 - 3385704.5092,
                             3668915.4170 - 3667523.1085);
constexpr int kCarStandsUntilS = 35;          // the first 35 s, 06:30:00-06:30:34
constexpr int kCarFirstSecondOfDay = 23400;   // 06:30:00
constexpr double kCarStandingWithinM = 0.030;
constexpr double kCarWithinWholeM = 0.045;

// The fixed vectors of a run by the second from the files' first epoch.
using CarFixes = std::map<int, XYZ>;

// The car with the base's epochs every baseEveryS seconds from its first
// and the car's from roverFromS seconds on, solved every second. The
// copies are named as no RINEX set is, so that the reader looks for no
// companion navigation files beside them.
CarFixes SolveCar(int baseEveryS, int roverFromS) {
    const fs::path folder = vtest::TestScratchFolder("aged-base-car");
    const fs::path base = folder / "base.obs", rover = folder / "rover.obs";
    ptest::RewriteRinex3File(CarDir() / "3034265G.21O", base,
                             [&](ptest::RinexEpoch& e) { return e.second % baseEveryS == 0; });
    ptest::RewriteRinex3File(CarDir() / "SEPT265G.21O", rover,
                             [&](ptest::RinexEpoch& e) { return e.second >= roverFromS; });
    ptest::QuietRun run;
    const fs::path nav = CarDir() / "SEPT2650.21P";
    EXPECT_TRUE(ptest::OpenWithNavigation(run.base, base, {nav}));
    EXPECT_TRUE(ptest::OpenWithNavigation(run.rover, rover, {nav}));
    run.settings.sampleIntervalMs = 1000;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    CarFixes fixes;
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        const int second = static_cast<int>(std::lround(std::fmod(r.GetTime(), 86400.0))) - kCarFirstSecondOfDay;
        fixes[second] = r.GetVector();
    }
    return fixes;
}

struct CarOutcome {
    int fixed = 0;
    int standingBeyond = 0;   // standing fixes beyond 30 mm of the published point
    int beyond = 0;           // the others beyond 45 mm of the whole base's fix
    double worstStanding = 0.0, worst = 0.0;
};

CarOutcome JudgeCarRun(const CarFixes& run, const CarFixes& whole) {
    CarOutcome o;
    o.fixed = static_cast<int>(run.size());
    for (const auto& [second, vector] : run) {
        if (second < kCarStandsUntilS) {
            const double d = (vector - kCarStandingVector).Length();
            o.worstStanding = std::max(o.worstStanding, d);
            o.standingBeyond += d > kCarStandingWithinM ? 1 : 0;
            continue;
        }
        const auto same = whole.find(second);
        if (same == whole.end()) continue;   // the whole base leaves that epoch Float
        const double d = (vector - same->second).Length();
        o.worst = std::max(o.worst, d);
        o.beyond += d > kCarWithinWholeM ? 1 : 0;
    }
    return o;
}

constexpr int kCarStarts[] = {0, 40, 150};
constexpr int kCarStartCount = sizeof kCarStarts / sizeof kCarStarts[0];

struct CarBaseRate {
    int baseEveryS;
    int fixedAtLeast[kCarStartCount];   // by the car's start
    int beyondAtMost[kCarStartCount];   // fixes beyond 45 mm of the whole base's
    double worstAtMostM;                // of those fixes, any start
};

const CarBaseRate kCarBaseRates[] = {
    {1, {356, 316, 206}, {0, 0, 0}, 0.0},
    {2, {355, 315, 205}, {0, 0, 0}, kCarWithinWholeM},
    {3, {354, 314, 204}, {0, 0, 0}, kCarWithinWholeM},
    {5, {352, 312, 202}, {0, 0, 0}, kCarWithinWholeM},
    {7, {354, 314, 204}, {0, 0, 0}, kCarWithinWholeM},
    {10, {347, 307, 197}, {0, 0, 0}, kCarWithinWholeM},
    {15, {342, 300, 192}, {0, 0, 0}, kCarWithinWholeM},
    {20, {323, 270, 180}, {0, 0, 0}, kCarWithinWholeM},
    {30, {200, 160, 120}, {6, 6, 0}, 0.055},
    {60, {72, 65, 27}, {14, 15, 11}, 0.085},
};

TEST(KinematicAgedBaseCar, AMovingRoverFixesOnAgedBaseDataAsOnItsWholeBase) {
    VTEST_REQUIRE_DATA(CarDir() / "SEPT265G.21O");
    CarFixes whole[kCarStartCount];
    for (int k = 0; k < kCarStartCount; ++k) whole[k] = SolveCar(1, kCarStarts[k]);
    for (const CarBaseRate& rate : kCarBaseRates) {
        std::string line;
        for (int k = 0; k < kCarStartCount; ++k) {
            SCOPED_TRACE("base every " + std::to_string(rate.baseEveryS) + " s, car from +" +
                         std::to_string(kCarStarts[k]) + " s");
            const CarFixes run = rate.baseEveryS == 1 ? whole[k] : SolveCar(rate.baseEveryS, kCarStarts[k]);
            const CarOutcome o = JudgeCarRun(run, whole[k]);
            char text[128];
            std::snprintf(text, sizeof text, "  from +%3d s: %3d fixed, standing %d/%.1f, elsewhere %d/%.1f",
                          kCarStarts[k], o.fixed, o.standingBeyond, o.worstStanding * 1000.0, o.beyond,
                          o.worst * 1000.0);
            line += text;
            EXPECT_GE(o.fixed, rate.fixedAtLeast[k]);
            EXPECT_EQ(o.standingBeyond, 0) << "worst " << o.worstStanding * 1000.0 << " mm";
            EXPECT_LE(o.beyond, rate.beyondAtMost[k]) << "worst " << o.worst * 1000.0 << " mm";
            EXPECT_LE(o.worst, std::max(rate.worstAtMostM, kCarWithinWholeM));
        }
        std::printf("base every %2d s:%s\n", rate.baseEveryS, line.c_str());
    }
}

}  // namespace
