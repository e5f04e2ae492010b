// A cycle slip hidden in a gap: a receiver that loses a few epochs often
// slips a cycle in them and does not flag it. On the GEONET pair, either
// station the base, at the project's mask and at 15 degrees, a run of
// missing epochs in the rover's or the base's file is followed by whole
// cycles added to one satellite's carriers from the first epoch after it
// to the file's end, no loss-of-lock flag: no fixed epoch may leave the
// hour's static vector by more than 35 mm, and each run fixes at least
// the whole pair's count less the run's epochs less three.
//
// What it cost before: the running fix is carried over a break of up to
// ten minutes, and the first epoch after it moved the step position onto
// the held integers when all of them fitted within 5 cm, which a
// one-cycle error in a sky of five or six satellites does most of the
// time; the fix then followed the slipped integer. A sweep of 1040 runs a
// case (gaps of 1, 2, 4 and 10 epochs at 00:10, 00:20, 00:30 and 00:43, in
// either file; every satellite in view after the gap; +1 and -1 cycle on
// L1, +1 on L2, +1 on both) left a fix beyond 35 mm in 60 runs with 3040
// the base (66 at 15 degrees) and 57 with 0759 the base (81), up to 511
// mm, and cost more than three fixes beyond the gap in 216, 304, 122 and
// 196 runs; the same sweep now leaves none beyond 35 mm.
// Now every held integer is confirmed after a break: by the geometry-free
// move of its carriers against the other satellites' (a slip on one
// frequency, or of different counts), and by its misfit to where the
// other integers put the rover (a slip of the same count on both, which
// the geometry-free move barely shows); a reference's slip is tried as
// its geometry-free move allows. An integer not confirmed is taken anew
// at the confirmed position, or dropped.
//
// The table: the slip is the class's whole cost, so every satellite in
// view after each gap slips in turn, in both files, both directions and
// both masks; the gaps and the kinds of slip are spread instead of
// crossed. Five gaps lie across the hour with lengths of 1 to 10 epochs
// (00:10 10 epochs, 00:20 1, 00:30 4, 00:43 2, 00:52 7: the last within
// the 15 degree mask's five-satellite sky of 00:56), and each satellite of
// a gap takes two of the twelve kinds of slip (1 or 2 cycles, either
// sign, on L1, on L2 or on both alike), cycled so that each gap meets
// them all: 664 runs of about a tenth of a second each, a minute on one
// core.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "processing/tests/GeonetChangedSolve.h"

