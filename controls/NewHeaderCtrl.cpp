/*
 * Draws the grid header from a list of items and keeps the state behind it: sort arrows by column
 * and one check box. DrawHeader only reads that state; SetSortArrow and ClickAt change it, and the
 * caller repaints afterwards.
 */
#include "controls/NewHeaderCtrl.h"

#include "controls/NewListRules.h"

namespace newlist {

void DrawCheckBox(platform::Canvas& dc, int left, int centreY, bool checked) {
    const int top = centreY - 5;
    dc.Rectangle(left, top, left + 12, top + 12);
    if (!checked) return;
    for (const Stroke& s : CheckMarkStrokes()) {
        dc.MoveTo(left + s.x, top + s.y1);
        dc.LineTo(left + s.x, top + s.y2);
    }
}

}  // namespace newlist

void CNewHeaderCtrl::SetSortArrow(int column, int type) {
    if (type == newlist::kAscending || type == newlist::kDescending)
        m_arrows[column] = type;
    else
        m_arrows.erase(column);
}

int CNewHeaderCtrl::GetSortArrow(int column) const {
    // A lookup with find adds no entry for a column without an arrow; such a column answers 0.
    const auto it = m_arrows.find(column);
    return it == m_arrows.end() ? 0 : it->second;
}

void CNewHeaderCtrl::DrawHeader(platform::Canvas& dc, const std::vector<Item>& items, int width, int height,
                                bool backgroundDrawn) const {
    using namespace platform;
    dc.SetBkMode(kTransparent);
    dc.SetTextColor(m_textColour);
    const Font oldFont = dc.SelectFont(m_font);
    if (!backgroundDrawn) dc.FillSolidRect({0, 0, width, height}, m_backColour);
    const Pen line = Pen::Solid(m_lineColour);
    for (size_t column = 0; column < items.size(); ++column) {
        const Item& item = items[column];
        if (item.right <= item.left || height <= 0) continue;
        dc.SelectPen(line);
        dc.MoveTo(item.right - 1, 0);
        dc.LineTo(item.right - 1, height);
        // The right margin of 10 is wider than the left one of 4. In a check column spanning 0 to
        // 100 the box starts at 4 and the title runs from 18 to 90.
        Rect text{item.left + 4, 0, item.right - 10, height};
        if (static_cast<int>(column) == m_checkColumn) {
            dc.SelectPen(Pen::Solid(RGB(0, 0, 0)));
            newlist::DrawCheckBox(dc, text.left, height / 2, m_checkState != 0);
            text.left += 14;
        }
        dc.DrawText(item.text, text, kDtCenter | kDtSingleLine | kDtVCenter | kDtEndEllipsis);
        // The arrow sits in the rightmost 15 pixels when they lie inside the item.
        const int stripLeft = item.right - 15;
        // An item from 0 to 100 has its strip at 85 and the arrow centred on 92; an item narrower
        // than 15 pixels gets no arrow.
        if (stripLeft >= item.left) {
            dc.SelectPen(Pen::Solid(m_arrowColour));
            for (const newlist::HLine& l :
                 newlist::SortArrowLines(GetSortArrow(static_cast<int>(column)), stripLeft + 7, height / 2)) {
                dc.MoveTo(l.x1, l.y);
                dc.LineTo(l.x2, l.y);
            }
        }
    }
    // The loop may have left the check box or arrow pen selected, so the line pen is chosen again.
    dc.SelectPen(line);
    dc.MoveTo(0, height - 1);
    dc.LineTo(width, height - 1);
    dc.SelectFont(oldFont);
}

bool CNewHeaderCtrl::ClickAt(const std::vector<Item>& items, int x) {
    if (m_checkColumn < 0 || m_checkColumn >= static_cast<int>(items.size())) return false;
    const Item& item = items[size_t(m_checkColumn)];
    // The test against item.right matters for items narrower than 16 pixels: one from 100 to 110
    // takes clicks from 100 to 109.
    if (x < item.left || x >= item.left + 16 || x >= item.right) return false;
    m_checkState = m_checkState ? 0 : 1;
    return true;
}
