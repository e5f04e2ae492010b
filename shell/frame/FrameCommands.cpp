/*
 * Supplies the frame's handlers for colours, toolbar buttons, open views, help, focus and the
 * dialogs started from a list row. DefineFrameCommands registers them as lambdas that hold the
 * frame by reference, so the frame has to outlive them, and it ends by applying the stored look.
 * The handlers fetch the project, the active view or the focused row when they run, not when they
 * are defined. CommandState reduces the same frame to the plain values that the enable rules read.
 */
#include "shell/frame/FrameCommands.h"

#include "controls/MyToolBar.h"
#include "core/MessageBox.h"
#include "document/AntennaDialogs.h"
#include "document/AntennaLib.h"
#include "document/VestrelDoc.h"
#include "ui/document/AntennaDlg.h"
#include "obsio/ObsFile.h"
#include "platform/Settings.h"
#include "processing/RouteViewSettings.h"
#include "ui/processing/RouteViewSetupDlg.h"
#include "shell/app/VestrelApp.h"
#include "shell/dialogs/ShellDialogs.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/OutlookBar.h"
#include "shell/frame/OutputWnd.h"
#include "shell/frame/PropertiesWnd.h"
#include "shell/frame/ToolCommands.h"

#include <wx/aui/auibook.h>
#include <wx/aui/dockart.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <set>

namespace {

constexpr const char* kFileErrorText = "文件错误";
constexpr const char* kPointsImportedText = "导入成功，你可以重新处理动态基线并查看结果";
constexpr const char* kSelectObsFileText = "请选择观测文件.";
constexpr const char* kObsFileChangedText = "如果观测文件属性发生变化，请重新解算基线和网平差!";
// The number by which the frame is asked for the focused row of the observation files.
constexpr int kObsFileList = 20;
constexpr int kVectorList = 32;
// Must stay equal to the number under which the trajectory export is defined as an outlook task,
// because the baseline report runs that task.
constexpr int kTrajectoryTask = 36;

// ---- looks ----

struct Look {
    // The command number that selects the look. Each number from kFirstLook to kLastLook gets a
    // handler, so one without a row in the table would be a command with no effect.
    int id;
    unsigned background;  // 0xRRGGBB
    unsigned caption;
    unsigned captionGradient;
    unsigned captionText;
};

// The frame's looks: the colours of the pane captions and the dock area.
constexpr Look kLooks[] = {
    {291, 0xD4D0C8, 0x0A246A, 0xA6CAF0, 0xFFFFFF},  // Windows 2000
    {292, 0xF0F0F0, 0x316AC5, 0xC1D2EE, 0xFFFFFF},  // Office XP
    {293, 0xECE9D8, 0x0054E3, 0x3D95FF, 0xFFFFFF},  // Windows XP
    {294, 0xC3DAF9, 0x3B619C, 0x9EBEF5, 0xFFFFFF},  // Office 2003
    {295, 0xEEEDE5, 0x3D6A9C, 0xB5C9E3, 0xFFFFFF},  // Visual Studio 2005
    {296, 0xE9ECF1, 0x4D6082, 0x99B4D1, 0xFFFFFF},  // Visual Studio 2008 (default)
    {297, 0xBFDBFF, 0x2B5797, 0xC5DCF8, 0xFFFFFF},  // blue
    {298, 0x535353, 0x1E1E1E, 0x6F6F6F, 0xF0F0F0},  // black
    {299, 0xD5D9DE, 0x6B7683, 0xC9CFD6, 0xFFFFFF},  // silver
    {300, 0xC9E7E3, 0x2F7F74, 0x9FD3CB, 0xFFFFFF},  // aqua
};

// Splits 0xRRGGBB into its bytes: 0x0A246A gives red 10, green 36 and blue 106.
wxColour Colour(unsigned rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// `remember`: the user chose it (the start applies the default unasked).
void ApplyLook(CMainFrame& frame, int id, bool remember) {
    const Look* look = nullptr;
    for (const Look& l : kLooks)
        if (l.id == id) look = &l;
    // An unknown number ends here, before any colour is touched or the choice is stored.
    if (!look) return;
    wxBusyCursor busy;
    wxAuiDockArt* art = frame.Docking().GetArtProvider();
    art->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, Colour(look->background));
    art->SetColour(wxAUI_DOCKART_SASH_COLOUR, Colour(look->background));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, Colour(look->caption));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, Colour(look->captionGradient));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, Colour(look->captionText));
    // An inactive caption starts at the colour where the active one fades out and ends in the dock
    // background, so it looks paler without needing columns of its own in the table.
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, Colour(look->captionGradient));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, Colour(look->background));
    // The art provider only holds the colours; the layout update and the refresh make them
    // visible.
    frame.Docking().Update();
    frame.Refresh();
    // Kept for this run only: the program starts in its default look.
    if (remember) platform::UserSettings().WriteInt(kWorkspaceKey, "ApplicationLook", id);
}

