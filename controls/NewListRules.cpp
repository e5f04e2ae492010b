/*
 * Plain functions and one small state object that settle sorting, editor and drawing questions
 * from values alone. SortState turns a header click into a column and direction, CompareCells
 * orders two texts ascending, and ApplyDirection turns that order round for a descending sort.
 */
#include "controls/NewListRules.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace newlist {

namespace {
template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

int CompareCells(int kind, const std::string& a, const std::string& b) {
    switch (kind) {
        // Text that does not start with a number reads as 0, so "abc" equals "0", while "12 m"
        // compares as 12.
        case kIntegerSort: return Sign(std::atoi(a.c_str()), std::atoi(b.c_str()));
        case kRealSort: return Sign(std::atof(a.c_str()), std::atof(b.c_str()));
        case kTextSort: return Sign(std::strcmp(a.c_str(), b.c_str()), 0);
        case kTextNoCaseSort: return strcasecmp(a.c_str(), b.c_str());
        default: return 0;
    }
}

int ApplyDirection(int result, int direction) {
    if (direction == kAscending) return result;
    if (direction == kDescending) return -result;
    return 0;
}

SortState::Click SortState::OnColumnClick(int column, int kind) {
    Click click;
    click.column = column;
    // Returning before any member changes keeps the current sort when an unsortable column is
    // clicked.
    if (kind == kNotSortable) return click;
    click.sorts = true;
    if (column == m_column) {
        m_direction = m_direction == kAscending ? kDescending : kAscending;
    } else {
        click.previous = m_column;
        m_direction = kAscending;
        m_column = column;
    }
    click.direction = m_direction;
    return click;
}

int EmptyRowsBelow(int top, int paintBottom, int rowHeight) {
    if (top >= paintBottom || rowHeight <= 0) return 0;
    // Adding rowHeight - 1 rounds up, so a partly visible row counts: 80 pixels at height 35 give
    // 114 / 35 = 3.
    return (paintBottom - top + rowHeight - 1) / rowHeight;
}

const std::array<Stroke, 9>& CheckMarkStrokes() {
    static const std::array<Stroke, 9> strokes = {{
        {1, 7, 8}, {2, 6, 8}, {3, 7, 9}, {4, 8, 10}, {5, 8, 10}, {6, 6, 9}, {7, 4, 7}, {8, 2, 5}, {9, 2, 3},
    }};
    return strokes;
}

std::vector<HLine> SortArrowLines(int type, int cx, int cy) {
    std::vector<HLine> lines;
    if (type != kAscending && type != kDescending) return lines;
    for (int k = 0; k < 5; ++k) {
        // k = 0 is the tip; the up arrow widens downwards from cy - 2, the down arrow upwards from
        // cy + 2.
        const int y = type == kAscending ? cy - 2 + k : cy + 2 - k;
        lines.push_back({cx - k, cx + k, y});
    }
    return lines;
}

int ComboStartSelection(const std::vector<std::string>& items, const std::string& text, long styleBits) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i);
    return (styleBits & 3) ? 0 : -1;
}

EditorCommit CommitEditor(bool cancelled, const std::string& startText, const std::string& text) {
    if (cancelled) return {};
    return {true, text != startText};
}

}  // namespace newlist
