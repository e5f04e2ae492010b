/*
 * Turns a report-mode wxListCtrl into a grid whose rows and header are painted here, with check
 * boxes, icons, sorting and in-place editors. The native list still keeps the text, selection,
 * scrolling and row positions; checks, icons and object pointers live in Row records reached
 * through each item's data. ColumnEdges supplies the horizontal layout to painting, header and hit
 * tests alike, so they agree. Mouse clicks are located first and acted on later through CallAfter,
 * then reach the parent as events by way of Send. Editors write back through EndEdit and EndCombo.
 */
#include "controls/NewListCtrl.h"

#include "controls/BuddyEditors.h"
#include "platform/CairoCanvas.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/imaglist.h>

#include <algorithm>

// These events go to the parent window. The extra long carries the column, or -1 for a row change;
// the int carries a row, a check state or a sort direction, depending on the event. Cell and
// editor events also carry a NewListNotify as client data.
wxDEFINE_EVENT(wxEVT_NLC_EDITBEGIN, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_COMBOBEGIN, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_HEADERCHECK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_COLUMNCLICK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_CLICK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_DBLCLICK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_ROWCHANGED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_CHECK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_COMBOEND, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_NLC_EDITEND, wxCommandEvent);

namespace {

using platform::COLORREF;
using platform::Rect;

COLORREF ToColorref(const wxColour& c) { return platform::RGB(c.Red(), c.Green(), c.Blue()); }

// The list draws its rows this much taller than its text.
constexpr int kRowTextMargin = 6;
constexpr int kIconSize = 16;

}  // namespace

// Report mode is forced, as the code works with rows and columns. The native rules are switched
// off because DrawCellBackground draws the grid lines itself.
CNewListCtrl::CNewListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, (style | wxLC_REPORT) & ~(wxLC_HRULES | wxLC_VRULES)) {
    m_header.SetHeight(HasFlag(wxLC_NO_HEADER) ? 0 : 35);
    // The rows are painted here, not by the native list.
    wxWindow* rows = GetTargetWindow();
    // Rows live in the list's inner window, so the paint style and the mouse handlers go there and
    // not on the list control itself.
    rows->SetBackgroundStyle(wxBG_STYLE_PAINT);
    rows->Bind(wxEVT_PAINT, &CNewListCtrl::OnRowsPaint, this);
    rows->Bind(wxEVT_LEFT_DOWN, &CNewListCtrl::OnLeftDown, this);
    rows->Bind(wxEVT_LEFT_DCLICK, &CNewListCtrl::OnLeftDoubleClick, this);
    HookHeader();
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { ClickColumn(event.GetColumn()); });
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        event.Skip();
        ReportRow(event.GetIndex());
    });
    // The cells are painted from the column widths, so a drag has to repaint them for the lines to
    // follow.
    Bind(wxEVT_LIST_COL_DRAGGING, [this](wxListEvent& event) {
        event.Skip();
        Refresh();
    });
    // A column dragged too narrow springs back.
    Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
        const int column = event.GetColumn();
        // The width is corrected after the native drag has finished. The column is checked again
        // inside, since it may have been removed before the deferred call runs.
        CallAfter([this, column] {
            if (column >= 0 && column < GetColumnCount())
                SetColumnWidth(column, newlist::ClampColumnWidth(GetColumnWidth(column)));
            Refresh();
        });
        event.Skip();
    });
}

CNewListCtrl::~CNewListCtrl() {
    // The editors are our children and go with us; a focus change while
    // they do must not write into a list being torn down.
    if (m_edit) m_edit->m_owner = nullptr;
    if (m_combo) m_combo->m_owner = nullptr;
}

bool CNewListCtrl::SetCellTextColor(const wxColour& colour) {
    m_cellText = colour;
    return true;
}

// ---- row records ----

CNewListCtrl::Row* CNewListCtrl::RecordOf(long row) const {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    // Item data is reserved for the Row pointer: any other value stored there would be read as a
    // record. A row that has no record yet holds 0 and gives null.
    return reinterpret_cast<Row*>(GetItemData(row));
}

