// A receiver drops a run of epochs: on the GEONET pair (3.3 km, GPS L1/L2,
// an hour at 30 s) solved through the kinematic driver at the settings a
// new project has, a run of 2, 3, 5 or 10 epochs missing from the rover's
// or the base's file at every 5th epoch from 00:02:30 to 00:52:30, either
// station the base (336 runs), leaves no fixed epoch beyond 35 mm in 3D of
// the hour's static vector, and the fix comes back after the run: each run
// costs at most itself and three more fixes.
//
// What a run had cost before: the filter started again after every run of
// rover epochs, and a first fix after 00:35 waited for a seventh
// satellite (rover 70-72 missing: 76 fixes of the whole pair's 116); the
// rover epochs of a base run were solved on old base data, which moved the
// float and dropped low satellites' integers (base 65-74: 71); the carrier
// steps over a long break left the step position decimetres off, so G19's
// good integers were dropped at the first epoch after it and five
// satellites carried the fix 5 to 7 cm off (base 70-74: epochs 104-109);
// at 30 s the ambiguities' noise undid each epoch's measurement, so with
// 0759 the base the fix lost at 00:48:30 never came back (103 fixes);
// the fix check's multipath step held the error states of a low satellite
// as tight as a high one's once they had run some epochs, so that with
// 0759 the base and its epochs 10-19 missing G08's drifting carriers, 2 to
// 4 cm as it set at 13 degrees, moved the fix at 00:22:00 to 37.9 mm.
// 129 of the 336 runs failed. The peer rnx2rtkp -p 2 -f 2 -m 10 on the same
// files fixes 114 of each whole pair; its rover runs cost at most their own
// epochs, but 4 base runs with 3040 the base and 64 with 0759 the base keep
// fixes beyond 35 mm (up to 73.8 and 132.6 mm).
//
// Runs of 1, 4, 7, 15, 20, 30 and 40 epochs at every 4th epoch from the
// first to the last (744 runs) leave no fixed epoch beyond 35 mm either.
// A run longer than the ten minutes a fix is carried over, or one before
// the first fix, starts the filter again, and its first fix waits for the
// float to settle: such a run costs up to 8 fixes beyond its own epochs
// (at 15 degrees 9, at 20 degrees with 3040 the base 12).
// Before, 35 of the 624 runs of 4 to 40 epochs left fixes up to 54.1 mm
// off at 00:23:30-00:28: there G08 sets at 11 to 12 degrees with carriers
// 2 to 4 cm off, the fix check weighed it as a satellite overhead (its
// position 40 to 55 mm off; the peer, weighting by elevation, 29 to 31
// mm), and in a filter just started the multipath step pulled its young
// error states to zero so loosely that the position moved with them. The
// whole hour had kept within 26.5 mm only because the gap bridge starts
// that filter again at each epoch it matches, which it did not with
// either file starting later.
//
// At a 15 degree mask the same runs hold too. There five satellites are
// left at 00:56-00:58, G24 and G28 close together in the sky, and their
// held double differences barely fix one direction (PDOP 23): with the
// rover's epochs 112-115 missing, the first epoch after the break moved
// the step position 9 cm along it on misfits of a few millimetres, and
// the fix of 00:58:00, held to that step position, lay 78.7 mm off.
//
// At 5 and 20 degrees a few fixes lie beyond 35 mm, each 2.5 to 19.0 mm
// in 3D from the peer's own fix of that epoch on the whole pair (rnx2rtkp
// -p 2 -f 2 -m 5 or 20), which lies 23 to 57 mm off too. At 20 degrees
// five satellites are left from 00:43 on, and with right integers their
// carriers alone put some epochs 4 to 8 cm off: the whole hour restarts
// its filter at 00:45:00 on a code check and fixes none of them, but with
// that epoch among the missing ones (3040 the base, epochs 88-91, 80-94 or
// 88-102 missing) the fix runs on and lies 38.3 to 62.2 mm off at
// 00:49:00 and 00:52-00:53:30, where the peer's lie 25.7 to 57.0 mm off.
// At 5 degrees one epoch missing at 00:02:00 leaves the fix of 00:09:30
// 35.4-39.9 mm off (the peer 23.8-24.4 mm): G07, rising at 16 degrees,
// failed its search at 00:02:30, the first fix was made without it, and a
// running fix takes no single new satellite (its search needs three
// states, a satellite brings two). With 0759 the base and that rover
// epoch missing, the fix of 00:27:00 lies 38.1 mm off too (the peer 23.2
// mm).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <optional>
#include <string>

