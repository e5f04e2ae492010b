// A static text painted over a snapshot of its parent's background, in its
// own font, colours and alignment: text that sits on a dialog's picture
// without a box of its own. The snapshot is taken once, at the first paint.
#pragma once

#include "platform/Canvas.h"

#include <wx/window.h>

#include <optional>
#include <string>

class CTextExStatic : public wxWindow {
public:
    enum Alignment { kCentre = 0, kRight = 1, kLeft = 2 };

    CTextExStatic(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

    // Each stores and repaints.
    void SetBackColor(platform::COLORREF colour);
    void SetTextColor(platform::COLORREF colour);
    void SetTransparent(bool transparent);
    void SetText(const std::string& text);
    // Left alignment also turns the text dark blue.
    void SetAlignment(int alignment);
    void SetTextFont(int height, const std::string& face);

    // The picture on a canvas of the control's size. `snapshot` is the
    // parent's background under the control (taken at the first paint).
    void Paint(platform::Canvas& canvas, platform::COLORREF snapshot) const;
    // The text layout flags of an alignment.
    static unsigned AlignmentFlags(int alignment);

    const std::string& Text() const { return m_text; }
    platform::COLORREF TextColour() const { return m_textColour; }

private:
    void OnPaint(wxPaintEvent& event);
    void Changed();

    platform::Font m_font{"System", 22};
    std::string m_text;
    platform::COLORREF m_back = platform::RGB(250, 250, 200);
    platform::COLORREF m_textColour = platform::RGB(0, 128, 255);
    std::optional<platform::COLORREF> m_snapshot;
    bool m_transparent = true;
    int m_alignment = kLeft;
};
