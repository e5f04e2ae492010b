// The output pane's message list: the grid list drawing each line's text
// in the colour of its kind (0 information, 1 warning, 2 error).
#pragma once

#include "controls/NewListCtrl.h"

#include <functional>

class COutputList : public CNewListCtrl {
public:
    // `kindOf` gives the stored kind of a row.
    COutputList(wxWindow* parent, wxWindowID id, std::function<int(long row)> kindOf);

    void DrawCellText(platform::Canvas& dc, long row, int column, const platform::Rect& cell, bool selected,
                      bool focused) override;

private:
    std::function<int(long row)> m_kindOf;
};
