// The project's views (the observation file, vector, baseline, station,
// loop and route lists, the network map and the report view) plug into the
// main frame through this registry: each kind of view registers a factory
// under its object type, and the frame opens, activates, refreshes and
// inspects them only through CProjectView. The frame never includes a view;
// it hands each factory the open project's views::ProjectViews (the bus
// the views talk on) and itself as their views::ViewHost.
//
// A view kind registers itself from its own source file:
//
//     VESTREL_REGISTER_VIEW(kObjectTypeVector, "基线",
//         [](wxWindow* parent, views::ProjectViews& project, views::ViewHost& host) {
//             return new CVectorView(parent, project, host);
//         });
//
// The program links the shell library whole, so such registrations run
// before the first window opens.
#pragma once

#include <functional>
#include <string>
#include <vector>

class wxWindow;
class CMyObject;

namespace views {
class ProjectViews;
class ViewHost;
}  // namespace views

// The report view has no object type of its own.
inline constexpr int kViewTypeReport = 1000;

// What a view shows, for the program's test hook: column titles and rows
// for a list, a line of text for the others (the report's path, the map's
// extent). Empty parts are left out of the dump.
struct ViewState {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::string text;
};

class CProjectView {
public:
    virtual ~CProjectView() = default;

    // The view's window, a page of the frame's document area.
    virtual wxWindow* Window() = 0;
    // The object type it was registered under (or kViewTypeReport).
    virtual int ViewType() const = 0;
    // The document's update broadcast: the hint and the object it concerns.
    virtual void OnUpdate(int hint, CMyObject* object) = 0;
    // The focused row of a list view; -1 for none or for a view without rows.
    virtual int GetFocusedIndex() const { return -1; }
    // The report view loads this file; other views ignore it.
    virtual void ShowReportFile(const std::string& /*path*/) {}
    // A command of the frame's menus or toolbar meant for the active view
    // (the map's zoom, pan and refresh); false when the view has none.
    virtual bool RunCommand(int /*id*/) { return false; }
    // Whether the view takes that command and can run it now (menus and
    // toolbar grey it otherwise).
    virtual bool IsCommandEnabled(int /*id*/) const { return false; }
    virtual ViewState DumpState() const { return {}; }
};

using ViewFactory =
    std::function<CProjectView*(wxWindow* parent, views::ProjectViews& project, views::ViewHost& host)>;

struct ViewKind {
    int type = 0;
    std::string title;  // the tab text
    ViewFactory create;
};

// Registers a kind; a second registration of a type replaces the first.
bool RegisterViewKind(ViewKind kind);
// The kind registered for a type; null when none is.
const ViewKind* FindViewKind(int type);
std::vector<int> RegisteredViewTypes();

#define VESTREL_VIEW_CONCAT2(a, b) a##b
#define VESTREL_VIEW_CONCAT(a, b) VESTREL_VIEW_CONCAT2(a, b)
#define VESTREL_REGISTER_VIEW(type, title, factory)                                       \
    [[maybe_unused]] static const bool VESTREL_VIEW_CONCAT(kViewRegistered_, __LINE__) = \
        RegisterViewKind(ViewKind{(type), (title), (factory)})

// Object types of the views that have no model class of their own.
inline constexpr int kViewTypeMap = 17;
inline constexpr int kViewTypeCycle = 33;
inline constexpr int kViewTypeRoute = 36;
