// How a vector shows itself: its list row, its map line and hover test, its
// residual and position-error plots and its property grid.
#include <gtest/gtest.h>

#include <memory>

#include "LineTestSupport.h"
#include "model/MyLine.h"
#include "model/Station.h"
#include "model/SurveySpec.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/testing/RecordingCanvas.h"
#include "platform/ui/MemoryListRows.h"
#include "platform/ui/MemoryPropertyGrid.h"

namespace {

using platform::RGB;
using vtest::CanvasOp;
using vtest::RecordingCanvas;

using mtest::ResultRow;

// A vector between two files whose stations sit at the given screen points.
class ShownVector : public ::testing::Test {
protected:
    void SetUp() override {
        a.firstDay = b.firstDay = 9214;
        a.firstSecond = b.firstSecond = 1000;
        // 3723 seconds are 1 h 2 min 3 s. The duration column and the time scale of both plots are
        // checked against this span, so changing it means reworking their numbers too.
        a.lastSecond = b.lastSecond = 1000 + 3723;
        ASSERT_TRUE(v.Create(&a, &b, 0, 100, nullptr));
        a.station = &sa;
        b.station = &sb;
    }
    // Map transform of one pixel per radian: x = longitude, y = -latitude.
    void Place(int x1, int y1, int x2, int y2) {
        // The minus sign undoes the transform's own negation of latitude, so Place(0, 0, 100, 0)
        // gives the screen points (0, 0) and (100, 0). The screen position is worked out from the
        // stations when UpdateScreenPos is called, which is why it comes after both SetPosition
        // calls.
        sa.SetPosition(-y1, x1, 0);
        sb.SetPosition(-y2, x2, 0);
        v.UpdateScreenPos(MapTransform{0, 0, 1.0, 0, 0});
    }
    mtest::MemoryLineEndFile a{"30400920", "3040"}, b{"07590920", "0759"};
    CStation sa, sb;
    CVector v;
};

TEST_F(ShownVector, AnUnsolvedRowSaysSoAndLeavesTheFiguresEmpty) {
    platform::MemoryListRows list(13);
    v.FillListRow(nullptr, 0, &list, false);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Text(0, 0), "1");
    EXPECT_EQ(list.RowData(0), &v);
    EXPECT_EQ(list.Image(0), 8);
    EXPECT_EQ(list.Text(0, 1), "30400920.05o");
    EXPECT_EQ(list.Text(0, 2), "07590920.05o");
    EXPECT_EQ(list.Text(0, 3), "01:02:03");
    EXPECT_EQ(list.Text(0, 4), "使用");
    EXPECT_EQ(list.Text(0, 5), "未解算");
    for (int column = 6; column <= 12; ++column) EXPECT_EQ(list.Text(0, column), "") << column;
}

TEST_F(ShownVector, ASolvedRowShowsTheCurrentSolution) {
    v.AddResultRow(ResultRow(3, -10, 0.05, 1, 2, 2));
    // With no type chosen, the row added last is the current one. Its ratio of 123 tenths shows as
    // 12.3, its rms of 0.00412 is rounded to 0.0041, and the length in column 12 is the root of 9
    // + 16 + 144, which is 13.
    v.AddResultRow(ResultRow(5, 123, 0.00412, 3, 4, 12));
    platform::MemoryListRows list(13);
    v.FillListRow(nullptr, 4, &list, false);
    EXPECT_EQ(list.Text(0, 0), "5");
    EXPECT_EQ(list.Text(0, 5), "固定");
    EXPECT_EQ(list.Text(0, 6), "12.3");
    EXPECT_EQ(list.Text(0, 7), "0.0041");
    EXPECT_EQ(list.Text(0, 8), "有效");
    EXPECT_EQ(list.Text(0, 9), "3.0000");
    EXPECT_EQ(list.Text(0, 12), "13.0000");

    // The flag alone picks the row: with flag 3 and type 5 the list shows the float solution. The
    // type is then compared with that row, and the mismatch makes it invalid.
    v.SetChosenSolutionFlag(3);
    v.SetChosenSolutionType(5);  // the chosen type differs from the current row's
    v.SetShown(0);
    // With true as the last argument the existing row is overwritten. The number in column 0
    // follows the index passed in, so it goes from 5 to 1.
    v.FillListRow(nullptr, 0, &list, true);
    EXPECT_EQ(list.RowCount(), 1) << "the update rewrites the row";
    EXPECT_EQ(list.Text(0, 0), "1");
    EXPECT_EQ(list.Text(0, 4), "禁用");
    EXPECT_EQ(list.Text(0, 5), "浮动");
    EXPECT_EQ(list.Text(0, 6), "") << "no ratio";
    EXPECT_EQ(list.Text(0, 8), "无效");
}

