/*
 * Drives a real, shown main frame through its messages, events and commands, and checks the menus,
 * panes, lists and dialogs that result. Output lines enter by a blocking Send from a worker or by
 * a typed event, and both end as rows of the output pane's message list. What is posted, and most
 * changes to the layout, take effect only while events are pumped, so the tests pump before they
 * look. The ProjectMenu test needs no frame: it builds the menu bar straight from the menu tables.
 */
#include "shell/frame/MainFrame.h"

#include "controls/Label.h"
#include "controls/MyToolBar.h"
#include "controls/testing/WxTestEnvironment.h"
#include "platform/testing/RecordingCanvas.h"
#include "document/VestrelDoc.h"
#include "shell/frame/AboutDlg.h"
#include "shell/frame/FrameMessages.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/OutlookBar.h"
#include "shell/frame/OutputWnd.h"
#include "shell/frame/ProgressDlg.h"
#include "platform/ui/MessageBoxHandler.h"

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Each test gets a fresh frame with no project open, so row counts start at zero and no toggle or
// dialog carries over from another test.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new CMainFrame;
        m_frame->Show();
        wxtest::PumpEvents();
    }
    void TearDown() override {
        // Destroy only schedules the deletion of a top-level window; the pump after it lets the
        // frame really go before the next test makes its own.
        m_frame->Destroy();
        wxtest::PumpEvents();
    }

    // Column 0 holds the row's number, counted from 1, and column 1 the text: the first line is
    // row 0 and shows "1".
    wxString ListText(int row, int column) const {
        return m_frame->Output()->MessageList()->GetItemText(row, column);
    }

    CMainFrame* m_frame = nullptr;
};

TEST_F(MainFrameTest, StartsWithTheNoProjectMenuToolbarStatusAndPanes) {
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    EXPECT_EQ(bar->GetMenuLabel(0).utf8_string(), "&项目");
    EXPECT_EQ(bar->GetMenuLabel(1).utf8_string(), "&应用");
    EXPECT_EQ(bar->GetMenuLabel(2).utf8_string(), "&工具栏");
    EXPECT_EQ(bar->GetMenuLabel(3).utf8_string(), "&帮助");
    ASSERT_NE(bar->FindItem(cmd::WxId(cmd::kAbout)), nullptr);
    EXPECT_EQ(bar->FindItem(cmd::WxId(cmd::kAbout))->GetItemLabel().utf8_string(), "&关于...\tCtrl+A");
    EXPECT_NE(m_frame->RecentFilesMenu(), nullptr);

    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0).utf8_string(), "准备");
    // Entries of the table with id 0 count here too, unlike in the ProjectMenu test, which skips
    // them.
    EXPECT_EQ(m_frame->ToolBar()->GetToolCount(), menus::Toolbar133().size());

    wxAuiManager& docking = m_frame->Docking();
    EXPECT_TRUE(docking.GetPane("output").IsShown());
    EXPECT_EQ(docking.GetPane("output").dock_direction, wxAUI_DOCK_BOTTOM);
    EXPECT_EQ(docking.GetPane("properties").dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_EQ(docking.GetPane("properties").caption.utf8_string(), "属性");
    EXPECT_EQ(m_frame->Output()->Pages()->GetPageText(0).utf8_string(), "输出");
}

// Commands are enabled only when they can run: a handler, and a project
// for those that need one; the others are disabled.
TEST_F(MainFrameTest, CommandsAreEnabledOnlyWhenTheyCanRun) {
    // Enabled and checked states are set by update events. Menus normally get these when they
    // open, which never happens here, so each is updated by hand; otherwise the checks below would
    // read stale states.
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxMenuBar* bar = m_frame->GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) bar->GetMenu(i)->UpdateUI();
    // Every menu command without a handler is shown disabled.
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        for (const wxMenuItem* item : bar->GetMenu(i)->GetMenuItems()) {
            if (item->IsSeparator() || item->IsSubMenu()) continue;
            const int id = cmd::CommandOf(item->GetId());
            // The check runs one way only: an unavailable command must be disabled, but an
            // available one that is found disabled is not reported here. The ids listed below are
            // checked for being enabled.
            if (!m_frame->IsCommandAvailable(id)) {
                EXPECT_FALSE(bar->IsEnabled(item->GetId())) << id;
            }
        }
    for (int id : {cmd::kNew, cmd::kOpen, cmd::kExit, cmd::kAbout, cmd::kViewToolBar, cmd::kViewStatusBar})
        EXPECT_TRUE(bar->IsEnabled(cmd::WxId(id))) << id;
    EXPECT_TRUE(bar->IsChecked(cmd::WxId(cmd::kViewToolBar)));
    EXPECT_FALSE(m_frame->ToolBar()->GetToolEnabled(cmd::WxId(cmd::kSave))) << "no project to save";
    EXPECT_TRUE(m_frame->ToolBar()->GetToolEnabled(cmd::WxId(cmd::kAbout)));
    for (int id : m_frame->AvailableCommands()) EXPECT_TRUE(m_frame->IsCommandAvailable(id));
}

