#include "platform/ui/MemoryListControl.h"

#include <algorithm>

namespace platform {

int MemoryListControl::RowCount() const {
    return m_virtual ? m_virtualCount : static_cast<int>(m_rows.size());
}

int MemoryListControl::InsertRow(int row, const std::string& firstText) {
    if (row < 0 || m_virtual) return -1;
    const int at = std::min(row, RowCount());
    Row inserted;
    inserted.texts.assign(std::max<size_t>(m_columns.size(), 1), std::string());
    inserted.texts[0] = firstText;
    m_rows.insert(m_rows.begin() + at, std::move(inserted));
    return at;
}

bool MemoryListControl::SetText(int row, int column, const std::string& text) {
    if (!HasRow(row) || column < 0 || column >= ColumnCount()) return false;
    m_rows[static_cast<size_t>(row)].texts[static_cast<size_t>(column)] = text;
    return true;
}

bool MemoryListControl::SetRowData(int row, void* data) {
    if (!HasRow(row)) return false;
    m_rows[static_cast<size_t>(row)].data = data;
    return true;
}

bool MemoryListControl::SetImage(int row, int image) {
    if (!HasRow(row)) return false;
    m_rows[static_cast<size_t>(row)].image = image;
    return true;
}

void* MemoryListControl::RowData(int row) const {
    return HasRow(row) ? m_rows[static_cast<size_t>(row)].data : nullptr;
}

void MemoryListControl::InsertColumn(int index, const ListColumn& column) {
    index = std::clamp(index, 0, ColumnCount());
    m_columns.insert(m_columns.begin() + index, column);
    for (Row& r : m_rows) r.texts.insert(r.texts.begin() + std::min<size_t>(index, r.texts.size()), "");
}

void MemoryListControl::DeleteColumn(int index) {
    if (index < 0 || index >= ColumnCount()) return;
    m_columns.erase(m_columns.begin() + index);
    for (Row& r : m_rows)
        if (static_cast<size_t>(index) < r.texts.size()) r.texts.erase(r.texts.begin() + index);
}

void MemoryListControl::SetColumnTitle(int index, const std::string& title) {
    if (index >= 0 && index < ColumnCount()) m_columns[static_cast<size_t>(index)].title = title;
}

void MemoryListControl::DeleteRow(int row) {
    if (m_virtual) return;
    if (HasRow(row)) m_rows.erase(m_rows.begin() + row);
    if (m_focused >= RowCount()) m_focused = -1;
}

void MemoryListControl::DeleteAllRows() {
    m_rows.clear();
    m_virtualCount = 0;
    m_virtualSelected.clear();
    m_focused = -1;
}

void MemoryListControl::SetVirtualRowCount(int count) {
    m_virtual = true;
    m_rows.clear();
    m_virtualCount = std::max(count, 0);
    m_virtualSelected.assign(static_cast<size_t>(m_virtualCount), false);
    if (m_focused >= m_virtualCount) m_focused = -1;
}

bool MemoryListControl::IsRowSelected(int row) const {
    if (m_virtual) return row >= 0 && row < m_virtualCount && m_virtualSelected[static_cast<size_t>(row)];
    return HasRow(row) && m_rows[static_cast<size_t>(row)].selected;
}

void MemoryListControl::SetRowSelected(int row, bool selected) {
    if (m_virtual) {
        if (row >= 0 && row < m_virtualCount) m_virtualSelected[static_cast<size_t>(row)] = selected;
        return;
    }
    if (HasRow(row)) m_rows[static_cast<size_t>(row)].selected = selected;
}

std::string MemoryListControl::Text(int row, int column) const {
    if (!HasRow(row) || column < 0 || static_cast<size_t>(column) >= m_rows[static_cast<size_t>(row)].texts.size())
        return std::string();
    return m_rows[static_cast<size_t>(row)].texts[static_cast<size_t>(column)];
}

int MemoryListControl::Image(int row) const { return HasRow(row) ? m_rows[static_cast<size_t>(row)].image : -1; }

}  // namespace platform
