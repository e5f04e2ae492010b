// The properties pane's sky plot: nothing without an object, else a frame
// over the area and the object's own plot in it; the pane's two modes.
#include "controls/testing/WxTestEnvironment.h"
#include "model/MyObject.h"
#include "platform/testing/RecordingCanvas.h"
#include "shell/frame/ImagePropWnd.h"
#include "shell/frame/PropertiesWnd.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>

namespace {

struct PlottingObject : CMyObject {
    void DrawSkyPlot(platform::Canvas* dc, const platform::Rect& rect) override {
        plotted = rect;
        dc->Ellipse(rect.left, rect.top, rect.right, rect.bottom);
    }
    platform::Rect plotted{-1, -1, -1, -1};
};

}  // namespace

TEST(SkyPlot, NothingWithoutAnObjectElseAFrameAndThePlot) {
    vtest::RecordingCanvas empty;
    PaintSkyPlot(empty, {0, 0, 200, 150}, nullptr);
    EXPECT_TRUE(empty.Ops().empty());

    vtest::RecordingCanvas dc;
    PlottingObject object;
    PaintSkyPlot(dc, {0, 0, 200, 150}, &object);
    ASSERT_EQ(dc.Ops().size(), 2u);
    EXPECT_EQ(dc.Ops()[0].kind, vtest::CanvasOp::Kind::Rectangle);
    EXPECT_EQ(dc.Ops()[0].rect, (platform::Rect{0, 0, 200, 150}));
    EXPECT_EQ(dc.Ops()[0].state.brush, platform::CanvasState{}.brush);  // the default brush
    EXPECT_EQ(object.plotted, (platform::Rect{0, 0, 200, 150}));
}

TEST(PropertiesPane, TheToolbarModesShowTheGridOrTheSkyPlot) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane");
    auto* pane = new CPropertiesWnd(frame, wxID_ANY, nullptr);
    frame->Show();
    EXPECT_EQ(pane->Mode(), 0);
    EXPECT_TRUE(pane->GridWindow()->IsShown());
    EXPECT_FALSE(pane->SkyPlot()->IsShown());
    pane->SetMode(1);
    EXPECT_FALSE(pane->GridWindow()->IsShown());
    EXPECT_TRUE(pane->SkyPlot()->IsShown());
    // Emptying the pane goes back to the grid.
    pane->Clear();
    EXPECT_EQ(pane->Mode(), 0);
    EXPECT_TRUE(pane->GridWindow()->IsShown());
    frame->Destroy();
}