// The toggles are processed at once, without pumping. The toolbar's visibility is read from its
// docking pane, the status bar's from the window itself.
TEST_F(MainFrameTest, ToolbarAndStatusBarCommandsHideAndShowThem) {
    wxCommandEvent toggleToolbar(wxEVT_MENU, cmd::WxId(cmd::kViewToolBar));
    m_frame->ProcessWindowEvent(toggleToolbar);
    EXPECT_FALSE(m_frame->Docking().GetPane("toolbar").IsShown());
    m_frame->ProcessWindowEvent(toggleToolbar);
    EXPECT_TRUE(m_frame->Docking().GetPane("toolbar").IsShown());

    wxCommandEvent toggleStatus(wxEVT_MENU, cmd::WxId(cmd::kViewStatusBar));
    m_frame->ProcessWindowEvent(toggleStatus);
    EXPECT_FALSE(m_frame->GetStatusBar()->IsShown());
}

// A worker's output line reaches the pane before its Send returns.
TEST_F(MainFrameTest, WorkerOutputLineReachesThePaneThroughTheFrameMessage) {
    // -1 marks "not answered yet". Send blocks the worker until the main thread has handled the
    // message, so the main thread has to pump until the value changes; joining first would leave
    // both threads waiting for each other.
    std::atomic<intptr_t> result = -1;
    std::thread worker([&] {
        // The 2 is the line's kind: it comes back from RowKind below and selects the colour the
        // text is drawn in.
        NamedValue line{2, "基线 0001-0002 解算失败"};
        result = m_frame->Messages().Send(frame_msg::kOutput, frame_msg::kOutputLine,
                                          reinterpret_cast<intptr_t>(&line));
    });
    while (result == -1) wxtest::PumpEvents(1);
    worker.join();
    EXPECT_EQ(result, 1);
    wxListCtrl* list = m_frame->Output()->MessageList();
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(ListText(0, 0), "1");
    EXPECT_EQ(ListText(0, 1).utf8_string(), "基线 0001-0002 解算失败");
    EXPECT_EQ(m_frame->Output()->RowKind(0), 2);
    // The line is drawn in the error colour.
    vtest::RecordingCanvas canvas;
    // Row 0, column 1 is drawn into a recording canvas, so the colour can be read from the single
    // text operation without a screen.
    m_frame->Output()->MessageList()->DrawCellText(canvas, 0, 1, {0, 0, 300, 35}, false, false);
    const auto texts = canvas.OpsOf(vtest::CanvasOp::Kind::DrawText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].state.textColor, platform::RGB(255, 0, 128));
}

TEST_F(MainFrameTest, CloseProgressMessageEndsTheDialog) {
    CProgressDlg* dialog = m_frame->ShowProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(m_frame->ShowProgressDialog(), dialog);  // one dialog per frame
    // Sent from the main thread, the message is answered without a pump. The 1 does not prove that
    // a dialog closed, since the second Send below gets it too; the null dialog pointer does.
    EXPECT_EQ(m_frame->Messages().Send(frame_msg::kOutput, frame_msg::kCloseProgressDialog), 1);
    wxtest::PumpEvents();
    EXPECT_EQ(m_frame->ProgressDialog(), nullptr);
    // With no dialog the message does nothing.
    EXPECT_EQ(m_frame->Messages().Send(frame_msg::kOutput, frame_msg::kCloseProgressDialog), 1);
}

TEST_F(MainFrameTest, OtherFrameMessagesHaveNoEffect) {
    // An unknown code under kOutput still returns 1, while an unknown message number returns 0;
    // neither may add a row.
    EXPECT_EQ(m_frame->Messages().Send(frame_msg::kOutput, 84), 1);
    EXPECT_EQ(m_frame->Messages().Send(platform::kWmUser + 104, 0), 0);
    EXPECT_EQ(m_frame->Output()->MessageList()->GetItemCount(), 0);
}

TEST_F(MainFrameTest, AboutCommandShowsTheAboutBox) {
    bool seen = false;
    // Must be set up before the command runs: the command does not return until the box ends, and
    // the click on OK in here is what ends it. The flag shows that the box was really found.
    wxtest::WhenModal([&] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* about = dynamic_cast<CAboutDlg*>(w)) {
                seen = true;
                EXPECT_EQ(about->TitleLabel()->GetForegroundColour(), wxColour(255, 0, 0));
                EXPECT_FALSE(about->TitleLabel()->IsBlinking());
                wxtest::ClickButton(about, wxID_OK);
            }
        }
    });
    wxCommandEvent about(wxEVT_MENU, cmd::WxId(cmd::kAbout));
    m_frame->ProcessWindowEvent(about);
    EXPECT_TRUE(seen);
}

