/*
 * Carries row, column, selection and focus requests from the views to a wx report list, turning
 * UTF-8 text into wx strings on the way. An ordinary list stores its rows, texts and object
 * pointers in the control; an owner-data list stores only a count and fetches text and icons
 * through callbacks while painting. The virtual style bit set at construction tells the two kinds
 * apart later.
 */
#include "shell/views/WxListControl.h"

namespace views {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

}  // namespace

ViewListCtrl::ViewListCtrl(wxWindow* parent, bool ownerData)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxHSCROLL | (ownerData ? wxLC_VIRTUAL : 0)) {
    SetBackgroundColour(*wxWHITE);
    SetTextColour(wxColour(64, 128, 0));
}

// wx calls this only for an owner-data list. Without a callback the cell is blank, so the list can
// be shown before it is wired up.
wxString ViewListCtrl::OnGetItemText(long item, long column) const {
    return cellText ? Wx(cellText(item, column)) : wxString();
}

// -1 is wx's value for a row without an icon.
int ViewListCtrl::OnGetItemImage(long item) const { return cellImage ? cellImage(item) : -1; }

// A position past the end appends: with 3 rows, row 10 goes in at 3. The result is the index the
// control really used, or -1 for a negative row.
int WxListControl::InsertRow(int row, const std::string& firstText) {
    if (row < 0) return -1;
    return static_cast<int>(m_list->InsertItem(std::min(row, RowCount()), Wx(firstText)));
}

bool WxListControl::SetText(int row, int column, const std::string& text) {
    if (!HasRow(row) || column < 0 || column >= ColumnCount()) return false;
    return m_list->SetItem(row, column, Wx(text));
}

bool WxListControl::SetRowData(int row, void* data) {
    return HasRow(row) && m_list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(data));
}

// True means that the row exists, even when no icon was set.
bool WxListControl::SetImage(int row, int image) {
    // The icons of the rows come with the program's image list; without
    // one the index is kept out of the control.
    if (!HasRow(row)) return false;
    if (m_list->GetImageList(wxIMAGE_LIST_SMALL)) m_list->SetItemImage(row, image);
    return true;
}

void* WxListControl::RowData(int row) const {
    // Owner-data rows have no stored pointer to read.
    if (!HasRow(row) || (m_list->GetWindowStyle() & wxLC_VIRTUAL)) return nullptr;
    return reinterpret_cast<void*>(m_list->GetItemData(row));
}

void WxListControl::InsertColumn(int index, const platform::ListColumn& column) {
    const int format = column.align == platform::ColumnAlign::Right    ? wxLIST_FORMAT_RIGHT
                       : column.align == platform::ColumnAlign::Centre ? wxLIST_FORMAT_CENTRE
                                                                       : wxLIST_FORMAT_LEFT;
    m_list->InsertColumn(index, Wx(column.title), format, column.width);
}

void WxListControl::SetColumnTitle(int index, const std::string& title) {
    if (index < 0 || index >= ColumnCount()) return;
    wxListItem item;
    // The mask limits the change to the text, so the column keeps its width and alignment.
    item.SetMask(wxLIST_MASK_TEXT);
    item.SetText(Wx(title));
    m_list->SetColumn(index, item);
}

// An owner-data list holds no items to delete; its rows go when the count becomes 0.
void WxListControl::DeleteAllRows() {
    if (m_list->GetWindowStyle() & wxLC_VIRTUAL)
        m_list->SetItemCount(0);
    else
        m_list->DeleteAllItems();
    m_list->Refresh();
}

void WxListControl::SetVirtualRowCount(int count) {
    m_list->SetItemCount(count);
    // The repaint makes visible cells ask for their text again, also when the count is unchanged
    // but the data behind it is not.
    m_list->Refresh();
}

bool WxListControl::IsRowSelected(int row) const {
    return HasRow(row) && (m_list->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED);
}

void WxListControl::SetRowSelected(int row, bool selected) {
    // The last argument is the mask: only the selected bit changes and the focus stays.
    if (HasRow(row)) m_list->SetItemState(row, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

int WxListControl::FocusedRow() const {
    // Starting from -1 includes row 0 in the search; -1 comes back when no row has the focus.
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

// A negative row takes the focus away by clearing the bit on the row that has it. A row past the
// end changes nothing.
void WxListControl::SetFocusedRow(int row) {
    if (row < 0) {
        const int focused = FocusedRow();
        if (focused >= 0) m_list->SetItemState(focused, 0, wxLIST_STATE_FOCUSED);
        return;
    }
    if (HasRow(row)) m_list->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

void WxListControl::EnsureVisible(int row) {
    if (HasRow(row)) m_list->EnsureVisible(row);
}

}  // namespace views
