// A static text whose colours and font change at run time, that can blink
// its text or its background and can act as a link opening its own text.
// The message box and the About dialog use it.
#pragma once

#include <wx/cursor.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <string>

// Whether a link label may hand its text to the desktop's opener: only
// http://, https:// and mailto: addresses (any case), on one line.
bool IsOpenableLink(const std::string& address);

class CLabel : public wxStaticText {
public:
    CLabel(wxWindow* parent, wxWindowID id, const wxString& text,
           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
           long style = 0);
    ~CLabel() override;

    // Each setter redraws at once and returns the label for chaining.
    CLabel& SetTextColor(const wxColour& colour);
    CLabel& SetBkColor(const wxColour& colour);  // takes effect at the next paint
    CLabel& SetText(const wxString& text);
    CLabel& SetFontBold(bool bold);
    CLabel& SetFontName(const wxString& face);
    CLabel& SetFontUnderline(bool underline);
    CLabel& SetFontItalic(bool italic);
    CLabel& SetFontSize(int pixels);
    CLabel& SetSunken(bool sunken);
    CLabel& SetBorder(bool border);
    // Either call first ends a running blink (a text blink leaves the text
    // it saved); true then starts a 500 ms blink of the text or background.
    CLabel& FlashText(bool flash);
    CLabel& FlashBackground(bool flash);
    // A link opens its own text with the desktop's opener when clicked,
    // when the text is an http, https or mailto address; without it the
    // click goes to the parent.
    CLabel& SetLink(bool link);
    CLabel& SetLinkCursor(const wxCursor& cursor);

    bool IsBlinking() const { return m_timer.IsRunning(); }
    // One step of a running blink; the blink timer calls it every 500 ms.
    void BlinkStep();
    bool IsLink() const { return m_link; }

private:
    enum class BlinkMode { Text, Background };

    void StopBlink();
    void OnLeftDown(wxMouseEvent& event);
    void ChangeFont(const wxFont& font);
    void SetStyleBit(long bit, bool on);
    void Redraw();

    wxTimer m_timer;
    wxString m_savedText;
    wxColour m_background;
    int m_phase = 0;
    BlinkMode m_mode = BlinkMode::Text;
    bool m_link = false;
};
