/*
 * Lends the paint callback a canvas over the device context's Cairo context; the graphics context
 * is declared first, so it outlives the canvas drawing through it.
 */
#include "controls/WindowCanvas.h"

#include <wx/dc.h>
#include <wx/graphics.h>

#include <memory>

bool PaintOnCanvas(wxDC& dc, wxSize size, const std::function<void(platform::CairoCanvas&)>& paint) {
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr || size.GetWidth() <= 0 || size.GetHeight() <= 0) return false;
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    paint(canvas);
    return true;
}
