// Epoch markers on the map: shapes by kind, the colour by solution type or
// selection, one marker for repeats on one pixel, names, the display
// filter, and the collected points' markers.
#include <gtest/gtest.h>

#include "StationTestSupport.h"
#include "model/CollectPointLog.h"
#include "model/Record.h"
#include "model/RouteDisplay.h"
#include "platform/testing/RecordingCanvas.h"

namespace {

using Kind = vtest::CanvasOp::Kind;

const XYZ kBase(4157177.0, 671230.0, 4774767.0);

std::unique_ptr<CRecord> At(int type, int kind, int x, int y, double rms = 0.01, const std::string& name = "") {
    auto s = mtest::Solution(type, 6, 2000, 10, 0.85, 0.16, 300);
    s.rms = rms;
    auto r = std::make_unique<CRecord>();
    r->FillFromSolution(kBase, kBase, s);
    r->SetKind(kind);
    r->SetName(name);
    // Screen origin at the wanted pixel, record at the map origin.
    const BLH p = r->GetPositionRecord();
    r->UpdateScreenPos(MapTransform{p.B, p.L, 1.0, x, y});
    return r;
}

TEST(EpochMarker, ShapesByKind) {
    struct Case {
        int kind;
        int lines;  // two-point line segments
        int ellipses;
        int rectangles;
        int halfSize;
        platform::COLORREF colour;
    };
    const Case cases[] = {
        {0, 2, 0, 0, 3, 0x123456}, {1, 2, 0, 0, 3, 0x123456}, {2, 2, 0, 0, 5, 0x123456},
        {3, 0, 1, 0, 5, 0x123456}, {4, 2, 0, 1, 5, 0x123456}, {7, 0, 0, 1, 3, 0x0080FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        vtest::RecordingCanvas dc;
        DrawEpochMarker(&dc, c.kind, 100, 200, 0x123456);
        const auto lines = dc.OpsOf(Kind::Lines);
        EXPECT_EQ(lines.size(), static_cast<size_t>(c.lines));
        EXPECT_EQ(dc.OpsOf(Kind::Ellipse).size(), static_cast<size_t>(c.ellipses));
        const auto rects = dc.OpsOf(Kind::Rectangle);
        ASSERT_EQ(rects.size(), static_cast<size_t>(c.rectangles));
        if (!rects.empty()) {
            EXPECT_EQ(rects[0].rect.left, 100 - c.halfSize);
            EXPECT_EQ(rects[0].rect.bottom, 200 + c.halfSize);
        }
        if (c.kind <= 2) {
            EXPECT_EQ(lines[0].points[0].x, 100 - c.halfSize);
            EXPECT_EQ(lines[0].points[1].y, 200 + c.halfSize);
        }
        if (c.kind == 4) {
            EXPECT_EQ(lines[0].points[0].x, 100 - 4) << "the cross inside the square is 8 wide";
        }
        for (const auto& op : dc.Ops()) {
            EXPECT_EQ(op.state.pen.color, c.colour);
            EXPECT_EQ(op.state.pen.width, 2);
        }
        EXPECT_EQ(dc.State().pen, platform::Pen()) << "the pen is put back";
    }
}

TEST(EpochMarker, RepeatsOnOnePixelDrawOnce) {
    const RouteDisplay settings;
    vtest::RecordingCanvas dc;
    const auto a = At(4, 0, 50, 60);
    const auto b = At(4, 0, 50, 60);
    const auto named = At(4, 1, 50, 60, 0.01, "PT1");
    a->DrawRecord(&dc, &settings, 0);
    const size_t afterFirst = dc.Ops().size();
    ASSERT_GT(afterFirst, 0u);
    b->DrawRecord(&dc, &settings, 0);
    EXPECT_EQ(dc.Ops().size(), afterFirst) << "same colour, same pixel";
    named->DrawRecord(&dc, &settings, 0);
    const auto circles = dc.OpsOf(Kind::Ellipse);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].rect.right - circles[0].rect.left, 10);
    const size_t afterNamed = dc.Ops().size();
    b->DrawRecord(&dc, &settings, 0);
    EXPECT_GT(dc.Ops().size(), afterNamed) << "a named record in between makes the next draw again";
    EXPECT_EQ(dc.Ops().back().state.pen.color, settings.fixColour);
}

