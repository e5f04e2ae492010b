/*
 * Checks the progress displays from the inside out: first the plain arithmetic of the bar's
 * rectangle, then the bar in a real status bar, then the dialog driven by a second thread. The
 * window tests share a frame with two status panes, set as the application's top window. They pump
 * events by hand, as no main loop runs queued work for them.
 */
#include "shell/frame/ProgressBar.h"
#include "shell/frame/ProgressDlg.h"

#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <thread>

namespace {

TEST(ProgressBarRect, TakesItsShareRightOfTheLabel) {
    struct Case {
        wxRect pane;
        int labelWidth, size;
        wxRect expected;
    };
    const Case cases[] = {
        // 60 % of a 500-pixel pane without a label: 300 pixels.
        {{0, 0, 500, 20}, 0, 60, {0, 2, 300, 16}},
        // The label and four blanks of 5 pixels come first.
        {{10, 0, 500, 20}, 100, 50, {130, 2, 190, 16}},
        // A pane too narrow for the label leaves the bar no width.
        {{0, 0, 80, 20}, 100, 60, {120, 2, 0, 16}},
        {{0, 0, 500, 20}, 0, 100, {0, 2, 500, 16}},
    };
    for (const Case& c : cases) {
        // The 5 is the width of a blank. In the second case the label and four blanks take 100 +
        // 20 of the 500 pixels; half of the remaining 380 is 190, starting at 10 + 120 = 130.
        const wxRect bar = ProgressBarRect(c.pane, c.labelWidth, 5, c.size);
        EXPECT_EQ(bar, c.expected) << c.labelWidth << " " << c.size;
        EXPECT_GE(bar.GetWidth(), 0);
    }
}

class StatusBarProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "progress", wxDefaultPosition, wxSize(600, 300));
        m_frame->CreateStatusBar(2);
        m_frame->SetStatusText("ready", 0);
        m_frame->SetStatusText("pane one", 1);
        wxTheApp->SetTopWindow(m_frame);
        m_frame->Show();
        wxtest::PumpEvents();
    }
    void TearDown() override { m_frame->Destroy(); }

    wxFrame* m_frame = nullptr;
};

TEST_F(StatusBarProgressTest, BarStepsAndItsEndRestoresThePane) {
    {
        CProgressBar bar("Reading project file...", 60, 10, true, 0);
        ASSERT_NE(bar.Gauge(), nullptr);
        EXPECT_EQ(bar.Gauge()->GetRange(), 10);
        for (int i = 0; i < 12; ++i) bar.StepIt();  // never past the end
        EXPECT_EQ(bar.Gauge()->GetValue(), 10);
        EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "Reading project file...");
    }
    // Pane 0 ends with 准备 and not with the "ready" it had before, while pane 1 below gets its
    // earlier text back.
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0).utf8_string(), "准备");
    { CProgressBar bar("Initialize network adjustment...", 60, 13, false, 1); }
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(1), "pane one");
}

TEST_F(StatusBarProgressTest, DialogSwallowsEscapeAndWorkersDriveIt) {
    // The weak reference turns null when the dialog is destroyed, which shows below that it
    // outlives Escape but not Enter.
    wxWeakRef<CProgressDlg> dialog(new CProgressDlg(m_frame));
    dialog->Show();
    dialog->Reset();
    EXPECT_EQ(dialog->Bar(false)->GetRange(), 9999);
    wxtest::PressEscape(dialog);
    wxtest::PumpEvents();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->IsShown());

    bool done = false;
    std::thread worker([&, d = dialog.get()] {
        d->SetRange32(100, 200, true);
        d->SetPos(150, true);
        d->SetText(wxString::FromUTF8("导入数据"));
        d->HideSecondBar(1);
        // Runs on the main thread, so `done` can be a plain bool; the loop below has to pump
        // events for it to be set.
        wxTheApp->CallAfter([&] { done = true; });
    });
    while (!done) wxtest::PumpEvents(1);
    worker.join();
    // The gauge counts from zero: 100 to 200 becomes a range of 100, and position 150 becomes 50.
    EXPECT_EQ(dialog->Bar(true)->GetRange(), 100);
    EXPECT_EQ(dialog->Bar(true)->GetValue(), 50);
    EXPECT_EQ(dialog->Text()->GetLabel().utf8_string(), "导入数据");
    EXPECT_FALSE(dialog->Bar(true)->IsShown());
    EXPECT_EQ(dialog->SecondBarFlag(), 1);

    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    dialog->GetEventHandler()->ProcessEvent(enter);
    wxtest::PumpEvents();
    EXPECT_FALSE(dialog);
}

}  // namespace
