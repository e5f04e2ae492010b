// The toolbar of the main window and of the properties pane: a docking
// toolbar whose background is plain white; buttons, separators and the
// gripper are drawn as usual.
#pragma once

#include <wx/aui/auibar.h>

// Paints the bar's background white and leaves the rest to the default art.
class CWhiteToolBarArt : public wxAuiDefaultToolBarArt {
public:
    wxAuiToolBarArt* Clone() override { return new CWhiteToolBarArt(*this); }
    void DrawBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
    void DrawPlainBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
};

class CMyToolBar : public wxAuiToolBar {
public:
    CMyToolBar(wxWindow* parent, wxWindowID id,
               long style = wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER);
};