namespace {

constexpr double kSlipFixedWithinM = 0.035;
constexpr int kSlipFixesLostBeyondGap = 3;
constexpr int kSlipIntervalMs = 5000;

struct SlipGap {
    int place;    // first missing epoch
    int length;   // epochs missing
};
constexpr SlipGap kSlipGaps[] = {{20, 10}, {40, 1}, {60, 4}, {86, 2}, {104, 7}};

struct SlipKind {
    int l1;
    int l2;
};
constexpr SlipKind kSlipKinds[] = {{1, 0},  {0, 1},   {1, 1},   {-1, 0}, {0, -1}, {-1, -1},
                                   {2, 0},  {0, 2},   {2, 2},   {-2, 0}, {0, -2}, {-2, -2}};
constexpr int kSlipKindCount = sizeof kSlipKinds / sizeof kSlipKinds[0];
constexpr int kSlipKindsPerSatellite = 2;

struct SlipCase {
    const char* name;
    const char* id;
    ptest::GeonetDirection direction;
    bool baseMisses;                    // the gap and the slip are in the base's file, else the rover's
    std::optional<int> elevationMaskDeg;   // the project's without one
};

void PrintTo(const SlipCase& c, std::ostream* os) { *os << c.name; }

// The satellites of a GEONET file's epoch (0-based), as its epoch line
// names them ("G 7", "G19").
std::vector<std::string> SlipSatellitesAt(const std::string& name, int index) {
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

class KinematicHiddenSlip : public ::testing::TestWithParam<SlipCase> {};

TEST_P(KinematicHiddenSlip, NoSlipInAGapLeavesAWrongFix) {
    const SlipCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::GeonetDir() / ptest::kGeonetRoverFile);
    const ptest::ChangedPairOutcome whole =
        ptest::SolveChangedGeonetPair(c.direction, {}, kSlipIntervalMs, kSlipFixedWithinM, c.elevationMaskDeg);
    ASSERT_TRUE(whole.solved);
    const char* file = c.baseMisses ? c.direction.base : c.direction.rover;
    int runs = 0, fewestMargin = 1000;
    double worst3d = whole.worst3d;
    for (int g = 0; g < static_cast<int>(std::size(kSlipGaps)); ++g) {
        const SlipGap gap = kSlipGaps[g];
        const std::vector<std::string> sats = SlipSatellitesAt(file, gap.place + gap.length);
        ASSERT_FALSE(sats.empty());
        for (int s = 0; s < static_cast<int>(sats.size()); ++s) {
            for (int k = 0; k < kSlipKindsPerSatellite; ++k) {
                const SlipKind kind = kSlipKinds[(g + s * kSlipKindsPerSatellite + k) % kSlipKindCount];
                ptest::CarrierSlip slip;
                std::snprintf(slip.satellite, sizeof slip.satellite, "%s", sats[s].c_str());
                slip.l1Cycles = kind.l1;
                slip.l2Cycles = kind.l2;
                const ptest::ChangedPairOutcome o = ptest::SolveChangedGeonetPair(
                    c.direction, {file, ptest::EpochChange::kMissing, gap.place, gap.length}, kSlipIntervalMs,
                    kSlipFixedWithinM, c.elevationMaskDeg, slip);
                SCOPED_TRACE(std::string(c.name) + ", epochs " + std::to_string(gap.place) + "-" +
                             std::to_string(gap.place + gap.length - 1) + " missing, " + sats[s] + " slips " +
                             std::to_string(kind.l1) + " L1, " + std::to_string(kind.l2) + " L2 cycles");
                ASSERT_TRUE(o.solved);
                ++runs;
                const int margin = o.fixed - (whole.fixed - gap.length - kSlipFixesLostBeyondGap);
                EXPECT_GE(margin, 0) << o.fixed << " fixed, the whole pair " << whole.fixed;
                EXPECT_EQ(o.fixedBeyond, 0) << "worst " << o.worst3d * 1000.0 << " mm at " << o.worstAt;
                fewestMargin = std::min(fewestMargin, margin);
                worst3d = std::max(worst3d, o.worst3d);
            }
        }
    }
    std::printf("%s: the whole pair fixes %d; over %d runs with a slip hidden in the gap every fix lies within "
                "%.1f mm in 3D, and the fewest fixed are the gap's length and %d more\n",
                c.name, whole.fixed, runs, worst3d * 1000.0, kSlipFixesLostBeyondGap - fewestMargin);
}

const SlipCase kSlipCases[] = {
    {"3040 base, rover gap", "RoverGap", ptest::kGeonetForward, false, std::nullopt},
    {"3040 base, base gap", "BaseGap", ptest::kGeonetForward, true, std::nullopt},
    {"0759 base, rover gap", "ReversedRoverGap", ptest::kGeonetReversed, false, std::nullopt},
    {"0759 base, base gap", "ReversedBaseGap", ptest::kGeonetReversed, true, std::nullopt},
    {"15 degrees, 3040 base, rover gap", "RoverGapAt15Degrees", ptest::kGeonetForward, false, 15},
    {"15 degrees, 3040 base, base gap", "BaseGapAt15Degrees", ptest::kGeonetForward, true, 15},
    {"15 degrees, 0759 base, rover gap", "ReversedRoverGapAt15Degrees", ptest::kGeonetReversed, false, 15},
    {"15 degrees, 0759 base, base gap", "ReversedBaseGapAt15Degrees", ptest::kGeonetReversed, true, 15},
};

INSTANTIATE_TEST_SUITE_P(GeonetHour, KinematicHiddenSlip, ::testing::ValuesIn(kSlipCases),
                         [](const ::testing::TestParamInfo<SlipCase>& info) { return std::string(info.param.id); });

}  // namespace
