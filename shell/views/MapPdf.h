// Printing the network map: the print layout of the project's print
// settings, pages across and down, each page drawn as the screen draws the
// map, written as a PDF that the desktop previews and prints.
#pragma once

#include <string>

namespace views {

class MapView;

struct MapPrintResult {
    bool ok = false;
    int pagesAcross = 0;
    int pagesDown = 0;
    std::string error;
};

// Page size in hundredths of an inch (A4 portrait by default). The map
// view's screen transform is kept; it is fitted to its window afterwards.
MapPrintResult WriteMapPdf(MapView& map, const std::string& path, int pageWidth = 827, int pageHeight = 1169);

}  // namespace views
