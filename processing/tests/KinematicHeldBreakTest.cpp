// Held integers carried over a break in a running fix, where the
// geometry-free test cannot see the slip: four cycles on the first
// frequency and three on the second move the geometry-free carriers 29 mm,
// nine and seven 3 mm, and the row of the double difference 0.76 and
// 1.71 m. Only the other satellites' rows can show it, and two satellites
// that slipped alike pull the position toward each other.
//
// GEONET's hour (3040 the base, GPS alone, 30 s), a run of missing epochs
// in the rover's file, and after it every pair of satellites in view slips
// alike, +4/+3 or +9/+7 cycles, no loss-of-lock flag; each satellite alone
// too. No fixed epoch may leave the hour's static vector by more than
// 35 mm.
//
// What it cost before: after the break the integers were confirmed by
// leaving out, one by one, the row that fitted the others worst; with two
// slipped rows in a sky of six the worst was a good one, the four rows left
// fitted each other 1.2 m off, and the step was moved there. Of the 216
// runs 8 left fixes beyond 35 mm, 58 of them, up to 9.77 m (G19 and G24,
// +9/+7, two epochs missing at 00:43). Now the rows kept must check each
// other with more spare rows than were left out; where they cannot, no
// held integer is confirmed. The geometry-free move lets the integers
// stand on their own only when every row fits the others within what
// drifting carriers make (0.19 m). Every fix now lies within 27.1 mm, the
// whole pair's own worst, and a run fixes at least 105 of 116 epochs (102
// before).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/GeonetChangedSolve.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/Rinex3Rewrite.h"

namespace {

namespace fs = std::filesystem;

constexpr double kHeldBreakFixedWithinM = 0.035;
constexpr int kHeldBreakIntervalMs = 5000;

struct HeldBreakGap {
    int place;    // first missing epoch
    int length;   // epochs missing
};
// Three of the slip table's gaps: ten epochs at 00:10, one at 00:20, two
// at 00:43.
constexpr HeldBreakGap kHeldBreakGaps[] = {{20, 10}, {40, 1}, {86, 2}};

struct InvisibleSlip {
    int l1, l2;
};
constexpr InvisibleSlip kInvisibleSlips[] = {{4, 3}, {9, 7}};

// The satellites of a GEONET file's epoch (0-based), as its epoch line
// names them ("G 7", "G19").
std::vector<std::string> HeldBreakSatellitesAt(const std::string& name, int index) {
    std::ifstream in(ptest::GeonetDir() / name);
    std::string line;
    int epoch = -1;
    while (std::getline(in, line)) {
        if (line.rfind(" 05  4  2", 0) != 0 || ++epoch != index) continue;
        std::vector<std::string> sats;
        const int count = std::atoi(line.substr(29, 3).c_str());
        for (int i = 0; i < count && line.size() >= static_cast<size_t>(35 + 3 * i); ++i)
            sats.push_back(line.substr(32 + 3 * i, 3));
        return sats;
    }
    return {};
}

TEST(KinematicHeldBreak, SatellitesSlippingAlikeUnseenByTheirCarriersLeaveNoWrongFix) {
    VTEST_REQUIRE_DATA(ptest::GeonetDir() / ptest::kGeonetRoverFile);
    const ptest::GeonetDirection direction = ptest::kGeonetForward;
    const ptest::ChangedPairOutcome whole =
        ptest::SolveChangedGeonetPair(direction, {}, kHeldBreakIntervalMs, kHeldBreakFixedWithinM);
    ASSERT_TRUE(whole.solved);
    int runs = 0, fewest = whole.fixed;
    double worst = whole.worst3d;
    for (const HeldBreakGap& gap : kHeldBreakGaps) {
        const std::vector<std::string> sats = HeldBreakSatellitesAt(direction.rover, gap.place + gap.length);
        ASSERT_FALSE(sats.empty());
        for (size_t a = 0; a < sats.size(); ++a) {
            // b == a: the satellite alone.
            for (size_t b = a; b < sats.size(); ++b) {
                for (const InvisibleSlip& kind : kInvisibleSlips) {
                    ptest::CarrierSlip slip;
                    std::snprintf(slip.satellite, sizeof slip.satellite, "%s", sats[a].c_str());
                    if (b != a) std::snprintf(slip.alsoSatellite, sizeof slip.alsoSatellite, "%s", sats[b].c_str());
                    slip.l1Cycles = kind.l1;
                    slip.l2Cycles = kind.l2;
                    const ptest::ChangedPairOutcome o = ptest::SolveChangedGeonetPair(
                        direction, {direction.rover, ptest::EpochChange::kMissing, gap.place, gap.length},
                        kHeldBreakIntervalMs, kHeldBreakFixedWithinM, std::nullopt, slip);
                    SCOPED_TRACE("epochs " + std::to_string(gap.place) + "-" +
                                 std::to_string(gap.place + gap.length - 1) + " missing, " + sats[a] +
                                 (b != a ? " and " + sats[b] : std::string(" alone")) + " slip " +
                                 std::to_string(kind.l1) + " L1, " + std::to_string(kind.l2) + " L2 cycles");
                    ASSERT_TRUE(o.solved);
                    EXPECT_EQ(o.fixedBeyond, 0) << "worst " << o.worst3d * 1000.0 << " mm at " << o.worstAt;
                    ++runs;
                    fewest = std::min(fewest, o.fixed);
                    worst = std::max(worst, o.worst3d);
                }
            }
        }
    }
    std::printf("3040 base, rover gap: the whole pair fixes %d; over %d runs with one or two satellites slipping "
                "+4/+3 or +9/+7 cycles in the gap every fix lies within %.1f mm in 3D, the fewest fixed %d\n",
                whole.fixed, runs, worst * 1000.0, fewest);
}

}  // namespace

