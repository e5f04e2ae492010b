#include "reports/SatChart.h"

#include <gtest/gtest.h>

#include "model/Satellite.h"
#include "platform/testing/RecordingCanvas.h"

namespace {

using vtest::CanvasOp;
using vtest::RecordingCanvas;

const platform::COLORREF kRed = platform::RGB(255, 0, 0);

// The red lines of the crossed-out boxes.
std::vector<CanvasOp> RedLines(const RecordingCanvas& dc) {
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Lines))
        if (op.state.pen == platform::Pen::Solid(kRed, 1)) out.push_back(op);
    return out;
}

TEST(SatChart, RowsRunInIdOrderWithTheNewestOfEqualIdsFirst) {
    CSatellite a(5), b(3), c(5);
    for (CSatellite* s : {&a, &b, &c}) s->AddBandSpan(0, 1000, 2000);
    a.AddBandSpan(4, 1100, 1200);  // only a's row is crossed out
    SatChart chart;
    chart.Add(&a);
    chart.Add(&b);
    chart.Add(&c);
    RecordingCanvas dc;
    chart.Draw(dc, {0, 0, 874, 75});
    // Row height (75 - 20) / 3 = 18; rows: b (3), c (5), a (5).
    ASSERT_EQ(chart.GetMarkerBoxes().size(), 1u);
    EXPECT_EQ(chart.GetMarkerBoxes()[0].top, 2 * 18 + 9 - 10);
}

TEST(SatChart, LayoutSpansTheEarliestToTheLatestTrackingTime) {
    CSatellite a(1), b(2);
    a.AddBandSpan(0, 1000, 2500);
    b.AddBandSpan(0, 1500, 3000);
    b.AddBandSpan(4, 1500, 1700);
    b.AddBandSpan(4, 2000, 2100);
    SatChart chart;
    chart.Add(&a);
    chart.Add(&b);
    RecordingCanvas dc;
    chart.Draw(dc, {0, 0, 874, 50});
    EXPECT_EQ(chart.GetEarliestStart(), 1000);
    EXPECT_EQ(chart.GetLatestEnd(), 3000);
    EXPECT_NEAR(chart.GetScale(), 834.0 / 2000.0, 1e-7);
    EXPECT_EQ(chart.GetRowHeight(), 15);
    // Row 1 centre 22; x = trunc((t - 1000) x scale) + 30, the scale in
    // single precision (0.41699999...), so 1000 s lands on 446, not 447.
    ASSERT_EQ(chart.GetMarkerBoxes().size(), 2u);
    EXPECT_EQ(chart.GetMarkerBoxes()[0], (platform::Rect{238, 12, 321, 32}));
    EXPECT_EQ(chart.GetMarkerBoxes()[1], (platform::Rect{446, 12, 488, 32}));
    // Each box: four sides and both diagonals in red.
    const auto lines = RedLines(dc);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[4].points, (std::vector<platform::Point>{{238, 12}, {321, 32}}));
    EXPECT_EQ(lines[5].points, (std::vector<platform::Point>{{321, 12}, {238, 32}}));
    // The PRN labels of both rows.
    std::vector<std::string> labels;
    for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Text)) labels.push_back(op.text);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], "G01");
    EXPECT_EQ(labels[1], "G02");
}

TEST(SatChart, OneSatelliteInATwentyFivePixelChartHasAFivePixelRow) {
    CSatellite a(1);
    a.AddBandSpan(0, 100, 200);
    SatChart chart;
    chart.Add(&a);
    RecordingCanvas dc;
    chart.Draw(dc, {0, 0, 874, 25});
    EXPECT_EQ(chart.GetRowHeight(), 5);
}

TEST(SatChart, EmptyChartDrawsNothing) {
    SatChart chart;
    RecordingCanvas dc;
    chart.Draw(dc, {0, 0, 874, 100});
    EXPECT_TRUE(dc.Ops().empty());
    CSatellite a(1);
    chart.Add(&a);
    chart.Clear();
    chart.Draw(dc, {0, 0, 874, 100});
    EXPECT_TRUE(dc.Ops().empty());
}

// A vector of one epoch has no time span to divide: the chart is drawn at
// zero scale instead of at an infinite one.
TEST(SatChart, SingleEpochChartDoesNotDivideByZero) {
    CSatellite a(1);
    a.AddBandSpan(0, 5000, 5000);
    a.AddBandSpan(4, 5000, 5000);
    SatChart chart;
    chart.Add(&a);
    RecordingCanvas dc;
    chart.Draw(dc, {0, 0, 874, 25});
    EXPECT_EQ(chart.GetScale(), 0.0);
    ASSERT_EQ(chart.GetMarkerBoxes().size(), 1u);
    EXPECT_EQ(chart.GetMarkerBoxes()[0].left, 30);
    EXPECT_EQ(chart.GetMarkerBoxes()[0].right, 30);
}

}  // namespace
