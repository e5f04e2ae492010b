// The list views' list control over wxListCtrl. Owner-data lists (the route
// list) ask a callback for each visible cell.
#pragma once

#include <functional>
#include <string>

#include <wx/listctrl.h>

#include "platform/ui/ListControl.h"

namespace views {

// Supplies cells on demand when built with ownerData; otherwise it acts as a plain report list and
// the callbacks stay unused.
class ViewListCtrl final : public wxListCtrl {
public:
    ViewListCtrl(wxWindow* parent, bool ownerData);
    // Gets zero-based row and column and returns UTF-8. It runs during painting, so whatever it
    // captures must live as long as the list can paint.
    std::function<std::string(long row, long column)> cellText;
    std::function<int(long row)> cellImage;

private:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
};

// Holds no row state of its own: counts, selection and focus are read from the control at each
// call, so changes made by the user are seen at once.
class WxListControl final : public platform::ListControl {
public:
    explicit WxListControl(ViewListCtrl* list) : m_list(list) {}

    // For an owner-data list this is the count last given to SetVirtualRowCount.
    int RowCount() const override { return m_list->GetItemCount(); }
    int InsertRow(int row, const std::string& firstText) override;
    bool SetText(int row, int column, const std::string& text) override;
    bool SetRowData(int row, void* data) override;
    bool SetImage(int row, int image) override;
    void* RowData(int row) const override;

    int ColumnCount() const override { return m_list->GetColumnCount(); }
    void InsertColumn(int index, const platform::ListColumn& column) override;
    void DeleteColumn(int index) override { m_list->DeleteColumn(index); }
    void SetColumnTitle(int index, const std::string& title) override;
    void DeleteRow(int row) override { m_list->DeleteItem(row); }
    void DeleteAllRows() override;
    void SetVirtualRowCount(int count) override;
    bool IsRowSelected(int row) const override;
    void SetRowSelected(int row, bool selected) override;
    int FocusedRow() const override;
    void SetFocusedRow(int row) override;
    void EnsureVisible(int row) override;

private:
    // Guards row indexes before they reach wx: with 3 rows, 0 to 2 pass, while -1 and 3 do not.
    bool HasRow(int row) const { return row >= 0 && row < RowCount(); }
    ViewListCtrl* m_list;  // owned by its parent window
};

}  // namespace views
