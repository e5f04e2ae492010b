#include "core/TimeSpanDrawing.h"

#include "platform/testing/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

using platform::RGB;
using vtest::CanvasOp;

// A 25 s span crossing the week boundary: ten-second steps, so three
// segments green, red, green, the last one cut at the end.
TEST(TimeSpanDrawing, AlternatingSegmentsAndTextsAcrossTheWeekBoundary) {
    vtest::RecordingCanvas dc;
    const platform::Font previousFont{"Sans", -12, 400};
    dc.SelectFont(previousFont);
    const platform::Pen previousPen = platform::Pen::Solid(RGB(1, 2, 3));
    dc.SelectPen(previousPen);
    const platform::Font shared{"WenQuanYi Micro Hei", -14, 700};

    DrawTimeSpan(dc, shared, 10, 0, 260, 20, 604790.0, 15.0, 2.0);

    const auto lines = dc.OpsOf(CanvasOp::Kind::Lines);
    ASSERT_EQ(lines.size(), 3u);
    const platform::COLORREF expected[] = {RGB(0, 255, 0), RGB(255, 0, 0), RGB(0, 255, 0)};
    const int x[] = {10, 30, 50, 60};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].state.pen.color, expected[i]) << i;
        EXPECT_EQ(lines[i].state.pen.width, 2);
        ASSERT_EQ(lines[i].points.size(), 2u);
        EXPECT_EQ(lines[i].points[0], (platform::Point{x[i], 10}));
        EXPECT_EQ(lines[i].points[1], (platform::Point{x[i + 1], 10}));
    }

    const auto texts = dc.OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "10 秒/格");
    EXPECT_EQ(texts[0].points[0], (platform::Point{135, 8}));
    EXPECT_EQ(texts[0].state.textAlign, platform::kTaBottom | platform::kTaCenter);
    EXPECT_EQ(texts[1].points[0], (platform::Point{12, 8}));
    EXPECT_EQ(texts[1].state.textAlign, platform::kTaBottom | platform::kTaLeft);
    EXPECT_EQ(texts[2].points[0], (platform::Point{250, 8}));
    EXPECT_EQ(texts[2].state.textAlign, platform::kTaBottom | platform::kTaRight);
    for (const CanvasOp& t : texts) {
        EXPECT_EQ(t.state.font, shared);
        EXPECT_EQ(t.state.textColor, RGB(0, 128, 64));
    }

    EXPECT_EQ(dc.State().font, previousFont);
    EXPECT_EQ(dc.State().pen, previousPen);
}

}  // namespace
