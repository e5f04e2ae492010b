#include "shell/frame/MainFrame.h"

#include "controls/FileDialog.h"
#include "controls/MyToolBar.h"
#include "core/MessageBox.h"
#include "document/AntennaLib.h"
#include "document/DocumentHints.h"
#include "document/DatumLib.h"
#include "document/LibraryFiles.h"
#include "document/ProjectLog.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "model/MyObject.h"
#include "obsio/ObsFileServices.h"
#include "platform/Settings.h"
#include "shell/app/ShellState.h"
#include "shell/app/VestrelApp.h"
#include "shell/frame/AboutDlg.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/CommandRules.h"
#include "shell/frame/FrameCommands.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/OutlookBar.h"
#include "shell/frame/OutputWnd.h"
#include "shell/frame/ProgressDlg.h"
#include "shell/frame/PropertiesWnd.h"
#include "shell/frame/ShortcutKeys.h"
#include "shell/app/AppServices.h"
#include "shell/frame/CoordCommands.h"
#include "shell/frame/DocumentCommands.h"
#include "shell/frame/ToolCommands.h"
#include "shell/frame/SettingsCommands.h"
#include "shell/dialogs/NewFileDlg.h"
#include "shell/dialogs/ShellDialogs.h"
#include "shell/views/ProjectViews.h"
#include "shell/views/ViewHints.h"
#include "controls/UiThread.h"
#include "shell/frame/ModalDialogs.h"

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* kTitle = "Vestrel Solution";
// The size the frame is built with.
constexpr int kNormalWidth = 1200;
constexpr int kNormalHeight = 800;
constexpr const char* kIdlePrompt = "准备";

// The frame as the views see it: selections reach the properties pane and
// the current object, texts the output and the status bar, and a view can
// open another or show a report.
class FrameViewHost final : public views::ViewHost {
public:
    explicit FrameViewHost(CMainFrame& frame) : m_frame(frame) {}
    void OnObjectChanged(CVestrelDoc* doc, CMyObject* object, int select, int hint) override {
        m_frame.OnObjectChanged(doc, object, select != 0, hint);
    }
    void WriteOutput(const std::string& text) override { m_frame.AddOutputMessage(text, 0); }
    void SetStatusText(const std::string& text) override { m_frame.SetStatusText(wxString::FromUTF8(text), 0); }
    void ShowReport(const std::string& path) override { m_frame.ShowReport(path); }
    CMyObject* CurrentObject() const override { return m_frame.GetCurrentObject(); }
    void ShowView(int viewKind) override {
        m_frame.OpenViewOfType(views::ViewTypeOfKind(static_cast<views::ViewKind>(viewKind)));
    }

private:
    CMainFrame& m_frame;
};
constexpr const char* kRecentKey = "Software\\Vestrel Solution\\Vestrel\\Recent File List";
constexpr int kToolBarPane = 133;
constexpr int kOutputPane = 149;
constexpr int kPropertiesPane = 150;
constexpr int kOutlookPane = 185;
constexpr int kRecentCount = 4;
const wxSize kToolIconSize(24, 24);

wxBitmap ToolBitmap(int id) {
    wxArtID art = wxART_EXECUTABLE_FILE;
    switch (id) {
        case cmd::kNew: art = wxART_NEW; break;
        case cmd::kOpen: art = wxART_FILE_OPEN; break;
        case cmd::kSave: art = wxART_FILE_SAVE; break;
        case cmd::kImport: art = wxART_PLUS; break;
        case cmd::kProcessStatic: art = wxART_GO_FORWARD; break;
        case cmd::kProcessSettings: art = wxART_REPORT_VIEW; break;
        case cmd::kAdjust: art = wxART_TICK_MARK; break;
        case cmd::kAdjustSettings: art = wxART_LIST_VIEW; break;
        case cmd::kAdjustReport: art = wxART_PRINT; break;
        case cmd::kMapView: art = wxART_FOLDER_OPEN; break;
        case cmd::kRefresh: art = wxART_REDO; break;
        case cmd::kZoomIn: art = wxART_GO_UP; break;
        case cmd::kZoomOut: art = wxART_GO_DOWN; break;
        case cmd::kPan: art = wxART_GO_HOME; break;
        case cmd::kAbout: art = wxART_INFORMATION; break;
        case cmd::kHelp: art = wxART_HELP; break;
        default: break;
    }
    return wxArtProvider::GetBitmap(art, wxART_TOOLBAR, kToolIconSize);
}

wxString CommandText(int id) {
    for (const auto& table : {menus::Menu133(), menus::Menu128()})
        for (const menus::Menu& menu : table)
            for (const menus::Item& item : menu.items)
                if (item.id == id) return wxMenuItem::GetLabelText(wxString::FromUTF8(item.text));
    return wxString();
}

// The antenna library as the observation files ask it for antenna heights.
class CLibraryHeightRule final : public AntennaHeightRule {
public:
    explicit CLibraryHeightRule(const CAntennaLib& library) : m_library(library) {}
    double AntennaHeight(const std::string& antennaType, int method, double measuredM) const override {
        return m_library.AntennaHeight(antennaType, method, measuredM);
    }

private:
    const CAntennaLib& m_library;
};

