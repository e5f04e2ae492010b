/*
 * Draws a push button in layers: face, bevel and label first, then the focus frame, the pressed
 * look and the disabled text on top. The press and focus handlers ask for a repaint, and
 * OnPaintEvent reads the current state and passes it to Paint. Paint changes nothing in the button
 * and takes its geometry from the canvas size.
 */
#include "controls/ColorButtonEx.h"

#include "controls/PressRelease.h"

#include <cstdlib>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include "platform/CairoCanvas.h"

namespace {

platform::COLORREF Grey(int level) { return platform::RGB(uint8_t(level), uint8_t(level), uint8_t(level)); }

// Puts back the pen it found, so a caller's own pen survives the call.
void Edge(platform::Canvas& canvas, platform::COLORREF colour, int x0, int y0, int x1, int y1) {
    const platform::Pen previous = canvas.SelectPen(platform::Pen::Solid(colour));
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
    canvas.SelectPen(previous);
}

}  // namespace

CColorButtonEx::CColorButtonEx(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                               const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
    SetLabel(label);
    // The wxAutoBufferedPaintDC in OnPaintEvent requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CColorButtonEx::OnPaintEvent, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        m_pressed = true;
        SetFocus();
        Refresh();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) { ReleasePress(*this, m_pressed, event); });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { Refresh(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent&) { Refresh(); });
    // Comes after SetLabel because the best size, which fills in dimensions left at their default,
    // is measured from the label.
    SetInitialSize(size);
}

int CColorButtonEx::SetColors(platform::COLORREF fill, platform::COLORREF text, platform::COLORREF disabledText,
                              int frameWidth) {
    m_fill = fill;
    m_text = text;
    m_disabledText = disabledText;
    m_frameWidth = frameWidth;
    Refresh();
    return 1;
}

// A single ring gets fixed white and mid grey. With more rings both greys darken inwards: of two
// rings, ring 0 has light 63/1+192 = 255 and dark 255/2 = 127, ring 1 has light 31+192 = 223 and
// dark 255/3 = 85.
void CColorButtonEx::BevelColours(int ring, int rings, platform::COLORREF& light, platform::COLORREF& dark) {
    if (rings == 1) {
        light = platform::RGB(255, 255, 255);
        dark = platform::RGB(128, 128, 128);
        return;
    }
    light = Grey(63 / (ring + 1) + 192);
    dark = Grey(255 / (ring + 2));
}

// The sign of the width chooses raised or sunken and its magnitude the number of rings, so 0 draws
// no frame. Each ring lies one pixel inside the one before.
void CColorButtonEx::DrawBevel(platform::Canvas& canvas, platform::Rect r, int width) const {
    const int rings = std::abs(width);
    for (int i = 0; i < rings; ++i) {
        platform::COLORREF light = 0, dark = 0;
        BevelColours(i, rings, light, dark);
        const bool raised = width > 0;
        const platform::COLORREF topLeft = raised ? light : dark;
        platform::COLORREF bottomRight = raised ? dark : light;
        if (!raised && rings > 1 && i == rings - 1) bottomRight = platform::RGB(1, 1, 1);
        Edge(canvas, topLeft, r.left, r.top, r.right, r.top);
        Edge(canvas, topLeft, r.left, r.top, r.left, r.bottom);
        Edge(canvas, bottomRight, r.left + 1, r.bottom - 1, r.right, r.bottom - 1);
        Edge(canvas, bottomRight, r.right - 1, r.top + 1, r.right - 1, r.bottom);
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
}

void CColorButtonEx::DrawLabel(platform::Canvas& canvas, const platform::Rect& rect, platform::COLORREF colour) const {
    canvas.SetBkMode(platform::kTransparent);
    canvas.SetTextColor(colour);
    std::string text = GetLabel().utf8_string();
    if (text.size() > 512) text.resize(512);
    canvas.DrawText(text, rect, platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
}

void CColorButtonEx::Paint(platform::Canvas& canvas, bool enabled, bool focused, bool pressed) const {
    const platform::Size size = canvas.GetSize();
    const platform::Rect item{0, 0, size.cx, size.cy};
    const platform::Rect focus{4, 4, size.cx - 4, size.cy - 4};
    canvas.FillSolidRect(item, m_fill);
    DrawBevel(canvas, item, m_frameWidth);
    DrawLabel(canvas, item, m_text);
    if (focused) {
        canvas.FrameRect(focus, platform::Brush::Solid(0));
        // The pressed look starts again from the fill to cover the frame already drawn. It needs
        // the focus too, which the left-button handler requests when it sets m_pressed.
        if (pressed) {
            canvas.FillSolidRect(item, m_fill);
            DrawBevel(canvas, item, -1);
            DrawLabel(canvas, item, m_text);
            canvas.FrameRect(focus, platform::Brush::Solid(0));
        }
    }
    // The grey text goes over the normal label in the same place, so both calls must use the same
    // rectangle.
    if (!enabled) DrawLabel(canvas, item, m_disabledText);
}

wxSize CColorButtonEx::DoGetBestSize() const {
    const wxSize text = GetTextExtent(GetLabel());
    // A label 40 pixels wide gives 64 and is raised to 80; one of 100 gives 124.
    return {std::max(text.GetWidth() + 24, 80), text.GetHeight() + 12};
}

void CColorButtonEx::OnPaintEvent(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // Declared after dc so that it is destroyed first, finishing its drawing before the buffer is
    // copied to the window.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr || size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    Paint(canvas, IsEnabled(), HasFocus(), m_pressed);
}
