#include "model/SatMap.h"

#include <gtest/gtest.h>

#include "core/Coordinates.h"
#include "model/Record.h"
#include "platform/CairoCanvas.h"
#include "platform/testing/RecordingCanvas.h"

namespace {

using platform::RGB;
using vtest::CanvasOp;
using vtest::RecordingCanvas;

const platform::COLORREF kBothColour = RGB(0, 0, 255);
const platform::COLORREF kFirstColour = RGB(196, 128, 0);
const platform::COLORREF kSecondColour = RGB(0, 0, 0);
const platform::COLORREF kNoneColour = RGB(156, 156, 156);

struct Sat { int id; int elevation; int azimuth; int s1; int s2; };

// An epoch solution with the satellites given; `first` and `second` are
// the satellites used on the two frequencies.
void Fill(CRecord& record, const std::vector<Sat>& sats, const std::vector<int>& first,
          const std::vector<int>& second, double secondOfWeek = 345600.5, float pdop = 1.84f) {
    KinematicEpochSolution s{};
    s.typeAndCount = 4 | (int32_t(sats.size()) << 16);
    s.week = 2300;
    s.secondOfWeek = secondOfWeek;
    s.pdop = pdop;
    s.entryCount = static_cast<int16_t>(sats.size());
    for (size_t i = 0; i < sats.size(); ++i) {
        s.satelliteIds[i] = static_cast<int16_t>(sats[i].id);
        s.elevations[i] = static_cast<uint8_t>(sats[i].elevation);
        s.azimuths[i] = static_cast<int16_t>(sats[i].azimuth);
        s.signalStrength[0][i] = static_cast<uint8_t>(sats[i].s1);
        s.signalStrength[1][i] = static_cast<uint8_t>(sats[i].s2);
    }
    s.usedCounts[0] = static_cast<uint8_t>(first.size());
    for (size_t i = 0; i < first.size(); ++i) s.usedLists[0][i] = static_cast<uint8_t>(first[i]);
    s.usedCounts[1] = static_cast<uint8_t>(second.size());
    for (size_t i = 0; i < second.size(); ++i) s.usedLists[1][i] = static_cast<uint8_t>(second[i]);
    s.latitude = 0.5;
    s.longitude = 2.0;
    ASSERT_TRUE(record.FillFromSolution(XYZ(0, 0, 0), XYZ(0, 0, 0), s));
}

// Satellite markers: circles of radius 12.
std::vector<CanvasOp> Markers(const RecordingCanvas& dc) {
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Ellipse))
        if (op.rect.Width() == 24 && op.rect.Height() == 24) out.push_back(op);
    return out;
}

TEST(SatMap, FrameIsASquarePlotInTheUpperTwoThirds) {
    RecordingCanvas dc({600, 300});
    CSatMap map(nullptr);
    map.DrawFrame(dc, {0, 0, 600, 300});
    // Upper two thirds: 0..200, less 5 each side = 590 x 190, squared to 190.
    EXPECT_EQ(map.GetCentreX(), 300);
    EXPECT_EQ(map.GetCentreY(), 100);
    EXPECT_EQ(map.GetRadius(), 95);
    const auto ellipses = dc.OpsOf(CanvasOp::Kind::Ellipse);
    ASSERT_EQ(ellipses.size(), 3u);
    EXPECT_EQ(ellipses[0].rect, (platform::Rect{205, 5, 395, 195}));
    EXPECT_EQ(ellipses[0].state.pen, platform::Pen::Solid(kBothColour, 1));
    EXPECT_EQ(ellipses[0].state.brush.style, platform::BrushStyle::Null);
    EXPECT_EQ(ellipses[1].rect, (platform::Rect{300 - 62, 100 - 62, 300 + 62, 100 + 62}));  // 60 degrees
    EXPECT_EQ(ellipses[2].rect, (platform::Rect{300 - 31, 100 - 31, 300 + 31, 100 + 31}));  // 30 degrees
    EXPECT_EQ(ellipses[1].state.pen.style, platform::PenStyle::Dot);
    // North arrow: a pink triangle and a hollow one, then "N".
    const auto polygons = dc.OpsOf(CanvasOp::Kind::Polygon);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].points, (std::vector<platform::Point>{{22, 1}, {14, 30}, {22, 20}}));
    EXPECT_EQ(polygons[0].state.brush, platform::Brush::Solid(RGB(255, 128, 128)));
    EXPECT_EQ(polygons[1].state.brush.style, platform::BrushStyle::Null);
    // Legend at the right edge x = 600.
    const auto boxes = dc.OpsOf(CanvasOp::Kind::Rectangle);
    ASSERT_EQ(boxes.size(), 4u);
    const platform::COLORREF colours[] = {kBothColour, kFirstColour, kSecondColour, kNoneColour};
    const int tops[] = {5, 18, 31, 44};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes[i].rect, (platform::Rect{537, tops[i], 557, tops[i] + 10}));
        EXPECT_EQ(boxes[i].state.brush.color, colours[i]);
    }
    std::vector<std::string> texts;
    for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Text)) texts.push_back(op.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"N", "L1&L2", "L1", "L2", "None"}));
    // The caller's pen, brush and font come back; the background stays
    // transparent for the texts of DrawRecord.
    EXPECT_EQ(dc.State().pen, platform::CanvasState{}.pen);
    EXPECT_EQ(dc.State().brush, platform::CanvasState{}.brush);
    EXPECT_EQ(dc.State().font, platform::CanvasState{}.font);
    EXPECT_EQ(dc.State().bkMode, platform::kTransparent);
}

