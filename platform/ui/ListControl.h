// What a list view needs of its list control beyond the rows model objects
// write: columns, deleting rows, the selection and the focused row. The GUI
// implements it over wxListCtrl; tests use MemoryListControl.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ListRows.h"

namespace platform {

enum class ColumnAlign { Left = 0, Right = 1, Centre = 2 };

struct ListColumn {
    std::string title;
    int width = 100;
    ColumnAlign align = ColumnAlign::Left;
};

class ListControl : public ListRows {
public:
    virtual int ColumnCount() const = 0;
    virtual void InsertColumn(int index, const ListColumn& column) = 0;
    virtual void DeleteColumn(int index) = 0;
    virtual void SetColumnTitle(int index, const std::string& title) = 0;

    virtual void DeleteRow(int row) = 0;
    virtual void DeleteAllRows() = 0;
    // Owner-data lists hold no rows: they ask for cells. Others ignore it.
    virtual void SetVirtualRowCount(int count) = 0;

    virtual bool IsRowSelected(int row) const = 0;
    virtual void SetRowSelected(int row, bool selected) = 0;
    virtual int FocusedRow() const = 0;  // -1 when none
    virtual void SetFocusedRow(int row) = 0;
    virtual void EnsureVisible(int row) = 0;

    // Selected rows in ascending order.
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (int r = 0; r < RowCount(); ++r)
            if (IsRowSelected(r)) rows.push_back(r);
        return rows;
    }
    // Row whose data is `data`, -1 when none.
    int FindRowOf(const void* data) const {
        for (int r = 0; r < RowCount(); ++r)
            if (RowData(r) == data) return r;
        return -1;
    }
};

}  // namespace platform
