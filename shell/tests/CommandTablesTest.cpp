// The command tables against the program: every id of the main menus, the
// toolbar, the key table and the views' popup menus is answered (by the
// frame or by the view that shows the popup) or listed with the reason
// nothing can answer it; the enable rules as a table; one key per command.
#include "controls/testing/WxTestEnvironment.h"
#include "document/DocumentListener.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "platform/Settings.h"
#include "platform/ui/MemoryListControl.h"
#include "controls/MyToolBar.h"
#include "platform/ui/MessageBoxHandler.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/CommandRules.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/ViewRegistry.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/views/CycleView.h"
#include "shell/views/MapView.h"
#include "shell/views/PopupMenus.h"
#include "shell/views/ProjectViews.h"
#include "shell/views/RowView.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/aui/dockart.h>
#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/menu.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace {

namespace fs = std::filesystem;

// Ids of the tables that nothing in this program answers, with the reason.
const std::map<int, std::string> kUnanswered = {
    {57634, "Ctrl+C: the frame has no clipboard command; text fields copy by themselves"},
    {57635, "Ctrl+X: as Ctrl+C"},
    {57637, "Ctrl+V, Shift+Insert: as Ctrl+C"},
    {33002, "Enter: the key table names it, no handler exists"},
};

std::string ReasonOf(int id) {
    if (const auto found = kUnanswered.find(id); found != kUnanswered.end()) return found->second;
    if (const commands::Entry* rule = commands::RuleOf(id); rule && rule->rule == commands::Rule::Never) return rule->why;
    return {};
}

class CommandTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = wxtest::MakeScratchFolder("vestrel-command-tables");
        m_frame = new CMainFrame;
        m_frame->Show();
        wxtest::PumpEvents();
    }
    void TearDown() override {
        m_frame->Destroy();
        wxtest::PumpEvents();
        fs::remove_all(m_dir);
    }

    bool OpenPair() {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) return false;
        const fs::path path = m_dir / "pair.vtj";
        if (!doc.SaveProjectFile(path.string())) return false;
        m_frame->SetSaveQuestion([](const std::string&) { return CProjectSession::SaveAnswer::Discard; });
        return m_frame->OpenProject(path.string());
    }

    fs::path m_dir;
    CMainFrame* m_frame = nullptr;
};

TEST_F(CommandTablesTest, EveryIdOfTheMenusToolbarAndKeysIsAnsweredOrHasItsReason) {
    VTEST_REQUIRE_DATA(doctest::PairFile("07590920.05o"));
    ASSERT_TRUE(OpenPair());
    std::set<int> ids;
    for (const auto& table : {menus::Menu128(), menus::Menu133()})
        for (const menus::Menu& menu : table)
            for (const menus::Item& item : menu.items)
                if (item.id != 0 && item.id != cmd::kRecentFirst) ids.insert(item.id);
    for (int id : menus::Toolbar133())
        if (id != 0) ids.insert(id);
    for (const accel::Key& key : accel::Table()) ids.insert(key.command);
    for (int id : ids) {
        const bool answered = m_frame->IsCommandAvailable(id);
        const std::string reason = ReasonOf(id);
        EXPECT_NE(answered, !reason.empty()) << id << (answered ? " is answered yet listed: " + reason : " has no answer");
    }
}

