#include "shell/frame/MainFrame.h"

#include "controls/MyToolBar.h"
#include "shell/frame/AboutDlg.h"
#include "shell/frame/FrameMessages.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/OutputWnd.h"
#include "shell/frame/ProgressDlg.h"

#include <wx/artprov.h>
#include <wx/aui/auibook.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

namespace {

constexpr const char* kTitle = "Vestrel Solution";
constexpr const char* kIdlePrompt = "准备";
constexpr int kToolBarPane = 133;
constexpr int kOutputPane = 149;
constexpr int kPropertiesPane = 150;
const wxSize kToolIconSize(24, 24);

// Pictures for the toolbar buttons from the desktop's icon theme.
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

// The menu text of a command without mnemonic and accelerator, for tooltips.
wxString CommandText(int id) {
    for (const auto& table : {menus::Menu133(), menus::Menu128()})
        for (const menus::Menu& menu : table)
            for (const menus::Item& item : menu.items)
                if (item.id == id) return wxMenuItem::GetLabelText(wxString::FromUTF8(item.text));
    return wxString();
}

}  // namespace

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(1200, 800)) {
    m_docking.SetManagedWindow(this);

    SetMenuBar(menus::BuildMenuBar(menus::Menu128(), &m_recentFiles));
    CreateStatusBar(1);
    SetStatusText(wxString::FromUTF8(kIdlePrompt), 0);

    // The tabbed document area: one tab per view, a close button on the
    // active tab and the list of open windows at the right edge.
    m_documents = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS |
                                        wxAUI_NB_CLOSE_ON_ACTIVE_TAB | wxAUI_NB_WINDOWLIST_BUTTON);
    m_docking.AddPane(m_documents, wxAuiPaneInfo().Name("documents").CenterPane());

    CreateToolBar133();
    CreateDockingWindows();
    m_docking.Update();

    m_messages = std::make_unique<platform::QueuedMessageTarget>(
        [this](const platform::Message& message) { return OnFrameMessage(message); });
    m_messages->SetWakeUp([this] { CallAfter([this] { m_messages->ProcessPending(); }); });

    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, cmd::WxId(cmd::kFirstCommand),
         cmd::WxId(cmd::kLastCommand));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, cmd::WxId(cmd::kExit));
    Bind(wxEVT_MENU, &CMainFrame::OnTogglePane, this, cmd::WxId(cmd::kViewToolBar));
    Bind(wxEVT_MENU, &CMainFrame::OnTogglePane, this, cmd::WxId(cmd::kViewStatusBar));
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, cmd::WxId(cmd::kAbout));
}

CMainFrame::~CMainFrame() {
    // Workers still inside Send get 0 instead of waiting on a closed window.
    m_messages->Close();
    if (m_pProgressDlg) m_pProgressDlg->Destroy();
    m_docking.UnInit();
}

void CMainFrame::CreateToolBar133() {
    m_toolBar = new CMyToolBar(this, kToolBarPane);
    m_toolBar->SetToolBitmapSize(kToolIconSize);
    for (int id : menus::Toolbar133()) {
        if (id == 0) {
            m_toolBar->AddSeparator();
            continue;
        }
        const wxString text = CommandText(id);
        m_toolBar->AddTool(cmd::WxId(id), text, ToolBitmap(id), text);
    }
    m_toolBar->Realize();
    m_docking.AddPane(m_toolBar, wxAuiPaneInfo()
                                     .Name("toolbar")
                                     .ToolbarPane()
                                     .Top()
                                     .Gripper()
                                     .LeftDockable()
                                     .RightDockable());
}

void CMainFrame::CreateDockingWindows() {
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                        ? 0u
                                        : unsigned(wxDisplay::GetFromWindow(this)))
                              .GetGeometry();
    m_output = new COutputWnd(this, kOutputPane);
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
    m_properties = new wxPanel(this, kPropertiesPane);
    m_docking.AddPane(m_properties, wxAuiPaneInfo()
                                        .Name("properties")
                                        .Caption(wxString::FromUTF8("属性"))
                                        .Right()
                                        .BestSize(screen.GetWidth() * 15 / 100, 200)
                                        .Gripper()
                                        .CloseButton(false)
                                        .Floatable(false)
                                        .PinButton(false)
                                        .MaximizeButton(false));
}

void CMainFrame::AddOutputMessage(const std::string& text, int kind) {
    m_output->AddMessage(text, kind);
}

CProgressDlg* CMainFrame::ShowProgressDialog() {
    if (!m_pProgressDlg) {
        m_pProgressDlg = new CProgressDlg(this);
        // However it ends (Enter, the frame's message), the frame forgets it.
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

intptr_t CMainFrame::OnFrameMessage(const platform::Message& message) {
    if (message.code != frame_msg::kOutput) return 0;
    switch (message.wParam) {
        case frame_msg::kOutputLine: {
            const auto* line = reinterpret_cast<const frame_msg::OutputLine*>(message.lParam);
            if (line) AddOutputMessage(line->text, line->kind);
            return 1;
        }
        case frame_msg::kCloseProgressDialog:
            if (m_pProgressDlg) m_pProgressDlg->Destroy();
            return 1;
        default:
            return 1;
    }
}

bool CMainFrame::IsCommandAvailable(int id) {
    switch (id) {
        case cmd::kExit:
        case cmd::kViewToolBar:
        case cmd::kViewStatusBar:
        case cmd::kAbout: return true;
        default: return false;
    }
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
    const int id = cmd::CommandOf(event.GetId());
    event.Enable(IsCommandAvailable(id));
    if (id == cmd::kViewToolBar) event.Check(m_docking.GetPane(m_toolBar).IsShown());
    if (id == cmd::kViewStatusBar) event.Check(GetStatusBar() && GetStatusBar()->IsShown());
}

void CMainFrame::OnTogglePane(wxCommandEvent& event) {
    if (cmd::CommandOf(event.GetId()) == cmd::kViewToolBar) {
        wxAuiPaneInfo& pane = m_docking.GetPane(m_toolBar);
        pane.Show(!pane.IsShown());
        m_docking.Update();
    } else if (wxStatusBar* bar = GetStatusBar()) {
        bar->Show(!bar->IsShown());
        SendSizeEvent();
    }
}

void CMainFrame::OnAbout(wxCommandEvent&) {
    CAboutDlg about(this);
    about.ShowModal();
}
