// The grid list's header as it looks and what a click on its check box
// does: a flat grey band (or a stretched picture) with column separators,
// centred titles, sort arrows and a check box over the check column. The
// list paints it into its header window; the state and the drawing live
// here so they are the same with or without a screen.
#pragma once

#include "platform/Canvas.h"

#include <map>
#include <string>
#include <vector>

class CNewHeaderCtrl {
public:
    struct Item {
        std::string text;
        int left = 0;
        int right = 0;
    };

    void SetHeight(int height) { m_height = height; }
    int GetHeight() const { return m_height; }
    void SetCheckColumn(int column) { m_checkColumn = column; }
    int GetCheckColumn() const { return m_checkColumn; }
    void SetCheckState(int state) { m_checkState = state; }
    int GetCheckState() const { return m_checkState; }
    // Type 1 ascending, 2 descending, anything else clears the arrow.
    void SetSortArrow(int column, int type);
    int GetSortArrow(int column) const;

    void SetLineColor(platform::COLORREF colour) { m_lineColour = colour; }
    void SetArrowColor(platform::COLORREF colour) { m_arrowColour = colour; }
    void SetBackColor(platform::COLORREF colour) { m_backColour = colour; }
    void SetTextColor(platform::COLORREF colour) { m_textColour = colour; }
    void SetFont(const platform::Font& font) { m_font = font; }
    const platform::Font& GetFont() const { return m_font; }

    // Paints the header of the given size; `backgroundDrawn` when a picture
    // already covers it.
    void DrawHeader(platform::Canvas& dc, const std::vector<Item>& items, int width, int height,
                    bool backgroundDrawn) const;
    // A click in the leftmost 16 pixels of the check column's item toggles
    // the header check; true when the click was taken.
    bool ClickAt(const std::vector<Item>& items, int x);

private:
    int m_height = 48;
    int m_checkColumn = -1;
    int m_checkState = 0;
    std::map<int, int> m_arrows;
    platform::Font m_font{"Sans", 12};
    platform::COLORREF m_lineColour = platform::RGB(200, 200, 200);
    platform::COLORREF m_textColour = platform::RGB(0, 0, 0);
    platform::COLORREF m_arrowColour = platform::RGB(0, 0, 0);
    platform::COLORREF m_backColour = platform::RGB(180, 180, 180);
};

namespace newlist {
// The 12x12 check box with its mark, its top at centreY - 5.
void DrawCheckBox(platform::Canvas& dc, int left, int centreY, bool checked);
}  // namespace newlist
