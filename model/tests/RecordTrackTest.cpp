// A kinematic baseline's trajectory: smoothing of code epochs, display
// thinning, counting, archiving and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "ModelTestSupport.h"
#include "StationTestSupport.h"
#include "model/ModelClasses.h"
#include "model/Record.h"
#include "model/RecordTrack.h"
#include "model/RouteDisplay.h"
#include "platform/testing/RecordingCanvas.h"

namespace {

using vtest::CanvasOp;
using vtest::RecordingCanvas;

constexpr int kFix = 4, kFloat = 5, kSingle = 1;  // solver codes
const XYZ kBase(-3978241.958, 3382840.234, 3649900.853);

// A record at a second of week whose vector from the base is given.
CRecord* MakeRecord(int solverType, double second, XYZ vector, XYZ speed = {}, double rms = 0.01) {
    const BLH rover(kBase + vector);
    KinematicEpochSolution s = mtest::Solution(solverType, 8, 1316, second, rover.B, rover.L, rover.H);
    s.rms = rms;
    s.speed[0] = static_cast<int32_t>(speed.X);
    s.speed[1] = static_cast<int32_t>(speed.Y);
    s.speed[2] = static_cast<int32_t>(speed.Z);
    auto* r = new CRecord;
    EXPECT_TRUE(r->FillFromSolution(kBase, kBase, s));
    return r;
}

void ExpectVector(const CRecord& r, XYZ expected) {
    EXPECT_NEAR(r.GetVector().X, expected.X, 1e-6);
    EXPECT_NEAR(r.GetVector().Y, expected.Y, 1e-6);
    EXPECT_NEAR(r.GetVector().Z, expected.Z, 1e-6);
}

const BLH kBaseBlh(kBase);

TEST(RecordTrackSmoothing, ASingleBetweenTwoFixesTakesTheirMiddle) {
    RecordTrack track;
    track.Add(MakeRecord(kFix, 0, {0, 0, 0}, {1000, 2001, -3}, 0.01));
    track.Add(MakeRecord(kSingle, 1, {5, 5, 5}, {}, 3.0));
    track.Add(MakeRecord(kFix, 2, {2, 4, 6}, {2000, 4000, 0}, 0.03));
    track.SmoothSingleEpochs(kBaseBlh);
    const CRecord& s = *track.GetRecord(1, 1);
    EXPECT_EQ(s.GetSolutionType(), 101);
    ExpectVector(s, {1, 2, 3});
    EXPECT_EQ(s.GetRms(), 0.03) << "the following record's rms, not a mean";
    EXPECT_EQ(s.GetSpeedMm()[0], 1500);
    EXPECT_EQ(s.GetSpeedMm()[1], 3000);  // 3000.5 truncated
    EXPECT_EQ(s.GetSpeedMm()[2], -1);    // -1.5 truncated towards zero
    // The position follows the new vector.
    const BLH expected(kBase + XYZ(1, 2, 3));
    EXPECT_NEAR(s.GetPositionRecord().B, expected.B, 1e-11);
}

TEST(RecordTrackSmoothing, AFirstSingleRunsBackFromTheFloatAfterIt) {
    RecordTrack track;
    track.Add(MakeRecord(kSingle, 10, {50, 0, 0}));
    track.Add(MakeRecord(kFloat, 11, {3, 0, 0}, {1000, 0, 0}, 0.2));
    track.SmoothSingleEpochs(kBaseBlh);
    const CRecord& s = *track.GetRecord(1, 0);
    EXPECT_EQ(s.GetSolutionType(), 101);
    ExpectVector(s, {2, 0, 0});
    EXPECT_EQ(s.GetSpeedMm()[0], 1000);
    EXPECT_EQ(s.GetRms(), 0.2);
}

TEST(RecordTrackSmoothing, OnlyTheSingleNextToACarrierEpochIsFilled) {
    RecordTrack track;
    track.Add(MakeRecord(kSingle, 0, {9, 9, 9}));
    track.Add(MakeRecord(kSingle, 1, {9, 9, 9}));
    track.Add(MakeRecord(kFix, 2, {2, 0, 0}, {0, 1000, 0}));
    track.SmoothSingleEpochs(kBaseBlh);
    EXPECT_EQ(track.GetRecord(1, 0)->GetSolutionType(), kSolutionSingle);
    EXPECT_EQ(track.GetRecord(1, 1)->GetSolutionType(), 101);
    ExpectVector(*track.GetRecord(1, 1), {2, -1, 0});

    RecordTrack forward;
    forward.Add(MakeRecord(kFix, 0, {0, 0, 0}, {0, 0, 2000}));
    forward.Add(MakeRecord(kSingle, 1, {9, 9, 9}));
    forward.Add(MakeRecord(kSingle, 2, {9, 9, 9}));
    forward.SmoothSingleEpochs(kBaseBlh);
    ExpectVector(*forward.GetRecord(1, 1), {0, 0, 2});
    EXPECT_EQ(forward.GetRecord(1, 2)->GetSolutionType(), kSolutionSingle) << "its neighbour is 101 by then";
}

TEST(RecordTrackSmoothing, ALoneSingleStaysSingle) {
    RecordTrack track;
    track.Add(MakeRecord(kSingle, 0, {1, 1, 1}));
    track.SmoothSingleEpochs(kBaseBlh);
    EXPECT_EQ(track.GetRecord(1, 0)->GetSolutionType(), kSolutionSingle);
}

TEST(RecordTrackSmoothing, NeighboursAtOneTimeDoNotDivideByZero) {
    RecordTrack track;
    track.Add(MakeRecord(kFix, 5, {1, 0, 0}, {1000, 0, 0}));
    track.Add(MakeRecord(kSingle, 5, {9, 9, 9}));
    track.Add(MakeRecord(kFix, 5, {3, 0, 0}));
    track.SmoothSingleEpochs(kBaseBlh);
    const XYZ v = track.GetRecord(1, 1)->GetVector();
    EXPECT_FALSE(std::isnan(v.X));
    ExpectVector(*track.GetRecord(1, 1), {1, 0, 0});
}

std::vector<int> Hidden(const RecordTrack& t) {
    std::vector<int> hidden;
    for (int i = 0; i < t.GetCount(1); ++i) hidden.push_back(t.GetRecord(1, i)->IsHidden() ? 1 : 0);
    return hidden;
}

TEST(RecordTrackFilter, TimeDistanceAndCountThinTheDisplay) {
    RecordTrack byTime;
    for (int s = 100; s <= 110; ++s) byTime.Add(MakeRecord(kFix, s, {double(s), 0, 0}));
    byTime.GetRecord(1, 0)->SetHidden(1);  // the first keeps its flag
    byTime.ApplyFilter(kFilterTime, 5.7);
    EXPECT_EQ(Hidden(byTime), (std::vector<int>{1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}));

    // Vectors set exactly: the distance 10 between 11 and 21 is the limit itself.
    const auto exact = [](double x) {
        CRecord* r = MakeRecord(kFix, x, {x, 0, 0});
        const int32_t still[3] = {0, 0, 0};
        r->SetSmoothed(XYZ(x, 0, 0), still, 0.01);
        return r;
    };
    RecordTrack byDistance;
    for (double x : {1.0, 5.0, 11.0, 15.0, 21.0}) byDistance.Add(exact(x));
    byDistance.ApplyFilter(kFilterDistance, 10.0);
    EXPECT_EQ(Hidden(byDistance), (std::vector<int>{0, 1, 0, 1, 0}));

    RecordTrack zeroFirst;
    for (double x : {0.0, 5.0, 20.0}) zeroFirst.Add(exact(x));
    zeroFirst.GetRecord(1, 1)->SetHidden(1);
    zeroFirst.ApplyFilter(kFilterDistance, 10.0);
    EXPECT_EQ(Hidden(zeroFirst), (std::vector<int>{0, 1, 0})) << "a zero first vector leaves prev unset";

    RecordTrack byCount;
    for (int i = 0; i < 7; ++i) byCount.Add(MakeRecord(kFix, i, {1, 0, 0}));
    byCount.GetRecord(1, 4)->SetName("P1");
    byCount.ApplyFilter(kFilterRecords, 3);
    EXPECT_EQ(Hidden(byCount), (std::vector<int>{0, 1, 1, 0, 0, 1, 0}));
    byCount.ApplyFilter(kFilterRecords, 0);
    EXPECT_EQ(Hidden(byCount), (std::vector<int>(7, 0))) << "an interval below 1 thins nothing";
    byCount.ApplyFilter(kFilterMarkedOnly, 0);
    EXPECT_EQ(Hidden(byCount), (std::vector<int>{1, 1, 1, 1, 0, 1, 1}));
    byCount.ApplyFilter(kFilterNone, 0);
    EXPECT_EQ(Hidden(byCount), (std::vector<int>(7, 0)));
}

TEST(RecordTrackList, DisplayIndexCountsAndRemoval) {
    RecordTrack track;
    for (int type : {kFix, kFloat, kSingle, 3, 8, kFix}) track.Add(MakeRecord(type, track.GetCount(1), {1, 0, 0}));
    int total, floats, fixes, wide, extra, other;
    track.CountByType(total, floats, fixes, wide, extra, other);
    EXPECT_EQ((std::vector<int>{total, floats, fixes, wide, extra, other}), (std::vector<int>{6, 1, 2, 1, 1, 1}));

    RouteDisplay fixedOnly;
    fixedOnly.showFloat = fixedOnly.showCode = fixedOnly.showWideLane = fixedOnly.showExtraWideLane = 0;
    EXPECT_EQ(track.BuildDisplayIndex(&fixedOnly, 1.0), 2);
    CRecord* lastFix = track.GetRecord(1, 5);
    EXPECT_EQ(track.GetRecord(0, 1), lastFix);
    EXPECT_EQ(track.GetRecord(0, 2), nullptr);
    EXPECT_EQ(track.IndexOf(lastFix), 5);

    track.RemoveAt(0, 0);  // the first fix, through the display index
    EXPECT_EQ(track.GetCount(1), 5);
    EXPECT_EQ(track.GetCount(0), 1);
    EXPECT_THROW(track.RemoveAt(1, 5), std::out_of_range);
    EXPECT_THROW(track.RemoveAt(0, 1), std::out_of_range);
    track.RemoveSeveral(1, {0, 1});
    EXPECT_EQ(track.GetCount(1), 3);
    EXPECT_EQ(track.GetRecord(1, 0)->GetSolutionType(), kSolutionWideFix) << "removed from the last index first";
}

TEST(RecordTrackList, ExtentAndScreenPointOfAnEmptyTrack) {
    RecordTrack track;
    double a, b, c, d;
    track.GetExtent(a, b, c, d);
    EXPECT_EQ((std::vector<double>{a, b, c, d}), (std::vector<double>{4.0, -4.0, 4.0, -4.0}));
    int point[2] = {7, 7};
    EXPECT_FALSE(track.UpdateScreenPos(MapTransform{}, point));
    EXPECT_EQ(point[0], 7);

    track.Add(MakeRecord(kFix, 0, {100, 0, 0}));
    track.Add(MakeRecord(kFix, 1, {0, 100, 0}));
    track.GetExtent(a, b, c, d);
    EXPECT_LT(a, b);
    EXPECT_LT(c, d);
    track.GetRecord(1, 1)->SetHidden(1);
    track.GetExtent(a, b, c, d);
    EXPECT_EQ(a, b) << "hidden records do not count";
}

TEST(RecordTrackArchive, RecordsRoundTripAndTakeTheirParent) {
    RegisterModelClasses();
    RecordTrack track;
    track.Add(MakeRecord(kFix, 1, {1, 2, 3}));
    track.Add(MakeRecord(kFloat, 2, {4, 5, 6}));
    platform::Archive out;
    track.Serialize(out, nullptr);
    CRecord owner;
    platform::Archive in(out.Bytes());
    RecordTrack loaded;
    loaded.Serialize(in, &owner);
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(loaded.GetCount(1), 2);
    EXPECT_EQ(loaded.GetRecord(1, 1)->GetParent(), &owner);
    EXPECT_EQ(loaded.GetRecord(1, 1)->GetSolutionType(), kSolutionFloat);

    const std::vector<uint8_t> cut(out.Bytes().begin(), out.Bytes().end() - 10);
    platform::Archive shortIn(cut);
    RecordTrack broken;
    EXPECT_THROW(broken.Serialize(shortIn, &owner), platform::ArchiveError);
}

// A fixed record that lands on screen point (x, y) under PlaceTransform.
CRecord* MakePlaced(int x, int y, int kind = 0, const std::string& name = "") {
    const auto at = [](int v) { return (v + (v >= 0 ? 0.5 : -0.5)) * 1e-6; };
    const BLH where(at(-y), at(x), 0);
    XYZ p;
    p.FromBLH(where);
    KinematicEpochSolution s = mtest::Solution(kFix, 8, 1316, 0, where.B, where.L, where.H);
    auto* r = new CRecord;
    EXPECT_TRUE(r->FillFromSolution(p, p, s));
    r->SetKind(kind);
    r->SetName(name);
    return r;
}
const MapTransform kPlace{0, 0, 1e6, 0, 0};
const RouteDisplay kShowAll{0, 1, 1, 1, 1, 1, 1, 1, 1};

std::vector<CanvasOp> TrackLines(const RecordingCanvas& dc) { return dc.OpsOf(CanvasOp::Kind::Lines); }

TEST(RecordTrackDrawing, TheTrackLineGetsAnArrowOnlyFromThreePoints) {
    RecordTrack two;
    two.Add(MakePlaced(0, 0, 1));
    two.Add(MakePlaced(50, 0, 1));
    int point[2];
    ASSERT_TRUE(two.UpdateScreenPos(kPlace, point));
    EXPECT_EQ(point[0], 0);
    RecordingCanvas dc;
    two.DrawTrackLine(&dc, &kShowAll, 1.0, "base-rover");
    ASSERT_EQ(TrackLines(dc).size(), 1u);
    EXPECT_EQ(TrackLines(dc)[0].points, (std::vector<platform::Point>{{0, 0}, {50, 0}}));
    EXPECT_TRUE(dc.OpsOf(CanvasOp::Kind::Polygon).empty());
    const auto caption = dc.OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(caption.size(), 1u);
    EXPECT_EQ(caption[0].text, "base-rover");
    EXPECT_EQ(caption[0].points[0], (platform::Point{25, -2}));

    two.Add(MakePlaced(100, 0, 1));
    two.UpdateScreenPos(kPlace, point);
    RecordingCanvas three;
    two.DrawTrackLine(&three, &kShowAll, 1.0, "");
    EXPECT_EQ(three.OpsOf(CanvasOp::Kind::Polygon).size(), 1u);
}

TEST(RecordTrackDrawing, TheArrowPointsAlongTheTrackInEveryDirection) {
    // East and north up the screen were drawn backwards by the tangent rule.
    for (const platform::Point step : {platform::Point{40, 0}, platform::Point{0, -40}, platform::Point{-40, 0},
                                       platform::Point{0, 40}, platform::Point{30, 30}, platform::Point{-30, -30}}) {
        RecordTrack track;
        for (int i = 0; i < 3; ++i) track.Add(MakePlaced(step.x * i, step.y * i, 1));
        int point[2];
        track.UpdateScreenPos(kPlace, point);
        RecordingCanvas dc;
        track.DrawTrackLine(&dc, &kShowAll, 1.0, "");
        const auto head = dc.OpsOf(CanvasOp::Kind::Polygon);
        ASSERT_EQ(head.size(), 1u);
        const platform::Point tip = head[0].points[1];
        EXPECT_EQ(tip, (platform::Point{2 * step.x, 2 * step.y}));
        // Both wings lie behind the tip, towards the earlier points.
        for (const platform::Point wing : {head[0].points[0], head[0].points[2]}) {
            const int along = (wing.x - tip.x) * step.x + (wing.y - tip.y) * step.y;
            EXPECT_LT(along, 0) << step.x << "," << step.y;
        }
    }
}

TEST(RecordTrackDrawing, PointEpochsOfOneNameAreJoinedThickOthersBreakTheLine) {
    RecordTrack track;
    track.Add(MakePlaced(0, 0, 0, "A"));
    track.Add(MakePlaced(10, 0, 0, "A"));
    track.Add(MakePlaced(20, 0, 0, "B"));
    track.Add(MakePlaced(30, 0, 1));
    int point[2];
    track.UpdateScreenPos(kPlace, point);
    RecordingCanvas dc;
    track.DrawTrackLine(&dc, &kShowAll, 1.0, "");
    const auto lines = TrackLines(dc);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points, (std::vector<platform::Point>{{0, 0}, {10, 0}}));
    EXPECT_EQ(lines[0].state.pen.width, 2);
    EXPECT_EQ(lines[1].points, (std::vector<platform::Point>{{20, 0}, {30, 0}}));
    EXPECT_EQ(lines[1].state.pen.width, 1);
}