CNewListCtrl::Row* CNewListCtrl::EnsureRecord(long row) {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    if (Row* existing = RecordOf(row)) return existing;
    // Records are made on first need, so plain text rows cost nothing extra. The unique_ptr frees
    // the record if the list refuses the pointer; once in m_rows, its address stays the same while
    // the vector grows, which the item data depends on.
    auto record = std::make_unique<Row>();
    if (!SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(record.get()))) return nullptr;
    m_rows.push_back(std::move(record));
    return m_rows.back().get();
}

bool CNewListCtrl::SetRowCheck(long row, int state) {
    Row* record = EnsureRecord(row);
    if (!record) return false;
    // An unchanged state skips the repaint, so setting the same check over and over stays cheap.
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
    // The list merely keeps this pointer; the object stays the caller's and must remain valid as
    // long as it is read back or compared in a sort.
    record->object = object;
    return true;
}

void* CNewListCtrl::GetRowObject(long row) const {
    const Row* record = RecordOf(row);
    return record ? record->object : nullptr;
}

void CNewListCtrl::SetRowIcon(long row, const wxIcon& icon, bool redraw) {
    if (Row* record = EnsureRecord(row)) {
        record->icon = icon;
        // With redraw off, a caller can fill many rows and repaint once at the end.
        if (redraw) Refresh();
    }
}

wxIcon CNewListCtrl::GetRowIcon(long row) const {
    const Row* record = RecordOf(row);
    return record ? record->icon : wxIcon();
}

bool CNewListCtrl::DeleteRow(long row) {
    // The record is fetched before DeleteItem, because afterwards the same number stands for the
    // next row. It is freed only once the item is gone, so no item is left pointing at freed
    // memory.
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
    // Going from the last row to the first keeps the remaining numbers valid. DeleteRow stands
    // before the && so that a failure on one row does not stop the attempts on the others.
    for (long row = GetItemCount() - 1; row >= 0; --row) all = DeleteRow(row) && all;
    return all;
}

// ---- columns and sorting ----

void CNewListCtrl::SetColumnType(int column, int type) {
    if (column < 0) return;
    m_columnTypes[column] = type;
    // The header has room for one check column, so marking a further column moves the header's box
    // to it.
    if (type == newlist::kCheckColumn) m_header.SetCheckColumn(column);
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
    // The arrow of the old column must go before m_sort.Set overwrites which column that was.
    if (m_sort.Column() >= 0 && m_sort.Column() != column) m_header.SetSortArrow(m_sort.Column(), 0);
    m_sort.Set(column, direction);
    m_header.SetSortArrow(column, direction);
    if (wxWindow* header = HeaderWindow()) header->Refresh();
    // Compare is static, so the list passes itself along as the sort data.
    SortItems(&CNewListCtrl::Compare, reinterpret_cast<wxIntPtr>(this));
}

