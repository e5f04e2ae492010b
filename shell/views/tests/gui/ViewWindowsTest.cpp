// The view windows under a display: the wx lists show what the views
// write, the map paints, the report view loads a report page.
// Screenshots of every view are kept for a person to look at.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "obsio/ObsFile.h"
#include "shell/frame/MenuResources.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/MapView.h"
#include "shell/views/RowView.h"
#include "shell/views/ViewWindows.h"
#include "shell/views/WxListControl.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

namespace fs = std::filesystem;
using namespace views;

namespace {

void KeepScreenshot(wxWindow* window, const std::string& name) {
    wxtest::PumpEvents(20);
    const wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    wxBitmap bitmap(size.x, size.y);
    wxMemoryDC memory(bitmap);
    wxClientDC client(window);
    memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
    memory.SelectObject(wxNullBitmap);
    const fs::path dir = fs::path(VIEWS_SCREENSHOT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    bitmap.ConvertToImage().SaveFile(wxString::FromUTF8((dir / (name + ".png")).string().c_str()), wxBITMAP_TYPE_PNG);
}

class ViewWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not in the test data";
        active = std::make_unique<ActiveProjectScope>(doc);
        frame = new wxFrame(nullptr, wxID_ANY, "views", wxDefaultPosition, wxSize(1000, 700));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->Show();
    }
    void TearDown() override {
        // The views leave the bus before the fixture's bus and document go.
        if (frame) {
            frame->DestroyChildren();
            frame->Destroy();
        }
        wxtest::PumpEvents();
    }
    wxWindow* Place(wxWindow* window) {
        frame->GetSizer()->Add(window, 1, wxEXPAND);
        frame->Layout();
        wxtest::PumpEvents();
        return window;
    }

    CVestrelDoc doc;
    ViewBus bus;
    viewtest::RecordingHost host;
    std::unique_ptr<ActiveProjectScope> active;
    wxFrame* frame = nullptr;
};

}  // namespace

TEST_F(ViewWindowsTest, ListWindowsShowTheProjectObjects) {
    struct Case {
        ViewKind kind;
        int rows;
        int columns;
        const char* screenshot;
    };
    const Case cases[] = {{ViewKind::ObsFiles, 2, 12, "obs_view"},
                          {ViewKind::Vectors, 1, 13, "vector_view"},
                          {ViewKind::Baselines, 0, 8, "baseline_view"},
                          {ViewKind::Stations, 2, 11, "station_view"}};
    for (const Case& c : cases) {
        auto* window = static_cast<CListViewWnd*>(CreateViewWindow(frame, c.kind, &doc, bus, host));
        Place(window);
        ASSERT_EQ(window->List()->GetItemCount(), c.rows) << c.screenshot;
        EXPECT_EQ(window->List()->GetColumnCount(), c.columns);
        for (int r = 0; r < c.rows; ++r) {
            auto* object = reinterpret_cast<CMyObject*>(window->List()->GetItemData(r));
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(window->List()->GetItemText(r, 0).utf8_string(), std::to_string(r + 1));
            if (c.kind != ViewKind::Vectors) {
                EXPECT_EQ(window->List()->GetItemText(r, 1).utf8_string(), object->GetName());
            }
        }
        KeepScreenshot(window, c.screenshot);
        frame->GetSizer()->Detach(window);
        window->Destroy();
        wxtest::PumpEvents();
    }
}

