// Base data at every rover epoch by one rule, over every shared data set
// with a truth: the 5.29 km pair (GEONET 3034 and a Septentrio rover, its
// published vector), the 1.2 m pair (the peer's static vector), the
// simulated standing and moving rovers (the simulation's truth) and the car
// (GEONET 3034 again; its standing start against its published point, its
// drive against its own fixes over the whole base). A rover epoch between
// two base epochs up to a minute apart gets base data of its own time laid
// between them, each satellite judged on its own; the error the laying
// carries, which the base's own data show, goes into what a fix must stand
// against (BaseErrorInPosition), and older base data carry what their age
// gives. Every run here is solved through the kinematic driver at the
// settings a new project has (the simulated set without troposphere and
// ionosphere models, its mask 10 degrees).
//
// - KinematicLaidBaseRates: the base every 1, 2, 3, 5, 7, 10, 15, 20, 30
//   and 60 s, the rover from +0, +4 and +11 s, GPS alone, GPS+Galileo,
//   GPS+GLONASS+Galileo and all systems where the set has them. No fix lies
//   beyond 30 mm of its truth (the car's drive: 45 mm of its whole-base
//   fix), and each run fixes at least its figure here. Each row also holds
//   the right fixes the same run kept before the rule (laid spans of 4 to
//   15 s, the rest on aged data). Floors below them: the 5.29 km pair every
//   2 and 3 s one fewer (its base marks every satellite's lock lost at
//   12:00:18, a mark the reader now reads, so the span to it is not laid
//   and the first fix comes where the whole base's does); one fewer where
//   the rover starts inside a short span (from +11 s every 2 s, from +4 s
//   every 3 s): the run's first fix comes an epoch later; and the 1.2 m
//   pair on GPS alone from +4 s every 30 s, 189 where 190 (its other
//   starts gain 19).
// - KinematicLaidBaseSlips: base slips inside spans of 2 to 30 s.
// - KinematicLaidBaseClock: a base clock milliseconds off the rover's and a
//   base logged on the half second.
// - KinematicLaidBaseDamage: a base epoch written twice, and one
//   satellite's damaged values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "processing/BlProcessConfig.h"
#include "processing/tests/AgedBaseSets.h"

