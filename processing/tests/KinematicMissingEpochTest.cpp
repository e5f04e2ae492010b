// A receiver skips an epoch now and then, or dates one a second late: on
// the GEONET pair (3040 the base, 0759 the rover, 3.3 km, GPS L1/L2, an
// hour at 30 s) solved through the kinematic driver with the settings a
// new project has (10 degrees, every 5 s of the files), one such epoch
// anywhere in the hour costs at most itself and one more fix, and every
// fix stays at the rover of the hour's static vector. A second-late rover
// epoch is processed every second (every 5 s the walk leaves it out as off
// the interval); a second-late base epoch is a missing one to the walk,
// which pairs each rover epoch with the base epoch at its time, else the
// last one before it.
//
// What one epoch had cost before (116 fixes of 120 unchanged):
// - the rover's clock tags its epochs 0 to 5 ms after the second, so that
//   a minute between two epochs measured 60.001 s where the tags drift by
//   a millisecond: beyond the minute that carrier steps span and beyond the
//   filter's gap of two intervals, so the filter started again (a missing
//   rover epoch at ten places: 2 to 20 fixes more, 95 fixes with 00:45:00
//   missing);
// - a carrier step over that minute left the step position 16 cm off, and
//   the multipath step measured the fixed carriers against it before its
//   own position update: it dropped four right L1 integers, the reference
//   with them, and no first fix was confirmed for 25 minutes (00:28:00
//   missing: 62 fixes);
// - a rover epoch dated a second late has codes that fit no position at
//   its date, so the receiver's single point fails, and the driver sent it
//   with its receiver clock (3.9 ms, 1170 km) left in while every other
//   epoch loses it: the carrier steps saw a break, the filter started again
//   at that epoch and at the next, which steps from it (up to 45 fixes,
//   processed every second);
// - a rover epoch without its base epoch is solved on base data 30 s old,
//   beyond the age a fix is reported on (20 s); its fix check failed on
//   that age and ended the running fix, so the next epoch's fix was a
//   first fix that waited for a second one, and the refused first fix
//   dropped every integer (3 to 4 fixes).
// The peer rnx2rtkp (-p 2 -f 2 -m 10) fixes 113 or 114 of each changed
// pair's epochs (114 unchanged).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "processing/tests/GeonetChangedSolve.h"

namespace {

using ptest::EpochChange;

constexpr double kMissingFixedWithinM = 0.03;
constexpr int kMissingFixedBeyondAtMost = 2;
constexpr double kMissingMedianWithinM = 0.006;
// One epoch costs itself and at most one more fix.
constexpr int kMissingFixesLostAtMost = 2;

// The pair with the file's epoch `index` changed (none for -1).
ptest::ChangedPairOutcome SolveChangedPair(const char* changedFile, EpochChange change, int index,
                                           int sampleIntervalMs) {
    return ptest::SolveChangedGeonetPair(ptest::kGeonetForward, {changedFile, change, index, index < 0 ? 0 : 1},
                                         sampleIntervalMs, kMissingFixedWithinM);
}

struct ChangeCase {
    const char* name;
    const char* id;
    const char* file;        // the file whose epoch changes
    EpochChange change;
    int sampleIntervalMs;    // 5 s as a new project has it; 1 s lets a second-late epoch through
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class KinematicMissingEpoch : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(KinematicMissingEpoch, AnyEpochOfTheHourCostsItselfAndAtMostOneMoreFix) {
    const ChangeCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::GeonetDir() / "07590920.05o");
    const ptest::ChangedPairOutcome whole = SolveChangedPair(c.file, EpochChange::kNone, -1, c.sampleIntervalMs);
    ASSERT_TRUE(whole.solved);
    int fewest = whole.fixed, fewestAt = -1, mostBeyond = 0;
    double worst3d = 0.0, worstMedian = 0.0;
    for (int index = 0; index < ptest::kGeonetEpochs; ++index) {
        const ptest::ChangedPairOutcome o = SolveChangedPair(c.file, c.change, index, c.sampleIntervalMs);
        const int second = index * ptest::kGeonetIntervalS;
        SCOPED_TRACE(std::string(c.name) + " at 00:" + std::to_string(second / 60) + ":" +
                     std::to_string(second % 60));
        ASSERT_TRUE(o.solved);
        EXPECT_GE(o.fixed, whole.fixed - kMissingFixesLostAtMost);
        EXPECT_LE(o.fixedBeyond, kMissingFixedBeyondAtMost);
        EXPECT_LT(o.horizontalMedian, kMissingMedianWithinM);
        if (o.fixed < fewest) {
            fewest = o.fixed;
            fewestAt = second;
        }
        mostBeyond = std::max(mostBeyond, o.fixedBeyond);
        worst3d = std::max(worst3d, o.worst3d);
        worstMedian = std::max(worstMedian, o.horizontalMedian);
    }
    std::printf("%s: the whole pair fixes %d of %d; with one epoch changed at least %d (at %d s), fixes within "
                "%.1f mm in 3D (%d beyond %.0f cm at most), horizontal median at most %.1f mm\n",
                c.name, whole.fixed, whole.records, fewest, fewestAt, worst3d * 1000.0, mostBeyond,
                kMissingFixedWithinM * 100.0, worstMedian * 1000.0);
}

const ChangeCase kChanges[] = {
    {"rover epoch missing", "RoverMissing", "07590920.05o", EpochChange::kMissing, 5000},
    {"base epoch missing", "BaseMissing", "30400920.05o", EpochChange::kMissing, 5000},
    {"rover epoch a second late", "RoverSecondLate", "07590920.05o", EpochChange::kSecondLate, 1000},
    {"base epoch a second late", "BaseSecondLate", "30400920.05o", EpochChange::kSecondLate, 1000},
};

INSTANTIATE_TEST_SUITE_P(GeonetHour, KinematicMissingEpoch, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.id); });

}  // namespace