TEST(SatMap, NarrowRectangleGetsNoLegend) {
    RecordingCanvas dc({80, 300});
    CSatMap map(nullptr);
    map.DrawFrame(dc, {0, 0, 80, 300});
    EXPECT_LT(2 * map.GetCentreX(), 83);
    EXPECT_TRUE(dc.OpsOf(CanvasOp::Kind::Rectangle).empty());
}

TEST(SatMap, SatellitesArePlacedByAzimuthAndElevationInTheirClassColour) {
    CRecord record;
    Fill(record,
         {{5, 30, 90, 45, 40}, {7, 60, 180, 30, 20}, {12, 45, 270, 50, 0}, {20, 0, 45, 38, 33}, {9, 90, 0, 40, 41}},
         {5, 12, 9}, {5, 7, 9});
    EXPECT_EQ(record.GetEntryCount(), 5);
    RecordingCanvas dc({600, 300});
    CSatMap map(&record);
    map.DrawFrame(dc, {0, 0, 600, 300});
    dc.Clear();
    map.DrawRecord(dc, {0, 0, 600, 300});

    EXPECT_EQ(map.SatelliteClass(5), CSatMap::kClassBoth);
    EXPECT_EQ(map.SatelliteClass(12), CSatMap::kClassFirst);
    EXPECT_EQ(map.SatelliteClass(7), CSatMap::kClassSecond);
    EXPECT_EQ(map.SatelliteClass(20), CSatMap::kClassNone);

    // Centre (300, 100), radius 95; satellite 20 at the horizon has no marker.
    struct Expected { int x, y; platform::COLORREF colour; const char* prn; };
    const Expected expected[] = {
        {300 + 63, 100, kBothColour, "G05"},     // east, 30 degrees: 95 x 60/90 = 63.3
        {300, 100 + 31, kSecondColour, "G07"},   // south, 60 degrees: 31.7
        {300 - 47, 100, kFirstColour, "G12"},    // west, 45 degrees: 47.5
        {300, 100, kBothColour, "G09"},          // zenith
    };
    const auto markers = Markers(dc);
    ASSERT_EQ(markers.size(), 4u);
    const auto prns = dc.OpsOf(CanvasOp::Kind::DrawText);
    for (size_t i = 0; i < 4; ++i) {
        const platform::Rect at{expected[i].x - 12, expected[i].y - 12, expected[i].x + 12, expected[i].y + 12};
        EXPECT_EQ(markers[i].rect, at) << i;
        EXPECT_EQ(markers[i].state.brush.color, expected[i].colour) << i;
    }
    // PRN texts: in each marker (yellow) and under each bar.
    std::vector<std::string> yellow;
    int underBars = 0;
    for (const CanvasOp& op : prns) {
        if (op.state.textColor == RGB(255, 255, 0)) yellow.push_back(op.text);
        else ++underBars;
    }
    EXPECT_EQ(yellow, (std::vector<std::string>{"G05", "G07", "G12", "G09"}));
    EXPECT_EQ(underBars, 5);

    // Time and PDOP in bold blue above the bar area (top 300 - 100 = 200).
    const auto texts = dc.OpsOf(CanvasOp::Kind::Text);
    ASSERT_GE(texts.size(), 2u);
    const CanvasOp& time = texts[texts.size() - 2];
    const CanvasOp& pdop = texts.back();
    EXPECT_EQ(time.text, " 345600.50");
    EXPECT_EQ(time.points[0], (platform::Point{0, 200}));
    EXPECT_EQ(time.state.textAlign, platform::kTaLeft | platform::kTaBottom);
    EXPECT_EQ(time.state.textColor, kBothColour);
    EXPECT_EQ(pdop.text, "PDOP: 1.8 ");
    EXPECT_EQ(pdop.points[0], (platform::Point{600, 200}));
    EXPECT_EQ(pdop.state.textAlign, platform::kTaRight | platform::kTaBottom);
}