// The person answers Yes, No or Cancel to saving a modified project.
CProjectSession::SaveAnswer AskSaveInDialog(wxWindow* parent, const std::string& name) {
    wxMessageDialog dialog(parent, wxString::FromUTF8("保存对 " + name + " 的修改?"),
                           wxString::FromUTF8(kTitle), wxYES_NO | wxCANCEL | wxICON_QUESTION);
    switch (dialog.ShowModal()) {
        case wxID_YES: return CProjectSession::SaveAnswer::Save;
        case wxID_NO: return CProjectSession::SaveAnswer::Discard;
        default: return CProjectSession::SaveAnswer::Cancel;
    }
}

}  // namespace

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(kNormalWidth, kNormalHeight)),
      m_history(std::make_unique<wxFileHistory>(kRecentCount, cmd::WxId(cmd::kRecentFirst))),
      m_viewHost(std::make_unique<FrameViewHost>(*this)),
      m_normalSize(kNormalWidth, kNormalHeight) {
    // The libraries come first: the document and the dialogs read them.
    const LibraryFolders folders = ProgramLibraryFolders();
    m_templateLib = std::make_unique<CProjectTemplate>(folders);
    m_datumLib = std::make_unique<CDatumLib>(folders);
    m_antennaLib = std::make_unique<CAntennaLib>(folders);

    m_askSave = [this](const std::string& name) { return AskSaveInDialog(this, name); };
    m_session.SetListener(this);
    m_heightRule = std::make_unique<CLibraryHeightRule>(*m_antennaLib);
    m_session.SetLibraries(m_templateLib.get(), m_datumLib.get(), m_heightRule.get());
    m_docking.SetManagedWindow(this);

    CreateStatusBar(1);
    SetStatusText(wxString::FromUTF8(kIdlePrompt), 0);

    m_documents = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS |
                                        wxAUI_NB_CLOSE_ON_ACTIVE_TAB | wxAUI_NB_WINDOWLIST_BUTTON);
    m_docking.AddPane(m_documents, wxAuiPaneInfo().Name("documents").CenterPane());
    m_documents->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &CMainFrame::OnDocumentPageClose, this);

    CreateToolBar133();
    CreateDockingWindows();
    m_docking.Update();

    m_events = std::make_unique<CFrameEvents>(
        [this](const FrameEvent& event) { return OnFrameEvent(event); });
    // The workers' words and results are handled at the main loop's next
    // turn, however busy the window is with repainting.
    m_events->SetWakeUp([this] { CallAfterPromptly(*this, [this] { m_events->ProcessPending(); }); });
    m_session.SetWaitHandler([this] { HandleWorkerMessages(); });
    // What a worker hands over goes into the open project on this thread.
    m_session.SetHandOverWakeUp([this] {
        CallAfterPromptly(*this, [this] {
            if (CVestrelDoc* doc = m_session.Document()) doc->TakeHandOvers();
        });
    });
    TrackModalDialogs();
    m_dialogTimer = std::make_unique<wxTimer>();
    m_dialogTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnDialogTimer(); });

    DefineCommands();
    RouteShortcutKeys(*this);
    ShowProjectState();
    LoadRecentFiles();

    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, cmd::WxId(cmd::kFirstCommand),
         cmd::WxId(cmd::kLastCommand));
    Bind(wxEVT_MENU, &CMainFrame::OnRecentFile, this, cmd::WxId(cmd::kRecentFirst),
         cmd::WxId(cmd::kRecentFirst + kRecentCount - 1));
    Bind(wxEVT_MENU, &CMainFrame::OnMenuCommand, this, cmd::WxId(cmd::kFirstCommand),
         cmd::WxId(cmd::kLastCommand));
    // The frame's own small ids: the looks, toolbar customising, the windows dialog.
    for (const int id : {cmd::kCustomizeToolbar, cmd::kWindowManager}) {
        Bind(wxEVT_MENU, &CMainFrame::OnMenuCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, id);
    }
    Bind(wxEVT_MENU, &CMainFrame::OnMenuCommand, this, cmd::kFirstLook, cmd::kLastLook);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseFrame, this);
    Bind(wxEVT_SIZE, &CMainFrame::OnFrameSize, this);
    Bind(wxEVT_IDLE, &CMainFrame::OnFrameIdle, this);
}

namespace {

bool FillsScreen(const wxSize& size, const wxRect& screen) {
    return size.x >= screen.width && size.y >= screen.height;
}

}  // namespace

void CMainFrame::OnFrameSize(wxSizeEvent& event) {
    event.Skip();
    if (!IsShown() || IsIconized()) return;
    // A size that fills the screen is the maximize's, whose change of state
    // may come after it. The sizes the window passes through while it is
    // first mapped (4 x 26) are nobody's: only the sizes after its first
    // restore are the user's.
    if (IsMaximized())
        m_wasMaximized = true;
    else if (m_restoredOnce && !m_wasMaximized && !FillsScreen(GetSize(), wxDisplay(this).GetClientArea()))
        m_normalSize = GetSize();
}

void CMainFrame::OnFrameIdle(wxIdleEvent& event) {
    event.Skip();
    if (IsIconized()) return;
    if (IsMaximized()) {
        m_wasMaximized = true;
        return;
    }
    if (!m_wasMaximized) return;
    // The window manager's restore comes as a change of state and one of
    // size, in either order: it is judged once both are in, the window no
    // longer filling the screen.
    const wxRect screen = wxDisplay(this).GetClientArea();
    const wxSize size = GetSize();
    if (FillsScreen(size, screen)) return;
    m_wasMaximized = false;
    m_restoredOnce = true;
    if (size.x >= m_normalSize.x && size.y >= m_normalSize.y) {
        m_normalSize = size;
        return;
    }
    // The program maximizes the frame before it is first shown: the window
    // manager then has no size of the user's to restore it to and gives it
    // the least its panes allow, a strip of the menu bar. It takes the size
    // it had before, within the screen.
    SetSize(std::min(m_normalSize.x, screen.width), std::min(m_normalSize.y, screen.height));
    Centre();
}

namespace {

// No loop of a dialog runs, not even one ending: its caller has returned.
bool InMainLoop() {
    const wxEventLoopBase* active = wxEventLoopBase::GetActive();
    return !active || !wxTheApp || active == wxTheApp->GetMainLoop();
}

}  // namespace

