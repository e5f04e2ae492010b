#include "controls/BtnNoImg.h"

#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include "platform/CairoCanvas.h"

CBtnNoImg::CBtnNoImg(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
    SetLabel(label);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(wxFont(wxFontInfo(11).Bold()));
    Bind(wxEVT_PAINT, &CBtnNoImg::OnPaintEvent, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { OnHover(); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { OnLeave(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { OnButtonDown(); });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { OnButtonDown(); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        if (!OnButtonUp() || !IsEnabled()) return;
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        ProcessWindowEvent(click);
    });
    SetInitialSize(size);
}

void CBtnNoImg::SetColors(platform::COLORREF text, platform::COLORREF hover, platform::COLORREF normal,
                          platform::COLORREF pressed, platform::COLORREF disabled) {
    m_text = text;
    m_hover = hover;
    m_normal = normal;
    m_pressed = pressed;
    m_disabled = disabled;
    SetStateAndRedraw(kNormal);
}

void CBtnNoImg::OnHover() {
    if (m_state == kNormal) SetStateAndRedraw(kHover);
}

void CBtnNoImg::OnLeave() { SetStateAndRedraw(kNormal); }

void CBtnNoImg::OnButtonDown() {
    if (m_state == kHover) SetStateAndRedraw(kPressed);
}

bool CBtnNoImg::OnButtonUp() {
    if (m_state != kPressed) return false;
    SetStateAndRedraw(kHover);
    return true;
}

void CBtnNoImg::SetStateAndRedraw(int state) {
    m_state = state;
    Refresh();
}

platform::COLORREF CBtnNoImg::FaceColour(int state, bool enabled) const {
    if (!enabled) return m_disabled;
    switch (state) {
    case kNormal: return m_normal;
    case kHover: return m_hover;
    case kPressed: return m_pressed;
    default: return platform::RGB(255, 255, 255);
    }
}

void CBtnNoImg::Paint(platform::Canvas& canvas, bool enabled) const {
    const platform::Size size = canvas.GetSize();
    const platform::COLORREF face = FaceColour(m_state, enabled);
    const platform::Pen pen = canvas.SelectPen(platform::Pen::Solid(face));
    const platform::Brush brush = canvas.SelectBrush(platform::Brush::Solid(face));
    canvas.RoundRect(0, 0, size.cx, size.cy, 5, 5);
    canvas.FillSolidRect({1, 1, size.cx - 1, size.cy - 1}, face);
    canvas.SelectPen(pen);
    canvas.SelectBrush(brush);
    canvas.SetBkMode(platform::kTransparent);
    canvas.SetTextColor(m_text);
    canvas.DrawText(GetLabel().utf8_string(), {0, 0, size.cx, size.cy},
                    platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
}

wxSize CBtnNoImg::DoGetBestSize() const {
    const wxSize text = GetTextExtent(GetLabel());
    return {std::max(text.GetWidth() + 24, 80), text.GetHeight() + 12};
}

void CBtnNoImg::OnPaintEvent(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxSize size = GetClientSize();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr || size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    Paint(canvas, IsEnabled());
}
