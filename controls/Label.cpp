/*
 * Changes a static text at run time and drives its blinking from one timer shared by the text and
 * background modes. m_mode says which of the two is running, and m_phase whether the label shows
 * its normal look (0) or the blink look (1). m_savedText and m_background hold what the blink must
 * put back. Link clicks are handled apart from this, through a handler bound only while the label
 * is a link.
 */
#include "controls/Label.h"

#include "platform/Programs.h"

#include <wx/settings.h>

namespace {
constexpr int kBlinkMs = 500;
}

CLabel::CLabel(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
               const wxSize& size, long style)
    : wxStaticText(parent, id, text, pos, size, style),
      m_timer(this),
      m_background(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)) {
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { BlinkStep(); });
}

CLabel::~CLabel() { m_timer.Stop(); }

void CLabel::Redraw() {
    Refresh();
    Update();
}

CLabel& CLabel::SetTextColor(const wxColour& colour) {
    SetForegroundColour(colour);
    Redraw();
    return *this;
}

CLabel& CLabel::SetBkColor(const wxColour& colour) {
    // Remembered as well as applied, because a background blink returns to this colour in phase 0
    // and when it stops.
    m_background = colour;
    SetBackgroundColour(colour);
    return *this;
}

CLabel& CLabel::SetText(const wxString& text) {
    // SetLabelText escapes ampersands, so they show as typed and do not mark a shortcut letter.
    SetLabelText(text);
    return *this;
}

void CLabel::ChangeFont(const wxFont& font) {
    SetFont(font);
    // The cached best size belongs to the old font and would otherwise still be used by layouts.
    InvalidateBestSize();
    Redraw();
}

CLabel& CLabel::SetFontBold(bool bold) {
    wxFont font = GetFont();
    font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    ChangeFont(font);
    return *this;
}

CLabel& CLabel::SetFontName(const wxString& face) {
    wxFont font = GetFont();
    font.SetFaceName(face);
    ChangeFont(font);
    return *this;
}

CLabel& CLabel::SetFontUnderline(bool underline) {
    wxFont font = GetFont();
    font.SetUnderlined(underline);
    ChangeFont(font);
    return *this;
}

CLabel& CLabel::SetFontItalic(bool italic) {
    wxFont font = GetFont();
    font.SetStyle(italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    ChangeFont(font);
    return *this;
}

CLabel& CLabel::SetFontSize(int pixels) {
    wxFont font = GetFont();
    // A width of 0 lets the font system choose the width that suits the height.
    font.SetPixelSize(wxSize(0, pixels));
    ChangeFont(font);
    return *this;
}

void CLabel::SetStyleBit(long bit, bool on) {
    SetWindowStyleFlag(on ? (GetWindowStyleFlag() | bit) : (GetWindowStyleFlag() & ~bit));
    Redraw();
}

CLabel& CLabel::SetSunken(bool sunken) {
    SetStyleBit(wxBORDER_SUNKEN, sunken);
    return *this;
}

CLabel& CLabel::SetBorder(bool border) {
    SetStyleBit(wxBORDER_SIMPLE, border);
    return *this;
}

// Reads m_mode to know what to restore, so it must run before a new mode is set. With no blink
// running it changes nothing.
void CLabel::StopBlink() {
    if (!m_timer.IsRunning()) return;
    m_timer.Stop();
    if (m_mode == BlinkMode::Text) {
        SetLabelText(m_savedText);
    } else {
        SetBackgroundColour(m_background);
        Redraw();
    }
}

CLabel& CLabel::FlashText(bool flash) {
    StopBlink();
    if (flash) {
        // Taken after StopBlink has restored the text; during a blank phase the label would yield
        // an empty string.
        m_savedText = GetLabelText();
        m_phase = 0;
        m_mode = BlinkMode::Text;
        m_timer.Start(kBlinkMs);
    }
    return *this;
}

CLabel& CLabel::FlashBackground(bool flash) {
    StopBlink();
    if (flash) {
        m_phase = 0;
        m_mode = BlinkMode::Background;
        m_timer.Start(kBlinkMs);
    }
    return *this;
}

void CLabel::BlinkStep() {
    // The phase starts at 0, so the first tick, after 500 ms, shows the blink look and the second,
    // at 1000 ms, the normal one.
    m_phase = 1 - m_phase;
    if (m_mode == BlinkMode::Text) {
        SetLabelText(m_phase == 0 ? m_savedText : wxString());
    } else {
        // The blink colour is the 3D face, the colour the label starts with.
        SetBackgroundColour(m_phase == 1 ? wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)
                                         : m_background);
        Redraw();
    }
}

CLabel& CLabel::SetLink(bool link) {
    // Repeating the same value must not bind the handler again, or one click would open the
    // address twice.
    if (link == m_link) return *this;
    m_link = link;
    if (link)
        Bind(wxEVT_LEFT_DOWN, &CLabel::OnLeftDown, this);
    else
        Unbind(wxEVT_LEFT_DOWN, &CLabel::OnLeftDown, this);
    return *this;
}

CLabel& CLabel::SetLinkCursor(const wxCursor& cursor) {
    SetCursor(cursor);
    return *this;
}

bool IsOpenableLink(const std::string& address) {
    if (address.find_first_of("\r\n") != std::string::npos) return false;
    std::string lower;
    for (char c : address) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (lower.rfind(scheme, 0) == 0 && lower.size() > std::string(scheme).size()) return true;
    return false;
}

void CLabel::OnLeftDown(wxMouseEvent& event) {
    // Only a web or mail address is handed to the desktop's opener: a label
    // showing a file name or a command never starts anything.
    const std::string address = GetLabelText().utf8_string();
    // In the blank phase of a text blink the label is empty, so a click then opens nothing.
    if (IsOpenableLink(address)) platform::OpenWithDefaultApp(address);
    event.Skip();
}
