// A flat rounded push button in the program's blue, lighter under the
// mouse and grey while pressed or disabled. It sends the ordinary button
// command event, so dialogs treat it as any button of that id.
#pragma once

#include <wx/control.h>

#include "platform/Canvas.h"

class CBtnNoImg : public wxControl {
public:
    enum State { kNormal = 257, kHover = 258, kPressed = 259 };

    CBtnNoImg(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

    void SetColors(platform::COLORREF text, platform::COLORREF hover, platform::COLORREF normal, platform::COLORREF pressed, platform::COLORREF disabled);
    int GetState() const { return m_state; }

    // The mouse's effect on the state: entering, leaving, button down and up.
    void OnHover();
    void OnLeave();
    void OnButtonDown();
    // True when the release completes a click.
    bool OnButtonUp();

    // The face colour of a state (white for an unknown one), or the
    // disabled colour when disabled.
    platform::COLORREF FaceColour(int state, bool enabled) const;
    // Paints the whole button into a canvas of its size.
    void Paint(platform::Canvas& canvas, bool enabled) const;

private:
    wxSize DoGetBestSize() const override;
    void OnPaintEvent(wxPaintEvent& event);
    void SetStateAndRedraw(int state);

    int m_state = kNormal;
    platform::COLORREF m_text = platform::RGB(255, 255, 255);
    platform::COLORREF m_hover = platform::RGB(83, 200, 255);
    platform::COLORREF m_normal = platform::RGB(16, 174, 255);
    platform::COLORREF m_pressed = platform::RGB(170, 170, 170);
    platform::COLORREF m_disabled = platform::RGB(128, 128, 128);
};