TEST(EpochMarker, SelectedOrHighlightedInRedAndNames) {
    RouteDisplay settings;
    settings.showNames = 1;
    vtest::RecordingCanvas dc;
    const auto selected = At(5, 0, 10, 10);
    selected->SetSelected(1);
    selected->DrawRecord(&dc, &settings, 0);
    EXPECT_EQ(dc.Ops().back().state.pen.color, 0x0000FFu);

    dc.Clear();
    const auto named = At(4, 2, 30, 40, 0.01, "P7");
    named->DrawRecord(&dc, &settings, 0);
    const auto texts = dc.OpsOf(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "P7");
    EXPECT_EQ(texts[0].points[0].y, 35);
    EXPECT_EQ(texts[0].state.textAlign, platform::kTaCenter);
    EXPECT_EQ(dc.State().textAlign, platform::kTaLeft) << "the alignment is put back";

    dc.Clear();
    named->DrawRecord(&dc, &settings, 1);
    EXPECT_TRUE(dc.OpsOf(Kind::Text).empty()) << "no name while highlighted";
    EXPECT_EQ(dc.Ops().back().state.pen.color, 0x0000FFu);

    dc.Clear();
    named->SetHidden(1);
    named->DrawRecord(&dc, &settings, 1);
    EXPECT_TRUE(dc.Ops().empty());
}

TEST(EpochFilter, WhichEpochsTheDisplayShows) {
    RouteDisplay defaults;
    struct Case {
        int type, kind;
        double rms;
        int shown;
    };
    const Case cases[] = {
        {5, 0, 0.01, 0},  // float off by default
        {4, 0, 0.50, 0},  // above the RMS limit
        {4, 0, 0.01, 1},  {3, 0, 0.01, 1}, {8, 0, 0.01, 1}, {1, 0, 0.01, 0}, {101, 0, 0.01, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(At(c.type, c.kind, 0, 0, c.rms)->IsShownBy(&defaults, 0.1), c.shown) << c.type << " " << c.rms;
    }
    RouteDisplay all = defaults;
    all.showFloat = all.showCode = 1;
    EXPECT_EQ(At(101, 0, 0, 0, 9.0)->IsShownBy(&all, 0.1), 1) << "every type on: no RMS test";
    auto hidden = At(4, 0, 0, 0);
    hidden->SetHidden(1);
    EXPECT_EQ(hidden->IsShownBy(&all, 0.1), 0);

    RouteDisplay points = defaults;
    points.showAllEpochs = 0;
    EXPECT_EQ(At(4, 1, 0, 0)->IsShownBy(&points, 0.1), 1);
    EXPECT_EQ(At(4, 0, 0, 0)->IsShownBy(&points, 0.1), 0);
    EXPECT_EQ(At(4, 2, 0, 0)->IsShownBy(&points, 0.1), 0) << "a line epoch without a line name";
    points.showPointEpochs = 0;
    EXPECT_EQ(At(4, 1, 0, 0)->IsShownBy(&points, 0.1), 0);
}

TEST(CollectPointMarkers, OnlyPointsWithEpochs) {
    const auto r = At(4, 0, 0, 0);
    CollectPointLog log;
    log.AddCollectPoint("A", 2000, 0, 2000, 20, 0);
    log.AddCollectPoint("B", 2000, 30, 2000, 50, 0);
    log.GetPointAt(0)->AddRecord(r.get());
    log.GetPointAt(0)->SetScreenPoint(MapTransform{0, 0, 1, 70, 80}, 0, 0);
    vtest::RecordingCanvas dc;
    log.DrawPoints(&dc, true);
    ASSERT_EQ(dc.OpsOf(Kind::Rectangle).size(), 1u);
    EXPECT_EQ(dc.OpsOf(Kind::Rectangle)[0].state.pen.color, 0x800080u);
    ASSERT_EQ(dc.OpsOf(Kind::Text).size(), 1u);
    EXPECT_EQ(dc.OpsOf(Kind::Text)[0].text, "A");
    dc.Clear();
    log.GetPointAt(0)->SetMarked(1);
    log.DrawPoints(&dc, false);
    EXPECT_EQ(dc.OpsOf(Kind::Rectangle)[0].state.pen.color, 0xFF00FFu);
    EXPECT_TRUE(dc.OpsOf(Kind::Text).empty());
}

}  // namespace
