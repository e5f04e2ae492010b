// The recording canvas that tests of drawing code use: it must see every
// primitive with the state in force, after the shared rules of Canvas
// (null pens draw no lines, penless shapes shrink, clipped pixels refused).
#include "platform/testing/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using vtest::CanvasOp;
using vtest::RecordingCanvas;

TEST(RecordingCanvas, RecordsPrimitivesWithTheStateInForce) {
    RecordingCanvas canvas;
    canvas.SelectPen(Pen::Solid(RGB(255, 0, 0), 2));
    canvas.MoveTo(1, 2);
    canvas.LineTo(3, 4);
    canvas.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
    canvas.SelectPen(Pen::Null());
    canvas.Rectangle(10, 10, 20, 20);
    canvas.LineTo(5, 5);   // null pen: moves only
    canvas.SetTextAlign(kTaCenter | kTaTop);
    canvas.SetTextColor(RGB(0, 128, 64));
    canvas.TextOut(50, 45, "G01");
    canvas.DrawText("L1&L2", {0, 0, 40, 10}, kDtCenter | kDtSingleLine);
    canvas.FillRect({0, 0, 2, 2}, Brush::Solid(RGB(9, 9, 9)));

    const std::vector<CanvasOp>& ops = canvas.Ops();
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops[0].kind, CanvasOp::Kind::Lines);
    EXPECT_EQ(ops[0].points, (std::vector<Point>{{1, 2}, {3, 4}}));
    EXPECT_EQ(ops[0].state.pen, Pen::Solid(RGB(255, 0, 0), 2));
    EXPECT_EQ(ops[1].kind, CanvasOp::Kind::Rectangle);
    EXPECT_EQ(ops[1].rect, (Rect{10, 10, 19, 19})) << "no pen: one pixel smaller";
    EXPECT_EQ(ops[1].state.brush.color, RGB(0, 0, 255));
    EXPECT_EQ(ops[2].kind, CanvasOp::Kind::Text);
    EXPECT_EQ(ops[2].text, "G01");
    EXPECT_EQ(ops[2].points, (std::vector<Point>{{50, 45}}));
    EXPECT_EQ(ops[2].state.textAlign, kTaCenter | kTaTop);
    EXPECT_EQ(ops[2].state.textColor, RGB(0, 128, 64));
    EXPECT_EQ(ops[3].flags, kDtCenter | kDtSingleLine);
    EXPECT_EQ(ops[4].color, RGB(9, 9, 9));
    EXPECT_EQ(canvas.OpsOf(CanvasOp::Kind::Lines).size(), 1u);
    EXPECT_EQ(canvas.State().current, (Point{5, 5}));
}

TEST(RecordingCanvas, PixelsAndExtentsAnswerPredictably) {
    RecordingCanvas canvas({100, 50}, {7, 14});
    canvas.SetClipRect({0, 0, 10, 10});
    EXPECT_EQ(canvas.SetPixel(20, 20, RGB(1, 1, 1)), kInvalidColor);
    EXPECT_EQ(canvas.SetPixel(3, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(canvas.GetPixel(3, 4), RGB(1, 2, 3));
    EXPECT_EQ(canvas.GetPixel(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(canvas.GetPixel(100, 0), kInvalidColor);
    EXPECT_EQ(canvas.OpsOf(CanvasOp::Kind::Pixel).size(), 1u);
    EXPECT_EQ(canvas.GetTextExtent("信噪比 S/N"), (Size{7 * 7, 14}));
}

}  // namespace
