/*
 * Keeps a text control's colours in step with its enabled state and draws its frame from the
 * parent's paint event. Both colour setters and Enable end in ApplyColours, which reads the
 * current set from m_look and repaints the control and the ring around it. OnPaintFrame then takes
 * its two line colours from the same m_look.
 */
#include "controls/MyEdit.h"

#include <wx/dcclient.h>

namespace {
// A COLORREF keeps red in the low byte: 0xE1A24C gives red 76, green 162, blue 225.
wxColour ToColour(platform::COLORREF c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

MyEditLook::MyEditLook() {
    m_disabled.text = platform::RGB(100, 100, 100);
    m_disabled.back = platform::RGB(195, 195, 195);
    m_disabled.frame = platform::RGB(76, 162, 225);
}

MyEditFrame MyEditLook::Frame(bool enabled, bool clientEdge) const {
    const MyEditColours& c = Colours(enabled);
    return {clientEdge ? c.frame : c.back, c.back};
}

CMyEdit::CMyEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                 long style)
    // The frame is drawn by the parent around the control, never the
    // toolkit's own border.
    : wxTextCtrl(parent, id, value, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE),
      m_clientEdge((style & (wxBORDER_SUNKEN | wxBORDER_THEME)) != 0) {
    ApplyColours();
    parent->Bind(wxEVT_PAINT, &CMyEdit::OnPaintFrame, this);
}

void CMyEdit::SetEnabledColors(platform::COLORREF text, platform::COLORREF back, platform::COLORREF frame) {
    m_look.SetEnabledColors({text, back, frame});
    ApplyColours();
}

void CMyEdit::SetDisabledColors(platform::COLORREF text, platform::COLORREF back, platform::COLORREF frame) {
    m_look.SetDisabledColors({text, back, frame});
    ApplyColours();
}

// The handler is bound on the parent, so it is taken off there too.
CMyEdit::~CMyEdit() { GetParent()->Unbind(wxEVT_PAINT, &CMyEdit::OnPaintFrame, this); }

bool CMyEdit::Enable(bool enable) {
    // The base call comes first because ApplyColours picks its set by IsEnabled().
    const bool changed = wxTextCtrl::Enable(enable);
    ApplyColours();
    return changed;
}

void CMyEdit::ApplyColours() {
    const MyEditColours& c = m_look.Colours(IsEnabled());
    SetForegroundColour(ToColour(c.text));
    SetBackgroundColour(ToColour(c.back));
    Refresh();
    // The frame lies outside the control, up to two pixels into the parent, so that area needs its
    // own repaint.
    if (GetParent()) GetParent()->RefreshRect(GetRect().Inflate(2, 2));
}

void CMyEdit::OnPaintFrame(wxPaintEvent& event) {
    event.Skip();
    // Two one-pixel rectangles around the control, in the parent's client area.
    wxClientDC dc(GetParent());
    const MyEditFrame frame = m_look.Frame(IsEnabled(), m_clientEdge);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ToColour(frame.outer)));
    dc.DrawRectangle(GetRect().Inflate(2, 2));
    dc.SetPen(wxPen(ToColour(frame.inner)));
    dc.DrawRectangle(GetRect().Inflate(1, 1));
}
