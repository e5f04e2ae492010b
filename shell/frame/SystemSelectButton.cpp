/*
 * Draws a small lettered icon as a button and turns a mouse release on it into a button event.
 * Both versions of the icon, coloured and greyed, are made once in the constructor, and painting
 * only picks one by m_shown. A click does not change m_shown; the owner does that through
 * SetShownFlag, so the picture follows the real state of the system.
 */
#include "shell/frame/SystemSelectButton.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace {

constexpr int kIconSize = 16;
constexpr int kMargin = 2;

// Each system its own colour, so a hidden one shows clearly once greyed.
wxColour SystemColour(char tag) {
    switch (tag) {
        case 'G': return {0, 90, 200};
        case 'C': return {200, 30, 30};
        case 'R': return {0, 140, 60};
        // Takes the remaining tag, 'E', and any letter without a colour of its own.
        default: return {150, 90, 0};
    }
}

// Paints the tag in white, centred on a rounded square: a letter measuring 8 by 12 lands at (4, 2)
// in the 16 pixel icon.
wxBitmap MakeIcon(const char* tag) {
    wxBitmap bitmap(kIconSize, kIconSize, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SystemColour(tag[0])));
    dc.DrawRoundedRectangle(0, 0, kIconSize, kIconSize, 3);
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPixelSize(wxSize(0, 11));
    font.MakeBold();
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxSize extent = dc.GetTextExtent(tag);
    dc.DrawText(tag, (kIconSize - extent.GetWidth()) / 2, (kIconSize - extent.GetHeight()) / 2);
    // The bitmap has to be released from the memory DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

CSystemSelectButton::CSystemSelectButton(wxWindow* parent, int hit, const char* tag)
    : wxControl(parent, hit, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), m_icon(MakeIcon(tag)) {
    m_greyed = m_icon.ConvertToDisabled();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetToolTip(tag);
    SetInitialSize(DoGetBestSize());
    Bind(wxEVT_PAINT, &CSystemSelectButton::OnPaint, this);
    Bind(wxEVT_LEFT_UP, &CSystemSelectButton::OnLeftUp, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) {
        m_highlighted = true;
        Refresh();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        m_highlighted = false;
        Refresh();
    });
}

// A margin of 2 on each side makes 20 by 20, which leaves room for the highlight frame around the
// icon.
wxSize CSystemSelectButton::DoGetBestSize() const { return {kIconSize + 2 * kMargin, kIconSize + 2 * kMargin}; }

void CSystemSelectButton::SetShownFlag(bool shown) {
    // An unchanged flag causes no repaint, so the owner may call this as often as it likes.
    if (shown == m_shown) return;
    m_shown = shown;
    Refresh();
}

void CSystemSelectButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The parent's colour fills the area around the icon, so the button blends into its row.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxSize size = GetClientSize();
    if (m_highlighted) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    }
    dc.DrawBitmap(m_shown ? m_icon : m_greyed, (size.GetWidth() - kIconSize) / 2,
                  (size.GetHeight() - kIconSize) / 2, true);
}

void CSystemSelectButton::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    // Releasing the button outside the control sends no click, which lets the user back out of a
    // press.
    if (!GetClientRect().Contains(event.GetPosition())) return;
    // The event carries the hit code, as the constructor passed it on as the window id.
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}
