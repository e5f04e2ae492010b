#include "controls/NewListCtrl.h"

#include <algorithm>

wxDEFINE_EVENT(wxEVT_NLC_ROWCHANGED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_CHECK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_COLUMNCLICK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_CLICK, wxCommandEvent);

CNewListCtrl::CNewListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_HRULES | wxLC_VRULES) {
    Bind(wxEVT_LEFT_DOWN, &CNewListCtrl::OnLeftDown, this);
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { ClickColumn(event.GetColumn()); });
    // A column dragged too narrow springs back.
    Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
        const int column = event.GetColumn();
        CallAfter([this, column] {
            if (column >= 0 && column < GetColumnCount())
                SetColumnWidth(column, newlist::ClampColumnWidth(GetColumnWidth(column)));
        });
        event.Skip();
    });
}

CNewListCtrl::~CNewListCtrl() = default;

bool CNewListCtrl::SetCellTextColor(const wxColour& colour) {
    m_cellText = colour;
    return true;
}

CNewListCtrl::Row* CNewListCtrl::RecordOf(long row) const {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    return reinterpret_cast<Row*>(GetItemData(row));
}

CNewListCtrl::Row* CNewListCtrl::EnsureRecord(long row) {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    if (Row* existing = RecordOf(row)) return existing;
    auto record = std::make_unique<Row>();
    if (!SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(record.get()))) return nullptr;
    m_rows.push_back(std::move(record));
    return m_rows.back().get();
}

bool CNewListCtrl::SetRowCheck(long row, int state) {
    Row* record = EnsureRecord(row);
    if (!record) return false;
    if (record->check != state) {
        record->check = state;
        Refresh();
    }
    return true;
}

int CNewListCtrl::GetRowCheck(long row) const {
    const Row* record = RecordOf(row);
    return record ? record->check : 0;
}

bool CNewListCtrl::SetRowObject(long row, void* object) {
    Row* record = EnsureRecord(row);
    if (!record) return false;
    record->object = object;
    return true;
}

void* CNewListCtrl::GetRowObject(long row) const {
    const Row* record = RecordOf(row);
    return record ? record->object : nullptr;
}

void CNewListCtrl::SetRowIcon(long row, const wxIcon& icon) {
    if (Row* record = EnsureRecord(row)) {
        record->icon = icon;
        Refresh();
    }
}

wxIcon CNewListCtrl::GetRowIcon(long row) const {
    const Row* record = RecordOf(row);
    return record ? record->icon : wxIcon();
}

bool CNewListCtrl::DeleteRow(long row) {
    Row* record = RecordOf(row);
    if (row < 0 || row >= GetItemCount() || !DeleteItem(row)) return false;
    if (record)
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                    [record](const std::unique_ptr<Row>& r) { return r.get() == record; }),
                     m_rows.end());
    return true;
}

bool CNewListCtrl::DeleteAllRows() {
    bool all = true;
    for (long row = GetItemCount() - 1; row >= 0; --row) all = DeleteRow(row) && all;
    return all;
}

void CNewListCtrl::SetColumnType(int column, int type) {
    if (column < 0) return;
    m_columnTypes[column] = type;
    if (type == newlist::kCheckColumn) m_checkColumn = column;
}

int CNewListCtrl::ColumnType(int column) const {
    const auto it = m_columnTypes.find(column);
    return it == m_columnTypes.end() ? newlist::kPlainColumn : it->second;
}

void CNewListCtrl::SetColumnSortKind(int column, int kind) {
    if (column >= 0) m_sortKinds[column] = kind;
}

void CNewListCtrl::SortByColumn(int column, int direction) {
    if (column < 0 || column >= GetColumnCount()) return;
    if (m_sort.Column() >= 0 && m_sort.Column() != column) RemoveSortIndicator();
    m_sort.Set(column, direction);
    if (direction == newlist::kAscending || direction == newlist::kDescending)
        ShowSortIndicator(column, direction == newlist::kAscending);
    SortItems(&CNewListCtrl::Compare, reinterpret_cast<wxIntPtr>(this));
}

int wxCALLBACK CNewListCtrl::Compare(wxIntPtr item1, wxIntPtr item2, wxIntPtr list) {
    auto* self = reinterpret_cast<CNewListCtrl*>(list);
    const int column = self->m_sort.Column();
    const auto kindIt = self->m_sortKinds.find(column);
    const int kind = kindIt == self->m_sortKinds.end() ? newlist::kNotSortable : kindIt->second;
    const auto* a = reinterpret_cast<const Row*>(item1);
    const auto* b = reinterpret_cast<const Row*>(item2);
    if (kind == newlist::kCustomSort) {
        if (!self->m_compare) return 0;
        return newlist::ApplyDirection(
            self->m_compare(a ? a->object : nullptr, b ? b->object : nullptr, column), self->m_sort.Direction());
    }
    // Rows are found by their records: rows without one compare as equal.
    const long row1 = self->FindItem(-1, static_cast<wxUIntPtr>(item1));
    const long row2 = self->FindItem(-1, static_cast<wxUIntPtr>(item2));
    if (row1 < 0 || row2 < 0) return 0;
    const std::string text1 = self->GetItemText(row1, column).utf8_string();
    const std::string text2 = self->GetItemText(row2, column).utf8_string();
    return newlist::ApplyDirection(newlist::CompareCells(kind, text1, text2), self->m_sort.Direction());
}

void CNewListCtrl::Send(const wxEventType& type, int value, long column) {
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetInt(value);
    event.SetExtraLong(column);
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(event);
}

void CNewListCtrl::ClickColumn(int column) {
    const auto kindIt = m_sortKinds.find(column);
    const int kind = kindIt == m_sortKinds.end() ? newlist::kNotSortable : kindIt->second;
    const newlist::SortState::Click click = m_sort.OnColumnClick(column, kind);
    if (!click.sorts) {
        Send(wxEVT_NLC_COLUMNCLICK, 0, column);
        return;
    }
    if (click.previous >= 0) RemoveSortIndicator();
    SortByColumn(click.column, click.direction);
    Send(wxEVT_NLC_COLUMNCLICK, click.direction, click.column);
}

void CNewListCtrl::ClickCell(long row, int column, int xFromCellLeft) {
    if (row != m_currentRow) {
        m_currentRow = row;
        Send(wxEVT_NLC_ROWCHANGED, static_cast<int>(row), column);
    }
    if (row >= 0 && column >= 0 && ColumnType(column) == newlist::kCheckColumn &&
        newlist::IsCheckBoxHit(xFromCellLeft)) {
        const int state = GetRowCheck(row) ? 0 : 1;
        SetRowCheck(row, state);
        Send(wxEVT_NLC_CHECK, state, column);
    }
    Send(wxEVT_NLC_CLICK, static_cast<int>(row), column);
}

void CNewListCtrl::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    if (event.ShiftDown() || event.ControlDown()) return;
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    int column = -1, left = 0;
    // Columns laid side by side from the scrolled left edge.
    int x = -GetScrollPos(wxHORIZONTAL);
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int width = GetColumnWidth(c);
        if (event.GetX() >= x && event.GetX() < x + width) {
            column = c;
            left = x;
            break;
        }
        x += width;
    }
    ClickCell(row, column, event.GetX() - left);
}
