// A push button painted as a coloured face with a bevelled frame (raised,
// or sunken for a negative width), its text centred. It sends the ordinary
// button command event.
#pragma once

#include <wx/control.h>

#include "platform/Canvas.h"

class CColorButtonEx : public wxControl {
public:
    CColorButtonEx(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // Fill colour, text colour, disabled text colour and frame width.
    int SetColors(platform::COLORREF fill, platform::COLORREF text, platform::COLORREF disabledText, int frameWidth);

    // Paints the button into a canvas of its size.
    void Paint(platform::Canvas& canvas, bool enabled, bool focused, bool pressed) const;
    // The light and dark colours of bevel ring `ring` (0 outermost) of `rings`.
    static void BevelColours(int ring, int rings, platform::COLORREF& light, platform::COLORREF& dark);

private:
    wxSize DoGetBestSize() const override;
    void OnPaintEvent(wxPaintEvent& event);
    void DrawBevel(platform::Canvas& canvas, platform::Rect rect, int width) const;
    void DrawLabel(platform::Canvas& canvas, const platform::Rect& rect, platform::COLORREF colour) const;

    platform::COLORREF m_text = 0;
    platform::COLORREF m_fill = platform::RGB(192, 192, 192);
    platform::COLORREF m_disabledText = platform::RGB(128, 128, 128);
    int m_frameWidth = 2;
    bool m_pressed = false;
};
