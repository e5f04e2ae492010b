// The plain edit's colours: the defaults of both states, a frame only with
// a client edge, and the control taking the colours of its state.
#include "controls/MyEdit.h"

#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

TEST(MyEditLook, DefaultsAndTheFrameOnlyWithAClientEdge) {
    MyEditLook look;
    EXPECT_EQ(look.Colours(true).text, platform::RGB(0, 128, 255));
    EXPECT_EQ(look.Colours(true).back, platform::RGB(255, 255, 255));
    EXPECT_EQ(look.Colours(false).text, platform::RGB(100, 100, 100));
    EXPECT_EQ(look.Colours(false).back, platform::RGB(195, 195, 195));
    struct Case {
        bool enabled, edge;
        platform::COLORREF outer, inner;
    };
    const platform::COLORREF blue = platform::RGB(76, 162, 225);
    // With the edge only the outer colour is blue, and the inner one is the back colour of the
    // state. Without it both are the back colour, 255 when enabled and 195 when disabled, so no
    // frame stands out.
    for (const Case& c : {Case{true, true, blue, platform::RGB(255, 255, 255)},
                          Case{true, false, platform::RGB(255, 255, 255), platform::RGB(255, 255, 255)},
                          Case{false, true, blue, platform::RGB(195, 195, 195)},
                          Case{false, false, platform::RGB(195, 195, 195), platform::RGB(195, 195, 195)}}) {
        const MyEditFrame f = look.Frame(c.enabled, c.edge);
        EXPECT_EQ(f.outer, c.outer);
        EXPECT_EQ(f.inner, c.inner);
    }
}

TEST(MyEditWindow, TakesTheColoursOfItsState) {
    // The edit is a child of the frame, so destroying the frame at the end takes the edit with it.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "edit");
    auto* edit = new CMyEdit(frame, wxID_ANY, "12.5", wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN);
    frame->Show();
    EXPECT_EQ(edit->GetForegroundColour(), wxColour(0, 128, 255));
    edit->Enable(false);
    EXPECT_EQ(edit->GetBackgroundColour(), wxColour(195, 195, 195));
    // The edit is disabled at this point, so the new colours must show at once, without another
    // call to Enable.
    edit->SetDisabledColors(platform::RGB(1, 2, 3), platform::RGB(4, 5, 6), platform::RGB(7, 8, 9));
    EXPECT_EQ(edit->GetForegroundColour(), wxColour(1, 2, 3));
    // Enabling brings back the default white, which shows that the disabled colours set above left
    // the enabled ones alone.
    edit->Enable(true);
    EXPECT_EQ(edit->GetBackgroundColour(), wxColour(255, 255, 255));
    frame->Destroy();
}
