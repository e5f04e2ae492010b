// Drawing of the satellite rows, signal-to-noise charts and residual
// series, checked on a recording canvas for positions, pens and colours.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Coordinates.h"
#include "model/Residual.h"
#include "model/Satellite.h"
#include "platform/testing/RecordingCanvas.h"

namespace {

using platform::Point;
using platform::RGB;
using vtest::CanvasOp;
using vtest::RecordingCanvas;

const platform::COLORREF kGreen = RGB(0, 128, 64);

std::vector<Point> Ends(const CanvasOp& op) {
    return op.points;
}

TEST(TrackBar, BandsAsLinesUsedSpansAsBandAndLabel) {
    CSatellite sat(5);
    sat.AddBandSpan(1, 1100, 1200);
    sat.AddBandSpan(2, 1000, 1300);
    sat.AddBandSpan(3, 1150, 1160);
    const uint16_t codes[] = {1, 1};
    const uint32_t times[] = {1050, 1250};
    sat.AddUsage(2, codes, times);

    RecordingCanvas dc;
    const platform::Pen before = platform::Pen::Solid(RGB(9, 9, 9), 3);
    dc.SelectPen(before);
    sat.DrawTrackBar(&dc, 60, 100, 1000, 0.5, true);

    const auto texts = dc.OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "G05");
    EXPECT_EQ(texts[0].points[0], (Point{60, 100 - 8})) << "centred on the row (cell height 16)";
    EXPECT_EQ(texts[0].state.textAlign, platform::kTaRight | platform::kTaTop);
    EXPECT_EQ(texts[0].state.textColor, kGreen);

    const auto rects = dc.OpsOf(CanvasOp::Kind::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    // Asked for 85,92 - 185,108; a null pen fills one pixel less, as in GDI.
    EXPECT_EQ(rects[0].rect, (platform::Rect{60 + 25, 92, 60 + 124, 107}));
    EXPECT_EQ(rects[0].state.pen.style, platform::PenStyle::Null);
    EXPECT_EQ(rects[0].state.brush, platform::Brush::Solid(RGB(128, 255, 128)));

    const auto lines = dc.OpsOf(CanvasOp::Kind::Lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Ends(lines[0]), (std::vector<Point>{{110, 96}, {160, 96}}));
    EXPECT_EQ(Ends(lines[1]), (std::vector<Point>{{60, 100}, {210, 100}}));
    EXPECT_EQ(Ends(lines[2]), (std::vector<Point>{{135, 104}, {140, 104}}));
    for (const CanvasOp& op : lines) EXPECT_EQ(op.state.pen, platform::Pen::Solid(kGreen, 1));
    EXPECT_EQ(dc.State().pen, before) << "the caller's pen is selected again";
}

TEST(TrackBar, WithoutBands1And2Band0IsDrawnWideAndFoldedOverTheWeekEnd) {
    CSatellite sat(40);
    sat.AddBandSpan(0, 604700, 100);  // runs into the next week
    sat.AddBandSpan(3, 200, 300);     // not drawn without bands 1 and 2
    RecordingCanvas dc;
    sat.DrawTrackBar(&dc, 10, 50, 604000, 0.1, false);
    EXPECT_TRUE(dc.OpsOf(CanvasOp::Kind::Text).empty());
    const auto lines = dc.OpsOf(CanvasOp::Kind::Lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Ends(lines[0]), (std::vector<Point>{{10 + 70, 50}, {10 + 90, 50}}));
    EXPECT_EQ(lines[0].state.pen, platform::Pen::Solid(kGreen, 2));
}

// Records at 0, 2, 4 ... seconds: at 1 pixel per second every second one
// is less than 3 pixels right of the last drawn one.
CSatellite ChartFixture() {
    CSatellite sat(71);
    for (int i = 0; i < 5; ++i) sat.AddObservation(30, 1000 + 2 * i, 2e7, 30 + i, 2e7, 20, 2e7, 60);
    return sat;
}

TEST(BandChart, BarsPerSignalSkipRecordsTooCloseToTheLastOne) {
    const CSatellite sat = ChartFixture();
    struct Case {
        int type;
        std::vector<std::vector<Point>> bars;  // the first drawn record's bars
        size_t count;
    };
    // Rectangle 100..200 x 40..160 (h = 120, 2 px per dB-Hz), t0 = 998, 100 s.
    const Case cases[] = {
        // The record at x 104 has C/N0 31, 20 and 60.
        {1, {{{104, 160}, {104, 98}}}, 2},
        {2, {{{104, 100}, {104, 69}}, {{104, 160}, {104, 140}}}, 4},
        {3, {{{104, 80}, {104, 60}}, {{104, 120}, {104, 107}}, {{104, 160}, {104, 120}}}, 6},
        {4, {}, 0},
    };
    for (const Case& c : cases) {
        RecordingCanvas dc;
        sat.DrawBandChart(c.type, &dc, 100, 40, 200, 160, 998, 100);
        std::vector<CanvasOp> bars;
        for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Lines))
            if (op.state.pen.width == 1) bars.push_back(op);
        ASSERT_EQ(bars.size(), c.count) << "type " << c.type;
        for (size_t i = 0; i < c.bars.size(); ++i) EXPECT_EQ(Ends(bars[i]), c.bars[i]) << "type " << c.type;
        for (const CanvasOp& op : bars) EXPECT_EQ(op.state.pen.color, kGreen);
        if (c.count) {
            // Records at x 102 (not > 100 + 2), 104, 106 (skipped), 108, 110 (skipped).
            EXPECT_EQ(bars.back().points[0].x, 108) << "type " << c.type;
        }
        const auto texts = dc.OpsOf(CanvasOp::Kind::Text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, "信噪比: E01");
        EXPECT_EQ(texts[0].points[0], (Point{150, 20}));
        EXPECT_EQ(texts[0].state.textAlign, platform::kTaCenter | platform::kTaTop);
    }
}

