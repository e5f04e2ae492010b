// Shapes, pens, brushes, pixels, clipping and saved states on the canvas,
// checked pixel by pixel against the device-context rules drawing code
// relies on (end points not drawn, right and bottom edges excluded).
#include "platform/CairoCanvas.h"
#include "platform/tests/CanvasTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;
using canvastest::CountPixels;
using canvastest::InkBox;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kPink = RGB(255, 128, 128);

struct LineCase {
    const char* name;
    Point from, to;
    int pixels;   // pixels drawn: the longer side, end point excluded
};

class CanvasLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CanvasLine, OnePixelPenCoversStartButNotEnd) {
    const LineCase& c = GetParam();
    CairoCanvas canvas(40, 40);
    canvas.SelectPen(Pen::Solid(kRed));
    canvas.MoveTo(c.from.x, c.from.y);
    canvas.LineTo(c.to.x, c.to.y);
    EXPECT_EQ(canvas.State().current, c.to);
    EXPECT_EQ(canvas.GetPixel(c.from.x, c.from.y), kRed);
    EXPECT_EQ(canvas.GetPixel(c.to.x, c.to.y), kWhite);
    EXPECT_EQ(CountPixels(canvas, canvastest::WholeCanvas(canvas), kRed), c.pixels);
    // Every drawn pixel is the pen colour: no antialiased fringe.
    EXPECT_EQ(CountPixels(canvas, canvastest::WholeCanvas(canvas), kWhite), 40 * 40 - c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Directions, CanvasLine,
                         ::testing::Values(LineCase{"right", {5, 10}, {25, 10}, 20},
                                           LineCase{"left", {25, 10}, {5, 10}, 20},
                                           LineCase{"down", {7, 3}, {7, 30}, 27},
                                           LineCase{"up", {7, 30}, {7, 3}, 27},
                                           LineCase{"diagonal", {2, 2}, {22, 22}, 20},
                                           LineCase{"steep", {10, 5}, {14, 35}, 30},
                                           LineCase{"shallow", {3, 20}, {33, 26}, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasLines, PolylineJoinsSegmentsAndSkipsOnlyTheLastPoint) {
    CairoCanvas canvas(30, 30);
    canvas.SelectPen(Pen::Solid(kBlue));
    const Point path[] = {{2, 2}, {20, 2}, {20, 20}, {2, 20}};
    canvas.Polyline(path);
    EXPECT_EQ(CountPixels(canvas, canvastest::WholeCanvas(canvas), kBlue), 18 * 3);
    EXPECT_EQ(canvas.GetPixel(20, 2), kBlue);    // a corner is the next segment's start
    EXPECT_EQ(canvas.GetPixel(2, 20), kWhite);   // the last point
    EXPECT_EQ(canvas.State().current, Point{}) << "Polyline leaves the current position";
}

TEST(CanvasLines, WidePenCoversItsWidthAndItsEnd) {
    CairoCanvas canvas(40, 20);
    canvas.SelectPen(Pen::Solid(kRed, 3));
    canvas.MoveTo(5, 10);
    canvas.LineTo(30, 10);
    for (int y : {9, 10, 11}) EXPECT_EQ(canvas.GetPixel(15, y), kRed) << y;
    EXPECT_EQ(canvas.GetPixel(15, 8), kWhite);
    EXPECT_EQ(canvas.GetPixel(15, 12), kWhite);
    EXPECT_EQ(canvas.GetPixel(30, 10), kRed) << "round cap reaches past the end centre";
}

struct DashCase {
    PenStyle style;
    int minRuns;   // separate drawn runs along 60 pixels
};

TEST(CanvasLines, PenStylesBreakTheLineIntoRuns) {
    const DashCase cases[] = {{PenStyle::Solid, 1}, {PenStyle::Dash, 3}, {PenStyle::Dot, 9},
                              {PenStyle::DashDot, 5}};
    for (const DashCase& c : cases) {
        SCOPED_TRACE(int(c.style));
        CairoCanvas canvas(70, 5);
        canvas.SelectPen(Pen{c.style, 1, kBlue});
        canvas.MoveTo(0, 2);
        canvas.LineTo(60, 2);
        int runs = 0, drawn = 0;
        for (int x = 0; x < 60; ++x) {
            const bool on = canvas.GetPixel(x, 2) == kBlue;
            drawn += on;
            runs += on && (x == 0 || canvas.GetPixel(x - 1, 2) != kBlue);
        }
        if (c.style == PenStyle::Solid) {
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(drawn, 60);
        } else {
            EXPECT_GE(runs, c.minRuns);
            EXPECT_LT(drawn, 60);
        }
        EXPECT_EQ(canvas.GetPixel(30, 1), kWhite);
    }
    CairoCanvas none(10, 10);
    none.SelectPen(Pen::Null());
    none.MoveTo(0, 5);
    none.LineTo(10, 5);
    EXPECT_TRUE(InkBox(none, canvastest::WholeCanvas(none)).IsEmpty());
    EXPECT_EQ(none.State().current, (Point{10, 5})) << "a null pen still moves";
}

TEST(CanvasShapes, RectangleOutlinesWithPenAndFillsWithBrushInsideItsBox) {
    CairoCanvas canvas(30, 30);
    canvas.SelectPen(Pen::Solid(kRed));
    canvas.SelectBrush(Brush::Solid(kBlue));
    canvas.Rectangle(5, 5, 15, 12);
    EXPECT_EQ(InkBox(canvas, canvastest::WholeCanvas(canvas)), (Rect{5, 5, 15, 12}));
    for (const Point p : {Point{5, 5}, Point{14, 5}, Point{5, 11}, Point{14, 11}, Point{9, 5}, Point{5, 8}})
        EXPECT_EQ(canvas.GetPixel(p.x, p.y), kRed) << p.x << "," << p.y;
    EXPECT_EQ(CountPixels(canvas, {6, 6, 14, 11}, kBlue), 8 * 5);

    CairoCanvas hollow(30, 30);
    hollow.SelectBrush(Brush::Null());
    hollow.Rectangle(5, 5, 15, 12);
    EXPECT_EQ(hollow.GetPixel(9, 8), kWhite);
    EXPECT_EQ(hollow.GetPixel(5, 5), RGB(0, 0, 0)) << "default pen is black";

    // Without a pen the fill is one pixel smaller, as the sky-plot and
    // tracking-bar spans expect.
    CairoCanvas penless(30, 30);
    penless.SelectPen(Pen::Null());
    penless.SelectBrush(Brush::Solid(kBlue));
    penless.Rectangle(5, 5, 15, 12);
    EXPECT_EQ(InkBox(penless, canvastest::WholeCanvas(penless)), (Rect{5, 5, 14, 11}));
}

TEST(CanvasShapes, EllipseFillsItsCentreAndTouchesTheBoxMidpoints) {
    CairoCanvas canvas(60, 40);
    canvas.SelectPen(Pen::Solid(kRed));
    canvas.SelectBrush(Brush::Solid(kBlue));
    canvas.Ellipse(10, 5, 50, 35);
    EXPECT_EQ(InkBox(canvas, canvastest::WholeCanvas(canvas)), (Rect{10, 5, 50, 35}));
    EXPECT_EQ(canvas.GetPixel(30, 20), kBlue);
    EXPECT_EQ(canvas.GetPixel(30, 5), kRed);
    EXPECT_EQ(canvas.GetPixel(10, 20), kRed);
    EXPECT_EQ(canvas.GetPixel(49, 20), kRed);
    EXPECT_EQ(canvas.GetPixel(11, 6), kWhite) << "box corner lies outside";
    // The sky plot's circles: a hollow brush leaves the inside alone.
    CairoCanvas ring(40, 40);
    ring.SelectBrush(Brush::Null());
    ring.Ellipse(0, 0, 40, 40);
    EXPECT_EQ(ring.GetPixel(20, 20), kWhite);
    EXPECT_EQ(ring.GetPixel(20, 0), RGB(0, 0, 0));
}

TEST(CanvasShapes, RoundRectKeepsCornersClearAndEdgesDrawn) {
    CairoCanvas canvas(40, 30);
    canvas.SelectPen(Pen::Solid(kRed));
    canvas.SelectBrush(Brush::Solid(kBlue));
    canvas.RoundRect(5, 5, 35, 25, 10, 10);
    EXPECT_EQ(InkBox(canvas, canvastest::WholeCanvas(canvas)), (Rect{5, 5, 35, 25}));
    EXPECT_EQ(canvas.GetPixel(5, 5), kWhite);
    EXPECT_EQ(canvas.GetPixel(20, 5), kRed);
    EXPECT_EQ(canvas.GetPixel(5, 15), kRed);
    EXPECT_EQ(canvas.GetPixel(20, 15), kBlue);
}

TEST(CanvasShapes, PolygonFillsByAlternateRuleAndOutlinesWithPen) {
    // The north arrow's filled half: a triangle in the current pen and brush.
    CairoCanvas canvas(40, 40);
    canvas.SelectPen(Pen::Solid(kRed));
    canvas.SelectBrush(Brush::Solid(kPink));
    const Point arrow[] = {{22, 1}, {14, 30}, {22, 20}};
    canvas.Polygon(arrow);
    EXPECT_EQ(canvas.GetPixel(20, 18), kPink);
    EXPECT_EQ(canvas.GetPixel(22, 10), kRed);   // on the vertical edge
    EXPECT_EQ(canvas.GetPixel(25, 18), kWhite);
    EXPECT_EQ(canvas.GetPixel(22, 1), kRed);

    // A five-pointed star drawn in one stroke: its centre is crossed twice
    // and stays unfilled under the alternate rule.
    CairoCanvas star(60, 60);
    star.SelectPen(Pen::Null());
    star.SelectBrush(Brush::Solid(kBlue));
    const Point points[] = {{30, 2}, {47, 55}, {3, 22}, {57, 22}, {13, 55}};
    star.Polygon(points);
    EXPECT_EQ(star.GetPixel(30, 32), kWhite);
    EXPECT_EQ(star.GetPixel(30, 10), kBlue);   // inside the top spike
}

TEST(CanvasShapes, BezierThroughCollinearControlsDrawsTheStraightLine) {
    CairoCanvas canvas(50, 20);
    canvas.SelectPen(Pen::Solid(kRed));
    const Point curve[] = {{5, 10}, {15, 10}, {25, 10}, {40, 10}};
    canvas.PolyBezier(curve);
    EXPECT_EQ(canvas.GetPixel(5, 10), kRed);
    EXPECT_EQ(canvas.GetPixel(20, 10), kRed);
    EXPECT_EQ(InkBox(canvas, canvastest::WholeCanvas(canvas)).Height(), 1);
    // A closed 13-point path (four curves) as the error ellipses use.
    CairoCanvas ellipse(60, 40);
    ellipse.SelectPen(Pen::Solid(kRed, 2));
    const int u = 10, v = 6;   // control offsets for half widths 20 and 12
    const int cx = 30, cy = 20, p = 20, q = 12;
    const Point thirteen[] = {{cx + p, cy},     {cx + p, cy + v}, {cx + u, cy + q}, {cx, cy + q},     {cx - u, cy + q},
                              {cx - p, cy + v}, {cx - p, cy},     {cx - p, cy - v}, {cx - u, cy - q}, {cx, cy - q},
                              {cx + u, cy - q}, {cx + p, cy - v}, {cx + p, cy}};
    ellipse.PolyBezier(thirteen);
    const Rect ink = InkBox(ellipse, canvastest::WholeCanvas(ellipse));
    EXPECT_NEAR(ink.left, cx - p, 1);
    EXPECT_NEAR(ink.right, cx + p + 1, 1);
    EXPECT_EQ(ellipse.GetPixel(cx, cy), kWhite);
    // A two-pixel pen gives a band exactly two pixels thick where the curves
    // meet, with no stray pixel at the joins.
    for (const Rect& line : {Rect{cx, 0, cx + 1, 40}, Rect{0, cy, 60, cy + 1}})
        EXPECT_EQ(CountPixels(ellipse, line, kRed), 4) << line.left << "," << line.top;
    // A count that is not 1 + 3n draws nothing.
    CairoCanvas bad(20, 20);
    bad.PolyBezier(std::span(curve, 3));
    EXPECT_TRUE(InkBox(bad, canvastest::WholeCanvas(bad)).IsEmpty());
}

TEST(CanvasFills, FillRectAndFrameRectIgnoreThePen) {
    CairoCanvas canvas(30, 30);
    canvas.SelectPen(Pen::Solid(kRed, 3));
    canvas.FillRect({2, 2, 12, 8}, Brush::Solid(kBlue));
    EXPECT_EQ(InkBox(canvas, canvastest::WholeCanvas(canvas)), (Rect{2, 2, 12, 8}));
    EXPECT_EQ(CountPixels(canvas, canvastest::WholeCanvas(canvas), kBlue), 60);
    canvas.FrameRect({15, 15, 25, 22}, Brush::Solid(kPink));
    EXPECT_EQ(CountPixels(canvas, canvastest::WholeCanvas(canvas), kPink), 2 * 10 + 2 * 5);
    EXPECT_EQ(canvas.GetPixel(24, 21), kPink);
    EXPECT_EQ(canvas.GetPixel(20, 18), kWhite);
    canvas.FillSolidRect({0, 25, 30, 30}, RGB(1, 2, 3));
    EXPECT_EQ(canvas.GetPixel(29, 29), RGB(1, 2, 3));
    EXPECT_EQ(canvas.State().brush, Brush{}) << "filling selects no brush";
}

TEST(CanvasPixels, SetAndGetRoundTripInsideAndRefuseOutside) {
    CairoCanvas canvas(10, 8);
    const COLORREF colours[] = {RGB(1, 2, 3), RGB(250, 128, 7), RGB(0, 0, 0)};
    int x = 0;
    for (COLORREF c : colours) {
        EXPECT_EQ(canvas.SetPixel(x, 7, c), c);
        EXPECT_EQ(canvas.GetPixel(x, 7), c);
        ++x;
    }
    EXPECT_EQ(canvas.GetPixel(9, 0), kWhite) << "a new canvas is white";
    for (const Point p : {Point{-1, 0}, Point{0, -1}, Point{10, 0}, Point{0, 8}}) {
        EXPECT_EQ(canvas.SetPixel(p.x, p.y, kRed), kInvalidColor);
        EXPECT_EQ(canvas.GetPixel(p.x, p.y), kInvalidColor);
    }
    EXPECT_EQ(canvas.GetSize(), (Size{10, 8}));
    EXPECT_THROW(CairoCanvas(0, 5), std::invalid_argument);
    EXPECT_THROW(CairoCanvas(5, 40000), std::invalid_argument);
}

TEST(CanvasState, ClipKeepsDrawingInsideUntilReset) {
    CairoCanvas canvas(30, 30);
    canvas.SetClipRect({10, 10, 20, 20});
    EXPECT_EQ(canvas.GetClipBox(), (Rect{10, 10, 20, 20}));
    canvas.FillRect({0, 0, 30, 30}, Brush::Solid(kBlue));
    canvas.SelectPen(Pen::Solid(kRed));
    canvas.MoveTo(0, 25);
    canvas.LineTo(30, 25);
    EXPECT_EQ(canvas.SetPixel(5, 5, kRed), kInvalidColor);
    EXPECT_EQ(InkBox(canvas, canvastest::WholeCanvas(canvas)), (Rect{10, 10, 20, 20}));
    canvas.ResetClip();
    EXPECT_EQ(canvas.GetClipBox(), (Rect{0, 0, 30, 30}));
    canvas.SetPixel(5, 5, kRed);
    EXPECT_EQ(canvas.GetPixel(5, 5), kRed);
    canvas.SetClipRect({25, 25, 40, 40});
    EXPECT_EQ(canvas.GetClipBox(), (Rect{25, 25, 30, 30})) << "clip box lies inside the canvas";
}

TEST(CanvasState, RestoreDCBringsBackPenBrushFontColoursAndClip) {
    CairoCanvas canvas(20, 20);
    canvas.SelectPen(Pen::Solid(kRed, 2));
    canvas.SetTextAlign(kTaCenter | kTaTop);
    const int first = canvas.SaveDC();
    const CanvasState saved = canvas.State();
    canvas.SelectPen(Pen::Null());
    canvas.SelectBrush(Brush::Null());
    canvas.SelectFont(Font{"Tahoma", 14, 1000, false, false});
    canvas.SetTextColor(kBlue);
    canvas.SetBkMode(kTransparent);
    canvas.SetClipRect({0, 0, 5, 5});
    EXPECT_EQ(canvas.SaveDC(), first + 1);
    canvas.SetTextAlign(kTaRight);
    EXPECT_TRUE(canvas.RestoreDC(first));   // drops the later save too
    EXPECT_EQ(canvas.State().pen, saved.pen);
    EXPECT_EQ(canvas.State().brush, saved.brush);
    EXPECT_EQ(canvas.State().font, saved.font);
    EXPECT_EQ(canvas.State().textColor, saved.textColor);
    EXPECT_EQ(canvas.State().bkMode, kOpaque);
    EXPECT_EQ(canvas.State().textAlign, kTaCenter | kTaTop);
    EXPECT_FALSE(canvas.State().clip);
    EXPECT_FALSE(canvas.RestoreDC(-1)) << "nothing left to restore";
    EXPECT_FALSE(canvas.RestoreDC(0));

    EXPECT_EQ(canvas.SelectPen(Pen::Solid(kBlue)), saved.pen) << "selecting returns the previous pen";
    EXPECT_EQ(canvas.SetTextColor(kRed), saved.textColor);
}

// A window's paint handler lends its Cairo context; the canvas draws into
// it and leaves the context as it found it.
TEST(CanvasBorrowed, DrawsThroughALentContextAndLeavesItsStateAlone) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 20);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_set_line_width(cr, 7);
    {
        CairoCanvas canvas(cr, 30, 20);
        EXPECT_EQ(canvas.GetSize(), (Size{30, 20}));
        canvas.SelectPen(Pen::Solid(kRed, 3));
        canvas.MoveTo(2, 10);
        canvas.LineTo(25, 10);
        canvas.SetClipRect({0, 0, 5, 5});
        canvas.FillRect({0, 0, 30, 20}, Brush::Solid(kBlue));
        EXPECT_EQ(canvas.GetPixel(10, 10), kInvalidColor) << "a lent context is write-only";
        EXPECT_EQ(canvas.Pixels().data, nullptr);
    }
    EXPECT_EQ(cairo_get_line_width(cr), 7);
    double r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(g, 1.0);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x2, 30) << "the canvas clip does not leak into the context";
    cairo_surface_flush(surface);
    const PixelView view{30, 20, cairo_image_surface_get_stride(surface), cairo_image_surface_get_data(surface)};
    EXPECT_EQ(view.At(10, 10), kRed);
    EXPECT_EQ(view.At(2, 2), kBlue);
    EXPECT_EQ(view.At(10, 2), RGB(0, 255, 0));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace
