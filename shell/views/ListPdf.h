// Printing a list view: its title, column titles and rows, page after page,
// written as a PDF that the desktop previews and prints (as the map is).
#pragma once

#include <string>

#include "shell/frame/ViewRegistry.h"

namespace views {

struct ListPrintResult {
    bool ok = false;
    int pages = 0;
    int rowsPerPage = 0;
    std::string error;
};

// Page size in hundredths of an inch (A4 portrait by default). Rows per
// page are the printable height divided by the line height; the pages are
// the rows divided by that, rounded up (one page for an empty list).
ListPrintResult WriteListPdf(const std::string& title, const ViewState& list, const std::string& path,
                             int pageWidth = 827, int pageHeight = 1169);

}  // namespace views
