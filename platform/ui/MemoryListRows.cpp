#include "platform/ui/MemoryListRows.h"

#include <algorithm>

namespace platform {

MemoryListRows::MemoryListRows(int columnCount) : m_columnCount(std::max(columnCount, 1)) {}

int MemoryListRows::InsertRow(int row, const std::string& firstText) {
    if (row < 0)
        return -1;
    const int at = std::min(row, RowCount());
    Row inserted;
    inserted.texts.assign(static_cast<size_t>(m_columnCount), std::string());
    inserted.texts[0] = firstText;
    m_rows.insert(m_rows.begin() + at, std::move(inserted));
    return at;
}

bool MemoryListRows::SetText(int row, int column, const std::string& text) {
    if (!HasRow(row) || column < 0 || column >= m_columnCount)
        return false;
    m_rows[static_cast<size_t>(row)].texts[static_cast<size_t>(column)] = text;
    return true;
}

bool MemoryListRows::SetRowData(int row, void* data) {
    if (!HasRow(row))
        return false;
    m_rows[static_cast<size_t>(row)].data = data;
    return true;
}

bool MemoryListRows::SetImage(int row, int image) {
    if (!HasRow(row))
        return false;
    m_rows[static_cast<size_t>(row)].image = image;
    return true;
}

void* MemoryListRows::RowData(int row) const {
    return HasRow(row) ? m_rows[static_cast<size_t>(row)].data : nullptr;
}

std::string MemoryListRows::Text(int row, int column) const {
    if (!HasRow(row) || column < 0 || column >= m_columnCount)
        return std::string();
    return m_rows[static_cast<size_t>(row)].texts[static_cast<size_t>(column)];
}

int MemoryListRows::Image(int row) const {
    return HasRow(row) ? m_rows[static_cast<size_t>(row)].image : -1;
}

std::vector<std::string> MemoryListRows::Texts(int row) const {
    return HasRow(row) ? m_rows[static_cast<size_t>(row)].texts : std::vector<std::string>();
}

}  // namespace platform
