// The program's own painted buttons: the flat button's states and face
// colours, the colour button's bevel, and that both click like buttons.
#include "controls/BtnNoImg.h"
#include "controls/ColorButtonEx.h"

#include "controls/testing/WxTestEnvironment.h"
#include "platform/testing/RecordingCanvas.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

namespace {

using platform::COLORREF;
using platform::RGB;

// Gives each test its own shown frame. The buttons are created with new as its children and go
// with it, so no test deletes them.
class OwnerDrawnButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "buttons");
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }
    wxFrame* m_frame = nullptr;
};

TEST_F(OwnerDrawnButtonTest, FlatButtonStatesAndColours) {
    auto* button = new CBtnNoImg(m_frame, wxID_OK, "OK");
    EXPECT_EQ(button->GetState(), CBtnNoImg::kNormal);
    button->OnButtonDown();
    EXPECT_EQ(button->GetState(), CBtnNoImg::kNormal) << "a press without hover does nothing";
    button->OnHover();
    EXPECT_EQ(button->GetState(), CBtnNoImg::kHover);
    button->OnButtonDown();
    EXPECT_EQ(button->GetState(), CBtnNoImg::kPressed);
    // The return value tells whether a click was completed. The first release finds the button
    // pressed and falls back to hover; the second finds it only hovered and returns false.
    EXPECT_TRUE(button->OnButtonUp());
    EXPECT_EQ(button->GetState(), CBtnNoImg::kHover);
    EXPECT_FALSE(button->OnButtonUp());
    button->OnLeave();
    EXPECT_EQ(button->GetState(), CBtnNoImg::kNormal);

    struct Case {
        int state;
        bool enabled;
        COLORREF face;
    } cases[] = {
        {CBtnNoImg::kNormal, true, RGB(16, 174, 255)},  {CBtnNoImg::kHover, true, RGB(83, 200, 255)},
        {CBtnNoImg::kPressed, true, RGB(170, 170, 170)}, {0, true, RGB(255, 255, 255)},
        {CBtnNoImg::kNormal, false, RGB(128, 128, 128)}, {CBtnNoImg::kPressed, false, RGB(128, 128, 128)},
    };
    // Being disabled outranks the state, so normal and pressed give the same grey. State 0 gets a
    // white face of its own.
    for (const Case& c : cases) EXPECT_EQ(button->FaceColour(c.state, c.enabled), c.face) << c.state;

    vtest::RecordingCanvas canvas({80, 24});
    button->Paint(canvas, false);
    const auto rounds = canvas.OpsOf(vtest::CanvasOp::Kind::RoundRect);
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].state.pen.color, RGB(128, 128, 128)) << "disabled paints grey whatever the state";
    ASSERT_EQ(canvas.OpsOf(vtest::CanvasOp::Kind::DrawText).size(), 1u);
    EXPECT_EQ(canvas.OpsOf(vtest::CanvasOp::Kind::DrawText)[0].text, "OK");
}

TEST_F(OwnerDrawnButtonTest, ColourButtonBevel) {
    COLORREF light = 0, dark = 0;
    // The arguments are the ring's index and the number of rings. A single ring has the fixed dark
    // value 128, where the formula used for two rings would give 255/2 = 127.
    CColorButtonEx::BevelColours(0, 1, light, dark);
    EXPECT_EQ(light, RGB(255, 255, 255));
    EXPECT_EQ(dark, RGB(128, 128, 128));
    CColorButtonEx::BevelColours(0, 2, light, dark);
    EXPECT_EQ(light, RGB(255, 255, 255));  // 63/1 + 192
    EXPECT_EQ(dark, RGB(127, 127, 127));   // 255/2
    CColorButtonEx::BevelColours(1, 2, light, dark);
    EXPECT_EQ(light, RGB(223, 223, 223));  // 63/2 + 192
    EXPECT_EQ(dark, RGB(85, 85, 85));      // 255/3

    auto* button = new CColorButtonEx(m_frame, 1040, wxString::FromUTF8("转换"));
    // The -2 asks for a sunken bevel two rings wide, which is where the eight edge lines below
    // come from.
    EXPECT_EQ(button->SetColors(0xC0C0C0, 0x0000FF, 0x808080, -2), 1);
    vtest::RecordingCanvas canvas({60, 20});
    button->Paint(canvas, false, false, false);
    const auto fills = canvas.OpsOf(vtest::CanvasOp::Kind::Fill);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].color, 0xC0C0C0u);
    const auto lines = canvas.OpsOf(vtest::CanvasOp::Kind::Lines);
    // Edges are recorded ring by ring, so index 6 is the third edge of the second ring. The size
    // must be asserted first, as the next check indexes into the list.
    ASSERT_EQ(lines.size(), 8u) << "two rings of four edges";
    EXPECT_EQ(lines[6].state.pen.color, RGB(1, 1, 1)) << "the inner ring of a sunken frame ends nearly black";
    const auto texts = canvas.OpsOf(vtest::CanvasOp::Kind::DrawText);
    ASSERT_EQ(texts.size(), 2u) << "the text, then again in the disabled colour";
    EXPECT_EQ(texts[1].state.textColor, 0x808080u);
}

TEST_F(OwnerDrawnButtonTest, BothSendTheButtonEvent) {
    auto* flat = new CBtnNoImg(m_frame, 101, "A");
    auto* colour = new CColorButtonEx(m_frame, 102, "B");
    std::vector<int> clicked;
    // Command events travel up from a button to its parent, so one handler on the frame hears both
    // buttons.
    m_frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicked.push_back(e.GetId()); });
    // Hover has to come first, since a press on a button that is not hovered is ignored and the
    // release would then send nothing.
    flat->OnHover();
    flat->OnButtonDown();
    wxMouseEvent up(wxEVT_LEFT_UP);
    flat->GetEventHandler()->ProcessEvent(up);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    colour->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent up2(wxEVT_LEFT_UP);
    // The release point lies inside the 40 by 20 size set on the next line, before the event is
    // processed.
    up2.SetPosition({2, 2});
    colour->SetSize(40, 20);
    colour->GetEventHandler()->ProcessEvent(up2);
    // Comparing the whole list checks the ids, their order and that each button sent its event
    // exactly once.
    EXPECT_EQ(clicked, (std::vector<int>{101, 102}));
}

}  // namespace