#include "processing/tests/GeonetChangedSolve.h"
#include "processing/tests/GeonetPeerKinematic.h"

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
    std::optional<int> elevationMaskDeg = std::nullopt;   // the project's without one
    bool beyondLimitAsThePeer = false;   // see KinematicMissingRunOfAnyLength
    int fixesLostBeyondRun = 8;          // the most fixes a run of any length costs beyond its own epochs
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// The pair solved with `length` epochs from `place` on missing from the
// case's file; a length of 0 solves the whole pair.
ptest::ChangedPairOutcome SolveRun(const RunCase& c, int place, int length)
{
    const ptest::GeonetFileChange change =
        length > 0 ? ptest::GeonetFileChange{c.baseMisses ? c.direction.base : c.direction.rover, EpochChange::kMissing,
                                            place, length}
                   : ptest::GeonetFileChange{};
    return ptest::SolveChangedGeonetPair(c.direction, change, kProjectIntervalMs, kRunFixedWithinM,
                                         c.elevationMaskDeg);
}

class KinematicMissingRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(KinematicMissingRun, NoFixLeavesTheVectorAndTheFixComesBackAfterTheRun) {
    const RunCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::GeonetDir() / ptest::kGeonetRoverFile);
    const ptest::ChangedPairOutcome whole = SolveRun(c, 0, 0);
    ASSERT_TRUE(whole.solved);
    int runs = 0, worstMargin = 1000, worstMarginAt = -1, worstMarginLength = 0, beyondRuns = 0;
    double worst3d = whole.worst3d;
    for (const int length : kRunLengths) {
        for (int place = kFirstPlace; place <= kLastPlace; place += kPlaceStep) {
            const ptest::ChangedPairOutcome o = SolveRun(c, place, length);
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
            worst3d = std::max(worst3d, o.worst3d);
            beyondRuns += o.fixedBeyond > 0 ? 1 : 0;
            if (margin < worstMargin) {
                worstMargin = margin;
                worstMarginAt = place;
                worstMarginLength = length;
            }
        }
    }
    std::printf("%s: the whole pair fixes %d of %d (worst %.1f mm); over %d runs the fewest fixed are the run's "
                "length and %d more (%d missing from epoch %d), fixes within %.1f mm in 3D, %d runs with a "
                "fix beyond the limit\n",
                c.name, whole.fixed, whole.records, whole.worst3d * 1000.0, runs,
                kRunFixesLostBeyondItself - worstMargin, worstMarginLength, worstMarginAt, worst3d * 1000.0,
                beyondRuns);
}

// Runs of any length, the ones beyond the ten minutes a fix is carried
// over among them: no fix leaves the vector by more than the limit, and a
// run costs at most its own epochs and the case's fixes more (8; at 15
// degrees 9; at 20 degrees with 3040 the base 12, runs of 20 to 40 epochs
// from epochs 40 to 60 on, whose fixes after them the whole hour had made
// before its code check restarts the filter at 00:45:00). At the masks where the epoch's own
// carriers put the peer's fixes beyond the limit too (5 and 20 degrees), a
// fix beyond it must lie within 25 mm in 3D of the peer's own fix of that
// epoch on the whole pair (ours within the limit lie up to 25.3 mm from
// the peer's: the two weight and model the carriers differently), and
// within 65 mm of the vector (the peer's fixes there reach 57.0 mm). A
// fix the peer does not make has nothing to stand on.
class KinematicMissingRunOfAnyLength : public ::testing::TestWithParam<RunCase> {};