void CMainFrame::OnCloseFrame(wxCloseEvent& event) {
    // A dialog still open (the processing dialog with its worker, a
    // question) would be destroyed under its own event loop: it closes
    // first, then the frame is asked again.
    if (event.CanVeto() && (InnermostModalDialog() || !InMainLoop())) {
        event.Veto();
        AfterDialogs([this] { Close(); });
        return;
    }
    // A project the user will not let go keeps the program running.
    if (event.CanVeto() && !CloseProject()) {
        event.Veto();
        return;
    }
    // Forced: the project goes unsaved, but its workers end first.
    m_session.StopWork();
    m_dialogTimer->Stop();
    CloseAllViews();
    // The frame is deleted, and the program ends, when the main loop is
    // next idle: shown, a frame that keeps repainting (resized, on a loaded
    // machine) would put that moment off for ever.
    Hide();
    event.Skip();
}

wxDialog* CMainFrame::InnermostModalDialog() { return ::InnermostModalDialog(); }

void CMainFrame::AfterDialogs(std::function<void()> action) {
    // A dialog that has ended may still be inside its loop: the action waits
    // for the main loop as well.
    if (m_afterDialogs.empty() && m_actionsQueued == 0 && m_actionsRunning == 0 && !InnermostModalDialog() &&
        InMainLoop()) {
        action();
        return;
    }
    m_afterDialogs.push_back(std::move(action));
    if (!m_dialogTimer->IsRunning()) m_dialogTimer->Start(20);
}

void CMainFrame::OnDialogTimer() {
    if (m_afterDialogs.empty()) {
        m_dialogTimer->Stop();
        return;
    }
    if (wxDialog* dialog = InnermostModalDialog()) {
        // Each dialog is asked once (a dialog may answer with a question,
        // which is closed in its turn); one still open two seconds after
        // (its close refused, or a toolkit chooser that takes no request)
        // is ended as by its Cancel button.
        if (std::find(m_askedDialogs.begin(), m_askedDialogs.end(), dialog) == m_askedDialogs.end()) {
            m_askedDialogs.push_back(dialog);
            m_closingTicks = 0;
            dialog->Close();
        } else if (++m_closingTicks % 100 == 0) {
            dialog->EndModal(wxID_CANCEL);
        }
        return;
    }
    // The dialogs' callers finish their own work first: the actions run from
    // the main loop, not from a loop nested in a command.
    if (!InMainLoop() || m_actionsQueued > 0 || m_actionsRunning > 0) return;
    // One action at a time: it may open a dialog of its own (New), which the
    // next one (the program's end) waits for, or closes, in its turn.
    // It runs after this tick, not inside it: a timer's tick does not come
    // again while it runs, and the dialogs of the action must be closable.
    m_askedDialogs.clear();
    std::function<void()> action = std::move(m_afterDialogs.front());
    m_afterDialogs.erase(m_afterDialogs.begin());
    if (m_afterDialogs.empty()) m_dialogTimer->Stop();
    ++m_actionsQueued;
    CallAfterPromptly(*this, [this, action = std::move(action)] {
        --m_actionsQueued;
        ++m_actionsRunning;
        action();
        --m_actionsRunning;
    });
}

void CMainFrame::EndProgram(std::function<void()> afterClose) {
    AfterDialogs([this, afterClose = std::move(afterClose)] {
        m_askSave = [](const std::string&) { return CProjectSession::SaveAnswer::Discard; };
        if (!Close()) Close(true);
        if (afterClose) afterClose();
    });
}

void CMainFrame::HandleWorkerMessages() {
    const size_t handled = m_events->ProcessPending() + RunPendingUiCalls();
    if (handled == 0) wxMilliSleep(1);
}

CMainFrame::~CMainFrame() {
    // Workers still inside Send get 0 instead of waiting on a closed window.
    m_events->Close();
    // A worker still running ends now: what it asks of a window is answered
    // or dropped, never left waiting for a loop that no longer runs.
    m_session.SetWaitHandler([] {
        if (RunPendingUiCalls() == 0) wxMilliSleep(1);
    });
    // Its hand-overs are taken by that wait, not by a frame going away.
    m_session.SetHandOverWakeUp({});
    m_session.StopWork();
    m_dialogTimer->Stop();
    SetActiveProjectDoc(nullptr);
    SetCurrentObject(nullptr);
    m_session.SetListener(nullptr);
    // The view windows leave the project's bus before it goes.
    CloseAllViews();
    m_projectViews.reset();
    CloseProgressDialog();
    m_docking.UnInit();
}

void CMainFrame::CreateToolBar133() {
    m_toolBar = new CMyToolBar(this, kToolBarPane, wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER | wxAUI_TB_OVERFLOW);
    m_toolBar->SetToolBitmapSize(kToolIconSize);
    // The bar's overflow button carries the customising entry.
    wxAuiToolBarItemArray customize;
    wxAuiToolBarItem entry;
    entry.SetKind(wxITEM_NORMAL);
    entry.SetId(cmd::WxId(cmd::kCustomizeToolbar));
    entry.SetLabel(wxString::FromUTF8("自定义..."));
    customize.Add(entry);
    m_toolBar->SetCustomOverflowItems(wxAuiToolBarItemArray(), customize);
    AddToolBarButtons({});
    m_toolBar->Realize();
    m_docking.AddPane(m_toolBar, wxAuiPaneInfo()
                                     .Name("toolbar")
                                     .ToolbarPane()
                                     .Top()
                                     .Gripper()
                                     .LeftDockable()
                                     .RightDockable());
}

