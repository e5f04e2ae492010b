#include "shell/views/MapPdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <filesystem>

#include "document/VestrelDoc.h"
#include "model/VestrelConfig.h"
#include "platform/CairoCanvas.h"
#include "shell/views/MapView.h"

namespace views {

namespace {

// Hundredths of an inch to PDF points.
constexpr double kPointsPerUnit = 0.72;

}  // namespace

MapPrintResult WriteMapPdf(MapView& map, const std::string& path, int pageWidth, int pageHeight) {
    MapPrintResult result;
    const MapFrame screen = map.Frame();
    int mode = 1, denominator = 0;
    if (const CVestrelDoc* doc = map.Document(); doc && doc->GetConfig()) {
        mode = doc->GetConfig()->m_printMode;
        denominator = doc->GetConfig()->m_printScale;
    }
    MapFrame& frame = map.Frame();
    if (!LayoutForPrint(frame, map.NetworkExtent(), {0, 0, pageWidth, pageHeight}, mode, denominator, screen.scale)) {
        // No layout for an unknown mode: print as the paper fits it.
        LayoutForPrint(frame, map.NetworkExtent(), {0, 0, pageWidth, pageHeight}, 1, 0, screen.scale);
    }
    const PrintPages pages = CountPrintPages(frame, pageWidth, pageHeight);
    const MapFrame layout = frame;

    const std::string temp = path + ".tmp";
    cairo_surface_t* surface =
        cairo_pdf_surface_create(temp.c_str(), pageWidth * kPointsPerUnit, pageHeight * kPointsPerUnit);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        result.error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        frame = screen;
        return result;
    }
    cairo_t* cr = cairo_create(surface);
    for (int page = 1; page <= pages.Count(); ++page) {
        const int column = (page - 1) % pages.across;
        const int row = (page - 1) / pages.across;
        cairo_save(cr);
        cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
        // Consecutive rows of pages show consecutive bands of the map.
        cairo_translate(cr, -(column * pageWidth - 50.0), -(row * pageHeight - 50.0));
        {
            frame = layout;
            map.UpdateScreenPositions();
            platform::CairoCanvas canvas(cr, frame.MapWidth(), frame.MapHeight());
            map.DrawPrinted(canvas);
        }
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    frame = screen;
    map.FitToWindow();
    if (status != CAIRO_STATUS_SUCCESS) {
        result.error = path + ": " + cairo_status_to_string(status);
        std::filesystem::remove(temp);
        return result;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        result.error = path + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return result;
    }
    result.ok = true;
    result.pagesAcross = pages.across;
    result.pagesDown = pages.down;
    return result;
}

}  // namespace views
