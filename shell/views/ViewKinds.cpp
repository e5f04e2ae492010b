// The project views as the frame's registry knows them: each kind's window
// made through the open project's ProjectViews, inside a page that answers
// the frame's questions (its type, the focused row, the report to show, the
// map's commands, what it shows for the test hook).
#include <cstdio>
#include <memory>

#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "model/MyObject.h"
#include "platform/Programs.h"
#include "shell/frame/MenuResources.h"
#include "shell/views/ListPdf.h"
#include "shell/frame/ViewRegistry.h"
#include "shell/views/MapView.h"
#include "shell/views/ProjectViews.h"
#include "shell/views/RouteListView.h"
#include "shell/views/RowView.h"
#include "shell/views/ViewWindows.h"
#include "shell/views/WxListControl.h"

namespace views {
namespace {

// The rows of a wx list as the test hook dumps them; a virtual list reads
// its cells through `cell`.
ViewState ListState(const wxListCtrl& list, const std::function<std::string(int, int)>& cell) {
    // Column titles are read first, then the cells row by row through the callback, so plain and
    // virtual lists give the same shape of result.
    ViewState state;
    const int columns = list.GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        wxListItem item;
        // GetColumn fills in the fields named by the mask, so without this the title would not be
        // asked for.
        item.SetMask(wxLIST_MASK_TEXT);
        list.GetColumn(c, item);
        state.columns.push_back(item.GetText().utf8_string());
    }
    const int rows = list.GetItemCount();
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c) row.push_back(cell(r, c));
        state.rows.push_back(std::move(row));
    }
    return state;
}

// Wraps one project window and finds out by dynamic_cast which class it is, so the frame can put
// the same questions to each kind of view. A question the window's class has no answer for gets a
// neutral result: false, -1 or an empty state.
class CViewPage final : public wxPanel, public CProjectView {
public:
    CViewPage(wxWindow* parent, int type, ViewKind kind, ProjectViews& project, ViewHost& host)
        : wxPanel(parent), m_type(type) {
        // CreateWindow returns null for a kind it cannot make; the constructor still finishes, and
        // FactoryOf checks HasWindow afterwards.
        m_window = project.CreateWindow(this, kind, host);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        if (m_window) sizer->Add(m_window, 1, wxEXPAND);
        SetSizer(sizer);
    }

    bool HasWindow() const { return m_window != nullptr; }
    wxWindow* Window() override { return this; }
    int ViewType() const override { return m_type; }

    void OnUpdate(int hint, CMyObject* object) override {
        // The window classes are separate, so at most one of these casts succeeds. A report window
        // matches none of them and ignores hints.
        if (auto* list = dynamic_cast<CListViewWnd*>(m_window)) list->View().OnUpdate(hint, object);
        if (auto* route = dynamic_cast<CRouteListWnd*>(m_window)) route->View().OnUpdate(hint, object);
        if (auto* map = dynamic_cast<CMapViewWnd*>(m_window)) {
            map->View().OnUpdate(hint, object);
            // The view just sets a flag when its picture is out of date; the repaint itself has to
            // be asked of the window.
            if (map->View().NeedsRepaint()) map->Refresh();
        }
    }

    int GetFocusedIndex() const override {
        if (auto* list = dynamic_cast<CListViewWnd*>(m_window)) return list->View().GetFocusedIndex();
        return -1;
    }

    void ShowReportFile(const std::string& path) override {
        if (auto* report = dynamic_cast<CReportViewWnd*>(m_window)) report->ShowReport(path);
    }

