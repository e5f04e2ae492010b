#include "platform/Canvas.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {

Pen Canvas::SelectPen(const Pen& pen) { return std::exchange(m_state.pen, pen); }
Brush Canvas::SelectBrush(const Brush& brush) { return std::exchange(m_state.brush, brush); }
Font Canvas::SelectFont(const Font& font) { return std::exchange(m_state.font, font); }
COLORREF Canvas::SetTextColor(COLORREF color) { return std::exchange(m_state.textColor, color); }
COLORREF Canvas::SetBkColor(COLORREF color) { return std::exchange(m_state.bkColor, color); }
int Canvas::SetBkMode(int mode) { return std::exchange(m_state.bkMode, mode); }
unsigned Canvas::SetTextAlign(unsigned align) { return std::exchange(m_state.textAlign, align); }

int Canvas::SaveDC() {
    m_saved.push_back(m_state);
    return int(m_saved.size());
}

bool Canvas::RestoreDC(int level) {
    const int count = int(m_saved.size());
    const int index = level < 0 ? count + level : level - 1;
    if (level == 0 || index < 0 || index >= count) return false;
    m_state = m_saved[size_t(index)];
    m_saved.resize(size_t(index));
    return true;
}

void Canvas::SetClipRect(const Rect& clip) { m_state.clip = clip; }
void Canvas::ResetClip() { m_state.clip.reset(); }

Rect Canvas::GetClipBox() const {
    const Size size = GetSize();
    const Rect all{0, 0, size.cx, size.cy};
    if (!m_state.clip) return all;
    const Rect& c = *m_state.clip;
    Rect r{std::max(c.left, 0), std::max(c.top, 0), std::min(c.right, all.right),
           std::min(c.bottom, all.bottom)};
    if (r.IsEmpty()) r = Rect{};
    return r;
}

bool Canvas::IsDrawable(int x, int y) const {
    const Rect box = GetClipBox();
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

Point Canvas::MoveTo(int x, int y) { return std::exchange(m_state.current, Point{x, y}); }

void Canvas::LineTo(int x, int y) {
    const Point line[2] = {m_state.current, Point{x, y}};
    if (m_state.pen.style != PenStyle::Null) DoLines(line);
    m_state.current = line[1];
}

void Canvas::Polyline(std::span<const Point> points) {
    if (points.size() < 2 || m_state.pen.style == PenStyle::Null) return;
    DoLines(points);
}

void Canvas::PolyBezier(std::span<const Point> points) {
    if (points.size() < 4 || (points.size() - 1) % 3 != 0) return;
    if (m_state.pen.style == PenStyle::Null) return;
    DoBezier(points);
}

void Canvas::Polygon(std::span<const Point> points) {
    if (points.size() < 2) return;
    DoPolygon(points);
}

namespace {
// Without a pen GDI fills one pixel less in width and height.
Rect ShapeBounds(const Pen& pen, int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (pen.style == PenStyle::Null) {
        --right;
        --bottom;
    }
    return {left, top, right, bottom};
}
}  // namespace

void Canvas::Rectangle(int left, int top, int right, int bottom) {
    const Rect r = ShapeBounds(m_state.pen, left, top, right, bottom);
    if (!r.IsEmpty()) DoShape(Shape::Rectangle, r, 0, 0);
}

void Canvas::RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    const Rect r = ShapeBounds(m_state.pen, left, top, right, bottom);
    if (!r.IsEmpty()) DoShape(Shape::RoundRect, r, std::abs(cornerWidth), std::abs(cornerHeight));
}

void Canvas::Ellipse(int left, int top, int right, int bottom) {
    const Rect r = ShapeBounds(m_state.pen, left, top, right, bottom);
    if (!r.IsEmpty()) DoShape(Shape::Ellipse, r, 0, 0);
}

void Canvas::FillRect(const Rect& rect, const Brush& brush) {
    if (rect.IsEmpty() || brush.style == BrushStyle::Null) return;
    DoFill(rect, brush);
}

void Canvas::FrameRect(const Rect& rect, const Brush& brush) {
    if (rect.IsEmpty() || brush.style == BrushStyle::Null) return;
    const Rect sides[4] = {
        {rect.left, rect.top, rect.right, rect.top + 1},
        {rect.left, rect.bottom - 1, rect.right, rect.bottom},
        {rect.left, rect.top, rect.left + 1, rect.bottom},
        {rect.right - 1, rect.top, rect.right, rect.bottom},
    };
    for (const Rect& side : sides) DoFill(side, brush);
}

COLORREF Canvas::SetPixel(int x, int y, COLORREF color) {
    if (!IsDrawable(x, y)) return kInvalidColor;
    color &= 0x00FFFFFF;
    DoSetPixel(x, y, color);
    return color;
}

void Canvas::TextOut(int x, int y, std::string_view text) {
    if (!text.empty()) DoTextOut(x, y, text);
}

int Canvas::DrawText(std::string_view text, const Rect& rect, unsigned flags) {
    if (text.empty()) return 0;
    return DoDrawText(text, rect, flags);
}

}  // namespace platform