void CMainFrame::AddToolBarButtons(const std::set<int>& hidden) {
    bool separate = false;
    for (int id : menus::Toolbar133()) {
        if (id == 0) {
            separate = m_toolBar->GetToolCount() > 0;
            continue;
        }
        if (hidden.count(id)) continue;
        if (separate) m_toolBar->AddSeparator();
        separate = false;
        const wxString text = CommandText(id);
        m_toolBar->AddTool(cmd::WxId(id), text, ToolBitmap(id), text);
    }
}

void CMainFrame::CreateDockingWindows() {
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetGeometry();
    m_outlook = new COutlookBar(this, kOutlookPane,
                                [this](int code) { RunOutlookTask(code); },
                                [this](int page) { OpenViewOfType(COutlookBar::ViewTypeOfPage(page)); });
    m_docking.AddPane(m_outlook, wxAuiPaneInfo()
                                     .Name("outlook")
                                     .Caption("Shortcuts")
                                     .Left()
                                     // Wide enough that no page's tab is cut (动态基线, 站点平差).
                                     .BestSize(std::max(230, m_outlook->TabsWidth()), 400)
                                     .MinSize(std::max(230, m_outlook->TabsWidth()), 200)
                                     .CloseButton(false)
                                     .Floatable(false)
                                     .PinButton(false)
                                     .MaximizeButton(false));
    m_output = new COutputWnd(this, kOutputPane);
    m_output->Link({[this]() -> CVestrelConfig* {
                        CVestrelDoc* doc = GetActiveProjectDocument();
                        return doc ? doc->GetConfig() : nullptr;
                    },
                    [this] { return GetCurrentObject(); },
                    [this](CMyObject* object) { OnObjectChanged(GetActiveProjectDocument(), object, true, 1); }});
    m_docking.AddPane(m_output, wxAuiPaneInfo()
                                    .Name("output")
                                    .Caption(wxString())
                                    .Bottom()
                                    .BestSize(200, screen.GetHeight() * 18 / 100)
                                    .Gripper()
                                    .CloseButton(false)
                                    .Floatable(false)
                                    .PinButton(false)
                                    .MaximizeButton(false));
    m_properties = new CPropertiesWnd(this, kPropertiesPane,
                                      [this](CMyObject* object) { OnCurrentObjectEdited(object); });
    // A station or file edited while an import adds to the project is
    // refused as the properties command is.
    m_properties->SetEditGuard(
        [this] { return commands::RefusedDuringImport(GetActiveProjectDocument(), cmd::kObjectProperties); });
    m_docking.AddPane(m_properties, wxAuiPaneInfo()
                                        .Name("properties")
                                        .Caption(wxString::FromUTF8("属性"))
                                        .Right()
                                        // Times, coordinates and paths shown whole.
                                        .BestSize(std::max(320, screen.GetWidth() * 15 / 100), 200)
                                        .Gripper()
                                        .CloseButton(false)
                                        .Floatable(false)
                                        .PinButton(false)
                                        .MaximizeButton(false));
}

// ---- output ----

void CMainFrame::AddOutputMessage(const std::string& text, int kind) {
    // The document writes the line into the project log and hands it back
    // for the pane (OnOutputLine).
    if (CVestrelDoc* doc = GetActiveProjectDocument()) {
        doc->AddOutputMessage(text, kind);
        CloseProjectLog();
        return;
    }
    m_output->AddMessage(text, kind);
}

void CMainFrame::OnOutputLine(CVestrelDoc&, const std::string& text, int kind) {
    if (wxThread::IsMain())
        m_output->AddMessage(text, kind);
    else
        m_events->Send(OutputLineEvent{kind, text, true});
}

void CMainFrame::CallOnUiThread(const std::function<void()>& call) {
    if (wxThread::IsMain())
        call();
    else
        m_events->Send(RunOnUiEvent{call});
}

CProgressDlg* CMainFrame::ProgressDialog() const {
    // Closed by its own keys (Enter), it waits for deletion as well.
    if (m_pProgressDlg && wxTheApp->IsScheduledForDestruction(m_pProgressDlg)) return nullptr;
    return m_pProgressDlg;
}

CProgressDlg* CMainFrame::ShowProgressDialog() {
    if (!ProgressDialog()) {
        m_pProgressDlg = new CProgressDlg(this);
        m_pProgressDlg->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == m_pProgressDlg) m_pProgressDlg = nullptr;
            event.Skip();
        });
    }
    m_pProgressDlg->Reset();
    m_pProgressDlg->Show();
    m_pProgressDlg->CentreOnParent();
    return m_pProgressDlg;
}

void CMainFrame::CloseProgressDialog() {
    if (!m_pProgressDlg) return;
    m_pProgressDlg->Destroy();
    m_pProgressDlg = nullptr;
}

intptr_t CMainFrame::OnFrameEvent(const FrameEvent& event) {
    if (const auto* line = std::get_if<OutputLineEvent>(&event)) {
        if (line->logged)
            m_output->AddMessage(line->text, line->kind);
        else
            AddOutputMessage(line->text, line->kind);
    } else if (const auto* call = std::get_if<RunOnUiEvent>(&event)) {
        if (call->run) call->run();
    } else if (std::holds_alternative<CloseProgressEvent>(event)) {
        CloseProgressDialog();
    } else if (const auto* update = std::get_if<UpdateViewsEvent>(&event)) {
        if (CVestrelDoc* doc = GetActiveProjectDocument()) OnDocumentUpdate(*doc, update->hint, nullptr);
    }
    return 1;
}

// ---- the project ----

CVestrelDoc* CMainFrame::GetActiveProjectDocument() const { return m_session.Document(); }