    bool RunCommand(int id) override {
        // Printing a list is done by the page, since it needs the dumped rows and the view type.
        // The map is left out here because it prints itself through its own RunCommand.
        if (id == ::cmd::kPrint && !dynamic_cast<CMapViewWnd*>(m_window))
            return IsCommandEnabled(id) && PrintList();
        // The map receives the id without the IsMapCommand filter, so ids from outside that list
        // reach it too and it answers whether it handled them.
        if (auto* map = dynamic_cast<CMapViewWnd*>(m_window)) return map->RunCommand(id);
        if (auto* list = dynamic_cast<CListViewWnd*>(m_window)) return list->View().RunCommand(id);
        if (auto* route = dynamic_cast<CRouteListWnd*>(m_window)) return route->RunCommand(id);
        return false;
    }

    bool IsCommandEnabled(int id) const override {
        // Both conditions must hold: the id is one the main menu shares with the map, and the view
        // can carry it out at the moment.
        if (auto* map = dynamic_cast<CMapViewWnd*>(m_window))
            return IsMapCommand(id) && map->View().IsCommandEnabled(id);
        if (id == ::cmd::kPrint) return dynamic_cast<CListViewWnd*>(m_window) || dynamic_cast<CRouteListWnd*>(m_window);
        if (auto* list = dynamic_cast<CListViewWnd*>(m_window)) return list->View().IsCommandEnabled(id);
        if (auto* route = dynamic_cast<CRouteListWnd*>(m_window)) return route->IsCommandEnabled(id);
        return false;
    }

    ViewState DumpState() const override {
        if (auto* list = dynamic_cast<CListViewWnd*>(m_window)) {
            const wxListCtrl& control = *list->List();
            return ListState(control, [&control](int r, int c) { return control.GetItemText(r, c).utf8_string(); });
        }
        if (auto* route = dynamic_cast<CRouteListWnd*>(m_window)) {
            // The route list's cells come from the view, not from the control, because its control
            // is virtual and stores no text.
            RouteListView& view = route->View();
            return ListState(*route->List(), [&view](int r, int c) { return view.CellText(r, c); });
        }
        if (auto* map = dynamic_cast<CMapViewWnd*>(m_window)) {
            const MapFrame& frame = map->View().Frame();
            char text[160];
            // snprintf cuts the text to the buffer, leaving at most 159 characters and the
            // terminating zero.
            std::snprintf(text, sizeof text, "X %.6f..%.6f Y %.6f..%.6f scale %.6g", frame.minX, frame.maxX,
                          frame.minY, frame.maxY, frame.scale);
            const wxSize size = map->GetClientSize();
            // The map has no table, so columns and rows stay empty and all it shows goes into the
            // text part.
            return ViewState{{}, {},
                             std::string(text) + " window " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                                 "\n" + map->View().ScaleBarText() + "\n" + map->View().ShownObjectsText()};
        }
        // The report: its file, then the text the page shows once it is up.
        if (auto* report = dynamic_cast<CReportViewWnd*>(m_window))
            return ViewState{{}, {}, report->CurrentPath() + "\n" + report->PageText()};
        return {};
    }

private:
    // The commands of the main menu and toolbar that the map answers.
    static bool IsMapCommand(int id) {
        switch (id) {
            case cmd::kDelete:
            case cmd::kMapProperties:
            case cmd::kMapRefreshKey:
            case cmd::kMapZoomInKey:
            case cmd::kMapZoomOutKey:
            case cmd::kMapMove:
            case cmd::kMapSettings:
            case cmd::kNetworkCheck:
            case cmd::kPrint: return true;
            default: return false;
        }
    }

    // Prints the list beside the project as a PDF and opens it for preview.
    bool PrintList() {
        // The print is made from the same dump the test hook reads, so the PDF holds the cells as
        // the list shows them.
        const ViewState state = DumpState();
        std::string title = "list";
        if (auto* list = dynamic_cast<CListViewWnd*>(m_window)) title = list->Title();
        if (auto* route = dynamic_cast<CRouteListWnd*>(m_window)) title = route->Title();
        // A view whose project closed prints nothing.
        CVestrelDoc* doc = ShownDocument();
        if (!doc) return false;
        // The type number keeps the lists of one project apart: with project path P and type 3 the
        // file is P_3.pdf.
        const std::string path = doc->GetProjectPathName() + "_" + std::to_string(m_type) + ".pdf";
        const ListPrintResult result = WriteListPdf(title, state, path);
        if (!result.ok) {
            ShowMessageBox("无法打印:\n" + result.error, 1, false, false);
            // A failed print still counts as a handled command, because the user has already been
            // told. False is returned when no project is shown.
            return true;
        }
        doc->AddOutputMessage("打印: " + path, 0);
        platform::OpenWithDefaultApp(path);
        return true;
    }

