/*
 * Paints the network sketch for the active project's current object. Each paint fetches the
 * document and the object afresh, so a caller only has to call Refresh after a change; without a
 * project the window is cleared to its background.
 */
#include "shell/frame/NetworkWnd.h"

#include <cairo.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <memory>

#include "document/VestrelDoc.h"
#include "platform/CairoCanvas.h"
#include "shell/app/ShellState.h"
#include "shell/views/NetworkSketch.h"
#include "shell/views/ViewHints.h"

CNetworkWnd::CNetworkWnd(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "NetWork") {
    // wxAutoBufferedPaintDC requires this style; it also stops the toolkit from erasing the
    // background before the paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CNetworkWnd::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        Refresh();
    });
    // No context menu of its own.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

void CNetworkWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    CVestrelDoc* doc = GetActiveProjectDoc();
    if (!doc) {
        // Nothing of the sketch, but the window must not keep stale pixels.
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        return;
    }
    const wxSize size = GetClientSize();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // The cairo context belongs to gc, so gc must outlive the canvas that draws on it.
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return;
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    const platform::Rect client{0, 0, size.GetWidth(), size.GetHeight()};
    if (views::PaintNetworkSketch(canvas, client, doc, GetCurrentObject()) == views::SketchOutcome::Drawn)
        doc->UpdateAllViews(views::hint::kSketchPainted);
}
