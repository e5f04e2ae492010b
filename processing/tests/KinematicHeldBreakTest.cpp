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
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "processing/tests/GeonetChangedSolve.h"

namespace {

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
