// A list box with large rows drawn by the program: pale yellow rows, the
// selected one olive with white text, in a large font.
#pragma once

#include "platform/Canvas.h"

#include <wx/vlbox.h>

#include <string>
#include <vector>

class CListBoxEx : public wxVListBox {
public:
    CListBoxEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

    int Append(const std::string& text);
    const std::string& Text(size_t item) const { return m_items[item]; }

    // Every row takes this height.
    void SetItemHeight(int height);
    int ItemHeight() const { return m_itemHeight; }
    // The rows' text is laid out with no flags beyond vertical centring.
    void ClearFormat() { m_format = 0; }

    // One row in its rectangle; an item of index -1 draws nothing.
    void DrawRow(platform::Canvas& canvas, const platform::Rect& rect, int item, bool selected) const;

private:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t item) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t item) const override;

    std::vector<std::string> m_items;
    int m_itemHeight = 24;
    platform::Font m_font{"System", 22};
    unsigned m_format = 0;
};