TEST_F(ShownVector, ThePropertyGridAddsTheSolutionGroupOnlyWhenSolved) {
    platform::MemoryPropertyGrid grid;
    EXPECT_EQ(v.FillPropertyGrid(&grid), 0);
    EXPECT_EQ(grid.GroupNames(), (std::vector<std::string>{"常规"}));

    v.AddResultRow(ResultRow(5, 31, 0.0123, 3, 4, 12));
    v.SetResultRecordCount(118);
    // A second grid is used so that the groups from the unsolved fill do not mix with those
    // expected here.
    platform::MemoryPropertyGrid solved;
    v.FillPropertyGrid(&solved);
    EXPECT_EQ(solved.GroupNames(), (std::vector<std::string>{"常规", "解"}));
    const auto items = solved.PropertiesOf("解");
    std::vector<std::string> names;
    for (const auto& item : items) {
        names.push_back(item.name);
        EXPECT_FALSE(item.editable) << item.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"类型", "Ratio", "RMS", "dx", "dy", "dz", "距离", "残差"}));
    EXPECT_EQ(items[0].description, "浮动，固定，等");
    EXPECT_EQ(std::get<std::string>(items[0].value), "固定");
    // The ratio of 31 tenths is compared as text, so the leading space counts. The record count
    // further down is held as an integer, and std::get would throw if either value changed its
    // type.
    EXPECT_EQ(std::get<std::string>(items[1].value), " 3.1");
    EXPECT_EQ(std::get<std::string>(items[6].value), "13.0000");
    EXPECT_EQ(items[6].description, "起点至终点距离");
    EXPECT_EQ(std::get<int32_t>(items[7].value), 118);

    platform::GridProperty edited;
    // The rest of the property is left at its defaults, so the answer depends on the id alone:
    // 60101 is taken and 60102 refused.
    edited.dataId = 60102;
    EXPECT_FALSE(v.OnPropertyChanged(edited));
    edited.dataId = 60101;
    EXPECT_TRUE(v.OnPropertyChanged(edited));
}

TEST_F(ShownVector, TheMapLineTakesTheColourOfItsState) {
    Place(0, 0, 100, 0);
    struct Case {
        int shown;
        int selected;
        bool accepted;
        bool highlight;
        platform::COLORREF colour;
    };
    // The cases go down the order of precedence. Hidden wins over highlighted and selected, then
    // highlight over selection, then selection over the accepted colour; the last case has no
    // result row and so cannot be accepted.
    const Case cases[] = {
        {0, 1, true, true, RGB(128, 128, 128)},
        {1, 1, true, true, RGB(255, 255, 0)},
        {1, 1, true, false, RGB(255, 0, 0)},
        {1, 0, true, false, RGB(0, 255, 0)},
        {1, 0, false, false, RGB(128, 128, 255)},
    };
    for (const Case& c : cases) {
        // A new vector for each case, because a highlighted draw is remembered in the vector and
        // could affect the next one. It has no screen points of its own, so they must be computed
        // before drawing.
        CVector line;
        line.SetEnds(&a, &b);
        line.UpdateScreenPos(MapTransform{0, 0, 1.0, 0, 0});
        if (c.accepted) line.AddResultRow(ResultRow(5, 40, 0.01, 1, 1, 1));
        line.SetShown(c.shown);
        line.SetSelected(c.selected);
        RecordingCanvas dc;
        line.DrawOnMap(&dc, kDrawVectors, c.highlight, nullptr);
        const auto lines = dc.OpsOf(CanvasOp::Kind::Lines);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].state.pen.color, c.colour);
        EXPECT_EQ(lines[0].points, (std::vector<platform::Point>{{0, 0}, {100, 0}}));
    }
}