namespace {

// The 1.2 m pair's two files, read once, GPS and GLONASS solved.
struct HeldBreakPair {
    ptest::Rinex3File base = ptest::ReadRinex3File(ptest::PairDir() / "base.obs");
    ptest::Rinex3File rover = ptest::ReadRinex3File(ptest::PairDir() / "rover.obs");
};

// Seconds of the pair solved (from 08:21:00 to 08:24:00) and where its gaps
// start.
constexpr int kPairFromS = 60, kPairToS = 240, kPairGapS = 100;

struct PairSlip {
    double l1, l2;
};
// One cycle on either carrier, on both alike, half a cycle, and the
// counts the geometry-free move cannot see.
constexpr PairSlip kPairSlips[] = {{1, 0}, {0, 1}, {1, 1}, {-1, -1}, {0.5, 0}, {4, 3}, {9, 7}};

// The pair with `gapS` seconds missing in one file from kPairGapS and `sat`
// slipping in it after the gap; only the GPS satellites in `keepGps` are
// kept in both files (all of them when it is empty). The fixes measured
// against the peer's static vector: how many, and the farthest (m).
std::pair<int, double> SolvePairAcrossGap(const HeldBreakPair& pair, bool inBase, int gapS, const std::string& sat,
                                          const PairSlip& slip, const std::string& keepGps) {
    const fs::path folder = vtest::TestScratchFolder("held-break-pair");
    const auto write = [&](const ptest::Rinex3File& file, const char* name, bool changed) {
        ptest::WriteRinex3File(file, folder / name, [&](ptest::RinexEpoch& e) {
            if (e.second < kPairFromS || e.second > kPairToS) return false;
            if (!keepGps.empty()) {
                std::vector<ptest::ObsLine> kept;
                for (const ptest::ObsLine& line : e.sats)
                    if (line.Sat()[0] != 'G' || keepGps.find(line.Sat()) != std::string::npos) kept.push_back(line);
                e.sats = kept;
            }
            if (!changed) return true;
            if (e.second >= kPairGapS && e.second < kPairGapS + gapS) return false;
            if (e.second < kPairGapS + gapS) return true;
            for (ptest::ObsLine& line : e.sats) {
                if (line.Sat() != sat) continue;
                // L1C after the channel field; L2W (GPS) or L2C (GLONASS),
                // and GPS L2L.
                line.AddToField(2, slip.l1);
                line.AddToField(6, slip.l2);
                if (sat[0] == 'G') line.AddToField(10, slip.l2);
            }
            return true;
        });
    };
    write(pair.base, "base.obs", inBase);
    write(pair.rover, "rover.obs", !inBase);
    ptest::QuietRun run;
    const fs::path nav = ptest::PairDir() / "base.nav";
    EXPECT_TRUE(ptest::OpenWithNavigation(run.base, folder / "base.obs", {nav}));
    EXPECT_TRUE(ptest::OpenWithNavigation(run.rover, folder / "rover.obs", {nav}));
    XYZ answer;
    EXPECT_TRUE(ptest::PeerStaticBaseline(answer));
    run.settings.sampleIntervalMs = 1000;
    run.settings.systemMask = kSystemBitGps | kSystemBitGlonass;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    int fixed = 0;
    double worst = 0.0;
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++fixed;
        worst = std::max(worst, (r.GetVector() - answer).Length());
    }
    return {fixed, worst};
}

