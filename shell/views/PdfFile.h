// A PDF written page by page through Cairo into a temporary file beside
// its path, renamed at the end: the printed file appears whole or not at
// all. The map and the lists print through it.
#pragma once

#include <string>

using cairo_t = struct _cairo;
using cairo_surface_t = struct _cairo_surface;

namespace views {

class PdfFile {
public:
    // Page size in PDF points.
    PdfFile(const std::string& path, double pageWidth, double pageHeight);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // Null when the file could not be started (`Error` says why).
    cairo_t* Context() const { return m_cr; }
    const std::string& Error() const { return m_error; }
    // Ends the current page and starts the next.
    void EndPage();
    // Writes the file out and gives it its name; false with the reason.
    bool Finish();

private:
    void Discard();

    std::string m_path;
    std::string m_temp;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    std::string m_error;
};

}  // namespace views