TEST_F(CommandTablesTest, EveryPopupItemOfTheListsIsAnsweredByItsViewOrTheFrame) {
    VTEST_REQUIRE_DATA(doctest::PairFile("07590920.05o"));
    ASSERT_TRUE(OpenPair());
    CVestrelDoc* doc = m_frame->GetActiveProjectDocument();
    views::ViewBus& bus = m_frame->ProjectViewSet()->Bus();
    viewtest::RecordingHost host;
    // Every question is answered Cancel: nothing is deleted or swapped.
    viewtest::ScriptedMessageBox box(std::deque<int>(200, platform::kMessageBoxCancel));
    const views::ViewKind kinds[] = {views::ViewKind::ObsFiles, views::ViewKind::Vectors, views::ViewKind::Baselines,
                                     views::ViewKind::Stations, views::ViewKind::Loops};
    for (const views::ViewKind kind : kinds) {
        platform::MemoryListControl list;
        std::unique_ptr<views::RowView> view;
        switch (kind) {
            case views::ViewKind::ObsFiles: view = std::make_unique<views::ObsView>(doc, list, bus, host); break;
            case views::ViewKind::Vectors: view = std::make_unique<views::VectorView>(doc, list, bus, host); break;
            case views::ViewKind::Baselines: view = std::make_unique<views::BaselineView>(doc, list, bus, host); break;
            case views::ViewKind::Stations: view = std::make_unique<views::StationView>(doc, list, bus, host); break;
            default: view = std::make_unique<views::CycleView>(doc, list, bus, host); break;
        }
        view->InitialUpdate();
        std::vector<int> opened;
        view->SetToolOpener([&opened](int id) { opened.push_back(id); });
        for (const views::PopupItem& item : views::PopupMenuOf(kind)) {
            // With a row selected where the list has rows, as the popup is used.
            for (int r = 0; r < list.RowCount(); ++r) list.SetRowSelected(r, r == 0);
            if (list.RowCount() > 0) list.SetFocusedRow(0);
            // Processing and analysis would run the solver: their marking is
            // what the view answers; the run itself is the document's.
            if (item.id == cmd::kProcessSelectedVectors || item.id == cmd::kAnalyseSelectedVectors) {
                EXPECT_TRUE(view->IsCommandEnabled(item.id)) << item.text;
                continue;
            }
            EXPECT_TRUE(view->RunCommand(item.id)) << item.text << " (" << item.id << ") is not answered";
        }
        for (int id : opened) EXPECT_TRUE(m_frame->IsCommandAvailable(id)) << id << " is handed to the frame, which has none";
    }
    // The map answers its popup's commands; those with a dialog or a file
    // go through its window, which the frame reaches as the active view.
    views::MapView map(doc, bus, host);
    ASSERT_TRUE(m_frame->OpenViewOfType(kViewTypeMap) || m_frame->ActiveView());
    for (const views::PopupItem& item : views::PopupMenuOf(views::ViewKind::Map)) {
        const bool throughWindow = item.id == views::cmd::kMapSettings || item.id == views::cmd::kNetworkCheck ||
                                   item.id == views::cmd::kPrint;
        if (throughWindow) {
            EXPECT_TRUE(m_frame->ActiveView()->IsCommandEnabled(item.id)) << item.text;
        } else if (item.id != views::cmd::kMapDelete && item.id != views::cmd::kMapProperties) {
            // Delete and properties act on the object under the pointer: none here.
            EXPECT_TRUE(map.RunCommand(item.id)) << item.text;
        }
    }
    // The epoch list's display settings are the frame's dialog.
    EXPECT_TRUE(m_frame->IsCommandAvailable(views::cmd::kRouteDisplaySettings));
}

