// Attaching trajectory epochs to points in time: exact epochs, interpolated
// epochs that join the track, and points outside the trajectory.
#include "tools/MatchTrajectory.h"

#include <gtest/gtest.h>

#include "model/Baseline.h"
#include "model/Record.h"
#include "tools/tests/TrackFixture.h"

namespace {

using tooltest::RecordTrack;

// The tests pass this one week number for their epochs and points, so only the seconds decide a
// match. The exception is the week change test, which also uses the week after it.
constexpr int kWeek = 2024;

// Epochs one second apart. The third alone passes a solution type, so the interval 100 to 101 is
// fixed at both ends and 101 to 102 is mixed, which the interpolation test relies on.
void AddThreeEpochs(RecordTrack& track) {
    track.AddEpoch(kWeek, 100.0, -36.40, 174.60, 100.0);
    track.AddEpoch(kWeek, 101.0, -36.41, 174.62, 110.0);
    track.AddEpoch(kWeek, 102.0, -36.42, 174.64, 120.0, 5);  // float
}

// Passes the same week and second for both time pairs of the point. The offset is subtracted
// before matching: 101.6 with offset 0.1 is matched at 101.5.
void AddPoint(CollectPointLog& log, const char* label, double second, double offset = 0.0) {
    log.AddCollectPoint(label, kWeek, second, kWeek, second, offset);
}

TEST(AttachTrackEpochs, ExactEpochsAreSharedNotCopied) {
    RecordTrack track;
    AddThreeEpochs(track);
    CollectPointLog log;
    AddPoint(log, "1", 101.0004);  // within a millisecond
    AddPoint(log, "2", 100.0);     // the very first epoch
    AddPoint(log, "3", 102.0);     // the last epoch
    track.BuildCollectPoints(log);
    ASSERT_EQ(log.GetPointCount(), 3);
    // Still three records: a point 0.4 ms off an epoch, or exactly on the first or last one,
    // inserts nothing.
    EXPECT_EQ(track.records.size(), 3u);
    // Compares addresses, since a copy with equal values would pass a comparison by value. Points
    // keep the order they were logged in, so point 0 maps to record 1.
    EXPECT_EQ(log.GetPointAt(0)->GetRecord(0), track.records[1].get());
    EXPECT_EQ(log.GetPointAt(1)->GetRecord(0), track.records[0].get());
    EXPECT_EQ(log.GetPointAt(2)->GetRecord(0), track.records[2].get());
    EXPECT_EQ(track.records[1]->GetMarker(), "1");
    EXPECT_EQ(track.records[1]->GetKind(), 1);
    EXPECT_EQ(log.GetPointAt(1)->GetSolutionTypeName(), "Fix");
}

TEST(AttachTrackEpochs, BetweenEpochsAnInterpolatedEpochJoinsTheTrack) {
    RecordTrack track;
    AddThreeEpochs(track);
    // Copied before matching, because inserted epochs shift the indices: afterwards records[1] is
    // the new epoch at 100.25 and no longer the one at 101.
    const XYZ before = track.records[0]->GetVector(), after = track.records[1]->GetVector();
    const XYZ later = track.records[2]->GetVector();
    CollectPointLog log;
    AddPoint(log, "7", 100.25);
    AddPoint(log, "8", 101.6, 0.1);  // 101.5 after its offset
    track.BuildCollectPoints(log);
    ASSERT_EQ(log.GetPointCount(), 2);
    // Three epochs plus one per point, ordered 100, 100.25, 101, 101.5, 102, which puts the new
    // ones at indices 1 and 3.
    ASSERT_EQ(track.records.size(), 5u);
    const CRecord& a = *track.records[1];
    EXPECT_EQ(log.GetPointAt(0)->GetRecord(0), &a);
    EXPECT_DOUBLE_EQ(a.GetTime(), 100.25);
    EXPECT_EQ(a.GetSolutionType(), kSolutionFix);  // both neighbours fixed
    // The weight is the elapsed share of the interval, (100.25 - 100) / (101 - 100) = 0.25.
    EXPECT_NEAR(a.GetVector().X, before.X + (after.X - before.X) * 0.25, 1e-6);
    EXPECT_NEAR(a.GetVector().Z, before.Z + (after.Z - before.Z) * 0.25, 1e-6);
    EXPECT_EQ(a.GetMarker(), "7");
    const CRecord& b = *track.records[3];
    EXPECT_DOUBLE_EQ(b.GetTime(), 101.5);
    EXPECT_EQ(b.GetSolutionType(), kSolutionSmooth);  // one neighbour only float
    EXPECT_NEAR(b.GetVector().Y, (after.Y + later.Y) / 2, 1e-6);
    // The track stays in time order.
    for (size_t i = 1; i < track.records.size(); ++i)
        EXPECT_LT(track.records[i - 1]->GetTime(), track.records[i]->GetTime());
}

TEST(AttachTrackEpochs, PointsOutsideTheTrajectoryLeaveTheLog) {
    RecordTrack track;
    AddThreeEpochs(track);
    CollectPointLog log;
    AddPoint(log, "early", 99.9);
    AddPoint(log, "inside", 100.5);
    AddPoint(log, "late", 102.1);
    AddPoint(log, "after-late", 101.0);  // a time inside, but after a point past the end
    track.BuildCollectPoints(log);
    // The last point equals an epoch's time and is dropped all the same: once a point lies past
    // the end, the ones logged after it are not matched either.
    ASSERT_EQ(log.GetPointCount(), 1);
    EXPECT_EQ(log.GetPointAt(0)->GetLabel(), "inside");
    // Only the point at 100.5 adds an epoch, 3 + 1 = 4; dropped points leave no trace in the
    // track.
    EXPECT_EQ(track.records.size(), 4u);
}

TEST(AttachTrackEpochs, AcrossTheWeekChange) {
    RecordTrack track;
    // A GPS week has 604800 seconds, so these epochs lie one second before and one second after
    // the change. The point at second 0 is their midpoint, which holds only if week and second are
    // compared together.
    track.AddEpoch(kWeek, 604799.0, -36.40, 174.60, 100.0);
    track.AddEpoch(kWeek + 1, 1.0, -36.41, 174.62, 110.0);
    CollectPointLog log;
    log.AddCollectPoint("w", kWeek + 1, 0.0, kWeek + 1, 0.0, 0.0);
    track.BuildCollectPoints(log);
    ASSERT_EQ(log.GetPointCount(), 1);
    ASSERT_EQ(track.records.size(), 3u);
    const XYZ mid = track.records[1]->GetVector();
    EXPECT_NEAR(mid.X, (track.records[0]->GetVector().X + track.records[2]->GetVector().X) / 2, 1e-6);
}

TEST(AttachTrackEpochs, AnEmptyTrackMatchesNothing) {
    RecordTrack track;
    CollectPointLog log;
    AddPoint(log, "1", 100.0);
    track.BuildCollectPoints(log);
    EXPECT_EQ(log.GetPointCount(), 0);
}

// The project's baselines go through the same rule: an event at the very
// first epoch takes that epoch (no interpolated duplicate joins the track),
// one between epochs an interpolated epoch.
TEST(AttachTrackEpochs, OnABaselineTheFirstEpochIsSharedNotDuplicated) {
    CBaseline baseline;
    for (int i = 0; i < 3; ++i) {
        KinematicEpochSolution s;
        // Packs 4 into the low 16 bits and 12 into the bits from 16 up, giving 786436.
        s.typeAndCount = 4 | (12 << 16);
        s.week = kWeek;
        s.secondOfWeek = 100.0 + i;
        s.latitude = (-36.40 - 0.01 * i) * tooltest::kRadPerDeg;
        s.longitude = (174.60 + 0.02 * i) * tooltest::kRadPerDeg;
        s.height = 100.0 + 10 * i;
        baseline.AddSolutionRecord(XYZ(), &s, nullptr);
    }
    ASSERT_EQ(baseline.GetRecordCount(), 3);
    // Held from before matching, so the later comparisons show that record 0 is the same object
    // and nothing was inserted ahead of it.
    CRecord* first = baseline.GetRecord(0);
    CBaselineTrajectory trajectory(baseline);
    CollectPointLog log;
    AddPoint(log, "1", 100.0);
    AddPoint(log, "2", 101.5);
    trajectory.BuildCollectPoints(log);
    ASSERT_EQ(log.GetPointCount(), 2);
    // Only the point at 101.5 adds a record, which lands at index 2, between 101 and 102.
    EXPECT_EQ(baseline.GetRecordCount(), 4);
    EXPECT_EQ(baseline.GetRecord(0), first);
    EXPECT_EQ(log.GetPointAt(0)->GetRecord(0), first);
    EXPECT_EQ(first->GetMarker(), "1");
    EXPECT_DOUBLE_EQ(baseline.GetRecord(2)->GetTime(), 101.5);
    EXPECT_EQ(log.GetPointAt(1)->GetRecord(0), baseline.GetRecord(2));
}

}  // namespace
