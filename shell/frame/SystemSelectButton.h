// A satellite-system switch in the output pane's caption row: a small
// bitmap button that draws a frame while the mouse is over it and its
// icon greyed while its system is hidden. A click sends the button event
// with the hit code as id; the pane does the switching.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

class CSystemSelectButton : public wxControl {
public:
    CSystemSelectButton(wxWindow* parent, int hit, const char* tag);

    int Hit() const { return GetId(); }
    bool IsShownFlag() const { return m_shown; }
    void SetShownFlag(bool shown);

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    bool m_shown = true;
    bool m_highlighted = false;
    wxBitmap m_icon;
    wxBitmap m_greyed;
};
