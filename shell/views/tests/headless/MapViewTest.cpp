// The network map over the GEONET pair: fit, click and hover selection,
// commands and hints.
#include <gtest/gtest.h>

#include "document/tests/DocumentTestSupport.h"
#include "model/VectorSheetHandler.h"
#include "model/VestrelConfig.h"
#include "platform/testing/RecordingCanvas.h"
#include "processing/Geodetic.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/MapView.h"
#include "shell/views/RowView.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

using namespace views;
using viewtest::HintRecorder;
using viewtest::RecordingHost;
using viewtest::ScriptedMessageBox;

namespace {

// A map of 800 by 600 over two stations and the vector between them. The map is built from the
// document, bus and host, so it is declared after them and destroyed before them.
class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not in the test data";
        // Filling the document may mark it changed; clearing the flag lets a test see only the
        // changes it makes itself.
        doc.SetModifiedFlag(false);
        // The size has to be known before the fit, which derives the scale from it.
        map.SetClientSize(800, 600);
        map.FitToWindow();
    }
    // Reads the position stored in the station itself, so the result is whatever was last written
    // there, here by the fit in SetUp.
    platform::Point ScreenOf(int station) const {
        int x = 0, y = 0;
        doc.GetStation(station)->GetScreenPoint(x, y);
        return {x, y};
    }

    CVestrelDoc doc;
    ViewBus bus;
    RecordingHost host;
    MapView map{&doc, bus, host};
};

}  // namespace

TEST_F(MapViewTest, FitPlacesBothStationsInsideTheWindow) {
    for (int i = 0; i < 2; ++i) {
        const platform::Point p = ScreenOf(i);
        EXPECT_GE(p.x, 50);
        EXPECT_LE(p.x, 750);
        EXPECT_GE(p.y, 50);
        EXPECT_LE(p.y, 500);  // the usable height is 600 - 150 below the 50 margin
    }
    // The stations are about 3.3 km apart: the scale shows them hundreds of units apart.
    const platform::Point a = ScreenOf(0), b = ScreenOf(1);
    EXPECT_GT(std::abs(a.x - b.x) + std::abs(a.y - b.y), 300);
}

TEST_F(MapViewTest, ClickSelectsTheStationAndTellsTheOthers) {
    HintRecorder recorder;
    bus.Add(&recorder);
    const platform::Point p = ScreenOf(1);
    // Three units right and two up of the station: a click near the symbol has to be enough.
    CMyObject* hit = map.Click(p.x + 3, p.y - 2);
    EXPECT_EQ(hit, doc.GetStation(1));
    EXPECT_EQ(doc.GetStation(1)->IsSelected(), 1);
    EXPECT_EQ(doc.GetStation(0)->IsSelected(), 0);
    // One click sends exactly one hint over the bus and reports one change to the host, both about
    // the same object.
    ASSERT_EQ(recorder.hints.size(), 1u);
    EXPECT_EQ(recorder.hints[0].first, hint::kObjectSelected);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].object, hit);
    // The bus belongs to the fixture and outlives this local recorder, so the recorder is taken
    // off before it goes out of scope.
    bus.Remove(&recorder);
}

TEST_F(MapViewTest, ClickOnTheVectorBetweenTheStations) {
    const platform::Point a = ScreenOf(0), b = ScreenOf(1);
    // The fit keeps the stations over 300 units apart, x and y distances added, so the middle is
    // over 150 from either one and the vector is what gets hit.
    CMyObject* hit = map.Click((a.x + b.x) / 2, (a.y + b.y) / 2);
    EXPECT_EQ(hit, doc.GetVector(0));
    EXPECT_EQ(doc.GetVector(0)->IsSelected(), 1);
}

TEST_F(MapViewTest, HoverShowsTheStationOrTheIdleText) {
    vtest::RecordingCanvas dc;
    const platform::Point p = ScreenOf(0);
    map.Hover(&dc, p.x, p.y);
    EXPECT_TRUE(doc.GetStation(0)->IsHighlighted());
    // The fit leaves a margin of 50 units, so nothing lies near (5, 5). The hit test also moves
    // the highlight: finding nothing clears the one that Hover set.
    const MapHit far = map.HitTest(&dc, 5, 5, false);
    EXPECT_EQ(far.Object(), nullptr);
    EXPECT_EQ(far.status, "准备");
    EXPECT_FALSE(doc.GetStation(0)->IsHighlighted()) << "the pointer left it";
    EXPECT_EQ(map.HitTest(&dc, p.x, p.y, false).status, "站点: " + doc.GetStation(0)->GetName());
}

TEST_F(MapViewTest, EllipseMagnificationDoublesUpTo16384) {
    // Half the upper limit, so a single doubling reaches 16384 and the command must then be
    // disabled.
    doc.GetConfig()->SetDrawOption(8192);
    EXPECT_TRUE(map.IsCommandEnabled(cmd::kEllipseLarger));
    map.RunCommand(cmd::kEllipseLarger);
    EXPECT_EQ(doc.GetConfig()->GetDrawOption(), 16384);
    EXPECT_FALSE(map.IsCommandEnabled(cmd::kEllipseLarger));
    map.RunCommand(cmd::kEllipseSmaller);
    EXPECT_EQ(doc.GetConfig()->GetDrawOption(), 8192);
    doc.GetConfig()->SetDrawOption(1);
    EXPECT_FALSE(map.IsCommandEnabled(cmd::kEllipseSmaller));
}