TEST(SatMap, SixSatellitesGet35PixelSlotsAndSevenShareTheWidth) {
    for (const int n : {6, 7}) {
        std::vector<Sat> sats;
        for (int i = 0; i < n; ++i) sats.push_back({i + 1, 0, 0, 30, 30});
        CRecord record;
        Fill(record, sats, {}, {});
        RecordingCanvas dc({702, 300});
        CSatMap map(&record);
        map.DrawFrame(dc, {0, 0, 702, 300});
        dc.Clear();
        map.DrawRecord(dc, {0, 0, 702, 300});
        EXPECT_TRUE(Markers(dc).empty()) << "all at the horizon";
        // Bar area (0, 200, 702, 288) shrunk by 2: 698 x 84; unit 84/60 = 1.4.
        const auto bars = dc.OpsOf(CanvasOp::Kind::Rectangle);
        ASSERT_EQ(bars.size(), size_t(2 * n));
        const int w = n == 6 ? 35 : 698 / 7;
        const int o = w / 2 - 5;
        for (int j = 0; j < n; ++j) {
            const int x = 2 + w * j;
            EXPECT_EQ(bars[2 * j].rect, (platform::Rect{x, 286 - 42, x + o, 286})) << n << " " << j;
            EXPECT_EQ(bars[2 * j + 1].rect, (platform::Rect{x + o + 1, 286 - 42, x + 2 * o + 1, 286})) << n << " " << j;
            EXPECT_EQ(bars[2 * j].state.brush.color, kNoneColour);
        }
    }
}

TEST(SatMap, TallBarAreaRunsTheBarsRightwards) {
    CRecord record;
    Fill(record, {{3, 20, 10, 35, 70}}, {3}, {});
    RecordingCanvas dc({100, 900});
    CSatMap map(&record);
    map.DrawFrame(dc, {0, 0, 100, 900});
    dc.Clear();
    map.DrawRecord(dc, {0, 0, 100, 900});
    // Bar area (0, 600, 100, 888) shrunk: (2, 602, 98, 886); slot 40, o 15, unit 96/70.
    const auto bars = dc.OpsOf(CanvasOp::Kind::Rectangle);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].rect, (platform::Rect{2, 602, 2 + 48, 602 + 15}));
    EXPECT_EQ(bars[1].rect, (platform::Rect{2, 602 + 16, 2 + 96, 602 + 31}));
    EXPECT_EQ(bars[0].state.brush.color, kFirstColour);
}

TEST(SatMap, FullListOfFortyIsUsed) {
    std::vector<Sat> sats;
    std::vector<int> used;
    for (int i = 0; i < 40; ++i) {
        sats.push_back({i + 1, 10, 0, 30, 30});
        used.push_back(i + 1);
    }
    CRecord record;
    Fill(record, sats, used, used);
    RecordingCanvas dc;
    CSatMap map(&record);
    map.DrawFrame(dc, {0, 0, 1000, 900});
    map.DrawRecord(dc, {0, 0, 1000, 900});
    EXPECT_TRUE(map.IsInList(1, 40));
    EXPECT_TRUE(map.IsInList(2, 1));
    EXPECT_EQ(map.SatelliteClass(40), CSatMap::kClassBoth);
    EXPECT_EQ(Markers(dc).size(), 40u);
}

TEST(SatMap, OnlyEpochSolutionsAreDrawn) {
    CMyObject other;
    RecordingCanvas dc;
    CSatMap map(&other);
    map.DrawFrame(dc, {0, 0, 600, 300});
    const size_t frameOps = dc.Ops().size();
    map.DrawRecord(dc, {0, 0, 600, 300});
    EXPECT_EQ(dc.Ops().size(), frameOps);
}

// The record's sky-plot slot, reached through the project-object base as
// the sky-plot pane reaches it, draws the frame and then the satellites.
TEST(SatMap, RecordSkyPlotSlotDrawsFrameAndSatellites) {
    CRecord record;
    Fill(record, {{5, 30, 90, 45, 40}, {12, 60, 200, 38, 0}}, {5, 12}, {5});
    RecordingCanvas direct;
    CSatMap map(&record);
    map.DrawFrame(direct, {0, 0, 600, 300});
    map.DrawRecord(direct, {0, 0, 600, 300});

    RecordingCanvas viaSlot;
    CMyObject& object = record;
    object.DrawSkyPlot(&viaSlot, {0, 0, 600, 300});
    EXPECT_EQ(Markers(viaSlot).size(), 2u);
    EXPECT_EQ(viaSlot.Ops().size(), direct.Ops().size());
    object.DrawSkyPlot(nullptr, {0, 0, 600, 300});  // no canvas: nothing to do
}

// On a real picture the marker shows its class colour and the plot its
// blue circle.
TEST(SatMap, PaintsOnAPicture) {
    CRecord record;
    Fill(record, {{5, 30, 90, 45, 40}}, {5}, {5});
    platform::CairoCanvas dc(600, 300);
    CSatMap map(&record);
    map.DrawFrame(dc, {0, 0, 600, 300});
    map.DrawRecord(dc, {0, 0, 600, 300});
    EXPECT_EQ(dc.GetPixel(363, 100 - 10), kBothColour);  // inside the marker, above its text
    EXPECT_EQ(dc.GetPixel(300, 5), kBothColour);         // top of the outer circle
}

}  // namespace
