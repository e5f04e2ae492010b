/*
 * Takes one Cairo PDF surface and its drawing context through their whole life. The constructor
 * opens the surface on an aside file, callers draw and end their pages, and Finish closes, checks
 * and renames the file. Without Finish, the destructor throws the aside file away.
 */
#include "shell/views/PdfFile.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <filesystem>

#include "platform/AsideFile.h"

namespace views {

PdfFile::PdfFile(const std::string& path, double pageWidth, double pageHeight) : m_path(path), m_temp(platform::AsideName(path).string()) {
    m_surface = cairo_pdf_surface_create(m_temp.c_str(), pageWidth, pageHeight);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        m_error = path + ": " + cairo_status_to_string(cairo_surface_status(m_surface));
        // Leaves m_cr null, so EndPage does nothing and Finish returns false.
        Discard();
        return;
    }
    m_cr = cairo_create(m_surface);
}

PdfFile::~PdfFile() { Discard(); }

void PdfFile::EndPage() {
    if (m_cr) cairo_show_page(m_cr);
}

bool PdfFile::Finish() {
    if (!m_cr) return false;
    cairo_destroy(m_cr);
    m_cr = nullptr;
    // Finishing writes out the rest of the document, so the status is read only afterwards.
    cairo_surface_finish(m_surface);
    const cairo_status_t status = cairo_surface_status(m_surface);
    cairo_surface_destroy(m_surface);
    // With both handles null, the destructor's Discard has nothing left to remove.
    m_surface = nullptr;
    std::error_code ec;
    if (status != CAIRO_STATUS_SUCCESS) {
        m_error = m_path + ": " + cairo_status_to_string(status);
        std::filesystem::remove(m_temp, ec);
        return false;
    }
    std::filesystem::rename(m_temp, m_path, ec);
    if (ec) {
        m_error = m_path + ": " + ec.message();
        std::filesystem::remove(m_temp, ec);
        return false;
    }
    return true;
}

void PdfFile::Discard() {
    if (m_cr) cairo_destroy(m_cr);
    m_cr = nullptr;
    if (m_surface) {
        cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
        std::error_code ec;
        std::filesystem::remove(m_temp, ec);
    }
    m_surface = nullptr;
}

}  // namespace views
