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
    return (paintBottom - top + rowHeight - 1) / rowHeight;
}

}  // namespace newlist
