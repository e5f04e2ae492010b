#include "shell/views/ListPdf.h"

#include <cairo.h>

#include <algorithm>

#include "platform/CairoCanvas.h"
#include "shell/views/PdfFile.h"

namespace views {

namespace {

// Hundredths of an inch to PDF points.
constexpr double kPointsPerUnit = 0.72;
constexpr int kMargin = 50;
// The printer font's line: 11 units text, a little air between lines.
constexpr int kFontHeight = -11;
constexpr int kLineHeight = 16;
constexpr int kCellPadding = 8;

const platform::Font kListFont{"Sans", kFontHeight, 400};
const platform::Font kTitleFont{"Sans", kFontHeight, 700};

// Each column as wide as its widest text, title included.
std::vector<int> ColumnWidths(platform::Canvas& canvas, const ViewState& list) {
    std::vector<int> widths(list.columns.size(), 0);
    canvas.SelectFont(kListFont);
    for (size_t c = 0; c < list.columns.size(); ++c) {
        widths[c] = canvas.GetTextExtent(list.columns[c]).cx;
        for (const auto& row : list.rows)
            if (c < row.size()) widths[c] = std::max(widths[c], canvas.GetTextExtent(row[c]).cx);
        widths[c] += kCellPadding;
    }
    return widths;
}

void DrawLine(platform::Canvas& canvas, const std::vector<std::string>& cells, const std::vector<int>& widths, int y) {
    int x = 0;
    for (size_t c = 0; c < widths.size() && c < cells.size(); ++c) {
        canvas.TextOut(x, y, cells[c]);
        x += widths[c];
    }
}

}  // namespace

ListPrintResult WriteListPdf(const std::string& title, const ViewState& list, const std::string& path, int pageWidth,
                             int pageHeight) {
    ListPrintResult result;
    // Widths measured once on a scratch surface; a list wider than the paper
    // is printed smaller, so every column stays on its page.
    std::vector<int> widths;
    {
        platform::CairoCanvas scratch(16, 16);
        widths = ColumnWidths(scratch, list);
    }
    int total = 0;
    for (int w : widths) total += w;
    const int printableWidth = pageWidth - 2 * kMargin;
    const double shrink = total > printableWidth ? double(printableWidth) / total : 1.0;
    // Rows per page: the printable height, less the title and the column
    // titles, in lines of the (shrunk) printer font.
    const double line = kLineHeight * shrink;
    const int printableHeight = pageHeight - 2 * kMargin;
    result.rowsPerPage = std::max(1, int((printableHeight - 2 * kLineHeight - line) / line));
    const int rows = static_cast<int>(list.rows.size());
    result.pages = std::max(1, (rows + result.rowsPerPage - 1) / result.rowsPerPage);

    PdfFile pdf(path, pageWidth * kPointsPerUnit, pageHeight * kPointsPerUnit);
    cairo_t* cr = pdf.Context();
    if (!cr) {
        result.error = pdf.Error();
        return result;
    }
    for (int page = 0; page < result.pages; ++page) {
        cairo_save(cr);
        cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
        cairo_translate(cr, kMargin, kMargin);
        {
            platform::CairoCanvas canvas(cr, printableWidth, printableHeight);
            canvas.SetBkMode(platform::kTransparent);
            canvas.SelectFont(kTitleFont);
            canvas.TextOut(0, 0, title + "  (" + std::to_string(page + 1) + "/" + std::to_string(result.pages) + ")");
        }
        cairo_translate(cr, 0, 2 * kLineHeight);
        cairo_scale(cr, shrink, shrink);
        {
            platform::CairoCanvas canvas(cr, int(printableWidth / shrink), int(printableHeight / shrink));
            canvas.SetBkMode(platform::kTransparent);
            canvas.SelectFont(kTitleFont);
            DrawLine(canvas, list.columns, widths, 0);
            canvas.SelectFont(kListFont);
            const int first = page * result.rowsPerPage;
            for (int r = first; r < rows && r < first + result.rowsPerPage; ++r)
                DrawLine(canvas, list.rows[size_t(r)], widths, (r - first + 1) * kLineHeight);
        }
        cairo_restore(cr);
        pdf.EndPage();
    }
    if (!pdf.Finish()) {
        result.error = pdf.Error();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace views
