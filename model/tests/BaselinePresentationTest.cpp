// The kinematic baseline's row in the baseline list, its solution shares in
// the property grid and its drawing on the network map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaselineTestSupport.h"
#include "LineTestSupport.h"
#include "model/Baseline.h"
#include "model/CollectPointLog.h"
#include "model/MapRecords.h"
#include "model/RouteDisplay.h"
#include "platform/testing/RecordingCanvas.h"
#include "platform/testing/TestData.h"
#include "platform/ui/MemoryListRows.h"
#include "platform/ui/MemoryPropertyGrid.h"

namespace {

using mtest::MemoryLineEndFile;

constexpr int kWeek = mtest::kGeonetWeek;
constexpr double kSaturday = 6 * 86400.0;
const XYZ kBase(-3978242.4348, 3382841.1715, 3649902.7667);

struct SolvedBaseline : ::testing::Test {
    void SetUp() override {
        for (MemoryLineEndFile* f : {&base, &rover}) {
            f->firstDay = kWeek * 7 + 6;
            f->firstSecond = static_cast<int>(kSaturday);
            f->lastSecond = static_cast<int>(kSaturday) + 3600;
        }
        ASSERT_TRUE(b.Attach(&base, &rover, 0, 100, nullptr));
    }
    void Solve() {
        for (const KinematicEpochSolution& s :
             mtest::ReadRtklibDmsPositions(mtest::GeonetKinematicPositions(), kWeek))
            b.AddSolutionRecord(kBase, &s, nullptr);
        b.OnSolved(nullptr);
    }
    MemoryLineEndFile base{"30400920", "3040"};
    MemoryLineEndFile rover{"07590920", "0759"};
    CBaseline b;
};

TEST_F(SolvedBaseline, AListRowWithoutEpochsLeavesTheShareAndPointsEmpty) {
    platform::MemoryListRows list(8);
    b.FillListRow(nullptr, 2, &list, false);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.RowData(0), &b);
    const std::vector<std::string> expected = {"3", "30400920.05o", "07590920.05o", "01:00:00", "0", "0", "", ""};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(list.Text(0, c), expected[static_cast<size_t>(c)]) << c;
}

TEST_F(SolvedBaseline, AListRowOfASolvedRun) {
    VTEST_REQUIRE_DATA(mtest::GeonetKinematicPositions());
    rover.collectPoints->AddCollectPoint("P1", kWeek, kSaturday + 290, kWeek, kSaturday + 400, 0.0);
    Solve();
    platform::MemoryListRows list(8);
    b.FillListRow(nullptr, 0, &list, false);
    EXPECT_EQ(list.Text(0, 4), "115");
    EXPECT_EQ(list.Text(0, 5), "115");
    EXPECT_EQ(list.Text(0, 6), "100.000%");
    EXPECT_EQ(list.Text(0, 7), "1");
    // An existing row only gets its number rewritten before the columns.
    b.FillListRow(nullptr, 0, &list, true);
    EXPECT_EQ(list.RowCount(), 1);
}

TEST_F(SolvedBaseline, ThePropertyGridShowsTheSharesOfTheExportedEpochs) {
    platform::MemoryPropertyGrid empty;
    EXPECT_EQ(b.FillPropertyGrid(&empty), 0);
    std::vector<std::string> names;
    for (const platform::GridProperty& p : empty.PropertiesOf("解")) {
        names.push_back(p.name);
        EXPECT_EQ(std::get<std::string>(p.value), "0.00") << p.name;
        EXPECT_FALSE(p.editable);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"浮动解比例", "固定解比例", "宽巷解比例", "超宽巷解比例", "其它解比例"}));

    if (!std::filesystem::exists(mtest::GeonetKinematicPositions())) GTEST_SKIP() << "no recorded run";
    Solve();
    platform::MemoryPropertyGrid solved;
    b.FillPropertyGrid(&solved);
    const auto items = solved.PropertiesOf("解");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(std::get<std::string>(items[1].value), "100.00");
    EXPECT_EQ(std::get<std::string>(items[0].value), "0.00");
}

