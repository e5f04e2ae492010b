// The main window of Vestrel: menus, the main toolbar, the status bar, the
// tabbed document area with the project's views and the docking panes
// (outlook bar at the left, output at the bottom, properties at the right).
// It holds the program-wide libraries and the one open project, shows the
// project through the views of the view registry, and routes every menu
// and toolbar command to the application, the document or itself. Workers
// reach it only through Events().
#pragma once

#include "document/DocumentListener.h"
#include "shell/app/ProjectSession.h"
#include "shell/frame/FrameMessages.h"
#include "shell/frame/ViewRegistry.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

class wxAuiNotebook;
class wxDialog;
class wxTimer;
class wxFileHistory;
class wxMenu;
class AntennaHeightRule;
class CAntennaLib;
class CDatumLib;
class CMyObject;
class CObsFile;
class CVector;
class CMyToolBar;
class COutlookBar;
class COutputWnd;
class CProgressDlg;
class CProjectTemplate;
class CPropertiesWnd;
class CVestrelDoc;

namespace views {
class ProjectViews;
class ViewHost;
}  // namespace views

class CMainFrame : public wxFrame, public DocumentListener {
public:
    CMainFrame();
    ~CMainFrame() override;

    // ---- output ----
    // The one way to write an output line: 0 information, 1 warning, 2 error.
    // While a project is open the line also goes to its log.
    void AddOutputMessage(const std::string& text, int kind);
    CProgressDlg* ShowProgressDialog();
    // The one shown; none once it is closed, whether the toolkit has
    // deleted it yet or not.
    CProgressDlg* ProgressDialog() const;
    // The dialog goes at once: the toolkit deletes it at the main loop's
    // next idle moment, which a window repainting without pause (resized,
    // on a loaded machine) puts off for ever; until then it is hidden and
    // no longer the frame's.
    void CloseProgressDialog();
    CFrameEvents& Events() { return *m_events; }
    // The numbered-message face of Events() for senders holding a MessageTarget.
    platform::MessageTarget& Messages() { return m_events->Target(); }

    // ---- the project ----
    CProjectSession& Session() { return m_session; }
    // The open project's document, null when none is open.
    CVestrelDoc* GetActiveProjectDocument() const;
    // Opens a project file as the Open command does after its file dialog:
    // the open project is offered for saving first; a file that cannot be
    // read is reported and the open project stays. True when it opened.
    bool OpenProject(const std::string& path);
    // Closes the open project (offered for saving first); false when kept.
    bool CloseProject();
    // Creates the project at the path as the New command does after its dialog.
    bool CreateProject(const std::string& path);
    // The question asked before a modified project goes; the test hook
    // answers it instead of a person.
    void SetSaveQuestion(CProjectSession::AskSave ask) { m_askSave = std::move(ask); }

    // ---- commands ----
    // A command the shell can run: enabled in menus and toolbar. Commands
    // that need a project tell the user when none is open.
    bool IsCommandAvailable(int id) const;
    // Whether the command can run now: it has a handler and its enable
    // rule holds (CommandRules.h); menus and toolbar grey it otherwise.
    bool IsCommandEnabled(int id) const;
    // Adds or replaces the handler of a command.
    void DefineCommand(int id, bool needsProject, std::function<void()> run);
    // Runs the task of an outlook item by its code (the table of the left list).
    void RunOutlookTask(int code);
    // Adds the handler of an outlook task that is no menu command.
    void DefineTask(int code, std::function<void()> run);
    // Runs a command as a click on its menu item would; false when it has no handler.
    bool RunCommand(int id);
    std::vector<int> AvailableCommands() const;

    // ---- panes and views ----
    void RefreshPanes();
    void OnObjectChanged(CVestrelDoc* doc, CMyObject* object, bool select, int force);
    void OnCurrentObjectEdited(CMyObject* object);
    // Opens or brings to the front the view of an object type (11 files,
    // 12 vectors, 13 baselines, 14 stations, 17 map, 33 loops, 36 route);
    // other types, or no open project, do nothing.
    bool OpenViewOfType(int objectType);
    // Shows an existing report file in the report view (reloading it when
    // the view is open); nothing when the file does not exist.
    const std::string& ReportPath() const { return m_strReportPath; }
    // The focused row of the active view when it is of the kind asked (20
    // files, 32 vectors, 35/36 baselines, 38 stations); -1 otherwise.
    int FocusedRow(int kind) const;
    CProjectView* ActiveView() const;
    // The views of the open project (their bus); null when none is open.
    views::ProjectViews* ProjectViewSet() const { return m_projectViews.get(); }
    const std::vector<CProjectView*>& Views() const { return m_views; }