TEST(ProjectMenu, CarriesEveryCommandOfTheOpenProject) {
    wxMenu* recent = nullptr;
    std::unique_ptr<wxMenuBar> bar(menus::BuildMenuBar(menus::Menu133(), &recent));
    ASSERT_EQ(bar->GetMenuCount(), 8u);
    EXPECT_EQ(bar->GetMenuLabel(7).utf8_string(), "&关于帮助");
    EXPECT_NE(recent, nullptr);
    for (const menus::Menu& menu : menus::Menu133()) {
        for (const menus::Item& item : menu.items) {
            if (item.id != 0 && item.id != cmd::kRecentFirst) {
                EXPECT_NE(bar->FindItem(cmd::WxId(item.id)), nullptr) << item.text;
            }
        }
    }
    // The key comes from the key table: the "=+" key with Ctrl, unshifted.
    EXPECT_EQ(bar->FindItem(cmd::WxId(cmd::kZoomIn))->GetItemLabel().utf8_string(), "放大(&+)\tCtrl+=");
    for (int id : menus::Toolbar133()) {
        // Google Earth is the one toolbar command that may lack a menu item.
        if (id != 0 && id != cmd::kGoogleEarth) {
            EXPECT_NE(bar->FindItem(cmd::WxId(id)), nullptr) << id;
        }
    }
}

}  // namespace

namespace {

// A posted output line would be read after its sender moved on: the frame
// takes lines only by Send, as typed events copied on the sender's thread.
TEST_F(MainFrameTest, OutputLinesAreNotTakenByPost) {
    NamedValue line{0, "posted"};
    EXPECT_FALSE(m_frame->Messages().Post(frame_msg::kOutput, frame_msg::kOutputLine,
                                          reinterpret_cast<intptr_t>(&line)));
    EXPECT_TRUE(m_frame->Events().Post(OutputLineEvent{1, "typed", false}));
    wxtest::PumpEvents();
    // One row, not two: the refused line left nothing behind, and the typed event arrived.
    ASSERT_EQ(m_frame->Output()->MessageList()->GetItemCount(), 1);
    EXPECT_EQ(ListText(0, 1), "typed");
}

// A command that needs a project says so when none is open.
TEST_F(MainFrameTest, ProjectCommandsWithoutAProjectShowTheMessage) {
    std::vector<std::string> shown;
    // The handler refers to the local list, so the previous one must be put back before the test
    // ends.
    auto previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
        shown.push_back(request.text);
        return platform::kMessageBoxOk;
    });
    // RunCommand returns true even though no project is open: showing the message counts as
    // handling the command. Four commands give four equal texts.
    for (int id : {cmd::kSave, cmd::kImport, cmd::kProcessStatic, cmd::kAdjust}) EXPECT_TRUE(m_frame->RunCommand(id));
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, std::vector<std::string>(4, kNoProjectText));
    EXPECT_EQ(m_frame->GetActiveProjectDocument(), nullptr);
}

}  // namespace

namespace {

// Every outlook tab shows whole in the tab row (动态基线 and 站点平差 were cut
// off at the right), and the tab rows take input (their ids lie in the
// menu commands' range, whose enable rule once disabled them).
TEST_F(MainFrameTest, OutlookTabsShowWholeAndTabRowsTakeInput) {
    m_frame->SetSize(1200, 800);
    m_frame->Docking().Update();
    wxtest::PumpEvents();
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxAuiNotebook* tabs = m_frame->OutlookBar()->Tabs();
    wxAuiTabCtrl* row = nullptr;
    // The notebook's tab row is looked up among its child windows by type.
    for (wxWindow* child : tabs->GetChildren())
        if (auto* found = dynamic_cast<wxAuiTabCtrl*>(child)) row = found;
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->IsEnabled());
    // The tabs' rectangles are worked out when the row is painted, so a repaint is forced before
    // they are read.
    tabs->Refresh();
    tabs->Update();
    wxtest::PumpEvents();
    ASSERT_EQ(row->GetPageCount(), size_t(COutlookBar::kPageCount));
    const int width = row->GetClientSize().x;
    for (size_t i = 0; i < row->GetPageCount(); ++i) {
        const wxRect rect = row->GetPage(i).rect;
        // An empty rectangle has its right edge at -1 and would pass the next check, so the width
        // is tested as well.
        EXPECT_GT(rect.width, 0) << i;
        EXPECT_LE(rect.GetRight(), width) << row->GetPage(i).caption.utf8_string();
    }
    for (wxAuiNotebook* book : {m_frame->Output()->Pages(), m_frame->Documents()}) {
        for (wxWindow* child : book->GetChildren()) {
            if (auto* found = dynamic_cast<wxAuiTabCtrl*>(child)) {
                EXPECT_TRUE(found->IsEnabled());
            }
        }
    }
}

}  // namespace
