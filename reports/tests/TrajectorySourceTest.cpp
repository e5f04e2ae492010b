// A kinematic baseline's selection as the trajectory exports read it.
#include <gtest/gtest.h>

#include "LineTestSupport.h"
#include "model/Baseline.h"
#include "model/KinematicContext.h"
#include "model/KinematicEpochSolution.h"
#include "model/Record.h"
#include "reports/TrajectoryExport.h"

namespace {

// Feeds a baseline five epochs that alternate between fixed and float, under a context that hides
// float solutions, and checks what MakeTrajectorySource takes from it. The source must hold the
// shown records alone, yet keep for each its position in the full track.
constexpr double kDeg = 3.141592653589793 / 180.0;

class FixedOnly : public KinematicContext {
public:
    // Hiding float epochs is the one change from the default display.
    FixedOnly() { display.showFloat = 0; }
    const RouteDisplay* GetRouteDisplay() const override { return &display; }
    double GetKinematicThreshold() const override { return 3.0; }
    std::string GetGeoidFilePath() const override { return {}; }
    RouteDisplay display;
};

TEST(TrajectorySource, TakesTheSelectedRecordsWithTheirTrackPositions) {
    mtest::MemoryLineEndFile base("30400920", "3040"), rover("07590920", "0759");
    for (mtest::MemoryLineEndFile* f : {&base, &rover}) {
        f->firstDay = 1316 * 7 + 6;
        f->firstSecond = 518400;
        f->lastSecond = 518400 + 3600;
    }
    CBaseline baseline;
    ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, nullptr));
    FixedOnly context;
    const int types[] = {4, 5, 4, 5, 4};  // fixed, float, ...
    for (int i = 0; i < 5; ++i) {
        KinematicEpochSolution s;
        s.typeAndCount = (8 << 16) | types[i];
        s.week = 1316;
        s.secondOfWeek = 518400.0 + i;
        s.latitude = 36.1 * kDeg;
        s.longitude = 140.1 * kDeg;
        s.rms = 0.01;
        baseline.AddSolutionRecord(XYZ(), &s, &context);
    }
    // The context is passed here and when records are added but not to MakeTrajectorySource, so
    // the source relies on a selection already made.
    baseline.BuildDisplayIndex(context);

    const TrajectorySource source = MakeTrajectorySource(baseline, nullptr);
    ASSERT_EQ(source.records.size(), 3u) << "the float epochs are not shown, so not exported";
    EXPECT_EQ(source.records[0].trackIndex, 0);
    // Epochs 0, 2 and 4 remain, so the second exported record has track index 2 and time 518400 +
    // 2.
    EXPECT_EQ(source.records[1].trackIndex, 2);
    EXPECT_EQ(source.records[2].trackIndex, 4);
    EXPECT_EQ(source.records[1].record->GetTime(), 518402.0);
    EXPECT_EQ(source.baseStation, base.GetStation());
}

}  // namespace
