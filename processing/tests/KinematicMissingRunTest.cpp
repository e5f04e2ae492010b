// A receiver drops a run of epochs: on the GEONET pair (3.3 km, GPS L1/L2,
// an hour at 30 s) solved through the kinematic driver at the settings a
// new project has, a run of 2, 3, 5 or 10 epochs missing from the rover's
// or the base's file at places across the hour, either station the base,
// leaves no fixed epoch beyond 35 mm in 3D of the hour's static vector, and
// the fix comes back after the run: each run costs at most itself and
// three more fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "processing/tests/GeonetChangedSolve.h"

namespace {

using ptest::EpochChange;

constexpr double kRunFixedWithinM = 0.035;
constexpr int kRunFixesLostBeyondItself = 3;
constexpr int kProjectIntervalMs = 5000;
constexpr int kRunLengths[] = {2, 3, 5, 10};
// Every 5th epoch of the hour from 00:02:30 to 00:52:30.
constexpr int kFirstPlace = 5;
constexpr int kLastPlace = 105;
constexpr int kPlaceStep = 5;

struct RunCase {
    const char* name;
    const char* id;
    ptest::GeonetDirection direction;
    bool baseMisses;   // the run is missing from the base's file, else from the rover's
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class KinematicMissingRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(KinematicMissingRun, NoFixLeavesTheVectorAndTheFixComesBackAfterTheRun) {
    const RunCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::GeonetDir() / ptest::kGeonetRoverFile);
    const char* file = c.baseMisses ? c.direction.base : c.direction.rover;
    const ptest::ChangedPairOutcome whole =
        ptest::SolveChangedGeonetPair(c.direction, {}, kProjectIntervalMs, kRunFixedWithinM);
    ASSERT_TRUE(whole.solved);
    int runs = 0, worstMargin = 1000, worstMarginAt = -1, worstMarginLength = 0, beyondRuns = 0;
    double worst3d = whole.worst3d;
    for (const int length : kRunLengths) {
        for (int place = kFirstPlace; place <= kLastPlace; place += kPlaceStep) {
            const ptest::ChangedPairOutcome o = ptest::SolveChangedGeonetPair(
                c.direction, {file, EpochChange::kMissing, place, length}, kProjectIntervalMs, kRunFixedWithinM);
            const std::string run = std::string(c.name) + ", epochs " + std::to_string(place) + "-" +
                                    std::to_string(place + length - 1) + " missing";
            SCOPED_TRACE(run);
            ASSERT_TRUE(o.solved);
            ++runs;
            const int margin = o.fixed - (whole.fixed - length - kRunFixesLostBeyondItself);
            EXPECT_GE(margin, 0) << o.fixed << " fixed, the whole pair " << whole.fixed;
            EXPECT_EQ(o.fixedBeyond, 0) << "worst " << o.worst3d * 1000.0 << " mm at " << o.worstAt;
            if (margin < 0 || o.fixedBeyond > 0)
                std::printf("%s: %d fixed, worst %.1f mm at %.0f s\n", run.c_str(), o.fixed, o.worst3d * 1000.0,
                            o.worstAt);
            beyondRuns += o.fixedBeyond > 0 ? 1 : 0;
            worst3d = std::max(worst3d, o.worst3d);
            if (margin < worstMargin) {
                worstMargin = margin;
                worstMarginAt = place;
                worstMarginLength = length;
            }
        }
    }
    std::printf("%s: the whole pair fixes %d of %d (worst %.1f mm); over %d runs the fewest fixed are the run's "
                "length and %d more (%d missing from epoch %d), fixes within %.1f mm in 3D, %d runs with a fix "
                "beyond %.0f mm\n",
                c.name, whole.fixed, whole.records, whole.worst3d * 1000.0, runs,
                kRunFixesLostBeyondItself - worstMargin, worstMarginLength, worstMarginAt, worst3d * 1000.0,
                beyondRuns, kRunFixedWithinM * 1000.0);
}

const RunCase kRuns[] = {
    {"3040 base, rover run missing", "RoverRun", ptest::kGeonetForward, false},
    {"3040 base, base run missing", "BaseRun", ptest::kGeonetForward, true},
    {"0759 base, rover run missing", "ReversedRoverRun", ptest::kGeonetReversed, false},
    {"0759 base, base run missing", "ReversedBaseRun", ptest::kGeonetReversed, true},
};

INSTANTIATE_TEST_SUITE_P(GeonetHour, KinematicMissingRun, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.id); });

}  // namespace