constexpr int kAnyRunLengths[] = {1, 4, 7, 15, 20, 30, 40};
constexpr int kAnyPlaceStep = 4;
constexpr int kLastEpoch = 119;
constexpr double kFromThePeersFixAtMostM = 0.025;
constexpr double kBeyondLimitAtMostM = 0.065;

TEST_P(KinematicMissingRunOfAnyLength, NoFixLeavesTheVectorBeyondWhatItsEpochCarries)
{
    const RunCase& c = GetParam();
    VTEST_REQUIRE_DATA(ptest::GeonetDir() / ptest::kGeonetRoverFile);
    if (c.beyondLimitAsThePeer && !ptest::HavePeerRnx2rtkp())
        GTEST_SKIP() << "rnx2rtkp (RTKLIB) is not on PATH: the fixes beyond " << kRunFixedWithinM * 1000.0
                     << " mm are judged by its own fixes";
    const ptest::ChangedPairOutcome whole = SolveRun(c, 0, 0);
    ASSERT_TRUE(whole.solved);
    std::map<long, XYZ> peer;
    if (c.beyondLimitAsThePeer) {
        const auto fixes = ptest::PeerKinematicFixes(c.direction, *c.elevationMaskDeg);
        ASSERT_TRUE(fixes.has_value()) << "rnx2rtkp fixed no epoch of the whole pair";
        peer = *fixes;
    }
    double worst3d = whole.worst3d, farthestFromPeer = 0.0, withinFromPeer = 0.0;
    int beyondLimit = 0;
    for (const int length : kAnyRunLengths) {
        int mostLost = 0, mostLostAt = -1;
        for (int place = 0; place + length - 1 <= kLastEpoch; place += kAnyPlaceStep) {
            const ptest::ChangedPairOutcome o = SolveRun(c, place, length);
            SCOPED_TRACE(std::string(c.name) + ", epochs " + std::to_string(place) + "-" +
                         std::to_string(place + length - 1) + " missing");
            ASSERT_TRUE(o.solved);
            for (const ptest::FixedEpochError& f : o.fixes) {
                if (c.beyondLimitAsThePeer && f.error3d <= kRunFixedWithinM) {
                    const auto it = peer.find(std::lround(f.time));
                    if (it == peer.end()) continue;
                    const XYZ apart = f.vector - it->second;
                    withinFromPeer = std::max(
                        withinFromPeer, std::sqrt(apart.X * apart.X + apart.Y * apart.Y + apart.Z * apart.Z));
                }
                if (f.error3d <= kRunFixedWithinM) continue;
                ++beyondLimit;
                EXPECT_TRUE(c.beyondLimitAsThePeer) << "the fix of " << f.time << " s, " << f.error3d * 1000.0
                                                    << " mm off";
                EXPECT_LE(f.error3d, kBeyondLimitAtMostM) << "the fix of " << f.time << " s";
                if (!c.beyondLimitAsThePeer) continue;
                const auto it = peer.find(std::lround(f.time));
                if (it == peer.end()) {
                    ADD_FAILURE() << "the peer does not fix " << f.time << " s; ours " << f.error3d * 1000.0
                                  << " mm off";
                    continue;
                }
                const XYZ apart = f.vector - it->second;
                const XYZ peerOff = it->second - o.answer;
                const double fromPeer = std::sqrt(apart.X * apart.X + apart.Y * apart.Y + apart.Z * apart.Z);
                farthestFromPeer = std::max(farthestFromPeer, fromPeer);
                std::printf("%s, epochs %d-%d missing: the fix of %.0f s %.1f mm off, the peer's %.1f mm, "
                            "%.1f mm apart\n",
                            c.name, place, place + length - 1, f.time, f.error3d * 1000.0,
                            std::sqrt(peerOff.X * peerOff.X + peerOff.Y * peerOff.Y + peerOff.Z * peerOff.Z) *
                                1000.0,
                            fromPeer * 1000.0);
                EXPECT_LE(fromPeer, kFromThePeersFixAtMostM) << "the fix of " << f.time << " s, "
                                                             << f.error3d * 1000.0 << " mm off";
            }
            worst3d = std::max(worst3d, o.worst3d);
            const int lost = whole.fixed - length - o.fixed;
            EXPECT_LE(lost, c.fixesLostBeyondRun) << o.fixed << " fixed, the whole pair " << whole.fixed;
            if (lost > mostLost) {
                mostLost = lost;
                mostLostAt = place;
            }
        }
        std::printf("%s: runs of %d epochs cost at most their own and %d more (from epoch %d)\n", c.name, length,
                    mostLost, mostLostAt);
    }
    std::printf("%s: the whole pair fixes %d; every fix of the runs within %.1f mm in 3D, %d beyond %.0f mm, "
                "at most %.1f mm from the peer's fix (those within it at most %.1f mm)\n",
                c.name, whole.fixed, worst3d * 1000.0, beyondLimit, kRunFixedWithinM * 1000.0,
                farthestFromPeer * 1000.0, withinFromPeer * 1000.0);
}