// GLONASS integers are not put to the break's tests (each satellite has
// its own wavelength, which the anchor's rows and the geometry-free retake
// do not model), and a sky of four GPS satellites gives the anchor three
// rows, which it cannot check: it returns without confirming or moving
// anything. Neither leaves a wrong integer standing: every epoch each held
// integer's row is tested against the step position (a fixed row off by
// more than 0.2 m goes back to a float one) and by the fix checks' residuals;
// across a break within the step's reach the step carries the rover to
// centimetres, and a slip the geometry-free test lets through moves a row
// 0.76 m or more. Beyond the step's reach the step is the receiver's own
// position, every row misfits it alike and the fix starts again. The same
// runs gave the same figures before the anchor's changes. The 1.2 m pair solved with GPS and GLONASS: each
// GLONASS satellite in turn slips after 10 s missing in either file, and
// with the GPS satellites thinned to four (G05, G13, G15, G20) each of them
// slips after 10 or 90 s missing in the rover's; one cycle on either
// carrier, on both, half a cycle, +4/+3 and +9/+7. No fix may leave the
// peer's static vector by more than 30 mm.
TEST(KinematicHeldBreak, GlonassAndThreeGpsRowsLeaveNoWrongFixAcrossABreak) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    const HeldBreakPair pair;
    struct Case {
        const char* what;
        bool inBase;
        int gapS;
        std::vector<std::string> sats;
        std::string keepGps;
    };
    const std::string fourGps = "G05 G13 G15 G20";
    const std::vector<std::string> glonass = {"R01", "R02", "R03", "R11", "R12", "R17", "R18", "R24"};
    const std::vector<std::string> gps = {"G05", "G13", "G15", "G20"};
    const Case cases[] = {{"GLONASS, 10 s missing in the rover", false, 10, glonass, ""},
                          {"GLONASS, 10 s missing in the base", true, 10, glonass, ""},
                          {"four GPS, 10 s missing in the rover", false, 10, gps, fourGps},
                          {"four GPS, 90 s missing in the rover", false, 90, gps, fourGps}};
    for (const Case& c : cases) {
        const std::pair<int, double> clean = SolvePairAcrossGap(pair, c.inBase, c.gapS, "", PairSlip{0, 0}, c.keepGps);
        int fewest = clean.first;
        double worst = clean.second;
        for (const std::string& sat : c.sats) {
            for (const PairSlip& slip : kPairSlips) {
                const std::pair<int, double> o = SolvePairAcrossGap(pair, c.inBase, c.gapS, sat, slip, c.keepGps);
                SCOPED_TRACE(std::string(c.what) + ", " + sat + " slips " + std::to_string(slip.l1) + " L1, " +
                             std::to_string(slip.l2) + " L2 cycles");
                EXPECT_LE(o.second, 0.03) << o.first << " fixed";
                fewest = std::min(fewest, o.first);
                worst = std::max(worst, o.second);
            }
        }
        std::printf("1.2 m pair, GPS and GLONASS, %s: without a slip %d fixed; with a slip at least %d, every fix "
                    "within %.1f mm\n",
                    c.what, clean.first, fewest, worst * 1000.0);
    }
}

}  // namespace