int wxCALLBACK CNewListCtrl::Compare(wxIntPtr item1, wxIntPtr item2, wxIntPtr list) {
    // The two items are the rows' item data, that is Row pointers, not row numbers. The column and
    // direction come from m_sort, which SortByColumn sets before the sort starts.
    auto* self = reinterpret_cast<CNewListCtrl*>(list);
    const int column = self->m_sort.Column();
    const auto kindIt = self->m_sortKinds.find(column);
    const int kind = kindIt == self->m_sortKinds.end() ? newlist::kNotSortable : kindIt->second;
    const auto* a = reinterpret_cast<const Row*>(item1);
    const auto* b = reinterpret_cast<const Row*>(item2);
    if (kind == newlist::kCustomSort) {
        // The custom callback receives the rows' object pointers, null where none was set, and
        // orders them as if ascending; ApplyDirection accounts for the direction afterwards. With
        // no callback the rows count as equal.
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

void CNewListCtrl::ClickColumn(int column) {
    const auto kindIt = m_sortKinds.find(column);
    const int kind = kindIt == m_sortKinds.end() ? newlist::kNotSortable : kindIt->second;
    const newlist::SortState::Click click = m_sort.OnColumnClick(column, kind);
    // A column that does not sort still reports its click, with 0 in place of a direction.
    if (!click.sorts) {
        Send(wxEVT_NLC_COLUMNCLICK, 0, column);
        return;
    }
    // OnColumnClick names the column that loses its arrow. It is cleared here because SortByColumn
    // sees only the column m_sort holds by then, which the click may already have changed.
    if (click.previous >= 0) m_header.SetSortArrow(click.previous, 0);
    SortByColumn(click.column, click.direction);
    // Sent after the sort, so a handler reads the rows in their new order.
    Send(wxEVT_NLC_COLUMNCLICK, click.direction, click.column);
}

// ---- heights and looks ----

void CNewListCtrl::SetRowHeight(int height) {
    // The clamped value is what gets stored, so m_rowHeight stays in the permitted range. A height
    // of 30 leaves 30 - 6 = 24 pixels for the image and the font.
    height = newlist::ClampRowHeight(height);
    m_rowHeight = m_paintedRowHeight = height;
    // The native list makes a row as tall as its small images (or its text)
    // plus a margin: an empty image of the right height sets the row
    // height, a font no taller keeps the text from stretching it.
    const int inner = std::max(1, height - kRowTextMargin);
    auto* images = new wxImageList(1, inner, false, 1);
    images->Add(wxBitmap(1, inner));
    // The list takes ownership of the image list, so it is not deleted here.
    AssignImageList(images, wxIMAGE_LIST_SMALL);
    wxFont font = GetFont();
    if (font.GetPixelSize().GetHeight() > inner) {
        font.SetPixelSize(wxSize(0, inner));
        SetFont(font);
    }
    Refresh();
}

void CNewListCtrl::SetHeaderHeight(int height) {
    height = newlist::ClampHeaderHeight(height);
    m_header.SetHeight(height);
    if (height == 0) {
        // Forgetting the old header window makes HookHeader bind its handlers afresh when a header
        // is shown again.
        m_hookedHeader = nullptr;
        if (!HasFlag(wxLC_NO_HEADER)) SetSingleStyle(wxLC_NO_HEADER, true);
    } else {
        if (HasFlag(wxLC_NO_HEADER)) SetSingleStyle(wxLC_NO_HEADER, false);
        HookHeader();
    }
    // Reapplies the row height after the style change and, through it, repaints the list.
    SetRowHeight(m_rowHeight);
}

// These four setters only store the colour; it shows at the next repaint.
void CNewListCtrl::SetEvenRowColor(const wxColour& colour) { m_evenRow = ToColorref(colour); }
void CNewListCtrl::SetOddRowColor(const wxColour& colour) { m_oddRow = ToColorref(colour); }
void CNewListCtrl::SetSelectionColor(const wxColour& colour) { m_selection = ToColorref(colour); }
void CNewListCtrl::SetRowLineColor(const wxColour& colour) { m_rowLine = ToColorref(colour); }

void CNewListCtrl::SetColumnLineColor(const wxColour& colour) {
    m_columnLine = ToColorref(colour);
    // The header takes the same colour so that its separators continue the column lines of the
    // rows.
    m_header.SetLineColor(m_columnLine);
}

void CNewListCtrl::SetHeaderArrowColor(const wxColour& colour) { m_header.SetArrowColor(ToColorref(colour)); }
void CNewListCtrl::SetHeaderBackColor(const wxColour& colour) { m_header.SetBackColor(ToColorref(colour)); }
void CNewListCtrl::SetHeaderBitmap(const wxBitmap& bitmap) { m_headerBitmap = bitmap; }
void CNewListCtrl::SetHeaderFont(const platform::Font& font) { m_header.SetFont(font); }
void CNewListCtrl::SetHeaderTextColor(const wxColour& colour) { m_header.SetTextColor(ToColorref(colour)); }

// ---- geometry ----

std::vector<int> CNewListCtrl::ColumnEdges() const {
    int scrolledX = 0, scrolledY = 0;
    // The unscrolled position of (0, 0) is the scroll offset. Scrolled by 30 with columns of 100
    // and 50, the edges are -30, 70 and 120. There is one more edge than there are columns, so
    // even a list without columns has a first and last edge.
    CalcUnscrolledPosition(0, 0, &scrolledX, &scrolledY);
    std::vector<int> edges{-scrolledX};
    for (int column = 0; column < GetColumnCount(); ++column) edges.push_back(edges.back() + GetColumnWidth(column));
    return edges;
}

wxRect CNewListCtrl::CellRect(long row, int column) const {
    wxRect rowRect;
    // A row or column out of range, or a row the list cannot place, gives an empty rectangle.
    if (row < 0 || row >= GetItemCount() || column < 0 || !GetItemRect(row, rowRect)) return {};
    const std::vector<int> edges = ColumnEdges();
    if (column >= static_cast<int>(edges.size()) - 1) return {};
    // GetItemRect answers in the list's coordinates, while painting and mouse positions use the
    // rows window. Subtracting that window's offset, which includes the header above it, converts
    // one to the other.
    const int top = rowRect.y - GetTargetWindow()->GetPosition().y;
    return {edges[size_t(column)], top, edges[size_t(column) + 1] - edges[size_t(column)], rowRect.height};
}

long CNewListCtrl::RowAt(int y) const {
    const long count = GetItemCount();
    const int offset = GetTargetWindow()->GetPosition().y;
    // The search starts at the first visible row, so its cost depends on the rows on screen and
    // not on the list's length. The maximum with 0 covers a negative top item.
    for (long row = std::max(0L, GetTopItem()); row < count; ++row) {
        wxRect rect;
        if (!GetItemRect(row, rect)) break;
        const int top = rect.y - offset;
        // Rows run downwards, so once one starts below y no later row can contain it, and the
        // answer is -1.
        if (top > y) break;
        if (y < top + rect.height) return row;
    }
    return -1;
}

int CNewListCtrl::ColumnAt(int x) const {
    const std::vector<int> edges = ColumnEdges();
    for (size_t column = 0; column + 1 < edges.size(); ++column) {
        // The first column reaches 4 pixels further left, as its label does.
        const int left = column == 0 ? edges[0] - 4 : edges[column];
        // The right edge belongs to the next column: with edges 0, 100 and 150, x = 100 is column
        // 1. A zero-width column can therefore never be hit, unless it is the first.
        if (x >= left && x < edges[column + 1]) return static_cast<int>(column);
    }
    return -1;
}

std::vector<CNewHeaderCtrl::Item> CNewListCtrl::HeaderItems() const {
    const std::vector<int> edges = ColumnEdges();
    std::vector<CNewHeaderCtrl::Item> items;
    for (int column = 0; column < GetColumnCount(); ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        GetColumn(column, item);
        // Using the edges of the rows keeps the header aligned with the cells while the list is
        // scrolled sideways.
        items.push_back({item.GetText().utf8_string(), edges[size_t(column)], edges[size_t(column) + 1]});
    }
    return items;
}

wxWindow* CNewListCtrl::HeaderWindow() const {
    if (HasFlag(wxLC_NO_HEADER)) return nullptr;
    for (wxWindow* child : GetChildren()) {
        // The header is recognised by elimination, as the first child that is neither the rows
        // window nor an attached editor. Another kind of child window added to the list would have
        // to be excluded here too.
        if (child == GetTargetWindow() || child == static_cast<wxWindow*>(m_edit) ||
            child == static_cast<wxWindow*>(m_combo))
            continue;
        return child;
    }
    return nullptr;
}

void CNewListCtrl::HookHeader() {
    wxWindow* header = HeaderWindow();
    if (!header) return;
    // The height is set before the check for a known header, so a new height also reaches a window
    // hooked earlier. The size event makes the list lay out its header and rows again.
    header->SetMinSize(wxSize(-1, m_header.GetHeight()));
    SendSizeEvent();
    // Handlers are bound once per header window; without this test they would pile up with each
    // change of height.
    if (header == m_hookedHeader) return;
    m_hookedHeader = header;
    header->SetBackgroundStyle(wxBG_STYLE_PAINT);
    header->Bind(wxEVT_PAINT, &CNewListCtrl::OnHeaderPaint, this);
    header->Bind(wxEVT_LEFT_DOWN, [this, header](wxMouseEvent& event) {
        // A click taken by the check box is not skipped, so the native header does not treat it as
        // a sort or the start of a drag.
        if (!m_header.ClickAt(HeaderItems(), event.GetX())) {
            event.Skip();
            return;
        }
        header->Refresh();
        auto* changed = new wxCommandEvent(wxEVT_NLC_HEADERCHECK, GetId());
        changed->SetEventObject(this);
        changed->SetExtraLong(m_header.GetCheckColumn());
        changed->SetInt(m_header.GetCheckState());
        // The event is queued, so the parent handles it after the mouse handling is over.
        // QueueEvent takes ownership; without a parent the event has to be deleted here.
        if (GetParent()) GetParent()->GetEventHandler()->QueueEvent(changed);
        else delete changed;
    });
    // A double-click on a divider does not size the column to its text.
    header->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        // Leaving without Skip keeps the click from the native header. A divider at 100 covers 97
        // to 103.
        for (const CNewHeaderCtrl::Item& item : HeaderItems())
            if (std::abs(event.GetX() - item.right) <= 3) return;
        event.Skip();
    });
}

