// The views of one open project: the bus their hints travel on and the
// project's coordinate settings made active for the stations' rows and
// properties. The main frame keeps one per project, forwards the
// document's updates here and makes the view windows through it.
#pragma once

#include <optional>

#include "shell/views/DocumentGeodesy.h"
#include "shell/views/ViewBus.h"
#include "shell/views/ViewHints.h"

class wxWindow;

namespace views {

class ProjectViews {
public:
    explicit ProjectViews(CVestrelDoc& doc) : m_doc(&doc) { m_active.emplace(doc); }
    ViewBus& Bus() { return m_bus; }
    // The project, or null once it closed.
    CVestrelDoc* Document() const { return m_doc; }
    // The document's own hints reach every view (no view sent them). Its
    // closing hint comes before its objects go: then every view lets go of
    // the project, and so does the project's coordinate setting.
    void OnDocumentUpdate(int hint, CMyObject* object);
    // The window of a view kind on this project (empty once it closed);
    // null for a kind without one.
    wxWindow* CreateWindow(wxWindow* parent, ViewKind kind, ViewHost& host);

private:
    CVestrelDoc* m_doc;
    ViewBus m_bus;
    std::optional<ActiveProjectScope> m_active;
};

// The frame's view type (an object type, or the map's, route's or report's
// own) of the view that shows a kind.
int ViewTypeOfKind(ViewKind kind);

}  // namespace views
