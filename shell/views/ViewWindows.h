// The windows of the project views: thin wx layers that forward the
// control's events to the headless views and show what those decide.
#pragma once

#include <memory>
#include <string>

#include <wx/panel.h>

#include "shell/views/ViewHints.h"

class CVestrelDoc;
class wxActivityIndicator;
class wxWebView;

namespace views {

class MapView;
class RouteListView;
class RowView;
class ViewBus;
class ViewHost;
class ViewListCtrl;
class WxListControl;

// A project list: observation files, vectors, kinematic baselines or stations.
class CListViewWnd final : public wxPanel {
public:
    CListViewWnd(wxWindow* parent, ViewKind kind, CVestrelDoc* doc, ViewBus& bus, ViewHost& host);
    ~CListViewWnd() override;
    RowView& View() { return *m_view; }
    ViewListCtrl* List() const { return m_list; }
    std::string Title() const;

private:
    void OnContextMenu(wxContextMenuEvent& event);
    ViewListCtrl* m_list = nullptr;
    std::unique_ptr<WxListControl> m_control;
    std::unique_ptr<RowView> m_view;
};

// The epoch list of one kinematic baseline (owner-data list).
class CRouteListWnd final : public wxPanel {
public:
    CRouteListWnd(wxWindow* parent, CVestrelDoc* doc, ViewBus& bus, ViewHost& host);
    ~CRouteListWnd() override;
    RouteListView& View() { return *m_view; }
    ViewListCtrl* List() const { return m_list; }
    std::string Title() const;
    // The epoch list's commands: delete the selected epochs (also the main
    // menu's 删除选定) and the route display settings (the frame's dialog).
    bool RunCommand(int id);
    bool IsCommandEnabled(int id) const;

private:
    void OnContextMenu(wxContextMenuEvent& event);
    ViewListCtrl* m_list = nullptr;
    std::unique_ptr<WxListControl> m_control;
    std::unique_ptr<RouteListView> m_view;
};

// The network map.
class CMapViewWnd final : public wxPanel {
public:
    CMapViewWnd(wxWindow* parent, CVestrelDoc* doc, ViewBus& bus, ViewHost& host);
    ~CMapViewWnd() override;
    MapView& View() { return *m_view; }
    // Runs a map command; the ones that need a dialog or a file ask here.
    bool RunCommand(int id);
    // Prints the map to a PDF beside the project and opens it for preview.
    bool PrintToPdf(const std::string& path, int* pages = nullptr);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnIdle(wxIdleEvent& event);
    void RunNetworkCheck();
    void RunMapSettings();
    std::unique_ptr<MapView> m_view;
    ViewHost& m_host;
    int m_dragX = 0, m_dragY = 0;
};

// One report file of the project, shown inside the program.
class CReportViewWnd final : public wxPanel {
public:
    CReportViewWnd(wxWindow* parent);
    // Shows the file as it is now (a file written again shows its new
    // text); false without a web view, when the outside browser was asked
    // instead. Until the page is up a busy sign says that it is coming.
    bool ShowReport(const std::string& path);
    wxWebView* Web() const { return m_web; }
    std::string CurrentPath() const { return m_path; }
    bool IsLoading() const { return m_loading; }
    // The text the page shows (empty while it loads).
    std::string PageText() const;

private:
    void SetLoading(bool loading);

    wxWebView* m_web = nullptr;
    wxPanel* m_busy = nullptr;
    wxActivityIndicator* m_spinner = nullptr;
    std::string m_path;
    bool m_loading = false;
};

// The frame's registry calls this to make the window of a view kind.
wxWindow* CreateViewWindow(wxWindow* parent, ViewKind kind, CVestrelDoc* doc, ViewBus& bus, ViewHost& host);

}  // namespace views