TEST_F(ShownVector, ArrowsShortenTheLineAndPointAtTheEnd) {
    Place(0, 0, 100, 0);
    RecordingCanvas dc;
    v.DrawOnMap(&dc, kDrawVectorArrows, false, nullptr);
    const auto lines = dc.OpsOf(CanvasOp::Kind::Lines);
    ASSERT_EQ(lines.size(), 1u);
    // The line stops 17 pixels short of both stations. The head's tip lies at 85, two pixels
    // beyond the end of the line and 15 before the station, and its back corners are 30 pixels
    // from the station at an angle of 0.1 radian.
    EXPECT_EQ(lines[0].points, (std::vector<platform::Point>{{17, 0}, {83, 0}}));
    const auto head = dc.OpsOf(CanvasOp::Kind::Polygon);
    ASSERT_EQ(head.size(), 1u);
    ASSERT_EQ(head[0].points.size(), 3u);
    EXPECT_EQ(head[0].points[1], (platform::Point{85, 0}));
    EXPECT_EQ(head[0].points[0].x, 100 - 29);  // 30 cos 0.1 truncated
    EXPECT_EQ(head[0].points[0].y, -2);        // 30 sin 0.1 truncated, subtracted
    EXPECT_EQ(head[0].state.brush.color, head[0].state.pen.color);

    Place(0, 0, 25, 0);  // long enough for the line, too short for the head
    RecordingCanvas shortDc;
    v.DrawOnMap(&shortDc, kDrawVectorArrows, false, nullptr);
    EXPECT_EQ(shortDc.OpsOf(CanvasOp::Kind::Lines).size(), 1u);
    EXPECT_TRUE(shortDc.OpsOf(CanvasOp::Kind::Polygon).empty());
}

TEST_F(ShownVector, TheHoverTestMeasuresTheSideAndDistance) {
    Place(0, 0, 100, 0);
    RecordingCanvas dc;
    // The result is a signed distance in pixels, with 1000 for a miss. The sign depends on the
    // line's direction: for a line running right, a point below it is positive, while for one
    // running down the screen, a point to its right is negative.
    EXPECT_EQ(v.HitTest(&dc, 50, 4, 0), 4);
    EXPECT_EQ(v.HitTest(&dc, 50, -4, 0), -4);
    EXPECT_EQ(v.HitTest(&dc, 50, 7, 0), 1000);
    EXPECT_TRUE(dc.Ops().empty());

    Place(0, 0, 0, 100);  // a vertical line
    EXPECT_EQ(v.HitTest(&dc, 3, 50, 0), -3);
    EXPECT_EQ(v.HitTest(&dc, -3, 50, 0), 3);
}

TEST_F(ShownVector, LeavingAHighlightedLineRedrawsItPlain) {
    Place(0, 0, 100, 0);
    RecordingCanvas dc;
    v.DrawOnMap(&dc, kDrawVectors, true, nullptr);
    EXPECT_EQ(v.GetMapHighlight(), 1);
    dc.Clear();
    // With 1 as the last argument, a miss also takes back an earlier highlight and redraws the
    // line once in its plain colour. The canvas is cleared first so that the count holds this
    // redraw alone.
    EXPECT_EQ(v.HitTest(&dc, 500, 500, 1), 1000);
    EXPECT_EQ(v.GetMapHighlight(), 0);
    ASSERT_EQ(dc.OpsOf(CanvasOp::Kind::Lines).size(), 1u);
    EXPECT_NE(dc.OpsOf(CanvasOp::Kind::Lines)[0].state.pen.color, RGB(255, 255, 0));

    v.DrawOnMap(&dc, kDrawVectors, true, nullptr);
    dc.Clear();
    // The point lies exactly on the line's start, yet the answer is a miss: -1 drops the highlight
    // without measuring. A second call finds no highlight and draws nothing.
    EXPECT_EQ(v.HitTest(&dc, 0, 0, -1), 1000);
    EXPECT_EQ(v.GetMapHighlight(), 0);
    EXPECT_EQ(dc.OpsOf(CanvasOp::Kind::Lines).size(), 1u);
    dc.Clear();
    EXPECT_EQ(v.HitTest(&dc, 0, 0, -1), 1000);
    EXPECT_TRUE(dc.Ops().empty()) << "nothing to take back";
}

