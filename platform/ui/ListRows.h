// What model objects need of a list view: each object writes its own row
// (texts by column, the object itself as the row's data, an image index)
// into a list whose columns the view has set up. The GUI implements it
// over wxListCtrl; tests use MemoryListRows.
#pragma once

#include <string>

namespace platform {

class ListRows {
public:
    virtual ~ListRows() = default;

    virtual int RowCount() const = 0;
    // Inserts a row with the text of its first column before `row`, or at
    // the end when `row` is at or past the end. Returns the new row's
    // index, -1 when `row` is negative.
    virtual int InsertRow(int row, const std::string& firstText) = 0;
    // The setters answer false for a row or column that does not exist.
    virtual bool SetText(int row, int column, const std::string& text) = 0;
    virtual bool SetRowData(int row, void* data) = 0;
    virtual bool SetImage(int row, int image) = 0;
    // The row's data; null when none was set or the row does not exist.
    virtual void* RowData(int row) const = 0;
};

}  // namespace platform