bool CMainFrame::OpenProject(const std::string& path) {
    switch (m_session.Open(path, m_askSave)) {
        case CProjectSession::OpenResult::Kept: return false;
        case CProjectSession::OpenResult::Unreadable:
            ShowMessageBox("无法打开项目文件:\n" + path, 2, false, true);
            return false;
        case CProjectSession::OpenResult::Opened: break;
    }
    ResetProjectViews();
    CVestrelDoc* doc = m_session.Document();
    SetActiveProjectDoc(doc);
    SetPathOfProjectValue(FolderOfPath(path));
    CreateReportFolders(FolderOfPath(path));
    AddToRecentFileList(path);
    ShowProjectState();
    doc->RefreshMainFrame();
    OpenViewOfType(kViewTypeMap);
    return true;
}

bool CMainFrame::CreateProject(const std::string& path) {
    switch (m_session.Create(path, m_askSave)) {
        case CProjectSession::OpenResult::Kept: return false;
        case CProjectSession::OpenResult::Unreadable:
            ShowMessageBox("无法创建项目文件:\n" + path, 2, false, true);
            return false;
        case CProjectSession::OpenResult::Opened: break;
    }
    ResetProjectViews();
    CVestrelDoc* doc = m_session.Document();
    SetActiveProjectDoc(doc);
    SetPathOfProjectValue(FolderOfPath(path));
    // Only once the project stands: one that cannot be created leaves nothing.
    CreateReportFolders(FolderOfPath(path));
    AddToRecentFileList(path);
    ShowProjectState();
    doc->RefreshMainFrame();
    OpenViewOfType(kViewTypeMap);
    return true;
}

bool CMainFrame::CloseProject() {
    if (!m_session.Document()) return true;
    // The views hold the document's objects: they go before it.
    if (!m_session.Close(m_askSave, [this] { CloseAllViews(); })) return false;
    ResetProjectViews();
    SetActiveProjectDoc(nullptr);
    SetCurrentObject(nullptr);
    RefreshPanes();
    ShowProjectState();
    return true;
}

void CMainFrame::ShowProjectState() {
    CVestrelDoc* doc = m_session.Document();
    SetTitle(doc ? wxString::FromUTF8(doc->GetProjectName() + " - " + kTitle) : wxString(kTitle));
    const bool project = doc != nullptr;
    if (GetMenuBar() && project == m_projectMenuShown) return;
    if (m_recentFiles) m_history->RemoveMenu(m_recentFiles);
    wxMenuBar* old = GetMenuBar();
    const auto table = project ? menus::Menu133() : menus::Menu128();
    SetMenuBar(menus::BuildMenuBar(table, &m_recentFiles));
    delete old;
    // The menu items bind their own keys; the frame binds the table's others.
    // Those are the ways a key takes from a text field; from any other
    // window the frame hears the keys first (ShortcutKeys.h).
    std::vector<int> shown;
    for (const menus::Menu& menu : table)
        for (const menus::Item& item : menu.items) shown.push_back(item.id);
    SetAcceleratorTable(accel::BuildTable(
        accel::FrameKeys(shown, [this, project](int id) {
            // A key of a command that cannot run without a project would
            // only take the key from the panes' text fields.
            const auto found = m_commands.find(id);
            return found != m_commands.end() && (project || !found->second.needsProject);
        })));
    if (m_recentFiles) {
        m_history->UseMenu(m_recentFiles);
        m_history->AddFilesToMenu(m_recentFiles);
    }
    m_projectMenuShown = project;
}

void CMainFrame::LoadRecentFiles() {
    // Oldest first, so the newest ends on top.
    for (int i = kRecentCount; i >= 1; --i) {
        const auto path = platform::UserSettings().ReadString(kRecentKey, "File" + std::to_string(i));
        if (path && !path->empty() && IsProjectPath(*path)) m_history->AddFileToHistory(wxString::FromUTF8(*path));
    }
}

void CMainFrame::AddToRecentFileList(const std::string& path) {
    if (!IsProjectPath(path)) return;
    m_history->AddFileToHistory(wxString::FromUTF8(path));
    SaveRecentFiles();
}

void CMainFrame::SaveRecentFiles() {
    for (int i = 0; i < kRecentCount; ++i) {
        const std::string name = "File" + std::to_string(i + 1);
        if (size_t(i) < m_history->GetCount())
            platform::UserSettings().WriteString(kRecentKey, name, m_history->GetHistoryFile(i).utf8_string());
        else
            platform::UserSettings().DeleteValue(kRecentKey, name);
    }
}

// ---- commands ----

void CMainFrame::Define(int id, bool needsProject, std::function<void()> run) {
    m_commands[id] = Command{needsProject, std::move(run)};
}