TEST_F(ShownVector, TheResidualPlotDrawsAHighlightedSeriesAloneAndWide) {
    CVestrelConfig config;
    v.SetConfig(&config);
    tag_ServerResidual r{};
    r.satCount = 2;
    r.sats[0] = 5;
    r.sats[1] = 9;
    r.firstPresent = 1;
    for (int t = 0; t < 4; ++t) {
        // The epochs fall at 1000, 1100, 1200 and 1300 s. With the files starting at 1000 s and
        // one pixel per second, they land at x 0, 100, 200 and 300, which makes three segments per
        // satellite.
        r.timeMs = (1000 + t * 100) * 1000;
        r.firstMm[0] = static_cast<int16_t>(10 * t);
        r.firstMm[1] = static_cast<int16_t>(-5 * t);
        v.AddResidualRecord(r);
    }
    const platform::Rect rect{0, 0, 3723, 400};

    RecordingCanvas all;
    double pixelsPerSecond = 0;
    int start = 0;
    v.DrawQualityPlot(&all, rect, 0, pixelsPerSecond, start);
    EXPECT_EQ(start, 1000);
    EXPECT_DOUBLE_EQ(pixelsPerSecond, 1.0);
    // The first colour belongs to satellite 5 and the second to satellite 9, in the order of the
    // record.
    const platform::COLORREF first = SetLevelStep(1), second = SetLevelStep(0);
    // Series lines run near the middle; the time bar along the bottom has
    // pens of its own.
    const auto count = [](const RecordingCanvas& dc, platform::COLORREF colour, int width) {
        std::vector<CanvasOp> found;
        for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Lines))
            if (op.state.pen.color == colour && op.state.pen.width == width && op.points[0].y < 300)
                found.push_back(op);
        return found;
    };
    EXPECT_EQ(count(all, first, 1).size(), 3u) << "three segments per series";
    EXPECT_EQ(count(all, second, 1).size(), 3u);

    RecordingCanvas one;
    // The highlight number counts satellites from one, with 0 for none, so 2 means satellite 9.
    // Satellite 5 is looked for in both widths to show that it is gone and not just thinner.
    v.DrawQualityPlot(&one, rect, 2, pixelsPerSecond, start);
    EXPECT_TRUE(count(one, first, 1).empty());
    EXPECT_TRUE(count(one, first, 2).empty());
    const std::vector<CanvasOp> series = count(one, second, 2);
    ASSERT_EQ(series.size(), 3u);
    // Satellite 9 sits at y = middle + residual in mm.
    EXPECT_EQ(series.back().points.back(), (platform::Point{300, 200 - 15}));
    bool label = false;
    for (const CanvasOp& op : one.OpsOf(CanvasOp::Kind::Text)) label |= op.text == "残差";
    EXPECT_TRUE(label);

    // The change takes effect without another SetConfig, because the vector consults the same
    // config object whenever it draws.
    config.SetSystemShown(1, 0);  // GPS hidden: no series at all
    RecordingCanvas hidden;
    v.DrawQualityPlot(&hidden, rect, 0, pixelsPerSecond, start);
    EXPECT_TRUE(count(hidden, first, 1).empty());
    EXPECT_TRUE(count(hidden, second, 1).empty());
}

TEST_F(ShownVector, PositionErrorsNeedASolutionAndRows) {
    // Twenty pixels of margin on each side leave 3723 for 3723 seconds, again one pixel per
    // second.
    const platform::Rect rect{0, 0, 3763, 300};
    RecordingCanvas dc;
    v.DrawPositionErrors(&dc, rect, true, true, true, true);
    EXPECT_TRUE(dc.Ops().empty());
    v.AddResultRow(ResultRow(5, 40, 0.01, 1, 1, 1));
    v.DrawPositionErrors(&dc, rect, true, true, true, true);
    EXPECT_TRUE(dc.Ops().empty()) << "no position-error rows";

    tag_ServerPosition p{};
    p.timeS = 1000 + 100;
    p.dHeightM = 0.05;     // 60 px below the axis
    p.dLatRad = 1.0 / 6378137.0 * 0.01;
    p.rmsM = 0.02;
    v.AddPositionErrorRow(p);
    // The second switch is off, so there is no east dot. At 1200 pixels per metre, 0.01 m north
    // gives y = 150 + 12, 0.05 m height gives 150 + 60, and the spread of 0.02 m reaches 24 pixels
    // to either side of the axis, from 126 to 174.
    v.DrawPositionErrors(&dc, rect, true, false, true, true);
    const auto dots = dc.OpsOf(CanvasOp::Kind::Ellipse);
    ASSERT_EQ(dots.size(), 2u);
    // x = 20 + (3763 - 40) / 3723 s × 100 s; y0 = 150.
    EXPECT_EQ(dots[0].rect, (platform::Rect{118, 160, 122, 164}));
    EXPECT_EQ(dots[0].state.brush.color, RGB(128, 0, 0));
    EXPECT_EQ(dots[1].rect, (platform::Rect{118, 208, 122, 212}));
    bool bar = false;
    for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Lines))
        bar |= op.state.pen.color == RGB(255, 0, 0) && op.points == std::vector<platform::Point>{{120, 126}, {120, 174}};
    EXPECT_TRUE(bar) << "the spread bar";
}

}  // namespace