TEST_F(SolvedBaseline, TheBaseArrowDependsOnItsLength) {
    VTEST_REQUIRE_DATA(mtest::GeonetKinematicPositions());
    const MapDrawFlags flags = kDrawAllObjects | kDrawBaselines | kDrawBaselinesFromBase;
    vtest::RecordingCanvas unsolved;
    b.DrawOnMap(&unsolved, flags, false, nullptr);
    EXPECT_TRUE(unsolved.Ops().empty());

    Solve();
    RouteDisplay nothingElse;
    nothingElse.showAllEpochs = nothingElse.showLines = nothingElse.showPointEpochs = nothingElse.showPoints = 0;
    b.SetDisplayStyle(&nothingElse);
    struct Case {
        int endX;
        bool line, head;
    };
    for (const Case c : {Case{20, false, false}, Case{30, true, false}, Case{100, true, true}}) {
        b.SetEndScreenPoint(c.endX, 0);  // the start point is (0, 0): no station
        vtest::RecordingCanvas dc;
        b.DrawOnMap(&dc, flags, false, nullptr);
        const auto lines = dc.OpsOf(vtest::CanvasOp::Kind::Lines);
        ASSERT_EQ(lines.size(), c.line ? 1u : 0u) << c.endX;
        if (c.line) {
            EXPECT_EQ(lines[0].points.front().x, 17);
            EXPECT_EQ(lines[0].points.back().x, c.endX - 17);
            EXPECT_EQ(lines[0].state.pen.style, platform::PenStyle::Dot);
            EXPECT_EQ(lines[0].state.pen.color, 0xFF0000u);  // blue
        }
        const auto heads = dc.OpsOf(vtest::CanvasOp::Kind::Polygon);
        ASSERT_EQ(heads.size(), c.head ? 1u : 0u) << c.endX;
        if (c.head) {
            EXPECT_EQ(heads[0].points[1].x, c.endX - 15);
            EXPECT_EQ(heads[0].points[0].x, c.endX - 29);  // 30 px back at 0.1 rad
        }
    }
    // Without the base-station switch no arrow is drawn.
    vtest::RecordingCanvas dc;
    b.DrawOnMap(&dc, kDrawAllObjects | kDrawBaselines, false, nullptr);
    EXPECT_TRUE(dc.Ops().empty());
    EXPECT_EQ(b.IsDrawnFor(kDrawAllObjects), 0);
    EXPECT_EQ(b.IsDrawnFor(kDrawAllObjects | kDrawBaselines), 1);
}

TEST_F(SolvedBaseline, TheExtentIsTheTracksAndAlwaysValid) {
    VTEST_REQUIRE_DATA(mtest::GeonetKinematicPositions());
    Solve();
    MapExtent extent;
    EXPECT_TRUE(b.GetMapExtent(0, &extent));
    EXPECT_EQ(extent.valid, 1);
    EXPECT_NEAR(extent.minNorth * 180 / 3.141592653589793, 35.16, 0.01);
    EXPECT_LT(extent.minEast, extent.maxEast);
}

TEST_F(SolvedBaseline, TheQualityPlotNeedsSixtyOnePixels) {
    vtest::RecordingCanvas low;
    double pixelsPerSecond = -1;
    int startTime = -1;
    b.DrawQualityPlot(&low, {0, 0, 360, 60}, 0, pixelsPerSecond, startTime);
    EXPECT_TRUE(low.Ops().empty());
    EXPECT_EQ(pixelsPerSecond, -1);

    vtest::RecordingCanvas dc;
    b.DrawQualityPlot(&dc, {0, 0, 360, 61}, 0, pixelsPerSecond, startTime);
    EXPECT_EQ(startTime, static_cast<int>(kSaturday));
    EXPECT_DOUBLE_EQ(pixelsPerSecond, 0.1);  // 360 px over the hour
    std::vector<std::string> texts;
    for (const auto& op : dc.OpsOf(vtest::CanvasOp::Kind::Text)) texts.push_back(op.text);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{"RMS", "0", "0.050", "0.025"}));
    const auto labels = dc.OpsOf(vtest::CanvasOp::Kind::Text);
    EXPECT_EQ(labels[1].points.front().y, 61 - 25);
    EXPECT_EQ(labels[2].points.front().y, 25);
}

}  // namespace