TEST_F(ViewWindowsTest, SelectingARowInOneListSelectsItInTheOther) {
    auto* a = static_cast<CListViewWnd*>(Place(CreateViewWindow(frame, ViewKind::Stations, &doc, bus, host)));
    auto* b = static_cast<CListViewWnd*>(Place(CreateViewWindow(frame, ViewKind::Stations, &doc, bus, host)));
    a->List()->SetItemState(1, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                            wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    wxtest::PumpEvents();
    // GTK reports the focus change itself; the view is told as the list tells it.
    if (host.changes.empty()) a->View().OnRowFocused(1);
    EXPECT_EQ(b->List()->GetItemState(1, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    EXPECT_EQ(b->List()->GetItemState(0, wxLIST_STATE_SELECTED), 0);
}

// A click with the real mouse on a row of a list just shown, the first row
// too (the toolkit makes it the focused one on its own, without a word, when
// the list takes the keyboard focus), makes the row's object the program's
// and tells the other views once.
TEST_F(ViewWindowsTest, AClickedRowOfAFreshListReachesTheProgramOnce) {
    viewtest::HintRecorder others;
    const auto clickEveryRow = [&](CListViewWnd& window) {
        wxListCtrl& list = *window.List();
        // The list has the keyboard focus, as when its page comes to the front.
        list.SetFocus();
        wxtest::PumpEvents(20);
        for (long row = 0; row < list.GetItemCount(); ++row) {
            host.changes.clear();
            others.hints.clear();
            wxRect rect;
            ASSERT_TRUE(list.GetItemRect(row, rect));
            wxWindow* rows = list.GetTargetWindow();
            wxUIActionSimulator mouse;
            mouse.MouseMove(rows->ClientToScreen(wxPoint(20, rect.y - rows->GetPosition().y + rect.height / 2)));
            wxtest::PumpEvents();
            mouse.MouseClick();
            // However long the display takes to deliver the click; then a
            // second change would come with the events after it.
            for (const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                 host.changes.empty() && std::chrono::steady_clock::now() < limit;) {
                wxMilliSleep(5);
                wxtest::PumpEvents(1);
            }
            wxtest::PumpEvents(20);
            auto* object = reinterpret_cast<CMyObject*>(list.GetItemData(row));
            ASSERT_EQ(host.changes.size(), 1u) << window.Title() << " row " << row;
            EXPECT_EQ(host.changes[0].object, object);
            EXPECT_EQ(others.hints, (std::vector<std::pair<int, CMyObject*>>{{hint::kObjectSelected, object}}));
        }
    };
    bus.Add(&others);
    for (ViewKind kind : {ViewKind::ObsFiles, ViewKind::Vectors, ViewKind::Stations}) {
        auto* window = static_cast<CListViewWnd*>(Place(CreateViewWindow(frame, kind, &doc, bus, host)));
        clickEveryRow(*window);
        frame->GetSizer()->Detach(window);
        window->Destroy();
        wxtest::PumpEvents();
    }
    bus.Remove(&others);
}

TEST_F(ViewWindowsTest, MapPaintsTheNetwork) {
    auto* map = static_cast<CMapViewWnd*>(Place(CreateViewWindow(frame, ViewKind::Map, &doc, bus, host)));
    wxtest::PumpEvents(20);
    map->Refresh();
    map->Update();
    int x = 0, y = 0;
    doc.GetStation(0)->GetScreenPoint(x, y);
    const wxSize size = map->GetClientSize();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, size.x);
    EXPECT_GT(y, 0);
    EXPECT_LT(y, size.y);
    KeepScreenshot(map, "map_view");
    // A click on a station selects it for the program.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_x = x;
    down.m_y = y;
    map->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(doc.GetStation(0)->IsSelected(), 1);
}

TEST_F(ViewWindowsTest, ReportViewLoadsAReportAndASecondOneReplacesIt) {
    auto* report = static_cast<CReportViewWnd*>(Place(CreateViewWindow(frame, ViewKind::Report, &doc, bus, host)));
    if (!report->Web()) GTEST_SKIP() << "no web view backend on this machine";
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-report");
    {
        std::ofstream(dir / "index.html") << "<html><body><h1>报告</h1><a id='next' href='page2.html'>next</a></body></html>";
        std::ofstream(dir / "page2.html") << "<html><body><h1>第二页</h1></body></html>";
    }
    // A loaded machine's web view takes its time: only a page that never
    // comes fails.
    const auto waitFor = [&](const std::string& ending) {
        for (const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
             std::chrono::steady_clock::now() < limit;) {
            wxtest::PumpEvents(5);
            const std::string url = report->Web()->GetCurrentURL().utf8_string();
            if (!report->Web()->IsBusy() && url.size() >= ending.size() &&
                url.compare(url.size() - ending.size(), ending.size(), ending) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    ASSERT_TRUE(report->ShowReport((dir / "index.html").string()));
    ASSERT_TRUE(waitFor("index.html"));
    KeepScreenshot(report, "report_view");
    // A second report replaces the page in the same view.
    ASSERT_TRUE(report->ShowReport((dir / "page2.html").string()));
    EXPECT_TRUE(waitFor("page2.html"));
    EXPECT_EQ(report->CurrentPath(), (dir / "page2.html").string());
    fs::remove_all(dir);
}

// A popup's tool command reaches the frame as the main menu's command of
// the same id, after the view marked the selected file for the tool.
TEST_F(ViewWindowsTest, APopupToolCommandReachesTheFrame) {
    std::vector<int> reached;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { reached.push_back(::cmd::CommandOf(e.GetId())); });
    auto* window = static_cast<CListViewWnd*>(Place(CreateViewWindow(frame, ViewKind::ObsFiles, &doc, bus, host)));
    window->List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxtest::PumpEvents();
    ASSERT_TRUE(window->View().IsCommandEnabled(views::cmd::kQualityAnalysis));
    ASSERT_TRUE(window->View().RunCommand(views::cmd::kQualityAnalysis));
    EXPECT_EQ(reached, std::vector<int>{views::cmd::kQualityAnalysis});
    EXPECT_EQ(doc.GetObsFile(0)->CMyObject::IsShown(), 0);
    EXPECT_EQ(doc.GetObsFile(1)->CMyObject::IsShown(), 1);
}

// The epoch list's 显示设置 is the frame's dialog, reached as its command;
// deleting epochs needs selected rows (the main menu's 删除选定 reaches it).
TEST_F(ViewWindowsTest, TheEpochListHandsItsDisplaySettingsToTheFrame) {
    std::vector<int> reached;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { reached.push_back(::cmd::CommandOf(e.GetId())); });
    auto* window = static_cast<CRouteListWnd*>(Place(CreateViewWindow(frame, ViewKind::RouteList, &doc, bus, host)));
    EXPECT_FALSE(window->IsCommandEnabled(views::cmd::kDelete)) << "no epoch selected";
    EXPECT_FALSE(window->RunCommand(views::cmd::kDelete));
    ASSERT_TRUE(window->IsCommandEnabled(views::cmd::kRouteDisplaySettings));
    EXPECT_TRUE(window->RunCommand(views::cmd::kRouteDisplaySettings));
    EXPECT_EQ(reached, std::vector<int>{views::cmd::kRouteDisplaySettings});
}
