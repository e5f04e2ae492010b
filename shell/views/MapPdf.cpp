/*
 * Prints the network by borrowing the view's own frame: the screen frame is saved, the map is laid
 * out for paper, and the whole map is drawn once per page, shifted so that another part falls on
 * the sheet. Objects hold their own positions, so these are recomputed from the layout before
 * drawing. Each way out puts the screen frame back.
 */
#include "shell/views/MapPdf.h"

#include <cairo.h>

#include "document/VestrelDoc.h"
#include "model/VestrelConfig.h"
#include "platform/CairoCanvas.h"
#include "shell/views/MapView.h"
#include "shell/views/PdfFile.h"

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

    PdfFile pdf(path, pageWidth * kPointsPerUnit, pageHeight * kPointsPerUnit);
    cairo_t* cr = pdf.Context();
    if (!cr) {
        result.error = pdf.Error();
        // No object has been moved to the layout yet, so restoring the frame is enough here.
        frame = screen;
        return result;
    }
    for (int page = 1; page <= pages.Count(); ++page) {
        // Pages run left to right, then down: with 2 across, page 3 is column 0, row 1.
        const int column = (page - 1) % pages.across;
        const int row = (page - 1) / pages.across;
        cairo_save(cr);
        // The shift that follows this scale is in hundredths of an inch; its 50 leaves half an
        // inch, 36 points, left of and above the map.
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
        pdf.EndPage();
    }
    const bool written = pdf.Finish();
    frame = screen;
    // The objects still stand where the print layout put them; the refit moves them back.
    map.FitToWindow();
    if (!written) {
        result.error = pdf.Error();
        return result;
    }
    result.ok = true;
    result.pagesAcross = pages.across;
    result.pagesDown = pages.down;
    return result;
}

}  // namespace views