// ---- painting ----

void CNewListCtrl::DrawCellBackground(platform::Canvas& dc, const Rect& cell, bool selected, bool, bool evenRow,
                                      int column) {
    // The saved state also protects the text colour and mode that DrawCellText sets before it
    // calls DrawCell.
    const int saved = dc.SaveDC();
    // Selection wins over the stripes. Rows count from 0, so the first row takes the even colour.
    const COLORREF fill = selected ? m_selection : (evenRow ? m_evenRow : m_oddRow);
    dc.FillSolidRect(cell, fill);
    dc.SelectPen(platform::Pen::Solid(m_rowLine));
    dc.MoveTo(cell.left, cell.bottom - 2);
    dc.LineTo(cell.right, cell.bottom - 2);
    // The filler strip to the right of the last column is drawn with a column number equal to the
    // count, and so gets no column line.
    if (column < GetColumnCount()) {
        // The column line stops short of the row line below it.
        dc.SelectPen(platform::Pen::Solid(m_columnLine));
        dc.MoveTo(cell.right - 1, cell.top);
        dc.LineTo(cell.right - 1, cell.bottom - 1);
    }
    dc.RestoreDC(saved);
}

void CNewListCtrl::DrawCell(platform::Canvas& dc, const Rect& cell, bool selected, bool focused, long row,
                            int column) {
    // A column of zero width would otherwise still leave its lines behind.
    if (cell.Width() == 0) return;
    DrawCellBackground(dc, cell, selected, focused, row % 2 == 0, column);
}