const RunCase kRuns[] = {
    {"3040 base, rover run missing", "RoverRun", ptest::kGeonetForward, false},
    {"3040 base, base run missing", "BaseRun", ptest::kGeonetForward, true},
    {"0759 base, rover run missing", "ReversedRoverRun", ptest::kGeonetReversed, false},
    {"0759 base, base run missing", "ReversedBaseRun", ptest::kGeonetReversed, true},
};

// At other masks: at 5 degrees a rising satellite left out of the first
// fix stays out of the running fix; at 15 degrees five satellites are left
// at 00:56-00:58, two of them close in the sky; at 20 degrees five from
// 00:43 on, whose carriers alone put some epochs 4 to 8 cm off.
const RunCase kRunsAtOtherMasks[] = {
    {"5 degrees, 3040 base, rover run missing", "RoverRunAt5Degrees", ptest::kGeonetForward, false, 5, true},
    {"5 degrees, 3040 base, base run missing", "BaseRunAt5Degrees", ptest::kGeonetForward, true, 5, true},
    {"5 degrees, 0759 base, rover run missing", "ReversedRoverRunAt5Degrees", ptest::kGeonetReversed, false, 5, true},
    {"5 degrees, 0759 base, base run missing", "ReversedBaseRunAt5Degrees", ptest::kGeonetReversed, true, 5, true},
    {"15 degrees, 3040 base, rover run missing", "RoverRunAt15Degrees", ptest::kGeonetForward, false, 15, false, 9},
    {"15 degrees, 3040 base, base run missing", "BaseRunAt15Degrees", ptest::kGeonetForward, true, 15, false, 9},
    {"15 degrees, 0759 base, rover run missing", "ReversedRoverRunAt15Degrees", ptest::kGeonetReversed, false, 15, false,
     9},
    {"15 degrees, 0759 base, base run missing", "ReversedBaseRunAt15Degrees", ptest::kGeonetReversed, true, 15, false, 9},
    {"20 degrees, 3040 base, rover run missing", "RoverRunAt20Degrees", ptest::kGeonetForward, false, 20, true, 12},
    {"20 degrees, 3040 base, base run missing", "BaseRunAt20Degrees", ptest::kGeonetForward, true, 20, true, 12},
    {"20 degrees, 0759 base, rover run missing", "ReversedRoverRunAt20Degrees", ptest::kGeonetReversed, false, 20, true},
    {"20 degrees, 0759 base, base run missing", "ReversedBaseRunAt20Degrees", ptest::kGeonetReversed, true, 20, true},
};

INSTANTIATE_TEST_SUITE_P(GeonetHour, KinematicMissingRun, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.id); });
INSTANTIATE_TEST_SUITE_P(GeonetHour, KinematicMissingRunOfAnyLength, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.id); });
INSTANTIATE_TEST_SUITE_P(GeonetHourAtOtherMasks, KinematicMissingRunOfAnyLength, ::testing::ValuesIn(kRunsAtOtherMasks),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.id); });

}  // namespace