// ---- toolbar customising ----

// Which buttons of the main toolbar show; modeless, each tick applies at once.
class CToolbarCustomizeDlg final : public wxDialog {
public:
    // The rows of the list and m_ids are filled side by side, so row i always stands for command
    // m_ids[i]; Apply depends on that. The dialog is shown modeless and created with new, which is
    // why both ways of closing it call Destroy instead of ending a modal loop.
    explicit CToolbarCustomizeDlg(CMainFrame& frame)
        : wxDialog(&frame, wxID_ANY, wxString::FromUTF8("自定义..."), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_frame(frame) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_list = new wxCheckListBox(this, wxID_ANY);
        for (int id : menus::Toolbar133()) {
            // An id of 0 is no command, so it gets no row and no entry in m_ids.
            if (id == 0) continue;
            m_ids.push_back(id);
            const int index = m_list->Append(wxString::FromUTF8(CommandLabel(id)));
            // The ticks start from what the toolbar holds now, so buttons hidden earlier appear
            // unticked when the dialog is opened again.
            m_list->Check(index, m_frame.ToolBar()->FindTool(cmd::WxId(id)) != nullptr);
        }
        m_list->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { Apply(); });
        sizer->Add(m_list, 1, wxEXPAND | wxALL, 8);
        auto* close = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"));
        sizer->Add(close, 0, wxALIGN_RIGHT | wxALL, 8);
        SetSizerAndFit(sizer);
        SetEscapeId(wxID_CANCEL);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    }

private:
    // Looks for the command in both menu tables and takes the first match, without its mnemonic
    // and shortcut. A button found in neither table shows its number, except Google Earth, which
    // has a fixed name.
    static std::string CommandLabel(int id) {
        for (const auto& table : {menus::Menu133(), menus::Menu128()})
            for (const menus::Menu& menu : table)
                for (const menus::Item& item : menu.items)
                    if (item.id == id) return wxMenuItem::GetLabelText(wxString::FromUTF8(item.text)).utf8_string();
        return id == cmd::kGoogleEarth ? "Google Earth" : std::to_string(id);
    }

    // Collects all unticked commands afresh and rebuilds the whole toolbar, so nothing has to be
    // remembered between ticks. With every row ticked the set is empty and no button is hidden.
    void Apply() {
        std::set<int> hidden;
        for (size_t i = 0; i < m_ids.size(); ++i)
            if (!m_list->IsChecked(static_cast<unsigned>(i))) hidden.insert(m_ids[i]);
        m_frame.FillToolBar(hidden);
    }

    CMainFrame& m_frame;
    wxCheckListBox* m_list = nullptr;
    std::vector<int> m_ids;
};

// ---- the windows dialog ----

// The open views: one brought to the front or closed (the map refuses).
class CWindowManagerDlg final : public wxDialog {
public:
    // The row number in the list is used directly as the notebook's page number. That holds only
    // while both have the same order and length, so the list is filled again after each attempt to
    // close a page.
    explicit CWindowManagerDlg(CMainFrame& frame)
        : wxDialog(&frame, wxID_ANY, wxString::FromUTF8("窗口")), m_frame(frame) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(260, 200));
        sizer->Add(m_list, 1, wxEXPAND | wxALL, 8);
        auto* buttons = new wxBoxSizer(wxVERTICAL);
        auto* activate = new wxButton(this, wxID_OK, wxString::FromUTF8("激活"));
        auto* close = new wxButton(this, wxID_CLOSE, wxString::FromUTF8("关闭窗口"));
        auto* cancel = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消"));
        for (wxButton* button : {activate, close, cancel}) buttons->Add(button, 0, wxEXPAND | wxALL, 4);
        sizer->Add(buttons, 0, wxALL, 4);
        SetSizerAndFit(sizer);
        Fill();
        activate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            const int page = m_list->GetSelection();
            // With nothing selected the button still closes the dialog and leaves the active page
            // alone.
            if (page != wxNOT_FOUND) m_frame.Documents()->SetSelection(size_t(page));
            EndModal(wxID_OK);
        });
        close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            const int page = m_list->GetSelection();
            if (page == wxNOT_FOUND) return;
            // The frame may refuse this page; refilling is right in both cases, since it reads the
            // pages that are really there.
            m_frame.CloseDocumentPage(size_t(page));
            Fill();
        });
    }

