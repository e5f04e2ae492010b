// The output pane's network page: the sketch of the network around the
// current vector or loop, repainted whole on every paint and resize.
#pragma once

#include <wx/window.h>

class CNetworkWnd : public wxWindow {
public:
    CNetworkWnd(wxWindow* parent, wxWindowID id);

private:
    void OnPaint(wxPaintEvent& event);
};