    // The map and the report give null here, which PrintList takes as nothing to print.
    CVestrelDoc* ShownDocument() const {
        if (auto* list = dynamic_cast<CListViewWnd*>(m_window)) return list->View().Document();
        if (auto* route = dynamic_cast<CRouteListWnd*>(m_window)) return route->View().Document();
        return nullptr;
    }

    int m_type;
    wxWindow* m_window = nullptr;
};

// The captures are copies, so the factory stays usable after this call has returned.
ViewFactory FactoryOf(int type, ViewKind kind) {
    return [type, kind](wxWindow* parent, ProjectViews& project, ViewHost& host) -> CProjectView* {
        auto* page = new CViewPage(parent, type, kind, project, host);
        if (page->HasWindow()) return page;
        // The page is already a child of parent, so it is taken down through the toolkit's
        // Destroy, and the caller sees null in place of an empty page.
        page->Destroy();
        return nullptr;
    };
}

}  // namespace

// The object type of the view that shows a kind, as the frame opens it.
int ViewTypeOfKind(ViewKind kind) {
    // The registrations at the end pair the same types and kinds; the two lists must change
    // together, or the frame would open one view and look for another.
    switch (kind) {
        case ViewKind::ObsFiles: return kObjectTypeObsFile;
        case ViewKind::Vectors: return kObjectTypeVector;
        case ViewKind::Baselines: return kObjectTypeBaseline;
        case ViewKind::Stations: return kObjectTypeStation;
        case ViewKind::Loops: return kViewTypeCycle;
        case ViewKind::RouteList: return kViewTypeRoute;
        case ViewKind::Map: return kViewTypeMap;
        case ViewKind::Report: return kViewTypeReport;
    }
    // Each enumerator has a case above, so 0 is left for a value outside the enum.
    return 0;
}

}  // namespace views

// The type appears twice on purpose: once as the registry's key and once inside the factory, where
// it becomes the page's ViewType. Both must be equal for the page to report the type it was
// registered under.
VESTREL_REGISTER_VIEW(kObjectTypeObsFile, "观测文件", views::FactoryOf(kObjectTypeObsFile, views::ViewKind::ObsFiles));
VESTREL_REGISTER_VIEW(kObjectTypeVector, "静态基线", views::FactoryOf(kObjectTypeVector, views::ViewKind::Vectors));
VESTREL_REGISTER_VIEW(kObjectTypeBaseline, "动态基线", views::FactoryOf(kObjectTypeBaseline, views::ViewKind::Baselines));
VESTREL_REGISTER_VIEW(kObjectTypeStation, "站点", views::FactoryOf(kObjectTypeStation, views::ViewKind::Stations));
VESTREL_REGISTER_VIEW(kViewTypeCycle, "闭合环", views::FactoryOf(kViewTypeCycle, views::ViewKind::Loops));
VESTREL_REGISTER_VIEW(kViewTypeMap, "地图", views::FactoryOf(kViewTypeMap, views::ViewKind::Map));
VESTREL_REGISTER_VIEW(kViewTypeRoute, "历元", views::FactoryOf(kViewTypeRoute, views::ViewKind::RouteList));
VESTREL_REGISTER_VIEW(kViewTypeReport, "报告", views::FactoryOf(kViewTypeReport, views::ViewKind::Report));