TEST(CommandRules, EnableStateFollowsTheRules) {
    struct Case {
        const char* what;
        int command;
        bool handled, needsProject;
        commands::State state;
        bool enabled;
    };
    commands::State none;
    commands::State empty;
    empty.project = true;
    empty.viewOpen = true;
    commands::State vectors = empty;
    vectors.vectors = 2;
    commands::State accepted = vectors;
    accepted.acceptedVector = true;
    commands::State undo = empty;
    undo.canUndo = true;
    commands::State baselines = empty;
    baselines.baselines = 1;
    commands::State mapActive = empty;
    mapActive.viewCanRun = [](int id) { return id == cmd::kNetworkCheck || id == cmd::kMapSettings; };
    const Case cases[] = {
        {"static processing, no project", cmd::kProcessStatic, true, true, none, false},
        {"static processing, nothing to process", cmd::kProcessStatic, true, true, empty, false},
        {"static processing with vectors", cmd::kProcessStatic, true, true, vectors, true},
        {"kinematic processing without baselines", cmd::kProcessKinematic, true, true, vectors, false},
        {"kinematic processing with a baseline", cmd::kProcessKinematic, true, true, baselines, true},
        {"adjustment without an accepted vector", cmd::kAdjust, true, true, vectors, false},
        {"adjustment with an accepted vector", cmd::kAdjust, true, true, accepted, true},
        {"undo with nothing deleted", cmd::kUndo, true, true, vectors, false},
        {"undo after a deletion", cmd::kUndo, true, true, undo, true},
        {"import with a project", cmd::kImport, true, true, empty, true},
        {"map view with no view open", cmd::kMapView, true, true, [] {
             commands::State s;
             s.project = true;
             return s;
         }(), false},
        {"network check with the map active", cmd::kNetworkCheck, true, true, mapActive, true},
        {"map settings with a list active", cmd::kMapSettings, true, true, empty, false},
        {"delete with no view taking it", cmd::kDeleteSelected, true, true, empty, false},
        {"PPP has no program here", cmd::kPpp, true, false, accepted, false},
        {"export has no handler", cmd::kExport, false, true, accepted, false},
        {"a project command without a project", cmd::kSave, true, true, none, false},
        {"a project command with one", cmd::kSave, true, true, empty, true},
        {"a program command without a project", cmd::kAbout, true, false, none, true},
        {"no handler", 32999, false, false, accepted, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commands::IsEnabled(c.command, c.handled, c.needsProject, c.state), c.enabled) << c.what;
}

// Each key names one command, and a menu shows a key on one item at most:
// Ctrl+S is saving, not the adjustment settings; Ctrl+R the detailed listing.
TEST(KeyTable, OneCommandPerKeyAndTheMenusShowIt) {
    std::map<std::string, int> owner;
    for (const accel::Key& key : accel::Table()) {
        const auto [at, fresh] = owner.emplace(accel::KeyText(key), key.command);
        EXPECT_TRUE(fresh) << accel::KeyText(key) << " is given twice";
    }
    EXPECT_EQ(owner.at("Ctrl+S"), cmd::kSave);
    EXPECT_EQ(owner.at("Ctrl+R"), cmd::kDetailedResults);
    EXPECT_EQ(owner.at("Ctrl+P"), cmd::kPrint);
    EXPECT_EQ(owner.at("Ctrl+Shift+W"), cmd::kVersion);
    EXPECT_EQ(owner.at("F1"), cmd::kHelpContext);
    for (const auto& table : {menus::Menu128(), menus::Menu133()}) {
        wxMenuBar* bar = menus::BuildMenuBar(table, nullptr);
        std::map<wxString, int> shown;
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            for (const wxMenuItem* item : bar->GetMenu(i)->GetMenuItems()) {
                const wxString label = item->GetItemLabel();
                if (item->IsSeparator() || !label.Contains("\t")) continue;
                const wxString key = label.AfterFirst('\t');
                EXPECT_EQ(owner.at(key.utf8_string()), cmd::CommandOf(item->GetId())) << key;
                EXPECT_EQ(++shown[key], 1) << key << " shows on two items";
            }
        delete bar;
    }
    // The frame binds the keys no shown item carries, of commands it answers.
    const std::vector<accel::Key> frameKeys =
        accel::FrameKeys({cmd::kSave, cmd::kUndo}, [](int id) { return id != 57634 && id != 33002; });
    std::set<std::string> bound;
    for (const accel::Key& key : frameKeys) bound.insert(accel::KeyText(key));
    EXPECT_FALSE(bound.count("Ctrl+S")) << "the menu item binds it";
    EXPECT_FALSE(bound.count("Ctrl+Z"));
    EXPECT_TRUE(bound.count("Alt+Back")) << "undo's second key has no menu item";
    EXPECT_TRUE(bound.count("Ctrl+Shift+W"));
    EXPECT_FALSE(bound.count("Ctrl+C")) << "no handler: the key stays with the text fields";
    EXPECT_FALSE(bound.count("Enter"));
}

// A pressed key finds its entry: a letter in either case, the three
// modifiers exactly, any other modifier not looked at.
TEST(KeyTable, APressedKeyFindsItsCommand) {
    struct Case {
        int key;
        int modifiers;
        int command;
    };
    const Case cases[] = {
        {'I', accel::kCtrl, cmd::kImport},
        {'i', accel::kCtrl, cmd::kImport},
        {'I', accel::kCtrl | wxMOD_META, cmd::kImport},
        {'I', 0, 0},
        {'=', accel::kCtrl, cmd::kZoomIn},
        {'-', accel::kCtrl, cmd::kZoomOut},
        {'W', accel::kCtrl, cmd::kAdjust},
        {'W', accel::kCtrl | accel::kShift, cmd::kVersion},
        {WXK_F1, 0, cmd::kHelpContext},
        {WXK_F1, accel::kShift, cmd::kHelp},
        {WXK_BACK, accel::kAlt, cmd::kUndo},
        {WXK_DELETE, 0, cmd::kDeleteSelected},
        {'S', accel::kCtrl | accel::kAlt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accel::CommandOfKey(c.key, c.modifiers), c.command) << c.key << " with " << c.modifiers;
}

// The map's tab refuses to close and says so; a list's tab closes.
TEST_F(CommandTablesTest, TheMapStaysOpen) {
    VTEST_REQUIRE_DATA(doctest::PairFile("07590920.05o"));
    ASSERT_TRUE(OpenPair());
    std::vector<std::string> said;
    platform::MessageBoxHandler previous = platform::SetMessageBoxHandler([&said](const platform::MessageBoxRequest& r) {
        said.push_back(r.text);
        return platform::kMessageBoxOk;
    });
    m_frame->OpenViewOfType(kObjectTypeVector);
    wxAuiNotebook* pages = m_frame->Documents();
    ASSERT_EQ(pages->GetPageCount(), 2u);
    const size_t mapPage = size_t(pages->GetPageIndex(m_frame->Views().front()->Window()));
    ASSERT_EQ(m_frame->Views().front()->ViewType(), kViewTypeMap);
    m_frame->CloseDocumentPage(mapPage);
    EXPECT_EQ(pages->GetPageCount(), 2u);
    // The tab's close button sends this event.
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, pages->GetId());
    close.SetSelection(int(mapPage));
    close.SetEventObject(pages);
    pages->GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(close.IsAllowed());
    EXPECT_EQ(said, (std::vector<std::string>{"窗口禁止关闭", "窗口禁止关闭"}));
    m_frame->CloseDocumentPage(1 - mapPage);
    EXPECT_EQ(pages->GetPageCount(), 1u);
    platform::SetMessageBoxHandler(previous);
}

// Holds the import's worker at its first progress text until the test lets
// it go: the import runs for as long as the test needs.
class HeldProgress final : public DocumentProgress {
public:
    void SetText(const std::string&) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_changed.wait(lock, [this] { return m_released; });
    }
    void SetRange(int, int, bool) override {}
    void SetPos(int, bool) override {}
    bool IsVisible() const override { return true; }
    void Close() override {}
    bool Held() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false, m_released = false;
};

