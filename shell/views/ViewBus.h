// The views of one project and the way hints reach them: every view gets a
// broadcast except the view that sent it. The main frame forwards the
// document's own updates here with no sender.
#pragma once

#include <string>
#include <vector>

class CMyObject;
class CVestrelDoc;

namespace views {

class ViewReceiver {
public:
    virtual ~ViewReceiver() = default;
    virtual void OnUpdate(int hint, CMyObject* object) = 0;
    // The project is closing and its objects go next: the view lets go of
    // the document and of every object it shows, and shows nothing from
    // now on, so that no repaint can reach what is freed.
    virtual void ForgetProject() = 0;
};

class ViewBus {
public:
    void Add(ViewReceiver* view);
    void Remove(ViewReceiver* view);
    // Every view but `sender` (null: every view) receives the hint.
    void Broadcast(const ViewReceiver* sender, int hint, CMyObject* object);
    // Every view lets go of the project.
    void ForgetProject();
    int ViewCount() const { return static_cast<int>(m_views.size()); }

private:
    std::vector<ViewReceiver*> m_views;  // not owned
};

// What the views ask of the main frame.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    // The frame's object-changed handler: the properties pane and the
    // program's current object follow.
    virtual void OnObjectChanged(CVestrelDoc* doc, CMyObject* object, int select, int hint) = 0;
    virtual void WriteOutput(const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void ShowReport(const std::string& path) = 0;
    // The program's current object (the one last selected anywhere).
    virtual CMyObject* CurrentObject() const = 0;
    // Opens or activates the view that shows a kind (the route list, ...).
    virtual void ShowView(int viewKind) = 0;
};

}  // namespace views
