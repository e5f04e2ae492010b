// The grid list's rules without a window: how two cells compare for each
// sort kind, what a header click does to the sort, where a click toggles a
// check box, the limits on sizes and the empty rows painted below the last.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace newlist {

enum ColumnType { kPlainColumn = 0, kEditColumn = 1, kCheckColumn = 2, kComboColumn = 3 };
enum SortKind { kNotSortable = 0, kIntegerSort = 1, kRealSort = 2, kTextSort = 3, kTextNoCaseSort = 4, kCustomSort = 5 };
enum SortDirection { kNoDirection = 0, kAscending = 1, kDescending = 2 };

// Kinds 1 to 3 give exactly -1, 0 or 1; kind 4 any sign; other kinds 0.
int CompareCells(int kind, const std::string& a, const std::string& b);
// Direction 1 keeps the result, 2 negates it, anything else gives 0.
int ApplyDirection(int result, int direction);

// The sort column and direction a header click leaves.
class SortState {
public:
    struct Click {
        bool sorts = false;    // false for a column that is not sortable
        int previous = -1;     // a column whose arrow must be cleared, or -1
        int column = -1;
        int direction = kNoDirection;
    };
    // The same column flips 1 <-> 2; another sortable column starts at 1.
    Click OnColumnClick(int column, int kind);
    void Set(int column, int direction) {
        m_column = column;
        m_direction = direction;
    }
    int Column() const { return m_column; }
    int Direction() const { return m_direction; }

private:
    int m_column = -1;
    int m_direction = kNoDirection;
};

// A click toggles a check cell only within 16 pixels of the cell's left edge.
inline bool IsCheckBoxHit(int xFromCellLeft) { return xFromCellLeft >= 0 && xFromCellLeft < 16; }
// Columns never become narrower than 20 pixels, rows lower than 10.
inline int ClampColumnWidth(int width) { return width < 20 ? 20 : width; }
inline int ClampRowHeight(int height) { return height < 10 ? 10 : height; }
inline int ClampHeaderHeight(int height) { return height < 0 ? 0 : height; }
// Empty rows painted below the last one so the stripes fill the area.
int EmptyRowsBelow(int top, int paintBottom, int rowHeight);

// The drawn check mark: vertical strokes from (left + x, top + y1) to
// (left + x, top + y2) inside a 12x12 box.
struct Stroke {
    int x, y1, y2;
};
const std::array<Stroke, 9>& CheckMarkStrokes();

// A sort arrow in the header: five horizontal lines around (cx, cy); type
// 1 points up, 2 down, anything else draws nothing.
struct HLine {
    int x1, x2, y;
};
std::vector<HLine> SortArrowLines(int type, int cx, int cy);

// Which brush fills a cell: the selection, or the even or odd stripe.
enum CellFill { kSelectionFill, kEvenFill, kOddFill };
inline CellFill CellFillOf(bool selected, long row) {
    return selected ? kSelectionFill : (row % 2 == 0 ? kEvenFill : kOddFill);
}

// The item the combo editor starts on: the cell text's item when it is
// among the items (exact, case-sensitive), else item 0 when the combo's
// style has either of its two lowest bits set, else none (-1).
int ComboStartSelection(const std::vector<std::string>& items, const std::string& text, long styleBits);

// What an editor does when it closes: a cancelled editor only hides; else
// the text goes into the cell, and the parent hears of it only when it
// differs from the text the editor opened with.
struct EditorCommit {
    bool writeCell = false;
    bool notify = false;
};
EditorCommit CommitEditor(bool cancelled, const std::string& startText, const std::string& text);

}  // namespace newlist