// While an import runs, the commands that read or change the files,
// stations and lines it adds to are refused with the busy message, as the
// processing is: the menus' and toolbar's commands, the outlook bar's
// vector report and station constraints, the map's own commands. Once it
// has ended they run again.
TEST_F(CommandTablesTest, CommandsOnTheProjectsObjectsAreRefusedWhileAnImportRuns) {
    VTEST_REQUIRE_DATA(doctest::PairFile("07590920.05o"));
    ASSERT_TRUE(OpenPair());
    std::vector<std::string> said;
    platform::MessageBoxHandler previous = platform::SetMessageBoxHandler([&said](const platform::MessageBoxRequest& r) {
        said.push_back(r.text);
        return platform::kMessageBoxOk;
    });
    CVestrelDoc* doc = m_frame->GetActiveProjectDocument();
    ASSERT_NE(doc, nullptr);
    // Two more stations: copies of the pair's files under names of their own.
    std::vector<std::string> files;
    for (const char* name : {"07590920", "30400920"}) {
        const fs::path copy = m_dir / (std::string("9") + (name + 1) + ".05o");
        std::string text = progtest::ReadText(doctest::PairFile((std::string(name) + ".05o").c_str()));
        const std::string marker = std::string(name, 4) + "    ";
        text.replace(text.find(marker), 1, "9");
        std::ofstream(copy, std::ios::binary) << text;
        fs::copy_file(doctest::PairFile((std::string(name) + ".05n").c_str()), copy.parent_path() / (copy.stem().string() + ".05n"));
        files.push_back(copy.string());
    }
    ASSERT_TRUE(m_frame->IsCommandEnabled(cmd::kProcessStatic));
    HeldProgress progress;
    doc->SetImportFiles(files);
    doc->StartImport(kImportRinex, false, &progress);
    // The worker's calls on the user-interface thread are answered meanwhile.
    const auto pump = [this] {
        wxtest::PumpEvents(1);
        m_frame->Events().ProcessPending();
    };
    while (!progress.Held() && doc->IsImporting()) pump();
    ASSERT_TRUE(progress.Held() && doc->IsImporting()) << "the import ended before it was held";
    // The sets change with each file the import hands over: what needs them
    // is greyed in the menus and toolbar until the import has ended.
    EXPECT_FALSE(m_frame->IsCommandEnabled(cmd::kProcessStatic));

    const int commands[] = {
        cmd::kAdjust, cmd::kClearAdjustment, cmd::kAdjustReport, cmd::kCheckObsFiles, cmd::kNetworkCheck,
        cmd::kAnalyseBaselines, cmd::kDetailedResults, cmd::kBriefResults, cmd::kExportDxf, cmd::kExportTxt,
        cmd::kExportKml, cmd::kExportCsv, cmd::kExportCrm, cmd::kVectorReport, cmd::kBaselineReport, cmd::kPrint,
        cmd::kAnalyseObsFiles, cmd::kRinexConvert, cmd::kAverageCoordinates, cmd::kMrkMatch, cmd::kPicMatch,
        cmd::kObjectProperties, cmd::kDeleteSelected, cmd::kChangeAntenna, cmd::kEphemerisFiles,
        cmd::kImportRtkPoints,
    };
    for (const int id : commands) {
            said.clear();
        EXPECT_TRUE(m_frame->RunCommand(id)) << id;
        EXPECT_EQ(said, std::vector<std::string>{CVestrelDoc::BusyText()}) << id;
        EXPECT_TRUE(commands::ConflictsWithImport(id)) << id;
    }
    for (const int task : {32, 38}) {
            said.clear();
        m_frame->RunOutlookTask(task);
        EXPECT_EQ(said, std::vector<std::string>{CVestrelDoc::BusyText()}) << "task " << task;
    }
    // The map's popup and Delete key reach its window's commands.
    CProjectView* map = m_frame->ActiveView();
    ASSERT_TRUE(map && map->ViewType() == kViewTypeMap);
    for (const int id : {views::cmd::kMapDelete, views::cmd::kMapProperties}) {
        said.clear();
        map->RunCommand(id);
        EXPECT_EQ(said, std::vector<std::string>{CVestrelDoc::BusyText()}) << id;
    }
    // The display's commands are no edits: they run.
    said.clear();
    m_frame->RunCommand(cmd::kRefresh);
    EXPECT_TRUE(said.empty());

    progress.Release();
    while (doc->IsImporting()) pump();
    doc->WaitForImport();
    EXPECT_EQ(doc->GetObsFileCount(), 4);
    EXPECT_TRUE(m_frame->IsCommandEnabled(cmd::kProcessStatic));
    // The import has ended: the listing is written.
    said.clear();
    m_frame->RunCommand(cmd::kBriefResults);
    for (const std::string& text : said) EXPECT_NE(text, CVestrelDoc::BusyText());
    EXPECT_TRUE(fs::exists(doc->BriefResultsPath()));
    platform::SetMessageBoxHandler(previous);
}