TEST_F(MapViewTest, DeleteAtThePointAsksAndRemovesTheStationWithItsFile) {
    const platform::Point p = ScreenOf(0);
    // The delete command works on whatever lies at the last point; no station has to be selected
    // first.
    map.SetLastPoint(p.x, p.y);
    {
        ScriptedMessageBox box({platform::kMessageBoxCancel});
        map.RunCommand(cmd::kMapDelete);
        EXPECT_EQ(box.asked, std::vector<std::string>{"确定删除选中站点?"});
    }
    EXPECT_EQ(doc.GetStationCount(), 2);
    {
        // With no scripted answer the box lets the deletion go ahead, unlike the Cancel above,
        // which left both stations in place.
        ScriptedMessageBox box;
        map.RunCommand(cmd::kMapDelete);
    }
    EXPECT_EQ(doc.GetStationCount(), 1);
    EXPECT_EQ(doc.GetObsFileCount(), 1);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(MapViewTest, HintsSelectRefreshOrRepaint) {
    HintRecorder recorder;
    bus.Add(&recorder);
    // Drops a repaint request left over from SetUp, so the one checked below can only come from
    // the hint.
    map.ClearRepaint();
    map.OnUpdate(hint::kObjectSelected, doc.GetStation(0));
    EXPECT_EQ(doc.GetStation(0)->IsSelected(), 1);
    EXPECT_TRUE(map.NeedsRepaint());
    // 24 refreshes: the map fits again and tells the others it did.
    map.Frame().scale = 1.0;
    // Both hints go straight to OnUpdate and not through the bus, so the recorder hears only what
    // the map itself sends.
    map.OnUpdate(hint::kVectorShownChanged, doc.GetVector(0));
    EXPECT_GT(map.Frame().scale, 1.0);
    ASSERT_EQ(recorder.hints.size(), 1u);
    EXPECT_EQ(recorder.hints[0].first, hint::kMapFitted);
    // The map's own fitted hint never comes back to it through the bus.
    bus.Broadcast(&map, hint::kMapFitted, nullptr);
    // The recorder still receives this broadcast, which makes 1 + 1 = 2. Had the map answered it
    // with another fit, there would be a third.
    EXPECT_EQ(recorder.hints.size(), 2u);
    bus.Remove(&recorder);
}

TEST_F(MapViewTest, DrawingShowsStationsAndTheScaleBar) {
    vtest::RecordingCanvas dc({800, 600});
    doc.GetConfig()->SetDrawFlags(kDrawAllObjects | kDrawStations | kDrawVectors | kDrawScaleBar | kDrawGrid);
    map.FitToWindow();
    map.Draw(dc, false);
    std::vector<std::string> texts;
    for (const auto& op : dc.OpsOf(vtest::CanvasOp::Kind::Text)) texts.push_back(op.text);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(std::find(texts.begin(), texts.end(), doc.GetStation(i)->GetName()), texts.end());
    // The expected label is worked out from the fitted frame, so the check holds for whatever
    // scale the fit chose.
    const ScaleBarChoice bar = ChooseScaleBar(map.Frame().MeanLatitude(), map.Frame().scale);
    EXPECT_NE(std::find(texts.begin(), texts.end(), ScaleBarLabels(bar.fullMetres).second), texts.end());

    // With no stations the canvas must stay untouched: not even a background or a scale bar is
    // drawn.
    CVestrelDoc empty;
    empty.CreateEmptyContents();
    MapView nothing(&empty, bus, host);
    nothing.SetClientSize(800, 600);
    vtest::RecordingCanvas blank({800, 600});
    nothing.Draw(blank, false);
    EXPECT_TRUE(blank.Ops().empty());
}

// Taking a vector out through the map's properties voids the free
// adjustment made with it, as the vector list does; a sheet confirmed
// without a change keeps it.
TEST_F(MapViewTest, DisablingAVectorThroughItsPropertiesClearsTheFreeAdjustment) {
    const platform::Point a = ScreenOf(0), b = ScreenOf(1);
    // The properties command, like delete, takes the object at the last point; the middle of the
    // line picks the vector.
    map.SetLastPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
    struct Case {
        int used;
        int freeDoneAfter;
    } cases[] = {{1, 1}, {0, 0}};
    for (const Case& c : cases) {
        // Set again for each case, since a case may clear it and the next one must start from a
        // finished adjustment.
        doc.GetGeodetic()->freeDone = 1;
        doc.SetModifiedFlag(false);
        host.changes.clear();
        // Takes the place of the property sheet: it writes the case's value into the page, and
        // returning true stands for OK.
        SetVectorSheetHandler([&](VectorGeneralPage& page, const std::vector<VectorResultPage>&, const CVector&) {
            page.used = c.used;
            return true;
        });
        EXPECT_TRUE(map.RunCommand(cmd::kMapProperties));
        EXPECT_EQ(doc.GetGeodetic()->freeDone, c.freeDoneAfter) << "used " << c.used;
        // Confirming the sheet marks the document as modified even when nothing on it was changed.
        EXPECT_EQ(doc.IsModified(), true);
    }
    // The last handler refers to the loop's variable c, which no longer exists here, so it must
    // not stay installed.
    SetVectorSheetHandler(nullptr);
}
