/*
 * Paints one line of text over a plain colour. The setters store a value and call Changed, which
 * only asks for a repaint; the paint event then fixes the snapshot if there is none and hands it
 * to Paint. Paint reads nothing from the window itself, so it can draw on any canvas.
 */
#include "controls/TextExStatic.h"

#include "controls/WindowCanvas.h"

#include <wx/dcbuffer.h>

CTextExStatic::CTextExStatic(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
                             const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE), m_text(text.utf8_string()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTextExStatic::OnPaint, this);
}

void CTextExStatic::SetBackColor(platform::COLORREF colour) {
    m_back = colour;
    Changed();
}

void CTextExStatic::SetTextColor(platform::COLORREF colour) {
    m_textColour = colour;
    Changed();
}

void CTextExStatic::SetTransparent(bool transparent) {
    m_transparent = transparent;
    Changed();
}

void CTextExStatic::SetText(const std::string& text) {
    m_text = text;
    Changed();
}

// Left alignment overwrites the text colour, so a caller wanting another one must call
// SetTextColor afterwards. A new control is left-aligned but keeps its initial colour, because the
// constructor does not come through here.
void CTextExStatic::SetAlignment(int alignment) {
    m_alignment = alignment;
    if (alignment == kLeft) m_textColour = platform::RGB(0, 0, 200);
    Changed();
}

void CTextExStatic::SetTextFont(int height, const std::string& face) {
    m_font = platform::Font{face, height};
    Changed();
}

void CTextExStatic::Changed() { Refresh(true); }

// Any number other than kCentre or kRight gives left alignment. An ampersand in the text is drawn
// as it is.
unsigned CTextExStatic::AlignmentFlags(int alignment) {
    const unsigned base = platform::kDtNoPrefix | platform::kDtSingleLine;
    if (alignment == kCentre) return base | platform::kDtCenter;
    if (alignment == kRight) return base | platform::kDtRight;
    return base | platform::kDtLeft;
}

void CTextExStatic::Paint(platform::Canvas& canvas, platform::COLORREF snapshot) const {
    const platform::Size size = canvas.GetSize();
    const platform::Rect client{0, 0, size.cx, size.cy};
    // m_back counts only when transparency is off.
    canvas.FillSolidRect(client, m_transparent ? snapshot : m_back);
    canvas.SetBkMode(platform::kTransparent);
    canvas.SetTextColor(m_textColour);
    // The canvas belongs to the caller, so its font is put back at the end.
    const platform::Font previous = canvas.SelectFont(m_font);
    // The canvas is the client area: the text is clipped to it.
    canvas.DrawText(m_text, client, AlignmentFlags(m_alignment));
    canvas.SelectFont(previous);
}

void CTextExStatic::OnPaint(wxPaintEvent&) {
    // The toolkit cannot read a window's pixels back on this display layer:
    // the snapshot is the colour the parent paints its background with, as
    // it stood the first time the control was shown.
    if (!m_snapshot) {
        const wxColour parent = GetParent()->GetBackgroundColour();
        m_snapshot = platform::RGB(parent.Red(), parent.Green(), parent.Blue());
    }
    wxAutoBufferedPaintDC dc(this);
    PaintOnCanvas(dc, GetClientSize(), [this](platform::CairoCanvas& canvas) { Paint(canvas, *m_snapshot); });
}
