#include "shell/frame/PropertiesWnd.h"

#include "controls/MyToolBar.h"
#include "controls/WxPropertyGrid.h"
#include "shell/frame/ImagePropWnd.h"
#include "model/MyObject.h"
#include "platform/ui/PropertyGrid.h"

#include <wx/artprov.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>

CPropertiesWnd::CPropertiesWnd(wxWindow* parent, wxWindowID id, EditedHandler onEdited)
    : wxPanel(parent, id), m_onEdited(std::move(onEdited)) {
    // The names are short, the values (times, coordinates, paths) long: the
    // splitter sits right of the longest name, not in the middle.
    m_grid = new wxPropertyGrid(this, 2, wxDefaultPosition, wxDefaultSize, wxPG_DEFAULT_STYLE);
    m_grid->SetCellBackgroundColour(*wxWHITE);
    m_grid->SetCellTextColour(wxColour(0, 128, 64));
    m_grid->SetCaptionBackgroundColour(*wxWHITE);
    m_grid->SetCaptionTextColour(wxColour(0, 128, 128));
    m_grid->SetLineColour(wxColour(0, 128, 64));
    m_model = std::make_unique<CWxPropertyGrid>(m_grid, [this](const platform::GridProperty& edited) {
        CMyObject* object = m_object;
        if (object && m_refuses && m_refuses()) {
            // Not inside the grid's own change event either.
            CallAfter([this, object] {
                if (m_object == object) Refresh(object);
            });
            return;
        }
        if (!object || !object->OnPropertyChanged(edited) || !m_onEdited) return;
        // The refresh refills the grid: not inside the grid's own change event.
        CallAfter([this, object] {
            if (m_object == object) m_onEdited(object);
        });
    });
    // The toolkit hands the keyboard only to a window that leaves a click
    // unhandled, and the grid handles every click: a click into it takes
    // the keyboard here, as a click into any other pane does.
    m_grid->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        if (!m_grid->HasFocus()) m_grid->SetFocus();
        event.Skip();
    });
    m_skyPlot = new CImagePropWnd(this, 3);
    m_skyPlot->Hide();
    m_toolBar = new CMyToolBar(this, 183, wxAUI_TB_DEFAULT_STYLE);
    m_toolBar->AddTool(kShowGrid, "Properties", wxArtProvider::GetBitmap(wxART_REPORT_VIEW, wxART_TOOLBAR));
    m_toolBar->AddTool(kShowSkyPlot, "Satellite", wxArtProvider::GetBitmap(wxART_HELP_BOOK, wxART_TOOLBAR));
    m_toolBar->Realize();
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) { SetMode(event.GetId() == kShowSkyPlot ? 1 : 0); });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_toolBar, 0, wxEXPAND);
    sizer->Add(m_grid, 1, wxEXPAND);
    sizer->Add(m_skyPlot, 1, wxEXPAND);
    SetSizer(sizer);
}

void CPropertiesWnd::SetMode(int mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    m_grid->Show(mode == 0);
    m_skyPlot->Show(mode == 1);
    Layout();
    m_skyPlot->Refresh();
}

CPropertiesWnd::~CPropertiesWnd() = default;

void CPropertiesWnd::Refresh(CMyObject* object) {
    if (!object) return;
    m_object = object;
    m_skyPlot->Refresh();
    m_model->Clear();
    object->FillPropertyGrid(m_model.get());
    m_grid->SetSplitterLeft(true);
}

void CPropertiesWnd::Clear() {
    m_object = nullptr;
    m_model->Clear();
    SetMode(0);
    m_skyPlot->Refresh();
}
