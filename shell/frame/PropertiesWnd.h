// The properties pane at the right of the main window: the current project
// object fills the grid itself; an edit it accepts goes to the frame, which
// marks the project modified and refreshes the panes.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <memory>

class wxPropertyGrid;
class CMyObject;
class CWxPropertyGrid;

class CPropertiesWnd : public wxPanel {
public:
    using EditedHandler = std::function<void(CMyObject* object)>;

    CPropertiesWnd(wxWindow* parent, wxWindowID id, EditedHandler onEdited);
    ~CPropertiesWnd() override;

    // Refills the grid from the object; null leaves the grid as it is.
    void Refresh(CMyObject* object);
    // Empties the grid.
    void Clear();

    CWxPropertyGrid& Grid() const { return *m_model; }
    CMyObject* ShownObject() const { return m_object; }

private:
    wxPropertyGrid* m_grid = nullptr;
    std::unique_ptr<CWxPropertyGrid> m_model;
    CMyObject* m_object = nullptr;  // not owned: the current object
    EditedHandler m_onEdited;
};