    // ---- the program-wide libraries ----
    CProjectTemplate* TemplateLib() const { return m_templateLib.get(); }
    CDatumLib* DatumLib() const { return m_datumLib.get(); }
    CAntennaLib* AntennaLib() const { return m_antennaLib.get(); }

    wxAuiManager& Docking() { return m_docking; }
    // The main toolbar's buttons again, without the hidden ones (toolbar customising).
    void FillToolBar(const std::set<int>& hidden);
    // Closes the view on that page of the document area; the map refuses.
    void CloseDocumentPage(size_t page);
    CMyToolBar* ToolBar() const { return m_toolBar; }
    COutputWnd* Output() const { return m_output; }
    CPropertiesWnd* PropertiesPane() const { return m_properties; }
    COutlookBar* OutlookBar() const { return m_outlook; }
    wxAuiNotebook* Documents() const { return m_documents; }
    wxMenu* RecentFilesMenu() const { return m_recentFiles; }
    wxFileHistory& RecentFiles() { return *m_history; }
    // Only project files (".vtj" in any case) enter the list, which is kept
    // in the settings store (at most four, the newest first).
    void AddToRecentFileList(const std::string& path);

    // ---- DocumentListener ----
    void OnDocumentUpdate(CVestrelDoc& doc, int hint, CMyObject* object) override;
    void OnActiveProject(CVestrelDoc& doc) override;
    void OnCurrentObjectCleared(CVestrelDoc& doc) override;
    bool ConfirmStationName(const std::string& prompt, std::string& name) override;
    void OnOutputLine(CVestrelDoc& doc, const std::string& text, int kind) override;
    void OnObjectChanged(CVestrelDoc& doc, CMyObject* object, int select, int force) override;
    void OnModelChanged(CVestrelDoc& doc) override;
    void OnDocumentClosed(CVestrelDoc& doc) override;
    int GetFocusedRow(int kind) override;
    CMyObject* GetCurrentObject() override;
    void ShowReport(const std::string& path) override;
    void ShowViewOfType(int objectType) override;
    bool RunProcessingDialog(CVestrelDoc& doc, const std::vector<CMyLine*>& lines) override;
    // The analysis and navigation-file dialogs (LibraryCommands.cpp).
    bool RunAnalysisDialog(CVestrelDoc& doc, const std::vector<CVector*>& vectors) override;
    bool EditEphemerisFiles(CVestrelDoc& doc, CObsFile& file, bool& applyToAll) override;
    // The coordinate-system manager (CoordCommands.cpp).
    bool ChooseDatum(const std::string& name, std::string& chosen) override;

    // Runs the call on the user-interface thread: at once there, else the
    // calling worker waits until the frame has run it.
    void CallOnUiThread(const std::function<void()>& call);

    // ---- work that must not run under an open dialog ----
    // Runs the action at once when no modal dialog is open. Otherwise the
    // open dialogs are asked to close, the innermost first (the processing
    // dialog stops its worker and ends once the worker has), and the
    // action runs from the main loop when the last has gone. A project
    // cannot be closed, replaced or the program ended while a dialog that
    // works on it still runs.
    void AfterDialogs(std::function<void()> action);
    // Whether actions wait for dialogs to close (one that has started and
    // shows its own dialog waits no more).
    bool HasDeferredActions() const { return !m_afterDialogs.empty() || m_actionsQueued > 0; }
    // Ends the program once every dialog has closed and every worker has
    // stopped; a modified project is not saved. The test hook's end.
    void EndProgram(std::function<void()> afterClose);
    // The innermost modal dialog open, or null.
    static wxDialog* InnermostModalDialog();

    // The file dialogs of Open and Import; the test hook answers them instead.
    using ChooseFiles = std::function<std::vector<std::string>(const std::string& title,
                                                               const std::string& wildcard, bool multiple)>;
    void SetFileChooser(ChooseFiles choose) { m_chooseFiles = std::move(choose); }
    std::vector<std::string> ChooseFilesToOpen(const std::string& title, const std::string& wildcard,
                                               bool multiple);

private:
    struct Command {
        bool needsProject = false;
        std::function<void()> run;
    };

