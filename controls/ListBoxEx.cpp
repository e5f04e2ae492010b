/*
 * Keeps the row texts itself and tells the base list only how many there are and how high each is.
 * When the base asks for a row, OnDrawItem moves the device origin there and DrawRow paints it
 * from (0, 0) on a canvas of the row's size.
 */
#include "controls/ListBoxEx.h"

#include "controls/WindowCanvas.h"

#include <wx/dc.h>

namespace {
constexpr platform::COLORREF kSelectedFill = platform::RGB(210, 210, 0);
constexpr platform::COLORREF kRowFill = platform::RGB(250, 250, 220);
}  // namespace

CListBoxEx::CListBoxEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxVListBox(parent, id, pos, size) {}

int CListBoxEx::Append(const std::string& text) {
    m_items.push_back(text);
    // The base asks for rows by this count, so it must follow m_items.
    SetItemCount(m_items.size());
    RefreshAll();
    return int(m_items.size()) - 1;
}

void CListBoxEx::SetItemHeight(int height) {
    m_itemHeight = height;
    RefreshAll();
}

void CListBoxEx::DrawRow(platform::Canvas& canvas, const platform::Rect& rect, int item, bool selected) const {
    if (item < 0 || size_t(item) >= m_items.size()) return;
    canvas.FillSolidRect(rect, selected ? kSelectedFill : kRowFill);
    canvas.SetBkMode(platform::kTransparent);
    canvas.SetTextColor(selected ? platform::RGB(255, 255, 255) : platform::RGB(0, 0, 0));
    const platform::Font previous = canvas.SelectFont(m_font);
    // A row of 200 by 24 leaves the text from 10 to 190 across and 9 to 24 down, so centring
    // happens below the row's middle.
    const platform::Rect text{rect.left + 10, rect.top + 9, rect.right - 10, rect.bottom};
    canvas.DrawText(m_items[size_t(item)], text, m_format | platform::kDtVCenter);
    canvas.SelectFont(previous);
}

void CListBoxEx::OnDrawItem(wxDC& dc, const wxRect& rect, size_t item) const {
    // The row is drawn on a canvas of its own size, moved to its place.
    const wxPoint origin = dc.GetDeviceOrigin();
    // Added to the existing origin, which need not be zero, and put back after drawing.
    dc.SetDeviceOrigin(origin.x + rect.x, origin.y + rect.y);
    PaintOnCanvas(dc, rect.GetSize(), [&](platform::CairoCanvas& canvas) {
        DrawRow(canvas, {0, 0, rect.width, rect.height}, int(item), IsSelected(item));
    });
    dc.SetDeviceOrigin(origin.x, origin.y);
}

void CListBoxEx::OnDrawBackground(wxDC&, const wxRect&, size_t) const {
    // The row paints its whole rectangle itself.
}

wxCoord CListBoxEx::OnMeasureItem(size_t) const { return m_itemHeight; }