private:
    void Fill() {
        m_list->Clear();
        wxAuiNotebook* pages = m_frame.Documents();
        for (size_t i = 0; i < pages->GetPageCount(); ++i) m_list->Append(pages->GetPageText(i));
        // The selection follows the notebook's active page, which may be a different one after a
        // page was closed.
        if (pages->GetSelection() != wxNOT_FOUND) m_list->SetSelection(pages->GetSelection());
    }

    CMainFrame& m_frame;
    wxListBox* m_list = nullptr;
};

// ---- the row commands' frame parts ----

// The antenna of each marked observation file in turn, until one dialog
// is accepted.
void ChangeMarkedAntennas(CMainFrame& frame) {
    // Cancelling a dialog moves on to the next marked file, and the first accepted one ends the
    // loop. With files 0, 2 and 5 marked, cancelling at 0 and accepting at 2 changes file 2 only,
    // and 5 is never offered. When no file is marked, the user is asked to select one.
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    if (!doc || !frame.AntennaLib()) return;
    bool accepted = false;
    bool any = false;
    for (int i = 0; i < doc->GetObsFileCount() && !accepted; ++i) {
        CObsFile* file = doc->GetObsFile(i);
        // The qualified call reads the mark through the CMyObject version, whatever CObsFile or a
        // class derived from it may define under the same name.
        if (!file || !file->CMyObject::IsShown()) continue;
        any = true;
        CAntenna known;
        known.name = file->GetAntennaType();
        // The file's antenna type is passed to the library by name before the chooser is given the
        // same library and type.
        frame.AntennaLib()->GetOrAdd(file->GetAntennaType(), known);
        CAntennaChooser chooser;
        chooser.SetData(file->GetAntennaType(), file->GetAntennaHeight(), file->GetAntennaHeightMethod(),
                        frame.AntennaLib());
        docui::CAntChangeDlg dialog(&frame, chooser);
        if (dialog.ShowModal() != wxID_OK) continue;
        std::string name;
        double height = 0;
        int method = 0;
        chooser.GetResult(name, height, method);
        file->SetAntenna(name, height, method, doc->GetAntennaHeightRule());
        // From here the file is already changed: the project is flagged for saving, then the panes
        // and the views are told which object it was.
        doc->SetModifiedFlag();
        frame.OnObjectChanged(doc, file, true, 52000);
        doc->UpdateAllViews(52000, file);
        accepted = true;
    }
    if (!any) ShowMessageBox(kSelectObsFileText, 0, false, false);
    if (accepted) ShowMessageBox(kObsFileChangedText, 1, false, false);
}

// The point-time file of the focused (kinematic) observation file.
void ImportRtkPoints(CMainFrame& frame) {
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    const int row = frame.FocusedRow(kObsFileList);
    // A negative row means no file is focused; it must not reach GetObsFile and leads to the same
    // message as a missing file.
    CObsFile* file = row >= 0 ? doc->GetObsFile(row) : nullptr;
    if (!file) {
        ShowMessageBox(kSelectObsFileText, 0, false, false);
        return;
    }
    const std::vector<std::string> chosen =
        frame.ChooseFilesToOpen("导入RTK点", "Point(*.txt)|*.txt|Point(*.*)|*.*", false);
    if (chosen.empty()) return;
    // The result is compared with 1, so zero counts as a failure just as a negative value does,
    // and the project is then not flagged as modified.
    if (file->ImportPointTimeFile(chosen.front()) < 1) {
        ShowMessageBox(kFileErrorText, 0, false, false);
        return;
    }
    doc->SetModifiedFlag();
    doc->UpdateAllViews(52000, file);
    frame.OnObjectChanged(doc, file, true, 52000);
    ShowMessageBox(kPointsImportedText, 0, false, false);
}

// The dialog edits a local copy, which goes back to the document only when it was accepted. The
// document is used unchecked, so the command has to be defined as one that needs a project.
void EditRouteDisplay(CMainFrame& frame) {
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    RouteViewSettings settings = doc->GetRouteViewSettings();
    if (EditRouteViewSettings(&frame, settings)) doc->SetRouteViewSettings(settings);
}

// Focus goes to the docked pane before the one that holds it.
void FocusPreviousPane(CMainFrame& frame) {
    // The order of this list is the order of travel. The focused window's parents are walked up to
    // find the pane holding it. From the first pane, (0 + 4 - 1) % 4 gives 3, the properties pane;
    // adding the size keeps the unsigned index from going below zero. Focus outside all four panes
    // counts as the first one.
    std::vector<wxWindow*> panes = {frame.OutlookBar(), frame.Documents(), frame.Output(), frame.PropertiesPane()};
    wxWindow* focus = wxWindow::FindFocus();
    size_t current = 0;
    for (size_t i = 0; i < panes.size(); ++i)
        for (wxWindow* w = focus; w; w = w->GetParent())
            if (w == panes[i]) current = i;
    panes[(current + panes.size() - 1) % panes.size()]->SetFocus();
}

}  // namespace

