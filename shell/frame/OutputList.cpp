/*
 * Colours each row by its message kind, which is asked for through the callback at every draw
 * rather than stored here.
 */
#include "shell/frame/OutputList.h"

#include "controls/MessageColours.h"

COutputList::COutputList(wxWindow* parent, wxWindowID id, std::function<int(long row)> kindOf)
    : CNewListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE),
      m_kindOf(std::move(kindOf)) {}

void COutputList::DrawCellText(platform::Canvas& dc, long row, int column, const platform::Rect& cell, bool selected,
                               bool focused) {
    // Has to precede the base call, which draws the text; without a callback the row counts as
    // information.
    SetCellTextColor(MessageKindColour(m_kindOf ? m_kindOf(row) : 0));
    CNewListCtrl::DrawCellText(dc, row, column, cell, selected, focused);
}
