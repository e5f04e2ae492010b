#include "controls/Label.h"

#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <memory>

namespace {

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "labels");
        m_label = new CLabel(m_frame, wxID_ANY, "Keldgnss");
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }

    // Drives the blink by hand, one timer tick per call.
    void Tick() { m_label->BlinkStep(); }

    wxFrame* m_frame = nullptr;
    CLabel* m_label = nullptr;
};

TEST_F(LabelTest, StoppingATextBlinkRestoresTheTextInEitherPhase) {
    for (int ticks : {0, 1, 2, 3}) {
        m_label->FlashText(true);
        EXPECT_TRUE(m_label->IsBlinking());
        for (int i = 0; i < ticks; ++i) Tick();
        EXPECT_EQ(m_label->GetLabelText(), ticks % 2 ? "" : "Keldgnss") << ticks;
        m_label->FlashText(false);
        EXPECT_FALSE(m_label->IsBlinking());
        EXPECT_EQ(m_label->GetLabelText(), "Keldgnss") << ticks;
    }
}

TEST_F(LabelTest, BackgroundBlinkKeepsTheText) {
    m_label->SetBkColor(*wxRED);
    m_label->FlashBackground(true);
    Tick();
    Tick();
    EXPECT_EQ(m_label->GetLabelText(), "Keldgnss");
    m_label->FlashBackground(false);
    EXPECT_FALSE(m_label->IsBlinking());
    EXPECT_EQ(m_label->GetBackgroundColour(), *wxRED);
}

TEST_F(LabelTest, FontSettersChainAndTakeEffect) {
    m_label->SetFontSize(20).SetFontBold(true).SetFontItalic(true).SetFontUnderline(true);
    const wxFont font = m_label->GetFont();
    EXPECT_NEAR(font.GetPixelSize().GetHeight(), 20, 1);  // the toolkit rounds through points
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(font.GetUnderlined());
    m_label->SetFontBold(false);
    EXPECT_EQ(m_label->GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
}

// Without the link flag the label leaves a click alone: nothing is opened.
TEST_F(LabelTest, OnlyALinkHandlesClicks) {
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(m_label);
    EXPECT_FALSE(m_label->IsLink());
    EXPECT_FALSE(m_label->GetEventHandler()->ProcessEvent(click));
    m_label->SetLink(true);
    m_label->SetLink(false);
    EXPECT_FALSE(m_label->GetEventHandler()->ProcessEvent(click));
}

}  // namespace

namespace {

// A link label's text reaches the desktop opener only as a web or mail
// address: a file path or a command line never starts a program.
TEST(LabelLink, OnlyWebAndMailAddressesAreOpened) {
    const struct {
        const char* text;
        bool opened;
    } cases[] = {
        {"https://www.example.com/vestrel", true},
        {"HTTP://example.com", true},
        {"mailto:support@example.com", true},
        {"http://", false},
        {"/usr/bin/xterm", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"calc.exe", false},
        {"https://example.com\nrm -rf ~", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOpenableLink(c.text), c.opened) << c.text;
}

}  // namespace