TEST(BandChart, TimeAxisRunsBelowTheChart) {
    const CSatellite sat = ChartFixture();
    RecordingCanvas dc;
    sat.DrawBandChart(1, &dc, 100, 40, 200, 160, 998, 100);
    bool axis = false;
    for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Lines))
        if (op.state.pen.width == 2 && op.points[0].y == 177) axis = true;
    EXPECT_TRUE(axis);
    RecordingCanvas none;
    sat.DrawBandChart(1, &none, 100, 40, 200, 160, 998, 0);
    EXPECT_TRUE(none.Ops().empty()) << "no span, no scale";
}

TEST(ResidualPlot, PointsFoldOverTheWeekAndRepeatsDrawNothing) {
    const uint16_t key = (5 << 8) | 107;
    CResidual early, repeat;
    early.SetTime(990 * 1000);  // 10 s before t0
    early.Add(key, 7);
    repeat.SetTime(1010 * 1000);
    repeat.Add(key, kNoResidual);
    repeat.Add(key, -4);
    repeat.Add((6 << 8) | 106, 1);

    RecordingCanvas dc;
    int16_t value = 99;
    repeat.DrawPoint(key, &dc, 0, 200, 1000, 0.5, true, value);
    EXPECT_EQ(value, -4);
    EXPECT_EQ(dc.State().current, (Point{5, 196}));
    early.DrawPoint(key, &dc, 0, 200, 1000, 0.5, false, value);
    early.DrawPoint(key, &dc, 0, 200, 1000, 0.5, false, value);  // the same point again
    const auto lines = dc.OpsOf(CanvasOp::Kind::Lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Ends(lines[0]), (std::vector<Point>{{5, 196}, {604790 / 2, 207}}));
    EXPECT_EQ(value, 7);

    value = 99;
    early.DrawPoint((9 << 8) | 106, &dc, 0, 200, 1000, 0.5, false, value);
    EXPECT_EQ(value, 99) << "no entry: nothing drawn, nothing written";
    EXPECT_EQ(dc.OpsOf(CanvasOp::Kind::Lines).size(), 1u);
}

TEST(ResidualPlot, Legend) {
    RecordingCanvas dc;
    DrawResidualLegend(0, (5 << 8) | 107, &dc, 400, 1.0, -1.0);
    EXPECT_TRUE(dc.Ops().empty());

    const platform::Font before{"Sans", -12, 400};
    dc.SelectFont(before);
    DrawResidualLegend(3, (5 << 8) | 107, &dc, 400, 12.34567, -0.5);
    const auto boxes = dc.OpsOf(CanvasOp::Kind::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rect, (platform::Rect{150, 10, 649, 39})) << "150,10 - 650,40 with a null pen";
    EXPECT_EQ(boxes[0].state.brush, platform::Brush::Solid(RGB(255, 255, 255)));
    EXPECT_EQ(boxes[0].state.pen.style, platform::PenStyle::Null);
    const auto texts = dc.OpsOf(CanvasOp::Kind::DrawText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "[G05, L2, No. 3 最大值:12.3457 最小值:-0.5000]");
    EXPECT_EQ(texts[0].flags, platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
    EXPECT_EQ(texts[0].state.font.face, "Arial");
    EXPECT_EQ(texts[0].state.font.weight, 600);
    EXPECT_EQ(dc.State().font, before);
}

TEST(RangeAzimuthElevation, AgreesWithTheFullCircleArctangent) {
    const XYZ cases[] = {{100, 100, 50}, {-100, 100, 50}, {-100, -100, 10}, {100, -1, -5},
                         {-2e7, 0, 1e7}, {0, 2e7, 3e6}, {3e6, 0, 2e7}};
    for (const XYZ& v : cases) {
        RAET r;
        r.Set(v);
        EXPECT_DOUBLE_EQ(r.range, std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z));
        EXPECT_NEAR(r.azimuth, std::atan2(v.Y, v.X), 1e-12) << v.X << " " << v.Y;
        EXPECT_NEAR(r.elevation, std::atan2(v.Z, std::hypot(v.X, v.Y)), 1e-12);
    }
}

}  // namespace
