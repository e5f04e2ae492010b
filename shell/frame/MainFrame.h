// The main window of Vestrel: menus, the main toolbar, the status bar, the
// tabbed document area and the docking panes (output at the bottom,
// properties at the right). Workers reach it only through Messages().
#pragma once

#include "platform/MessageTarget.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>

#include <memory>
#include <string>

class wxAuiNotebook;
class wxMenu;
class CMyToolBar;
class COutputWnd;
class CProgressDlg;

class CMainFrame : public wxFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    // The one way to write an output line: 0 information, 1 warning, 2 error.
    void AddOutputMessage(const std::string& text, int kind);

    // Creates the progress dialog on first use, resets and shows it
    // centred; null when its window cannot be made.
    CProgressDlg* ShowProgressDialog();
    CProgressDlg* ProgressDialog() const { return m_pProgressDlg; }

    // Frame messages from any thread; a Send returns once the frame has
    // handled it on the user-interface thread.
    platform::MessageTarget& Messages() { return *m_messages; }

    // Whether the shell has a handler for a menu or toolbar command yet;
    // the others stay visible and disabled.
    static bool IsCommandAvailable(int id);

    wxAuiManager& Docking() { return m_docking; }
    CMyToolBar* ToolBar() const { return m_toolBar; }
    COutputWnd* Output() const { return m_output; }
    wxWindow* PropertiesPane() const { return m_properties; }
    wxAuiNotebook* Documents() const { return m_documents; }
    wxMenu* RecentFilesMenu() const { return m_recentFiles; }

private:
    void CreateToolBar133();
    void CreateDockingWindows();
    intptr_t OnFrameMessage(const platform::Message& message);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnTogglePane(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    wxAuiManager m_docking;
    wxAuiNotebook* m_documents = nullptr;
    CMyToolBar* m_toolBar = nullptr;
    COutputWnd* m_output = nullptr;
    wxWindow* m_properties = nullptr;
    wxMenu* m_recentFiles = nullptr;
    CProgressDlg* m_pProgressDlg = nullptr;
    std::unique_ptr<platform::QueuedMessageTarget> m_messages;
};
