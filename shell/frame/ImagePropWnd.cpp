/*
 * Paints the current object's sky plot into a child window. OnPaint clears a buffered context,
 * takes the cairo context beneath a wxGraphicsContext and lets PaintSkyPlot draw through a
 * CairoCanvas. The object is fetched anew at each paint, so the window stores no pointer to it.
 */
#include "shell/frame/ImagePropWnd.h"

#include <cairo.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <memory>

#include "model/MyObject.h"
#include "platform/CairoCanvas.h"
#include "shell/app/ShellState.h"

void PaintSkyPlot(platform::Canvas& dc, const platform::Rect& area, CMyObject* object) {
    if (!object) return;
    dc.Rectangle(area.left, area.top, area.right, area.bottom);
    object->DrawSkyPlot(&dc, area);
}

CImagePropWnd::CImagePropWnd(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "Satellite") {
    // wxAutoBufferedPaintDC requires this style; OnPaint clears the background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CImagePropWnd::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        Refresh();
    });
}

void CImagePropWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const wxSize size = GetClientSize();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    // Without a native context the window keeps just the cleared background.
    if (!cr) return;
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    PaintSkyPlot(canvas, {0, 0, size.GetWidth(), size.GetHeight()}, GetCurrentObject());
}