void CMainFrame::DefineCommands() {
    // The project is replaced or closed only once no dialog works on it.
    Define(cmd::kNew, false, [this] { AfterDialogs([this] { OnFileNew(); }); });
    Define(cmd::kOpen, false, [this] { AfterDialogs([this] { OnFileOpen(); }); });
    Define(cmd::kSave, true, [this] { OnFileSave(); });
    Define(cmd::kSaveAs, true, [this] { OnFileSaveAs(); });
    Define(cmd::kClose, true, [this] { AfterDialogs([this] { CloseProject(); }); });
    Define(cmd::kExit, false, [this] { Close(); });
    Define(cmd::kViewToolBar, false, [this] { OnTogglePane(cmd::kViewToolBar); });
    Define(cmd::kViewStatusBar, false, [this] { OnTogglePane(cmd::kViewStatusBar); });
    Define(cmd::kAbout, false, [this] { OnAbout(); });
    Define(cmd::kOpenProjectFolder, true, [this] { OnOpenProjectFolder(); });
    Define(cmd::kGoogleEarth, true, [this] { OnGoogleEarth(); });
    Define(cmd::kMapView, true, [this] { OpenViewOfType(kViewTypeMap); });
    Define(cmd::kVersion, false, [this] {
        CCopyRightDlg credit(this);
        credit.ShowModal();
    });
    Define(cmd::kGoogleEarthSetting, true, [this] {
        CVestrelDoc* doc = GetActiveProjectDocument();
        CGoogleEarthSet dialog(this, doc->GetGoogleEarthPath());
        if (dialog.ShowModal() != wxID_OK) return;
        // Only an absolute path of an executable file (or none) is taken.
        if (!doc->SetGoogleEarthPath(dialog.Path()))
            ShowMessageBox("不是可执行的程序: " + dialog.Path(), 2, false, true);
    });
    // The map's toolbar commands and the loop list's commands act on the
    // active view (the view that knows them answers).
    for (const int id : {cmd::kRefresh, cmd::kZoomIn, cmd::kZoomOut, cmd::kPan, cmd::kSearchLoops, cmd::kClearLoops,
                         cmd::kLoopSettings, cmd::kLoopReport})
        Define(id, true, [this, id] {
            if (CProjectView* view = ActiveView()) view->RunCommand(id);
        });
    DefineDocumentCommands(*this);
    DefineCoordCommands(*this);
    DefineToolCommands(*this);
    DefineSettingsCommands(*this);
    DefineLibraryCommands(*this);
    DefineFrameCommands(*this);
}

void CMainFrame::DefineCommand(int id, bool needsProject, std::function<void()> run) {
    Define(id, needsProject, std::move(run));
}

void CMainFrame::RunOutlookTask(int code) {
    // New and Open run as their commands; the other tasks are refused
    // under a dialog as the commands are.
    if (code != 26 && code != 27 && RefusedUnderDialog(0)) return;
    // Tasks that are commands run as their command; the left list's other
    // codes name the view of an object type.
    static const std::map<int, int> kTaskCommands = {
        {26, cmd::kNew},           {27, cmd::kOpen},          {1, cmd::kProjectProperties},
        {4, cmd::kProcessSettings}, {5, cmd::kProcessSettings}, {28, cmd::kImport},
        {30, cmd::kProcessStatic}, {31, cmd::kAnalyseBaselines}, {34, cmd::kProcessKinematic},
        {37, cmd::kAdjustSettings}, {39, cmd::kAdjust},        {40, cmd::kAdjustReport},
        {42, cmd::kAdjustReportSettings},
    };
    if (code == 29) {
        std::string folder = GetProjectFolder();
        if (!WritePppWorkDir(GetAppDirectory(), folder))
            AddOutputMessage("无法写入 PPP 工作路径: " + folder, 2);
        return;
    }
    if (const auto task = kTaskCommands.find(code); task != kTaskCommands.end()) {
        if (!RunCommand(task->second) && !GetActiveProjectDocument())
            ShowMessageBox(kNoProjectText, 0, false, false);
        return;
    }
    if (const auto task = m_tasks.find(code); task != m_tasks.end()) {
        if (!GetActiveProjectDocument()) {
            ShowMessageBox(kNoProjectText, 0, false, false);
            return;
        }
        if (commands::TaskRefusedDuringImport(GetActiveProjectDocument(), code)) return;
        const std::function<void()> run = task->second;
        run();
        return;
    }
    if (!GetActiveProjectDocument()) {
        ShowMessageBox(kNoProjectText, 0, false, false);
        return;
    }
    OpenViewOfType(code);
}

void CMainFrame::DefineTask(int code, std::function<void()> run) { m_tasks[code] = std::move(run); }

bool CMainFrame::IsCommandAvailable(int id) const { return m_commands.count(id) != 0; }

std::vector<int> CMainFrame::AvailableCommands() const {
    std::vector<int> ids;
    for (const auto& [id, command] : m_commands) ids.push_back(id);
    return ids;
}

bool CMainFrame::RunCommand(int id) {
    const auto found = m_commands.find(id);
    if (found == m_commands.end()) return false;
    if (RefusedUnderDialog(id) || commands::RefusedDuringImport(GetActiveProjectDocument(), id)) return true;
    if (found->second.needsProject && !GetActiveProjectDocument()) {
        ShowMessageBox(kNoProjectText, 0, false, false);
        return true;
    }
    // A copy: the command may redefine the table (the menus change with the project).
    const std::function<void()> run = found->second.run;
    run();
    return true;
}

void CMainFrame::OnMenuCommand(wxCommandEvent& event) {
    if (!RunCommand(cmd::CommandOf(event.GetId()))) event.Skip();
}

void CMainFrame::OnRecentFile(wxCommandEvent& event) {
    const size_t index = size_t(event.GetId() - cmd::WxId(cmd::kRecentFirst));
    if (index >= m_history->GetCount()) return;
    const std::string path = m_history->GetHistoryFile(index).utf8_string();
    if (!std::filesystem::exists(path)) {
        m_history->RemoveFileFromHistory(index);
        SaveRecentFiles();
        ShowMessageBox("项目文件不存在:\n" + path, 2, false, true);
        return;
    }
    AfterDialogs([this, path] { OpenProject(path); });
}

bool CMainFrame::IsCommandEnabled(int id) const {
    const auto found = m_commands.find(id);
    const bool handled = found != m_commands.end();
    return commands::IsEnabled(id, handled, handled && found->second.needsProject, CommandState(*this));
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
    // Only the menus and the toolbar show commands. Other windows whose own
    // ids fall in the command range ask here too (the notebooks' tab rows
    // are numbered from 5380 on); disabling them would swallow every click
    // on a tab or its close button.
    if (wxObject* source = event.GetEventObject();
        wxDynamicCast(source, wxWindow) && !wxDynamicCast(source, wxAuiToolBar)) {
        event.Skip();
        return;
    }
    const int id = cmd::CommandOf(event.GetId());
    if (id >= cmd::kRecentFirst && id < cmd::kRecentFirst + kRecentCount) return;
    event.Enable(IsCommandEnabled(id));
    if (id == cmd::kViewToolBar) event.Check(m_docking.GetPane(m_toolBar).IsShown());
    if (id == cmd::kViewStatusBar) event.Check(GetStatusBar() && GetStatusBar()->IsShown());
}