void CNewListCtrl::DrawCellText(platform::Canvas& dc, long row, int column, const Rect& cell, bool selected,
                                bool focused) {
    dc.SetBkMode(platform::kTransparent);
    dc.SetTextColor(ToColorref(m_cellText));
    const platform::Font oldFont = dc.SelectFont(m_cellFont);
    const std::string text = GetItemText(row, column).utf8_string();
    // The background goes down first, and the check box, icon and text on top of it. Each of these
    // moves textRect.left on, so what follows does not overlap: in a first column at 0 with both,
    // the box starts at 4, the icon at 18 and the text at 36.
    DrawCell(dc, cell, selected, focused, row, column);
    Rect textRect{cell.left + 4, cell.top, cell.right - 4, cell.bottom};
    const int centre = (cell.top + cell.bottom) / 2;
    if (ColumnType(column) == newlist::kCheckColumn) {
        newlist::DrawCheckBox(dc, textRect.left, centre, GetRowCheck(row) != 0);
        textRect.left += 12 + 2;
    }
    if (column == 0) {
        const wxIcon icon = GetRowIcon(row);
        if (icon.IsOk()) {
            // Icons need the graphics context, which exists only during OnRowsPaint. Without it
            // the icon is left out, but its space is kept so the text does not shift.
            if (m_paintContext) m_paintContext->DrawIcon(icon, textRect.left, centre - kIconSize / 2, kIconSize, kIconSize);
            textRect.left += kIconSize + 2;
        }
    }
    dc.DrawText(text, textRect,
                platform::kDtLeft | platform::kDtSingleLine | platform::kDtVCenter | platform::kDtEndEllipsis);
    dc.SelectFont(oldFont);
}

