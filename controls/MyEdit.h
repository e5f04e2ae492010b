// A plain edit control with its own colours and a flat one-colour frame:
// blue text on white while enabled, grey on grey while disabled, framed in
// the frame colour only when the control has a client edge.
#pragma once

#include <wx/textctrl.h>

#include "platform/Canvas.h"

// The colours of one state and the frame the control draws around itself.
struct MyEditColours {
    platform::COLORREF text = platform::RGB(0, 128, 255);
    platform::COLORREF back = platform::RGB(255, 255, 255);
    platform::COLORREF frame = platform::RGB(76, 162, 225);
};

struct MyEditFrame {
    platform::COLORREF outer;  // one pixel around the whole window
    platform::COLORREF inner;  // one pixel just inside it
};

class MyEditLook {
public:
    MyEditLook();
    void SetEnabledColors(const MyEditColours& colours) { m_enabled = colours; }
    void SetDisabledColors(const MyEditColours& colours) { m_disabled = colours; }
    const MyEditColours& Colours(bool enabled) const { return enabled ? m_enabled : m_disabled; }
    // Without a client edge the outer line takes the back colour: no frame shows.
    MyEditFrame Frame(bool enabled, bool clientEdge) const;

private:
    MyEditColours m_enabled;
    MyEditColours m_disabled;
};

class CMyEdit : public wxTextCtrl {
public:
    CMyEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
    ~CMyEdit() override;

    // Store the colours and redraw at once.
    void SetEnabledColors(platform::COLORREF text, platform::COLORREF back, platform::COLORREF frame);
    void SetDisabledColors(platform::COLORREF text, platform::COLORREF back, platform::COLORREF frame);
    bool Enable(bool enable = true) override;
    const MyEditLook& Look() const { return m_look; }

private:
    void ApplyColours();
    void OnPaintFrame(wxPaintEvent& event);

    MyEditLook m_look;
    bool m_clientEdge = false;
};