void CMainFrame::OnTogglePane(int id) {
    if (id == cmd::kViewToolBar) {
        wxAuiPaneInfo& pane = m_docking.GetPane(m_toolBar);
        pane.Show(!pane.IsShown());
        m_docking.Update();
    } else if (wxStatusBar* bar = GetStatusBar()) {
        bar->Show(!bar->IsShown());
        SendSizeEvent();
    }
}

void CMainFrame::OnFileNew() {
    CNewFileDlg dialog(this, GetActiveProjectDocument(), m_templateLib.get(), m_datumLib.get());
    dialog.SetFolder(m_newProjectFolder.empty() ? GetPathOfProjectValue() : m_newProjectFolder);
    if (dialog.ShowModal() != wxID_OK) return;
    m_newProjectFolder = dialog.Choice().folder;
    if (CreateProject(dialog.Choice().ProjectPath())) ApplyNewProjectChoice(*this, dialog.Choice());
}

void CMainFrame::OnFileOpen() {
    const std::vector<std::string> chosen =
        ChooseFilesToOpen("打开项目", "Vestrel Solution Project(*.vtj)|*.vtj", false);
    if (!chosen.empty()) OpenProject(chosen.front());
}

bool CMainFrame::RefusedUnderDialog(int id) const {
    // A person cannot reach the menus while a modal dialog is up; a command
    // that comes anyway (an accelerator, the test hook) must not work on the
    // project under the dialog's feet, nor open a window over it. New, Open,
    // Close and Exit wait for the dialogs to close instead.
    if (!InnermostModalDialog()) return false;
    if (id == cmd::kNew || id == cmd::kOpen || id == cmd::kClose || id == cmd::kExit) return false;
    ShowMessageBox(kDialogOpenText, 1, false, false);
    return true;
}

void CMainFrame::OnFileSave() {
    // The document has said why the file could not be written; the user
    // may keep the work under another name (a folder that became read-only,
    // a full disc).
    if (!m_session.Save() && ShowMessageBox("项目未能保存。是否另存为其他文件?", 1, true, false) == 1) OnFileSaveAs();
}

