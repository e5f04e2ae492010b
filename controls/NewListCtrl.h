// The program's grid list: a report list that keeps one small record per
// row (check state, the caller's object, an icon), column kinds (plain,
// edit, check box, combo), sorting by column with per-column comparison
// kinds, and tells its parent about clicks, row changes, checks and column
// clicks with its own events. The rules live in NewListRules.
#pragma once

#include <wx/icon.h>
#include <wx/listctrl.h>

#include <map>
#include <memory>
#include <vector>

#include "controls/NewListRules.h"

// Sent to the parent; GetInt() carries the row (row changed), the new
// state (check) or the direction (column click, 0 for an unsortable
// column); GetExtraLong() the column.
wxDECLARE_EVENT(wxEVT_NLC_ROWCHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_CHECK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_COLUMNCLICK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_CLICK, wxCommandEvent);

class CNewListCtrl : public wxListCtrl {
public:
    using CompareFunction = int (*)(void* object1, void* object2, int column);

    CNewListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CNewListCtrl() override;

    bool SetCellTextColor(const wxColour& colour);
    const wxColour& CellTextColor() const { return m_cellText; }

    // Row records: out-of-range rows do nothing (setters return false).
    bool SetRowCheck(long row, int state);
    int GetRowCheck(long row) const;
    bool SetRowObject(long row, void* object);
    void* GetRowObject(long row) const;
    void SetRowIcon(long row, const wxIcon& icon);
    wxIcon GetRowIcon(long row) const;
    bool DeleteRow(long row);
    bool DeleteAllRows();

    void SetColumnType(int column, int type);
    int ColumnType(int column) const;
    void SetColumnSortKind(int column, int kind);
    void SetCompareFunction(CompareFunction compare) { m_compare = compare; }
    void SortByColumn(int column, int direction);
    int GetSortColumn() const { return m_sort.Column(); }
    int GetSortDirection() const { return m_sort.Direction(); }
    int HeaderCheckColumn() const { return m_checkColumn; }

    // What a left click on a cell does (the mouse handler calls it):
    // reports a row change, toggles a check cell hit near its left edge,
    // tells the parent of the click.
    void ClickCell(long row, int column, int xFromCellLeft);
    // What a header click does.
    void ClickColumn(int column);

private:
    struct Row {
        int check = 0;
        void* object = nullptr;
        wxIcon icon;
    };
    Row* RecordOf(long row) const;
    Row* EnsureRecord(long row);
    void Send(const wxEventType& type, int value, long column);
    void OnLeftDown(wxMouseEvent& event);
    static int wxCALLBACK Compare(wxIntPtr item1, wxIntPtr item2, wxIntPtr list);

    wxColour m_cellText{0, 128, 64};
    std::map<int, int> m_columnTypes;
    std::map<int, int> m_sortKinds;
    newlist::SortState m_sort;
    CompareFunction m_compare = nullptr;
    int m_checkColumn = -1;
    long m_currentRow = -1;
    std::vector<std::unique_ptr<Row>> m_rows;  // the records the items point to
};
