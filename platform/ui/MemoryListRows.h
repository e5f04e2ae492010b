// A list held in memory, for tests of the rows that model objects write.
#pragma once

#include "platform/ui/ListRows.h"

#include <string>
#include <vector>

namespace platform {

class MemoryListRows final : public ListRows {
public:
    // The view's columns; texts beyond them are refused as a real list does.
    explicit MemoryListRows(int columnCount);

    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    int InsertRow(int row, const std::string& firstText) override;
    bool SetText(int row, int column, const std::string& text) override;
    bool SetRowData(int row, void* data) override;
    bool SetImage(int row, int image) override;
    void* RowData(int row) const override;

    int ColumnCount() const { return m_columnCount; }
    // Empty text, or -1 as image, for what was never set or does not exist.
    std::string Text(int row, int column) const;
    int Image(int row) const;
    // All texts of a row, one per column.
    std::vector<std::string> Texts(int row) const;

private:
    struct Row {
        std::vector<std::string> texts;
        void* data = nullptr;
        int image = -1;
    };
    bool HasRow(int row) const { return row >= 0 && row < RowCount(); }

    int m_columnCount;
    std::vector<Row> m_rows;
};

}  // namespace platform