void CNewListCtrl::FillBackground(platform::Canvas& dc, const Rect& area) {
    const long count = GetItemCount();
    int top = area.top;
    wxRect last;
    // The filler rows start on the first pixel below the last real row; in an empty list they
    // start at the top of the area.
    if (count > 0 && GetItemRect(count - 1, last)) top = last.GetBottom() + 1 - GetTargetWindow()->GetPosition().y;
    const int rows = newlist::EmptyRowsBelow(std::max(top, area.top), area.bottom, m_paintedRowHeight);
    const std::vector<int> edges = ColumnEdges();
    const int columns = static_cast<int>(edges.size()) - 1;
    for (int i = 0; i < rows; ++i) {
        // Row numbers carry on from the real rows so the stripes do too.
        const long row = count + i;
        const int rowTop = std::max(top, area.top) + i * m_paintedRowHeight;
        for (int column = 0; column < columns; ++column) {
            const Rect cell{edges[size_t(column)], rowTop, edges[size_t(column) + 1], rowTop + m_paintedRowHeight};
            if (cell.right > area.left && cell.left < area.right) DrawCell(dc, cell, false, false, row, column);
        }
        // The strip between the last column and the right border is filled as well, so the stripes
        // reach across the window.
        if (edges.back() < area.right)
            DrawCell(dc, {edges.back(), rowTop, area.right, rowTop + m_paintedRowHeight}, false, false, row, columns);
    }
}

void CNewListCtrl::PaintRows(platform::Canvas& dc, int width, int height) {
    // A base coat for pixels that no cell covers later.
    dc.FillSolidRect({0, 0, width, height}, m_evenRow);
    const long count = GetItemCount();
    const std::vector<int> edges = ColumnEdges();
    const int columns = static_cast<int>(edges.size()) - 1;
    const int offset = GetTargetWindow()->GetPosition().y;
    for (long row = std::max(0L, GetTopItem()); row < count; ++row) {
        wxRect rowRect;
        if (!GetItemRect(row, rowRect)) break;
        const int top = rowRect.y - offset;
        if (top >= height) break;
        if (top + rowRect.height <= 0) continue;
        // The native list's real row height is remembered here for FillBackground, so the empty
        // rows match the real ones even if the list did not take the requested height exactly.
        m_paintedRowHeight = rowRect.height;
        const bool selected = GetItemState(row, wxLIST_STATE_SELECTED) != 0;
        for (int column = 0; column < columns; ++column) {
            const Rect cell{edges[size_t(column)], top, edges[size_t(column) + 1], top + rowRect.height};
            if (cell.right > 0 && cell.left < width) DrawCellText(dc, row, column, cell, selected, false);
        }
        if (edges.back() < width)
            DrawCell(dc, {edges.back(), top, width, top + rowRect.height}, selected, false, row, columns);
    }
    // Runs last because it relies on the row height recorded in the loop above.
    FillBackground(dc, {0, 0, width, height});
}

