// The program's grid list: a report list that paints every cell itself
// (striped rows, its own grid lines, a selection colour, an icon in the
// first column, drawn check boxes), paints its header (sort arrows, a
// header check box), keeps one small record per row (check state, the
// caller's object, an icon), sorts by column with per-column comparison
// kinds, opens in-place editors over edit and combo cells, and tells its
// parent about clicks, row changes, checks, column clicks and edits with
// its own events. The rules live in NewListRules, the header's look in
// NewHeaderCtrl.
#pragma once

#include "controls/NewHeaderCtrl.h"
#include "controls/NewListRules.h"
#include "platform/Canvas.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/listctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CBuddyEdit;
class CBuddyComboBox;
class wxGraphicsContext;

// What a click, a double-click, an opened or a committed editor reports;
// valid only while the event is handled (the event's client data).
struct NewListNotify {
    long row = -1;
    int column = -1;
    std::string text;
    wxRect cell;
    wxWindow* source = nullptr;
};

// Sent to the parent. GetInt() carries the row (row changed, click,
// double-click, editor events), the new state (check, header check) or the
// direction (column click, 0 for an unsortable column); GetExtraLong() the
// column; GetClientData() the NewListNotify where there is one.
wxDECLARE_EVENT(wxEVT_NLC_EDITBEGIN, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_COMBOBEGIN, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_HEADERCHECK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_COLUMNCLICK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_CLICK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_DBLCLICK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_ROWCHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_CHECK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_COMBOEND, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_NLC_EDITEND, wxCommandEvent);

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
    void SetRowIcon(long row, const wxIcon& icon, bool redraw = true);
    wxIcon GetRowIcon(long row) const;
    bool DeleteRow(long row);
    bool DeleteAllRows();

    CNewHeaderCtrl& GetHeader() { return m_header; }

    void SetColumnType(int column, int type);
    int ColumnType(int column) const;
    void SetColumnSortKind(int column, int kind);
    void SetCompareFunction(CompareFunction compare) { m_compare = compare; }
    void SortByColumn(int column, int direction);
    int GetSortColumn() const { return m_sort.Column(); }
    int GetSortDirection() const { return m_sort.Direction(); }
    int HeaderCheckColumn() const { return m_header.GetCheckColumn(); }

    // Heights: rows never below 10 pixels; a header of 0 is hidden.
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_rowHeight; }
    void SetHeaderHeight(int height);
    int GetHeaderHeight() const { return m_header.GetHeight(); }

    void SetEvenRowColor(const wxColour& colour);
    void SetOddRowColor(const wxColour& colour);
    void SetSelectionColor(const wxColour& colour);
    void SetRowLineColor(const wxColour& colour);
    void SetColumnLineColor(const wxColour& colour);
    void SetCellFont(const platform::Font& font) { m_cellFont = font; }
    void SetHeaderArrowColor(const wxColour& colour);
    void SetHeaderBackColor(const wxColour& colour);
    void SetHeaderBitmap(const wxBitmap& bitmap);
    void SetHeaderFont(const platform::Font& font);
    void SetHeaderTextColor(const wxColour& colour);

    // The editors the owner made; the list moves them over cells.
    void AttachEdit(CBuddyEdit* edit);
    void AttachCombo(CBuddyComboBox* combo);
    // An editor closes: writes the cell and tells the parent of a change.
    void EndEdit(CBuddyEdit* edit, bool cancelled, const std::string& text);
    void EndCombo(CBuddyComboBox* combo, bool cancelled, const std::string& text);

    // What a left click on a cell does (the mouse handler calls it):
    // reports a row change, opens an editor or toggles a check cell hit
    // near its left edge, tells the parent of the click.
    void ClickCell(long row, int column, int xFromCellLeft, const wxRect& cell = wxRect());
    void DoubleClickCell(long row, int column, const wxRect& cell = wxRect());
    // What a header click does.
    void ClickColumn(int column);

    // Painting, one cell at a time; the derived lists choose their text colours.
    virtual void DrawCellText(platform::Canvas& dc, long row, int column, const platform::Rect& cell, bool selected,
                              bool focused);
    // The empty area below the last row, striped as rows would be.
    virtual void FillBackground(platform::Canvas& dc, const platform::Rect& area);
    virtual void DrawCellBackground(platform::Canvas& dc, const platform::Rect& cell, bool selected, bool focused,
                                    bool evenRow, int column);
    virtual void DrawCell(platform::Canvas& dc, const platform::Rect& cell, bool selected, bool focused, long row,
                          int column);
    // Paints the rows into a canvas of the list's row area as the screen shows it.
    void PaintRows(platform::Canvas& dc, int width, int height);
    // The header's items as they lie on screen.
    std::vector<CNewHeaderCtrl::Item> HeaderItems() const;

private:
    struct Row {
        int check = 0;
        void* object = nullptr;
        wxIcon icon;
    };
    Row* RecordOf(long row) const;
    Row* EnsureRecord(long row);
    void Send(const wxEventType& type, int value, long column, NewListNotify* notify = nullptr);
    void ReportRow(long row);
    // Column left edges on screen, one past the last for its right edge.
    std::vector<int> ColumnEdges() const;
    wxRect CellRect(long row, int column) const;
    long RowAt(int y) const;
    int ColumnAt(int x) const;
    wxWindow* HeaderWindow() const;
    void HookHeader();
    void OnRowsPaint(wxPaintEvent& event);
    void OnHeaderPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OpenEdit(NewListNotify& notify);
    void OpenCombo(NewListNotify& notify);
    static int wxCALLBACK Compare(wxIntPtr item1, wxIntPtr item2, wxIntPtr list);

    wxColour m_cellText{0, 128, 64};
    platform::Font m_cellFont{"System", 14};
    std::map<int, int> m_columnTypes;
    std::map<int, int> m_sortKinds;
    newlist::SortState m_sort;
    CompareFunction m_compare = nullptr;
    long m_currentRow = -1;
    int m_rowHeight = 35;
    int m_paintedRowHeight = 35;
    platform::COLORREF m_evenRow = platform::RGB(255, 255, 255);
    platform::COLORREF m_oddRow = platform::RGB(255, 255, 255);
    platform::COLORREF m_selection = platform::RGB(120, 180, 255);
    platform::COLORREF m_columnLine = platform::RGB(128, 128, 0);
    platform::COLORREF m_rowLine = platform::RGB(128, 128, 0);
    CNewHeaderCtrl m_header;
    wxBitmap m_headerBitmap;
    wxWindow* m_hookedHeader = nullptr;  // the header window our painting is bound to
    CBuddyEdit* m_edit = nullptr;        // not owned
    CBuddyComboBox* m_combo = nullptr;   // not owned
    wxGraphicsContext* m_paintContext = nullptr;  // while painting: where row icons go
    std::vector<std::unique_ptr<Row>> m_rows;  // the records the items point to
};