TEST(RecordTrackDrawing, GroupLinesJoinTheRecordsOfEachGroup) {
    RecordTrack track;
    for (int i = 0; i < 3; ++i) track.Add(MakePlaced(10 * i, 0, 2));
    int point[2];
    track.UpdateScreenPos(kPlace, point);
    RecordingCanvas dc;
    track.DrawGroupLines(&dc, &kShowAll, 1.0, 0);
    for (const CanvasOp& op : TrackLines(dc))
        EXPECT_NE(op.points, (std::vector<platform::Point>{{0, 0}, {10, 0}}))
            << "records without a group label draw markers only";
}

TEST(RecordTrackDrawing, TheRmsCurveFollowsFixesAndLiftsElsewhere) {
    RecordTrack track;
    track.Add(MakeRecord(kFix, 100, {1, 0, 0}, {}, 0.01));
    track.Add(MakeRecord(kFix, 110, {1, 0, 0}, {}, 0.02));
    track.Add(MakeRecord(kFloat, 120, {1, 0, 0}, {}, 0.02));
    track.Add(MakeRecord(kFix, 130, {1, 0, 0}, {}, 0.03));
    track.Add(MakeRecord(kFix, 140, {1, 0, 0}, {}, 9.0));
    RecordingCanvas dc;
    track.DrawFixRmsCurve(&dc, 100, platform::Rect{10, 20, 500, 220}, 2.0, 1000.0);
    const auto lines = TrackLines(dc);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points, (std::vector<platform::Point>{{10, 210}, {30, 200}}));
    EXPECT_EQ(lines[1].points, (std::vector<platform::Point>{{70, 190}, {90, 20}})) << "clamped at the top";
}

}  // namespace
