/*
 * Gives an AUI toolbar a white background by way of its own art provider.
 */
#include "controls/MyToolBar.h"

#include <wx/dc.h>

void CWhiteToolBarArt::DrawBackground(wxDC& dc, wxWindow*, const wxRect& rect) {
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);
}

void CWhiteToolBarArt::DrawPlainBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) {
    DrawBackground(dc, wnd, rect);
}

CMyToolBar::CMyToolBar(wxWindow* parent, wxWindowID id, long style)
    : wxAuiToolBar(parent, id, wxDefaultPosition, wxDefaultSize, style) {
    // The toolbar takes ownership of the art provider, so it is not deleted here.
    SetArtProvider(new CWhiteToolBarArt);
    SetBackgroundColour(*wxWHITE);
}
