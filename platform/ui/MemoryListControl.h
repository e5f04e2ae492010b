// A list control held in memory, for tests of the list views.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ListControl.h"

namespace platform {

class MemoryListControl : public ListControl {
public:
    int RowCount() const override;
    int InsertRow(int row, const std::string& firstText) override;
    bool SetText(int row, int column, const std::string& text) override;
    bool SetRowData(int row, void* data) override;
    bool SetImage(int row, int image) override;
    void* RowData(int row) const override;

    int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
    void InsertColumn(int index, const ListColumn& column) override;
    void DeleteColumn(int index) override;
    void SetColumnTitle(int index, const std::string& title) override;
    void DeleteRow(int row) override;
    void DeleteAllRows() override;
    void SetVirtualRowCount(int count) override;
    bool IsRowSelected(int row) const override;
    void SetRowSelected(int row, bool selected) override;
    int FocusedRow() const override { return m_focused; }
    void SetFocusedRow(int row) override { m_focused = row; }
    void EnsureVisible(int row) override { m_visible = row; }

    const ListColumn& Column(int index) const { return m_columns.at(static_cast<size_t>(index)); }
    std::string Text(int row, int column) const;
    int Image(int row) const;
    bool IsVirtual() const { return m_virtual; }
    int LastEnsuredVisible() const { return m_visible; }

private:
    struct Row {
        std::vector<std::string> texts;
        void* data = nullptr;
        int image = -1;
        bool selected = false;
    };
    bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }

    std::vector<ListColumn> m_columns;
    std::vector<Row> m_rows;
    bool m_virtual = false;
    int m_virtualCount = 0;
    std::vector<bool> m_virtualSelected;
    int m_focused = -1;
    int m_visible = -1;
};

}  // namespace platform