    void CreateToolBar133();
    void AddToolBarButtons(const std::set<int>& hidden);
    void CreateDockingWindows();
    void DefineCommands();
    void Define(int id, bool needsProject, std::function<void()> run);
    // Menu 133 while a project is open, menu 128 otherwise; the title names the project.
    void ShowProjectState();
    void CloseAllViews();
    // Closes the views of the project that was open and makes them anew for
    // the open one (none when no project is open); the outlook bar returns
    // to its first page.
    void ResetProjectViews();
    void LoadRecentFiles();
    void SaveRecentFiles();
    intptr_t OnFrameEvent(const FrameEvent& event);
    // The wait handler of the open project: while the user-interface thread
    // waits for a worker, the worker's messages and calls are handled.
    void HandleWorkerMessages();
    void OnDialogTimer();
    void OnCloseFrame(wxCloseEvent& event);
    // Restored from maximized to less than the size it had before, the
    // frame takes that size again (see OnFrameIdle).
    void OnFrameSize(wxSizeEvent& event);
    void OnFrameIdle(wxIdleEvent& event);
    // A command given while a modal dialog is open is refused, with a
    // message, unless it waits for the dialogs (New, Open, Close, Exit).
    bool RefusedUnderDialog(int id) const;
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnRecentFile(wxCommandEvent& event);
    void OnDocumentPageClose(class wxAuiNotebookEvent& event);
    // True (and said) when the page is the map's.
    bool RefuseToCloseMap(wxWindow* page) const;

    // Command handlers.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnTogglePane(int id);
    void OnAbout();
    void OnOpenProjectFolder();
    void OnGoogleEarth();

    wxAuiManager m_docking;
    wxAuiNotebook* m_documents = nullptr;
    CMyToolBar* m_toolBar = nullptr;
    COutputWnd* m_output = nullptr;
    CPropertiesWnd* m_properties = nullptr;
    COutlookBar* m_outlook = nullptr;
    wxMenu* m_recentFiles = nullptr;
    std::unique_ptr<wxFileHistory> m_history;
    CProgressDlg* m_pProgressDlg = nullptr;
    std::string m_strReportPath;
    std::vector<CProjectView*> m_views;
    // What the views ask of the frame, answered by the frame.
    std::unique_ptr<views::ViewHost> m_viewHost;
    // After m_viewHost: the views of the open project go first.
    std::unique_ptr<views::ProjectViews> m_projectViews;
    std::map<int, Command> m_commands;
    std::map<int, std::function<void()>> m_tasks;
    std::string m_newProjectFolder;
    std::unique_ptr<CProjectTemplate> m_templateLib;
    std::unique_ptr<CDatumLib> m_datumLib;
    std::unique_ptr<CAntennaLib> m_antennaLib;
    std::unique_ptr<AntennaHeightRule> m_heightRule;
    CProjectSession m_session;
    CProjectSession::AskSave m_askSave;
    ChooseFiles m_chooseFiles;
    bool m_projectMenuShown = false;
    // Actions waiting for the open dialogs to close, and the dialogs asked
    // to close (compared, never used: they may be gone).
    std::vector<std::function<void()>> m_afterDialogs;
    // The frame was maximized at its last size event: a restore follows.
    bool m_wasMaximized = false;
    // Its last size not maximized (its built size until the first restore),
    // which a restore to less gives it again.
    wxSize m_normalSize;
    bool m_restoredOnce = false;
    std::unique_ptr<wxTimer> m_dialogTimer;
    std::vector<const wxDialog*> m_askedDialogs;
    int m_closingTicks = 0;
    int m_actionsQueued = 0;   // taken from the list, not yet started
    int m_actionsRunning = 0;  // started, not yet returned (it may show a dialog)
    std::unique_ptr<CFrameEvents> m_events;
};

// The text shown when a command needs a project and none is open.
// The commands of the library and file dialogs (LibraryCommands.cpp).
void DefineLibraryCommands(CMainFrame& frame);

inline constexpr const char* kNoProjectText = "请先创建或打开一个项目.";
// Said when the map's tab is closed: it stays.
inline constexpr const char* kMapStaysText = "窗口禁止关闭";
// The text that refuses a command while a modal dialog is open.
inline constexpr const char* kDialogOpenText = "请先关闭打开的对话框。";