// Fields that are not set keep the defaults of State, so without a project the counts are 0 and
// the flags false.
commands::State CommandState(const CMainFrame& frame) {
    commands::State state;
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    state.project = doc != nullptr;
    if (doc) {
        // While the import runs, the sets and the undo list change with each
        // file it hands over: what needs them is greyed until it has ended
        // (it would be refused as busy), rather than offered and refused.
        if (!doc->IsImporting()) {
            state.vectors = doc->GetVectorCount();
            state.baselines = doc->GetBaselineCount();
            state.acceptedVector = doc->HasAcceptedVector();
            state.canUndo = doc->CanUndo();
        }
    }
    state.viewOpen = !frame.Views().empty();
    CProjectView* view = frame.ActiveView();
    // The lambda keeps the pointer to the view that is active now. A State should therefore be
    // used at once and not kept past the closing of that view. With no active view it answers
    // false for every command.
    state.viewCanRun = [view](int id) { return view && view->IsCommandEnabled(id); };
    return state;
}

// Rebuilds the toolbar from nothing, leaving out the commands in `hidden`. Realize has to follow
// the adding of the tools, and the docking update comes last so that the layout takes up the new
// size.
void CMainFrame::FillToolBar(const std::set<int>& hidden) {
    m_toolBar->ClearTools();
    AddToolBarButtons(hidden);
    m_toolBar->Realize();
    m_docking.Update();
}

// The view is taken out of m_views while its window still exists, because the comparison asks each
// view for its window. Deleting the page first would leave m_views with a pointer to a view whose
// window is gone.
void CMainFrame::CloseDocumentPage(size_t page) {
    wxWindow* window = m_documents->GetPage(page);
    if (RefuseToCloseMap(window)) return;
    std::erase_if(m_views, [window](CProjectView* view) { return view->Window() == window; });
    m_documents->DeletePage(page);
}

// The second argument of DefineCommand tells whether the handler needs a project. Handlers defined
// with true may use the active document without a test; a handler defined with false has to manage
// without one.
void DefineFrameCommands(CMainFrame& frame) {
    for (int id = cmd::kFirstLook; id <= cmd::kLastLook; ++id)
        frame.DefineCommand(id, false, [&frame, id] { ApplyLook(frame, id, true); });
    frame.DefineCommand(cmd::kCustomizeToolbar, false, [&frame] {
        // Show returns at once and the handler ends, so the dialog cannot be a local variable as
        // the modal ones are; it destroys itself when closed.
        auto* dialog = new CToolbarCustomizeDlg(frame);
        dialog->Show();
    });
    frame.DefineCommand(cmd::kWindowManager, true, [&frame] {
        CWindowManagerDlg dialog(frame);
        dialog.ShowModal();
    });
    // Every help entry shows the tips.
    for (const int id : {cmd::kHelpIndex, cmd::kHelp, cmd::kHelpContext, cmd::kHelpUsing})
        frame.DefineCommand(id, false, [&frame] {
            CTipDlg tips(&frame, GetAppDirectory() + "tips.txt");
            tips.ShowModal();
        });
    frame.DefineCommand(cmd::kPreviousPane, false, [&frame] { FocusPreviousPane(frame); });
    // The main menu's map commands and printing act on the active view.
    for (const int id : {cmd::kNetworkCheck, cmd::kMapSettings, cmd::kPrint})
        frame.DefineCommand(id, true, [&frame, id] {
            if (CProjectView* view = frame.ActiveView()) view->RunCommand(id);
        });
    // The list views' row commands that end in a dialog or file of the frame.
    frame.DefineCommand(cmd::kVectorReport, true, [&frame] {
        frame.GetActiveProjectDocument()->ShowFocusedVectorReport(kVectorList, GetAppDirectory());
    });
    // Goes through the outlook task, so the busy check and the progress dialog of the trajectory
    // export apply here as well.
    frame.DefineCommand(cmd::kBaselineReport, true, [&frame] { frame.RunOutlookTask(kTrajectoryTask); });
    frame.DefineCommand(cmd::kImportRtkPoints, true, [&frame] { ImportRtkPoints(frame); });
    frame.DefineCommand(32975, true, [&frame] { EditRouteDisplay(frame); });
    DefineViewFirst(frame, cmd::kChangeAntenna, [&frame] { ChangeMarkedAntennas(frame); });
    // Gives the frame its colours at the start: the stored look, or the default when none is
    // stored. Passing false keeps this from being written back as a choice of the user.
    ApplyLook(frame, platform::UserSettings().ReadInt(kWorkspaceKey, "ApplicationLook").value_or(cmd::kDefaultLook),
              false);
}