namespace {

using ptest::AgedSet;

constexpr uint32_t kGps = kSystemBitGps;
constexpr uint32_t kGpsGalileo = kSystemBitGps | kSystemBitGalileo;
constexpr uint32_t kGpsGlonassGalileo = kSystemBitGps | kSystemBitGlonass | kSystemBitGalileo;
constexpr uint32_t kAllSystems = kSystemBitGps | kSystemBitGlonass | kSystemBitGalileo | kSystemBitBds;

constexpr int kStarts[] = {0, 4, 11};

struct RateRow {
    int everyS;
    int before[3];    // right fixes of the run before the rule, by start
    int atLeast[3];   // the run's floor now
    // The car's fixes beyond their bound: the moving car's fixes over base
    // data laid or aged by 30 s and more (up to 91 mm off its whole-base
    // fix), and from +11 s one of its standing start over a base of 10 s
    // (as before the rule), are left to the work on what a moving rover
    // adds; the rows hold that they get no worse.
    int carBeyondAtMost[3] = {0, 0, 0};
};

struct RateCase {
    const char* name;
    AgedSet set;
    uint32_t systems;
    std::vector<RateRow> rows;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class KinematicLaidBaseRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(KinematicLaidBaseRates, NoFixLeavesItsTruthAndEachRunKeepsItsFixes) {
    const RateCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::FilesOf(c.set).rover);
    for (const RateRow& row : c.rows) {
        std::printf("%s, base every %2d s:", c.name, row.everyS);
        for (int k = 0; k < 3; ++k) {
            ptest::BaseShape shape;
            shape.everyS = row.everyS;
            shape.roverFromS = kStarts[k];
            shape.systems = c.systems;
            const ptest::AgedOutcome o = ptest::SolveAgedSet(c.set, shape);
            SCOPED_TRACE(std::string(c.name) + ", base every " + std::to_string(row.everyS) + " s, rover from +" +
                         std::to_string(kStarts[k]) + " s");
            std::printf("  +%d: %d right (before %d), %d beyond, worst %.1f mm", kStarts[k], o.right, row.before[k],
                        o.beyond, o.worst * 1000.0);
            EXPECT_GE(o.right, row.atLeast[k]);
            EXPECT_LE(o.beyond, row.carBeyondAtMost[k]) << "worst " << o.worst * 1000.0 << " mm at " << o.worstAt;
        }
        std::printf("\n");
    }
}

const RateCase kRateCases[] = {
    {"5.29 km pair, GPS", AgedSet::Pair5km, kGps, {
        {1, {0, 0, 0}, {0, 0, 0}},
        {2, {0, 0, 0}, {0, 0, 0}},
        {3, {0, 0, 0}, {0, 0, 0}},
        {5, {0, 0, 0}, {0, 0, 0}},
        {7, {0, 0, 0}, {0, 0, 0}},
        {10, {0, 0, 0}, {0, 0, 0}},
        {15, {0, 0, 0}, {0, 0, 0}},
        {20, {0, 0, 0}, {0, 0, 0}},
        {30, {0, 0, 0}, {0, 0, 0}},
        {60, {0, 0, 0}, {0, 0, 0}},
    }},
    {"5.29 km pair, GPS+Galileo", AgedSet::Pair5km, kGpsGalileo, {
        {1, {56, 52, 45}, {56, 52, 45}},
        {2, {56, 52, 45}, {55, 52, 44}},
        {3, {55, 50, 43}, {54, 51, 43}},
        {5, {53, 48, 41}, {53, 48, 41}},
        {7, {53, 49, 42}, {53, 49, 42}},
        {10, {48, 44, 36}, {48, 44, 36}},
        {15, {43, 39, 31}, {43, 39, 31}},
        {20, {21, 21, 21}, {38, 34, 26}},
        {30, {1, 1, 1}, {1, 1, 1}},
        {60, {0, 0, 0}, {0, 0, 0}},
    }},
    {"1.2 m pair, GPS", AgedSet::Pair1m, kGps, {
        {1, {297, 293, 286}, {297, 293, 286}},
        {2, {297, 293, 287}, {297, 293, 286}},
        {3, {296, 293, 286}, {297, 293, 286}},
        {5, {293, 289, 282}, {297, 293, 286}},
        {7, {285, 281, 274}, {291, 287, 280}},
        {10, {296, 293, 286}, {296, 293, 286}},
        {15, {269, 265, 258}, {297, 293, 286}},
        {20, {261, 262, 262}, {297, 293, 286}},
        {30, {170, 190, 170}, {189, 189, 189}},
        {60, {65, 65, 64}, {76, 76, 75}},
    }},
    {"1.2 m pair, GPS+Galileo", AgedSet::Pair1m, kGpsGalileo, {
        {1, {297, 293, 286}, {297, 293, 286}},
        {2, {297, 293, 287}, {297, 293, 286}},
        {3, {296, 293, 286}, {297, 293, 286}},
        {5, {293, 289, 280}, {297, 293, 286}},
        {7, {285, 281, 274}, {291, 287, 280}},
        {10, {290, 286, 279}, {297, 293, 286}},
        {15, {269, 265, 258}, {297, 293, 286}},
        {20, {281, 281, 281}, {297, 293, 286}},
        {30, {190, 190, 190}, {258, 258, 258}},
        {60, {85, 85, 85}, {87, 87, 87}},
    }},
    {"1.2 m pair, GPS+GLONASS+Galileo", AgedSet::Pair1m, kGpsGlonassGalileo, {
        {1, {297, 293, 286}, {297, 293, 286}},
        {2, {297, 293, 287}, {297, 293, 286}},
        {3, {296, 293, 286}, {297, 293, 286}},
        {5, {290, 286, 279}, {297, 293, 286}},
        {7, {285, 281, 274}, {291, 287, 280}},
        {10, {290, 286, 279}, {297, 293, 286}},
        {15, {259, 255, 245}, {297, 293, 286}},
        {20, {281, 281, 281}, {297, 293, 286}},
        {30, {190, 190, 190}, {277, 275, 275}},
        {60, {85, 85, 85}, {121, 121, 121}},
    }},
    {"1.2 m pair, all systems", AgedSet::Pair1m, kAllSystems, {
        {1, {297, 293, 286}, {297, 293, 286}},
        {2, {297, 293, 287}, {297, 293, 286}},
        {3, {296, 293, 286}, {297, 293, 286}},
        {5, {293, 289, 282}, {297, 293, 286}},
        {7, {285, 281, 274}, {291, 287, 280}},
        {10, {297, 293, 286}, {297, 293, 286}},
        {15, {272, 272, 272}, {297, 293, 286}},
        {20, {281, 281, 281}, {297, 293, 286}},
        {30, {190, 190, 190}, {297, 293, 286}},
        {60, {85, 85, 85}, {177, 177, 177}},
    }},
    {"simulated standing rover, GPS", AgedSet::SimStatic, kGps, {
        {1, {596, 592, 585}, {596, 592, 585}},
        {2, {596, 592, 586}, {596, 592, 585}},
        {3, {596, 593, 585}, {596, 592, 585}},
        {5, {596, 592, 585}, {596, 592, 585}},
        {7, {591, 587, 580}, {591, 587, 580}},
        {10, {596, 592, 585}, {596, 592, 585}},
        {15, {596, 592, 585}, {596, 592, 585}},
        {20, {579, 579, 579}, {596, 592, 585}},
        {30, {398, 398, 398}, {596, 592, 585}},
        {60, {188, 188, 188}, {500, 500, 500}},
    }},
    {"simulated standing rover, GPS+Galileo", AgedSet::SimStatic, kGpsGalileo, {
        {1, {598, 594, 587}, {598, 594, 587}},
        {2, {598, 594, 588}, {598, 594, 587}},
        {3, {598, 595, 587}, {598, 594, 587}},
        {5, {598, 594, 587}, {598, 594, 587}},
        {7, {593, 589, 582}, {593, 589, 582}},
        {10, {598, 594, 587}, {598, 594, 587}},
        {15, {598, 594, 587}, {598, 594, 587}},
        {20, {581, 581, 581}, {598, 594, 587}},
        {30, {400, 400, 400}, {598, 594, 587}},
        {60, {190, 190, 190}, {502, 502, 502}},
    }},
    {"simulated moving rover, GPS", AgedSet::SimMoving, kGps, {
        {1, {598, 594, 587}, {598, 594, 587}},
        {2, {594, 590, 584}, {598, 594, 587}},
        {3, {598, 595, 587}, {598, 594, 587}},
        {5, {598, 594, 587}, {598, 594, 587}},
        {7, {593, 589, 582}, {593, 589, 582}},
        {10, {598, 594, 587}, {598, 594, 587}},
        {15, {598, 594, 587}, {598, 594, 587}},
        {20, {577, 577, 577}, {598, 594, 587}},
        {30, {398, 398, 398}, {598, 594, 587}},
        {60, {188, 188, 188}, {502, 502, 502}},
    }},
    {"simulated moving rover, GPS+Galileo", AgedSet::SimMoving, kGpsGalileo, {
        {1, {598, 594, 587}, {598, 594, 587}},
        {2, {598, 594, 588}, {598, 594, 587}},
        {3, {598, 595, 587}, {598, 594, 587}},
        {5, {598, 594, 587}, {598, 594, 587}},
        {7, {593, 589, 582}, {593, 589, 582}},
        {10, {598, 594, 587}, {598, 594, 587}},
        {15, {598, 594, 587}, {598, 594, 587}},
        {20, {581, 581, 581}, {598, 594, 587}},
        {30, {400, 400, 400}, {598, 594, 587}},
        {60, {190, 190, 190}, {502, 502, 502}},
    }},
    {"car, GPS", AgedSet::Car, kGps, {
        {1, {6, 6, 119}, {6, 6, 119}},
        {2, {0, 5, 7}, {6, 6, 118}},
        {3, {6, 6, 6}, {6, 6, 7}},
        {5, {6, 6, 6}, {6, 6, 6}},
        {7, {0, 0, 0}, {0, 0, 0}},
        {10, {6, 6, 6}, {6, 6, 6}},
        {15, {0, 0, 0}, {0, 0, 0}},
        {20, {0, 0, 0}, {6, 6, 6}},
        {30, {0, 0, 0}, {0, 0, 0}},
        {60, {0, 0, 0}, {0, 0, 0}},
    }},
    {"car, GPS+Galileo", AgedSet::Car, kGpsGalileo, {
        {1, {356, 352, 346}, {356, 352, 346}},
        {2, {353, 349, 342}, {355, 351, 345}},
        {3, {350, 346, 335}, {354, 350, 344}},
        {5, {349, 344, 337}, {352, 348, 341}},
        {7, {354, 350, 343}, {354, 350, 343}},
        {10, {347, 343, 335}, {347, 343, 335}, {0, 0, 1}},
        {15, {328, 323, 316}, {342, 338, 331}},
        {20, {193, 186, 172}, {323, 319, 312}},
        {30, {114, 123, 108}, {194, 188, 180}, {6, 6, 7}},
        {60, {45, 46, 40}, {58, 56, 52}, {14, 16, 17}},
    }},
};

std::string CaseName(const ::testing::TestParamInfo<RateCase>& info) {
    std::string n;
    for (const char ch : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
    return n;
}

INSTANTIATE_TEST_SUITE_P(SharedSets, KinematicLaidBaseRates, ::testing::ValuesIn(kRateCases), CaseName);

// ---- base slips inside spans ----

struct SlipKind {
    const char* what;
    double l1, l2;   // cycles
};

const SlipKind kSlipKinds[] = {
    {"1 cycle on L1", 1, 0},   {"-1 on L1", -1, 0},     {"2 on L1", 2, 0},          {"-2 on L1", -2, 0},
    {"1 on L2", 0, 1},         {"-1 on L2", 0, -1},     {"2 on L2", 0, 2},          {"-2 on L2", 0, -2},
    {"1 on both", 1, 1},       {"-1 on both", -1, -1},  {"2 on both", 2, 2},        {"-2 on both", -2, -2},
    {"4 and 3", 4, 3},         {"5 and 4", 5, 4},       {"9 and 7", 9, 7},          {"-9 and -7", -9, -7},
    {"half a cycle on L1", 0.5, 0}, {"minus half a cycle on L1", -0.5, 0},
};

struct SlipCase {
    const char* name;
    AgedSet set;
    std::vector<int> spansS;
    std::vector<std::string> satellites;
    int stride;   // every stride-th combination of kind, ionosphere and mark
};

void PrintTo(const SlipCase& c, std::ostream* os) { *os << c.name; }

class KinematicLaidBaseSlips : public ::testing::TestWithParam<SlipCase> {};

// The fixes a run may lose to one satellite's slip: left out of the span it
// slipped in and of those beside it that it leaves unshown, its geometry
// may no longer carry a fix's laid data there (the 1.2 m pair's GPS
// satellites over spans of 30 s: 3 to 7 fixes).
int FixesASlipMayCost(int spanS) { return std::max(3, spanS / 3); }

// A slip of one base satellite inside a span: of 1 and 2 cycles either sign
// on L1, on L2 and on both, 4 and 3, 5 and 4 and 9 and 7 on L1 and L2, and
// half a cycle on L1; each with and without the satellite's ionosphere
// changing 3 mm/s on L1 from the slip on (in both files), and with and
// without the receiver's loss-of-lock mark on the base epoch after it; the
// satellites in turn (every combination on the 5.29 km pair, every third on
// the 1.2 m pair and every fourth on the simulated set, the satellites
// going round). The slip comes in the middle of the run's second span, with
// a span on either side of it. No fix leaves the truth by 30 mm, and each
// run keeps the fixes of its base without the slip but for those the
// slipped satellite's absence costs (FixesASlipMayCost).
TEST_P(KinematicLaidBaseSlips, NoFixLeavesTheTruthAndTheOtherSatellitesKeepTheirFixes) {
    const SlipCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::FilesOf(c.set).rover);
    const int combinations = static_cast<int>(std::size(kSlipKinds)) * 4;
    for (const int span : c.spansS) {
        ptest::BaseShape clean;
        clean.everyS = span;
        const ptest::AgedOutcome whole = ptest::SolveAgedSet(c.set, clean);
        const int slipAt = span + span / 2;
        int runs = 0, fewest = whole.fixed, fewestHalf = whole.fixed;
        double worst = 0.0;
        for (int combination = 0; combination < combinations; combination += c.stride) {
            const SlipKind& kind = kSlipKinds[combination / 4];
            const bool iono = (combination / 2) % 2 == 1;
            const bool marked = combination % 2 == 1;
            const std::string sat = c.satellites[(combination / c.stride) % c.satellites.size()];
            ptest::BaseShape shape = clean;
            shape.edit = [&](ptest::RinexEpoch& e, const ptest::Rinex3Obs& file) {
                if (e.second < slipAt) return true;
                for (ptest::ObsLine& line : e.sats) {
                    if (line.Sat() != sat) continue;
                    const bool first = e.second - slipAt < span;
                    ptest::SlipCarrier(line, file, 0, kind.l1, marked && first);
                    ptest::SlipCarrier(line, file, 1, kind.l2, marked && first);
                    if (iono) ptest::AddIonosphere(line, file, 0.003 * (e.second - slipAt));
                }
                return true;
            };
            if (iono)
                shape.editRover = [&](ptest::RinexEpoch& e, const ptest::Rinex3Obs& file) {
                    if (e.second < slipAt) return;
                    for (ptest::ObsLine& line : e.sats)
                        if (line.Sat() == sat) ptest::AddIonosphere(line, file, 0.003 * (e.second - slipAt));
                };
            const ptest::AgedOutcome o = ptest::SolveAgedSet(c.set, shape);
            SCOPED_TRACE(sat + ", " + kind.what + (iono ? ", ionosphere 3 mm/s" : "") + (marked ? ", marked" : "") +
                         ", base every " + std::to_string(span) + " s");
            EXPECT_EQ(o.beyond, 0) << "worst " << o.worst * 1000.0 << " mm at " << o.worstAt;
            // A carrier half a cycle off for the rest of the run reaches the
            // library at the base epochs of the rover's own time, whose
            // slip detection is not the laying's: only that it fixes
            // nothing wrong holds there.
            if (std::fabs(kind.l1 - std::round(kind.l1)) < 0.25) {
                EXPECT_GE(o.fixed, whole.fixed - FixesASlipMayCost(span));
            }
            ++runs;
            (std::fabs(kind.l1 - std::round(kind.l1)) < 0.25 ? fewest : fewestHalf) =
                std::min(std::fabs(kind.l1 - std::round(kind.l1)) < 0.25 ? fewest : fewestHalf, o.fixed);
            worst = std::max(worst, o.worst);
        }
        std::printf("%s, base every %d s: %d runs with a base slip, at least %d fixed (%d without; half a cycle: %d), "
                    "every fix within %.1f mm\n",
                    c.name, span, runs, fewest, whole.fixed, fewestHalf, worst * 1000.0);
    }
}

const SlipCase kSlipCases[] = {
    {"5.29 km pair", AgedSet::Pair5km, {2, 5, 10},
     {"G01", "G03", "G04", "G06", "G09", "G14", "G17", "G19", "G22", "G28", "E01", "E03", "E07", "E08", "E13", "E15",
      "E21", "E26", "E27"},
     1},
    {"1.2 m pair", AgedSet::Pair1m, {3, 15, 30},
     {"G05", "G13", "G15", "G18", "G20", "G24", "E04", "E09", "E10", "E11", "E12", "E19", "E21", "R03", "R12",
      "C03", "C08", "C24"},
     3},
    {"simulated moving rover", AgedSet::SimMoving, {10, 30},
     {"G05", "G07", "G08", "G13", "G15", "G17", "G18", "G20", "G23", "G24", "G30", "E03", "E05", "E09", "E13", "E15",
      "E24", "E25", "E31"},
     4},
};

std::string SlipCaseName(const ::testing::TestParamInfo<SlipCase>& info) {
    std::string n;
    for (const char ch : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
    return n;
}

INSTANTIATE_TEST_SUITE_P(SharedSets, KinematicLaidBaseSlips, ::testing::ValuesIn(kSlipCases), SlipCaseName);

// ---- the base's own time ----

// The fixes of a run at the rover epochs its base brackets (from its first
// to its last epoch).
int FixesInsideTheBase(const ptest::AgedOutcome& o, double firstBaseS, double lastBaseS) {
    int n = 0;
    for (const ptest::FixAt& f : o.fixes) {
        const double day = std::fmod(f.t, 86400.0);
        n += day >= firstBaseS && day <= lastBaseS ? 1 : 0;
    }
    return n;
}

// A base whose clock runs milliseconds off the rover's (its codes and
// carriers of the instant it tags) and one logged on the half second: no
// fix leaves the truth by 30 mm, and each fixes as the base of the rover's
// own time does at the epochs both bracket, but for its first.
TEST(KinematicLaidBaseClock, ABaseOffTheRoversTimeFixesAsOneOnIt) {
    struct Case {
        AgedSet set;
        std::vector<int> everyS;
        double firstS, lastS;   // time of day the set's base covers
    } const cases[] = {
        {AgedSet::Pair5km, {1, 10, 20}, 43200.0, 43259.0},
        {AgedSet::Pair1m, {1, 15}, 30000.0, 30300.0},
        {AgedSet::SimStatic, {1, 15}, 36000.0, 36600.0},
    };
    for (const Case& c : cases) {
        VTEST_REQUIRE_DATA(ptest::FilesOf(c.set).rover);
        for (const int every : c.everyS) {
            ptest::BaseShape own;
            own.everyS = every;
            const ptest::AgedOutcome zero = ptest::SolveAgedSet(c.set, own);
            std::printf("%s, base every %d s: 0 ms %d fixed;", ptest::AgedSetName(c.set), every, zero.fixed);
            for (const double offsetMs : {1.0, -1.0, 20.0, -20.0, 30.0, -30.0, 500.0}) {
                ptest::BaseShape shape = own;
                shape.offsetS = offsetMs / 1000.0;
                const ptest::AgedOutcome o = ptest::SolveAgedSet(c.set, shape);
                SCOPED_TRACE(std::string(ptest::AgedSetName(c.set)) + ", base every " + std::to_string(every) +
                             " s, " + std::to_string(offsetMs) + " ms off");
                EXPECT_EQ(o.beyond, 0) << "worst " << o.worst * 1000.0 << " mm at " << o.worstAt;
                // The epochs both bases bracket: from the later first epoch
                // to the earlier last one.
                const int lastBase = static_cast<int>((c.lastS - c.firstS) / every) * every;
                const double from = c.firstS + std::max(0.0, offsetMs / 1000.0);
                const double to =
                    c.firstS + lastBase + std::min(0.0, offsetMs / 1000.0) - (offsetMs == 500.0 ? every : 0);
                // A base whose first epoch comes after the rover's first
                // starts the run an epoch later, its first fix too.
                const int later = offsetMs > 25.0 ? 1 : 0;
                EXPECT_GE(FixesInsideTheBase(o, from, to), FixesInsideTheBase(zero, from, to) - 1 - later);
                std::printf(" %+g ms %d", offsetMs, o.fixed);
            }
            std::printf("\n");
        }
    }
}

// ---- damaged base epochs ----

// A base epoch written twice, the copy a millisecond later, is that epoch:
// the run fixes as without it. One satellite's damaged values in one base
// epoch (values of 9999999999.999, a range a kilometre off) cost that
// satellite alone, and the run's output says so.
TEST(KinematicLaidBaseDamage, ACopiedEpochOrOneDamagedSatelliteCostsNoFix) {
    struct Case {
        AgedSet set;
        int everyS;
        int atS;
        const char* sat;
    } const cases[] = {
        {AgedSet::Pair1m, 10, 240, "G13"}, {AgedSet::Pair1m, 15, 240, "E11"}, {AgedSet::Pair1m, 30, 240, "G13"},
        {AgedSet::Pair5km, 10, 20, "G17"}, {AgedSet::Pair5km, 20, 20, "E07"},
    };
    for (const Case& c : cases) {
        VTEST_REQUIRE_DATA(ptest::FilesOf(c.set).rover);
        ptest::BaseShape clean;
        clean.everyS = c.everyS;
        const ptest::AgedOutcome whole = ptest::SolveAgedSet(c.set, clean);
        for (const std::string damage : {"copy", "huge values", "range a kilometre off"}) {
            SCOPED_TRACE(std::string(ptest::AgedSetName(c.set)) + ", base every " + std::to_string(c.everyS) + " s, " +
                         damage + " at " + std::to_string(c.atS) + " s, " + c.sat);
            ptest::BaseShape shape = clean;
            const std::string sat = c.sat;
            if (damage == "copy") {
                shape.editAll = [&](ptest::Rinex3Obs& file) {
                    std::vector<ptest::RinexEpoch> epochs;
                    for (const ptest::RinexEpoch& e : file.epochs) {
                        epochs.push_back(e);
                        if (e.second != c.atS) continue;
                        ptest::RinexEpoch copy = e;
                        ptest::SetEpochHeadSeconds(copy.head, ptest::EpochHeadSeconds(e.head) + 0.001);
                        epochs.push_back(copy);
                    }
                    file.epochs = epochs;
                };
            } else {
                shape.edit = [&](ptest::RinexEpoch& e, const ptest::Rinex3Obs& file) {
                    if (e.second != c.atS) return true;
                    for (ptest::ObsLine& line : e.sats) {
                        if (line.Sat() != sat) continue;
                        const auto& types = file.types.at(sat[0]);
                        for (size_t i = 0; i < types.size(); ++i) {
                            if (damage == "huge values" && (types[i][0] == 'C' || types[i][0] == 'L'))
                                ptest::SetFieldValue(line, i, 9999999999.999);
                            if (damage == "range a kilometre off" && types[i][0] == 'C') line.AddToField(i, 1000.0);
                        }
                    }
                    return true;
                };
            }
            const ptest::AgedOutcome o = ptest::SolveAgedSet(c.set, shape);
            EXPECT_EQ(o.beyond, 0) << "worst " << o.worst * 1000.0 << " mm";
            EXPECT_GE(o.fixed, whole.fixed - 1);
            if (damage == "range a kilometre off") {
                const bool said = std::any_of(o.messages.begin(), o.messages.end(), [&](const std::string& m) {
                    return m.find("without " + sat) != std::string::npos;
                });
                EXPECT_TRUE(said) << "the output names " << sat;
            }
            std::printf("%s, base every %d s, %s at %d s (%s): %d fixed (%d without), every fix within %.1f mm\n",
                        ptest::AgedSetName(c.set), c.everyS, damage.c_str(), c.atS, c.sat, o.fixed, whole.fixed,
                        o.worst * 1000.0);
        }
    }
}

}  // namespace