// A look recolours the docking panes and is remembered for this run only.
TEST_F(CommandTablesTest, ALookRecoloursThePanes) {
    wxAuiDockArt* art = m_frame->Docking().GetArtProvider();
    EXPECT_EQ(art->GetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR), wxColour(0x4D, 0x60, 0x82)) << "the default look";
    ASSERT_TRUE(m_frame->RunCommand(298));
    EXPECT_EQ(art->GetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR), wxColour(0x1E, 0x1E, 0x1E));
    EXPECT_EQ(platform::UserSettings().ReadInt("Software\\Vestrel Solution\\Vestrel\\Workspace", "ApplicationLook"),
              298);
    ASSERT_TRUE(m_frame->RunCommand(296));
}

// The toolbar's customising dialog hides and shows buttons as they are ticked.
TEST_F(CommandTablesTest, TheToolbarCustomisingDialogHidesButtons) {
    ASSERT_TRUE(m_frame->RunCommand(cmd::kCustomizeToolbar));
    wxDialog* dialog = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(window, wxDialog); d && d->IsShown() && !d->IsModal()) dialog = d;
    ASSERT_NE(dialog, nullptr) << "the dialog is modeless";
    wxCheckListBox* list = nullptr;
    for (wxWindow* child : dialog->GetChildren())
        if (auto* l = wxDynamicCast(child, wxCheckListBox)) list = l;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsChecked(0));
    list->Check(0, false);  // 新建
    wxCommandEvent ticked(wxEVT_CHECKLISTBOX, list->GetId());
    ticked.SetInt(0);
    ticked.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(ticked);
    EXPECT_EQ(m_frame->ToolBar()->FindTool(cmd::WxId(cmd::kNew)), nullptr);
    EXPECT_NE(m_frame->ToolBar()->FindTool(cmd::WxId(cmd::kOpen)), nullptr);
    list->Check(0, true);
    list->GetEventHandler()->ProcessEvent(ticked);
    EXPECT_NE(m_frame->ToolBar()->FindTool(cmd::WxId(cmd::kNew)), nullptr);
    EXPECT_EQ(m_frame->ToolBar()->GetToolCount(), menus::Toolbar133().size());
    dialog->Close();
    wxtest::PumpEvents();
}