void CMainFrame::OnFileSaveAs() {
    CFileDialog dialog(this, wxString::FromUTF8("项目另存"), wxString::FromUTF8(FolderOfPath(m_session.Path())),
                       wxString(), "Vestrel Solution Project(*.vtj)|*.vtj", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string path = dialog.GetPath().utf8_string();
    if (!IsProjectPath(path)) path += ".vtj";
    if (!m_session.SaveAs(path)) {
        ShowMessageBox("项目文件保存失败:\n" + path, 2, false, true);
        return;
    }
    AddToRecentFileList(path);
    ShowProjectState();
}

void CMainFrame::OnAbout() {
    CAboutDlg about(this);
    about.ShowModal();
}

void CMainFrame::OnOpenProjectFolder() {
    const std::string folder = GetProjectFolder();
    std::string error;
    if (!OpenFolderInDesktop(folder, error)) AddOutputMessage(error, 2);
}

void CMainFrame::OnGoogleEarth() {
    CVestrelDoc* doc = GetActiveProjectDocument();
    if (!doc) return;
    std::string error;
    if (!StartKmlViewer(GoogleEarthPathValue(), doc->GetLastKmlPath(), error)) AddOutputMessage(error, 2);
}

// ---- panes and views ----

void CMainFrame::RefreshPanes() {
    m_outlook->RefillPages();
    m_output->ShowObject(nullptr);
    m_properties->Clear();
}

void CMainFrame::OnObjectChanged(CVestrelDoc* doc, CMyObject* object, bool select, int force) {
    if (!doc || doc != GetActiveProjectDoc()) return;
    if (!object) {
        RefreshPanes();
        return;
    }
    const bool changed = select && SetCurrentObject(object);
    if (!changed && force == 0) return;
    m_properties->Refresh(GetCurrentObject());
    m_output->ShowObject(object);
}

void CMainFrame::OnCurrentObjectEdited(CMyObject* object) {
    CVestrelDoc* doc = GetActiveProjectDocument();
    if (!doc) return;
    OnObjectChanged(doc, object, false, 60000);
    doc->SetModifiedFlag(true);
}

CProjectView* CMainFrame::ActiveView() const {
    const int page = m_documents->GetSelection();
    if (page == wxNOT_FOUND) return nullptr;
    wxWindow* window = m_documents->GetPage(size_t(page));
    for (CProjectView* view : m_views)
        if (view->Window() == window) return view;
    return nullptr;
}

bool CMainFrame::OpenViewOfType(int objectType) {
    if (!GetActiveProjectDocument() || !m_projectViews) return false;
    for (CProjectView* view : m_views) {
        if (view->ViewType() == objectType) {
            m_documents->SetSelection(size_t(m_documents->GetPageIndex(view->Window())));
            return false;
        }
    }
    const ViewKind* kind = FindViewKind(objectType);
    if (!kind || !kind->create) return false;
    CProjectView* view = kind->create(m_documents, *m_projectViews, *m_viewHost);
    if (!view) return false;
    m_views.push_back(view);
    m_documents->AddPage(view->Window(), wxString::FromUTF8(kind->title), true);
    view->OnUpdate(kHintEverything, nullptr);
    return true;
}

void CMainFrame::ShowViewOfType(int objectType) { OpenViewOfType(objectType); }

void CMainFrame::ShowReport(const std::string& path) {
    // The trajectory export's worker shows its page too: windows are
    // touched on the user-interface thread only.
    if (!wxThread::IsMain()) {
        CallOnUiThread([this, path] { ShowReport(path); });
        return;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || !GetActiveProjectDocument()) return;
    if (!FindViewKind(kViewTypeReport)) return;
    m_strReportPath = path;
    for (CProjectView* view : m_views) {
        if (view->ViewType() == kViewTypeReport) {
            view->ShowReportFile(path);
            m_documents->SetSelection(size_t(m_documents->GetPageIndex(view->Window())));
            return;
        }
    }
    if (OpenViewOfType(kViewTypeReport))
        for (CProjectView* view : m_views)
            if (view->ViewType() == kViewTypeReport) view->ShowReportFile(path);
}

int CMainFrame::GetFocusedRow(int kind) { return FocusedRow(kind); }

int CMainFrame::FocusedRow(int kind) const {
    int type = 0;
    switch (kind) {
        case 20: type = kObjectTypeObsFile; break;
        case 32: type = kObjectTypeVector; break;
        case 35:
        case 36: type = kObjectTypeBaseline; break;
        case 38: type = kObjectTypeStation; break;
        default: return -1;
    }
    const CProjectView* view = ActiveView();
    if (!view || !GetActiveProjectDocument() || view->ViewType() != type) return -1;
    return view->GetFocusedIndex();
}

void CMainFrame::CloseAllViews() {
    std::vector<CProjectView*> views;
    views.swap(m_views);
    while (m_documents->GetPageCount() > 0) m_documents->DeletePage(0);
}

void CMainFrame::ResetProjectViews() {
    CloseAllViews();
    // The page the bar showed belonged to the views just closed: kept, a
    // click on its tab would show nothing.
    m_outlook->ReturnToFirstPage();
    m_projectViews.reset();
    if (CVestrelDoc* doc = GetActiveProjectDocument()) m_projectViews = std::make_unique<views::ProjectViews>(*doc);
}

bool CMainFrame::RefuseToCloseMap(wxWindow* page) const {
    // The map stays while the project is open: every other view opens from it.
    for (CProjectView* view : m_views) {
        if (view->Window() == page && view->ViewType() == kViewTypeMap) {
            ShowMessageBox(kMapStaysText, 0, false, false);
            return true;
        }
    }
    return false;
}

void CMainFrame::OnDocumentPageClose(wxAuiNotebookEvent& event) {
    wxWindow* window = m_documents->GetPage(size_t(event.GetSelection()));
    if (RefuseToCloseMap(window)) {
        event.Veto();
        return;
    }
    std::erase_if(m_views, [window](CProjectView* view) { return view->Window() == window; });
    event.Skip();
}

// ---- DocumentListener ----

void CMainFrame::OnDocumentUpdate(CVestrelDoc& doc, int hint, CMyObject* object) {
    if (&doc != GetActiveProjectDocument() || !m_projectViews) return;
    // Every open view of the project hears it on the project's bus.
    m_projectViews->OnDocumentUpdate(hint, object);
}

void CMainFrame::OnActiveProject(CVestrelDoc& doc) {
    // A document still opening is not the project yet.
    if (&doc != GetActiveProjectDocument()) return;
    SetActiveProjectDoc(&doc);
    RefreshPanes();
}

void CMainFrame::OnObjectChanged(CVestrelDoc& doc, CMyObject* object, int select, int force) {
    CallOnUiThread([&] { OnObjectChanged(&doc, object, select != 0, force); });
}

void CMainFrame::OnModelChanged(CVestrelDoc& doc) {
    CallOnUiThread([&] {
        if (&doc != GetActiveProjectDocument()) return;
        RefreshPanes();
        // The import added files, stations and lines: every view refills
        // (the document's "everything" is the views' undo of a deletion).
        OnDocumentUpdate(doc, views::hint::kAllViews, nullptr);
    });
}

void CMainFrame::OnDocumentClosed(CVestrelDoc& doc) {
    // The panes that paint from the active project (the network sketch)
    // find none until the next project is made active.
    if (&doc == GetActiveProjectDoc()) SetActiveProjectDoc(nullptr);
    SetCurrentObject(nullptr);
    m_properties->Clear();
    m_output->ShowObject(nullptr);
}

CMyObject* CMainFrame::GetCurrentObject() { return ::GetCurrentObject(); }

void CMainFrame::OnCurrentObjectCleared(CVestrelDoc&) {
    SetCurrentObject(nullptr);
    m_properties->Clear();
    m_output->ShowObject(nullptr);
}

bool CMainFrame::ConfirmStationName(const std::string& prompt, std::string& name) {
    return AskStationName(*this, prompt, name);
}

bool CMainFrame::RunProcessingDialog(CVestrelDoc& doc, const std::vector<CMyLine*>& lines) {
    RunProcessingDialogOf(*this, doc, lines);
    return true;
}

std::vector<std::string> CMainFrame::ChooseFilesToOpen(const std::string& title, const std::string& wildcard,
                                                       bool multiple) {
    if (m_chooseFiles) return m_chooseFiles(title, wildcard, multiple);
    CFileDialog dialog(this, wxString::FromUTF8(title), wxString::FromUTF8(GetProjectFolder()), wxString(), wildcard,
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST | (multiple ? wxFD_MULTIPLE : 0));
    if (dialog.ShowModal() != wxID_OK) return {};
    wxArrayString paths;
    dialog.GetPaths(paths);
    std::vector<std::string> chosen;
    for (const wxString& path : paths) chosen.push_back(path.utf8_string());
    return chosen;
}