void CNewListCtrl::OnRowsPaint(wxPaintEvent&) {
    wxWindow* rows = GetTargetWindow();
    // A paint handler must create its wxPaintDC even when it then draws nothing; otherwise the
    // area stays invalid and paint events keep coming.
    wxPaintDC dc(rows);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // This takes the native context to be a cairo one, as it is under wxGTK. CairoCanvas and the
    // icons then draw on the same surface, in call order.
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    const wxSize size = rows->GetClientSize();
    if (!cr || size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    // The raw pointer is valid only as long as gc lives, so it is cleared right after painting.
    m_paintContext = gc.get();
    PaintRows(canvas, size.GetWidth(), size.GetHeight());
    m_paintContext = nullptr;
}

void CNewListCtrl::OnHeaderPaint(wxPaintEvent& event) {
    auto* header = static_cast<wxWindow*>(event.GetEventObject());
    wxPaintDC dc(header);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    const wxSize size = header->GetClientSize();
    if (!cr || size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    const bool picture = m_headerBitmap.IsOk();
    // The picture is stretched over the header first, and passing the flag on keeps DrawHeader
    // from filling over it.
    if (picture) gc->DrawBitmap(m_headerBitmap, 0, 0, size.GetWidth(), size.GetHeight());
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    m_header.DrawHeader(canvas, HeaderItems(), size.GetWidth(), size.GetHeight(), picture);
}

// ---- clicks, editors and events ----

void CNewListCtrl::Send(const wxEventType& type, int value, long column, NewListNotify* notify) {
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetInt(value);
    event.SetExtraLong(column);
    // ProcessEvent runs the handlers before it returns, so notify may live on the caller's stack.
    // A handler must copy what it wants to keep.
    event.SetClientData(notify);
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(event);
}

void CNewListCtrl::ReportRow(long row) {
    // One click can arrive here twice, through the native selection event and through ClickCell.
    // The comparison lets a single event through.
    if (row == m_currentRow) return;
    m_currentRow = row;
    Send(wxEVT_NLC_ROWCHANGED, static_cast<int>(row), -1);
}

void CNewListCtrl::ClickCell(long row, int column, int xFromCellLeft, const wxRect& cell) {
    // The order is what handlers see: the row change first, then the editor or check event, and
    // the plain click last. An edit left open from an earlier cell is hidden before a new one can
    // start.
    ReportRow(row);
    NewListNotify notify{row, column, {}, cell, this};
    if (m_edit && m_edit->IsShown()) {
        m_edit->Hide();
        Refresh();
    }
    if (row >= 0 && row < GetItemCount() && column >= 0 && column < GetColumnCount()) {
        notify.text = GetItemText(row, column).utf8_string();
        const int type = ColumnType(column);
        if (type == newlist::kEditColumn && m_edit) {
            OpenEdit(notify);
        } else if (type == newlist::kComboColumn && m_combo) {
            OpenCombo(notify);
        } else if (type == newlist::kCheckColumn && newlist::IsCheckBoxHit(xFromCellLeft)) {
            const int state = GetRowCheck(row) ? 0 : 1;
            SetRowCheck(row, state);
            Send(wxEVT_NLC_CHECK, state, column, &notify);
        }
    }
    // Sent for clicks outside the cells too; row or column is then -1 and the text is empty.
    Send(wxEVT_NLC_CLICK, static_cast<int>(row), column, &notify);
}

void CNewListCtrl::DoubleClickCell(long row, int column, const wxRect& cell) {
    NewListNotify notify{row, column, {}, cell, nullptr};
    if (row >= 0 && row < GetItemCount() && column >= 0 && column < GetColumnCount())
        notify.text = GetItemText(row, column).utf8_string();
    Send(wxEVT_NLC_DBLCLICK, static_cast<int>(row), column, &notify);
}

void CNewListCtrl::OnLeftDown(wxMouseEvent& event) {
    // The native list selects first; what the click means follows.
    event.Skip();
    const wxPoint at = event.GetPosition();
    // Row and column are worked out now, from what was on screen at the click, while the cell
    // rectangle is taken in the deferred call, after the native list may have scrolled.
    const long row = RowAt(at.y);
    const int column = ColumnAt(at.x);
    const bool modifier = event.ShiftDown() || event.ControlDown();
    CallAfter([this, row, column, at, modifier] {
        // A click with Shift or Ctrl belongs to the native multiple selection, so it opens no
        // editor and toggles no check.
        if (modifier) {
            ReportRow(row);
            return;
        }
        const wxRect cell = CellRect(row, column);
        ClickCell(row, column, at.x - cell.x, cell);
    });
}

void CNewListCtrl::OnLeftDoubleClick(wxMouseEvent& event) {
    event.Skip();
    if (event.ShiftDown() || event.ControlDown()) return;
    const wxPoint at = event.GetPosition();
    const long row = RowAt(at.y);
    const std::vector<int> edges = ColumnEdges();
    int column = -1;
    // The first column begins at its true edge here, without the extra 4 pixels ColumnAt allows.
    for (size_t c = 0; c + 1 < edges.size(); ++c)
        if (at.x >= edges[c] && at.x < edges[c + 1]) column = static_cast<int>(c);
    CallAfter([this, row, column] { DoubleClickCell(row, column, CellRect(row, column)); });
}

void CNewListCtrl::AttachEdit(CBuddyEdit* edit) {
    m_edit = edit;
    if (!edit) return;
    edit->m_owner = this;
    // As a child of the list the edit moves and is destroyed with it. It stays hidden until
    // OpenEdit places it on a cell.
    edit->Reparent(this);
    edit->Hide();
}

void CNewListCtrl::AttachCombo(CBuddyComboBox* combo) {
    m_combo = combo;
    if (!combo) return;
    combo->m_owner = this;
    combo->Reparent(this);
    combo->Hide();
}

void CNewListCtrl::OpenEdit(NewListNotify& notify) {
    // EndEdit later reads the cell and the starting text from these fields, so they have to be set
    // before the edit gets the focus.
    m_edit->m_row = static_cast<int>(notify.row);
    m_edit->m_column = notify.column;
    m_edit->m_startText = notify.text;
    // ChangeValue sends no text event, so filling the edit does not look like typing.
    m_edit->ChangeValue(wxString::FromUTF8(notify.text));
    m_edit->SelectAll();
    m_edit->ShowPosition(m_edit->GetLastPosition());
    const wxPoint origin = GetTargetWindow()->GetPosition();
    // The cell is measured in the rows window, but the edit is a child of the list, so the
    // window's offset is added back.
    m_edit->SetSize(notify.cell.x + origin.x, notify.cell.y + origin.y, notify.cell.width, notify.cell.height);
    m_edit->Show();
    m_edit->Raise();
    m_edit->SetFocus();
    notify.source = m_edit;
    // The edit is already shown and filled at this point, so a handler can still adjust it through
    // notify.source.
    Send(wxEVT_NLC_EDITBEGIN, static_cast<int>(notify.row), notify.column, &notify);
}

void CNewListCtrl::OpenCombo(NewListNotify& notify) {
    m_combo->m_startText = notify.text;
    std::vector<std::string> items;
    for (unsigned i = 0; i < m_combo->GetCount(); ++i) items.push_back(m_combo->GetString(i).utf8_string());
    const int start = newlist::ComboStartSelection(items, notify.text, m_combo->StyleBits());
    const bool listed = std::find(items.begin(), items.end(), notify.text) != items.end();
    // A start index past the end of the items means no selection.
    m_combo->SetSelection(start < static_cast<int>(items.size()) ? start : wxNOT_FOUND);
    // A read-only combo shows only its items; the others show the cell text.
    if (!listed && !m_combo->HasFlag(wxCB_READONLY)) m_combo->ChangeValue(wxString::FromUTF8(notify.text));
    m_combo->m_row = static_cast<int>(notify.row);
    m_combo->m_column = notify.column;
    const wxPoint origin = GetTargetWindow()->GetPosition();
    // The height is left at the default, as a combo box does not stretch to the row.
    m_combo->SetSize(notify.cell.x + origin.x, notify.cell.y + origin.y, notify.cell.width, wxDefaultCoord);
    m_combo->Show();
    m_combo->Raise();
    m_combo->SetFocus();
    notify.source = m_combo;
    Send(wxEVT_NLC_COMBOBEGIN, static_cast<int>(notify.row), notify.column, &notify);
    // The list drops down once the combo is on screen.
    CallAfter([this] {
        // A handler of the begin event may have hidden or detached the combo in the meantime, so
        // both are checked again.
        if (m_combo && m_combo->IsShown()) m_combo->Popup();
    });
}

void CNewListCtrl::EndEdit(CBuddyEdit* edit, bool cancelled, const std::string& text) {
    const newlist::EditorCommit commit = newlist::CommitEditor(cancelled, edit->m_startText, text);
    // Copies are used from here on, because a handler of the end event may open the same edit on
    // another cell and overwrite its fields.
    const long row = edit->m_row;
    const int column = edit->m_column;
    // The row or column may have been deleted while the edit was open; the text is then dropped.
    if (!commit.writeCell || row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return;
    // The cell is written before the event goes out, so a handler that reads the list finds the
    // new text.
    SetItem(row, column, wxString::FromUTF8(text));
    if (commit.notify) {
        NewListNotify notify{row, column, text, CellRect(row, column), edit};
        Send(wxEVT_NLC_EDITEND, static_cast<int>(row), column, &notify);
    }
    Refresh();
}

void CNewListCtrl::EndCombo(CBuddyComboBox* combo, bool cancelled, const std::string& text) {
    // Follows the same path as EndEdit, with the combo's own fields and its own end event. A
    // change to the commit rules belongs in CommitEditor, which serves both.
    const newlist::EditorCommit commit = newlist::CommitEditor(cancelled, combo->m_startText, text);
    const long row = combo->m_row;
    const int column = combo->m_column;
    if (!commit.writeCell || row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return;
    SetItem(row, column, wxString::FromUTF8(text));
    if (commit.notify) {
        NewListNotify notify{row, column, text, CellRect(row, column), combo};
        Send(wxEVT_NLC_COMBOEND, static_cast<int>(row), column, &notify);
    }
    Refresh();
}