namespace {

// The car of the shared data, its files written with `gapS` seconds from
// `fromS` left out of the rover's (none for 0): the fixed vectors by the
// second of the run, and the epochs after the gap with their types.
struct CarRun {
    std::map<int, XYZ> fixes;
    std::vector<std::pair<int, int>> after;   // second, solution type
};

CarRun SolveCarWithGap(const ptest::Rinex3File& base, const ptest::Rinex3File& rover, int fromS, int gapS) {
    const fs::path dir = vtest::TestDataFile("kinematic/cssrlib_car_3034_2021_265");
    const fs::path folder = vtest::TestScratchFolder("held-break-car");
    ptest::WriteRinex3File(base, folder / "base.obs", [](ptest::RinexEpoch&) { return true; });
    ptest::WriteRinex3File(rover, folder / "rover.obs",
                           [&](ptest::RinexEpoch& e) { return e.second < fromS || e.second >= fromS + gapS; });
    ptest::QuietRun run;
    EXPECT_TRUE(ptest::OpenWithNavigation(run.base, folder / "base.obs", {dir / "SEPT2650.21P"}));
    EXPECT_TRUE(ptest::OpenWithNavigation(run.rover, folder / "rover.obs", {dir / "SEPT2650.21P"}));
    run.settings.sampleIntervalMs = 1000;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    CarRun c;
    if (run.baseline.GetRecordCount() == 0) return c;
    const double first = run.baseline.GetRecord(0)->GetTime();
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        const int second = static_cast<int>(std::lround(r.GetTime() - first));
        if (gapS > 0 && second >= fromS + gapS) c.after.emplace_back(second, r.GetSolutionType());
        if (r.GetSolutionType() == kSolutionFix) c.fixes[second] = r.GetVector();
    }
    return c;
}

// A moving rover through a break its carrier steps still reach (up to
// 60 s): a rover that moved more than 200 m restarts its step at its
// receiver's position of the epoch before the break and steps on from
// there, and the anchor may then move the step 1 m only, as if the steps
// had carried it; where that receiver position lies farther off, the held
// integers' rows misfit the step alike and the fix starts again: epochs
// lost, never a wrong fix. A step that could not be solved across the
// break left the step where it was, and there the car of the shared data
// (up to 17 m/s, its receiver's positions decimetres off) lost its fix for
// 13 epochs after 40 s missing from 60 s: 45 m back, beyond the 30 m the
// anchor may move an uncarried step. Now such a step restarts at the
// receiver's own position when it lies farther than that position can err
// (30 m). The car through 20, 40 and 59 s missing from its file at four
// places while it drives: each run is fixed from the first epoch after the
// gap, every fix within 45 mm of the whole run's fix of the same epoch
// (before: 13 epochs float after 40 s from 60 s, fixes up to 52.9 mm).
TEST(KinematicHeldBreak, ACarThroughAGapTheStepsReachFixesAsOverItsWholeFile) {
    const fs::path dir = vtest::TestDataFile("kinematic/cssrlib_car_3034_2021_265");
    VTEST_REQUIRE_DATA(dir / "SEPT265G.21O");
    const ptest::Rinex3File base = ptest::ReadRinex3File(dir / "3034265G.21O");
    const ptest::Rinex3File rover = ptest::ReadRinex3File(dir / "SEPT265G.21O");
    const CarRun whole = SolveCarWithGap(base, rover, 0, 0);
    ASSERT_GT(whole.fixes.size(), 300u);
    double worst = 0.0;
    int runs = 0;
    for (const int fromS : {60, 120, 180, 240}) {
        for (const int gapS : {20, 40, 59}) {
            const CarRun c = SolveCarWithGap(base, rover, fromS, gapS);
            SCOPED_TRACE(std::to_string(gapS) + " s missing from " + std::to_string(fromS) + " s");
            ASSERT_FALSE(c.after.empty());
            EXPECT_EQ(c.after.front().second, kSolutionFix) << "the first epoch after the gap";
            for (const auto& [second, fix] : c.fixes) {
                const auto it = whole.fixes.find(second);
                if (second < fromS + gapS || it == whole.fixes.end()) continue;
                const double d = (fix - it->second).Length();
                EXPECT_LE(d, 0.045) << "at " << second << " s";
                worst = std::max(worst, d);
            }
            ++runs;
        }
    }
    std::printf("the car: over %d runs with 20 to 59 s missing while it drives, the epoch after the gap fixed in each, "
                "every fix within %.1f mm of the whole run's\n",
                runs, worst * 1000.0);
}

}  // namespace