// The windows dialog lists the open views and closes the chosen one.
TEST_F(CommandTablesTest, TheWindowsDialogClosesAView) {
    VTEST_REQUIRE_DATA(doctest::PairFile("07590920.05o"));
    ASSERT_TRUE(OpenPair());
    m_frame->OpenViewOfType(kObjectTypeVector);
    ASSERT_EQ(m_frame->Documents()->GetPageCount(), 2u);
    std::vector<std::string> listed;
    wxtest::WhenModal([&listed] {
        wxDialog* dialog = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* d = wxDynamicCast(window, wxDialog); d && d->IsModal()) dialog = d;
        ASSERT_NE(dialog, nullptr);
        wxListBox* list = nullptr;
        for (wxWindow* child : dialog->GetChildren())
            if (auto* l = wxDynamicCast(child, wxListBox)) list = l;
        ASSERT_NE(list, nullptr);
        for (unsigned i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetString(i).utf8_string());
        list->SetSelection(list->FindString(wxString::FromUTF8("静态基线")));
        wxtest::ClickButton(dialog, wxID_CLOSE);
        wxtest::ClickButton(dialog, wxID_CANCEL);
    });
    ASSERT_TRUE(m_frame->RunCommand(cmd::kWindowManager));
    EXPECT_EQ(listed, (std::vector<std::string>{"地图", "静态基线"}));
    EXPECT_EQ(m_frame->Documents()->GetPageCount(), 1u);
}

}  // namespace
