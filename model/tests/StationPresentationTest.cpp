// The station's list row, map symbol, hit test and results text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/ActiveProject.h"
#include "model/Station.h"
#include "model/tests/StationTestSupport.h"
#include "platform/testing/RecordingCanvas.h"
#include "platform/ui/MemoryListRows.h"

namespace {

// Installs a project as the active one for the test's lifetime.
struct ActiveScope {
    explicit ActiveScope(const ProjectGeodesy* p) : previous(SetActiveProjectGeodesy(p)) {}
    ~ActiveScope() { SetActiveProjectGeodesy(previous); }
    const ProjectGeodesy* previous;
};

std::string TextOf(const CStation& s, int mode, const ProjectGeodesy* project) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    s.WriteCoordinateText(mode, f, project);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

TEST(StationPresentation, ListRowStatusByConstraint) {
    mtest::FakeProject project = mtest::MakeLocalProject();
    ActiveScope active(&project);
    mtest::FakeStationFile file("P1", BLH(0.85, 0.16, 300), 1.5);
    struct Case {
        int active, kind, fromXyz;
        const char* status;
    };
    const Case cases[] = {{0, 0, 0, "未知点"},   {1, kKnownNE, 0, "固定xy"}, {1, kKnownNEH, 0, "固定xyH"},
                          {1, kKnownHeight, 0, "固定H"}, {1, kKnownBLH, 0, "固定BLH"}, {1, kKnownBLH, 1, "固定XYZ"},
                          {1, kKnownBL, 0, "固定BL"}};
    for (const Case& c : cases) {
        CStation s;
        s.AttachObsFile(&file);
        s.SetKnownRecord(c.kind, 0.85, 0, 0.16, 0, 300, 0);
        s.SetKnownActive(c.active);
        s.SetKnownFromXyz(c.fromXyz);
        platform::MemoryListRows list(11);
        s.FillListRow(nullptr, 4, &list, false);
        ASSERT_EQ(list.RowCount(), 1);
        EXPECT_EQ(list.RowData(0), &s);
        EXPECT_EQ(list.Image(0), 16);
        EXPECT_EQ(list.Text(0, 0), "5");
        EXPECT_EQ(list.Text(0, 1), "P1");
        EXPECT_EQ(list.Text(0, 4), c.status);
        EXPECT_FALSE(list.Text(0, 8).empty());
    }
    // A rover shows only its number, name and times.
    CStation rover;
    rover.AttachObsFile(&file);
    rover.SetRole(kStationRover);
    platform::MemoryListRows list(11);
    rover.FillListRow(nullptr, 0, &list, false);
    EXPECT_EQ(list.Text(0, 4), "");
}

TEST(StationPresentation, HitTestIsAManhattanDistanceBelow11AndTakesBackTheHighlight) {
    CStation s;
    s.SetPosition(0.0, 0.0, 0.0);
    MapTransform t;
    t.screenX = 100;
    t.screenY = 100;
    s.UpdateScreenPos(t);
    StationDrawContext ctx;
    vtest::RecordingCanvas dc;
    EXPECT_EQ(s.HitTest(106, 104, &dc, 1, ctx), 1);  // 10 away
    EXPECT_EQ(s.HitTest(107, 104, &dc, 1, ctx), 0);  // 11 away
    s.DrawSymbol(&dc, true, ctx, true);
    EXPECT_TRUE(s.IsHighlighted());
    const size_t before = dc.Ops().size();
    EXPECT_EQ(s.HitTest(100, 100, &dc, 0, ctx), 1);  // still under the pointer
    EXPECT_TRUE(s.IsHighlighted());
    EXPECT_EQ(s.HitTest(300, 300, &dc, 1, ctx), 0);  // left it: drawn normally again
    EXPECT_FALSE(s.IsHighlighted());
    EXPECT_GT(dc.Ops().size(), before);
}

TEST(StationPresentation, ErrorEllipseAxesAreLimitedTo500Pixels) {
    mtest::FakeProject project = mtest::MakeLocalProject();
    project.freeDone = true;
    CStation s;
    s.SetInAdjustment(1);
    const double cov[6] = {1e-10, 1e-12, 1e-4, 0, 0, 0};  // 1e-5 rad north: far beyond 500 pixels
    s.SetFreeCovariance(cov);
    StationDrawContext ctx;
    ctx.flags = kDrawStationEllipse;
    ctx.magnification = 1024;
    ctx.project = &project;
    vtest::RecordingCanvas dc;
    s.DrawSymbol(&dc, false, ctx, true);
    const auto curves = dc.OpsOf(vtest::CanvasOp::Kind::Bezier);
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_EQ(curves[0].points.size(), 13u);
    // Orientation 0 (the variances differ: the arc tangent of 0 covariance):
    // the first point is minus half the 500-pixel major axis.
    EXPECT_EQ(curves[0].points[0].x + curves[0].points[6].x, 0);
    EXPECT_EQ(std::abs(curves[0].points[0].y - curves[0].points[6].y) +
                  std::abs(curves[0].points[0].x - curves[0].points[6].x),
              500);
}

TEST(StationPresentation, ResultsTextOfAStationWithoutResults) {
    mtest::FakeProject project = mtest::MakeLocalProject();
    CStation s;
    s.SetName("P1");
    s.SetPosition(0.0, 0.0, 12.5);
    const std::string text = TextOf(s, 0, &project);
    const std::string lat = BLH(0, 0, 0).LatitudeText(5), lon = BLH(0, 0, 0).LongitudeText(5);
    EXPECT_EQ(text, "站点:               P1\n"
                    "固定类型: None\n"
                    "单点: " + lat + "   " + lon + "      12.5000\n"
                    "自由网: \n"
                    "三维约束: None\n"
                    "二维约束: None\n"
                    "高: None\n\n");
    EXPECT_EQ(TextOf(s, 1, &project), "P1\n单点: " + lat + "   " + lon + "      12.5000\n\n");
    EXPECT_EQ(TextOf(s, 7, &project), "");
}
