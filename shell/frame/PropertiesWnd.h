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
class CImagePropWnd;
class CMyToolBar;

class CPropertiesWnd : public wxPanel {
public:
    static constexpr int kShowGrid = 152;
    static constexpr int kShowSkyPlot = 153;

    using EditedHandler = std::function<void(CMyObject* object)>;

    CPropertiesWnd(wxWindow* parent, wxWindowID id, EditedHandler onEdited);
    ~CPropertiesWnd() override;

    // Refills the grid from the object; null leaves the grid as it is.
    void Refresh(CMyObject* object);
    // Empties the grid.
    void Clear();

    // Mode 0 shows the grid, 1 the current object's sky plot (the pane's
    // two toolbar buttons).
    void SetMode(int mode);
    int Mode() const { return m_mode; }
    CImagePropWnd* SkyPlot() const { return m_skyPlot; }
    wxPropertyGrid* GridWindow() const { return m_grid; }

    CWxPropertyGrid& Grid() const { return *m_model; }
    CMyObject* ShownObject() const { return m_object; }

    // Asked before an edit reaches the object: true refuses it (the guard
    // says why), and the grid shows the object's values again.
    void SetEditGuard(std::function<bool()> refuses) { m_refuses = std::move(refuses); }

private:
    wxPropertyGrid* m_grid = nullptr;
    CImagePropWnd* m_skyPlot = nullptr;
    CMyToolBar* m_toolBar = nullptr;
    int m_mode = 0;
    std::unique_ptr<CWxPropertyGrid> m_model;
    CMyObject* m_object = nullptr;  // not owned: the current object
    EditedHandler m_onEdited;
    std::function<bool()> m_refuses;
};
