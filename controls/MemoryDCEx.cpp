/*
 * Sets up a cairo image in the constructor and puts it back in the destructor, so the object's
 * lifetime brackets one paint. m_buffered ties the two together: it turns true as the last step,
 * and while it is false nothing is copied. The target must outlive the object, since the
 * destructor still draws on it.
 */
#include "controls/MemoryDCEx.h"

#include <cairo.h>

#include <cmath>

namespace {

bool IsPrinting(cairo_t* target) {
    switch (cairo_surface_get_type(cairo_get_target(target))) {
    case CAIRO_SURFACE_TYPE_PDF:
    case CAIRO_SURFACE_TYPE_PS:
    case CAIRO_SURFACE_TYPE_SVG: return true;
    default: return false;
    }
}

}  // namespace

CMemoryDCEx::CMemoryDCEx(cairo_t* target, platform::Rect area, bool copyBackground) : m_target(target), m_area(area) {
    if (IsPrinting(target)) return;
    if (m_area.right <= m_area.left || m_area.bottom <= m_area.top) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(target, &x1, &y1, &x2, &y2);
        // Rounding goes outward so partly covered edge pixels are kept: a clip from 0.5 to 10.2
        // becomes 0 to 11.
        m_area = {int(std::floor(x1)), int(std::floor(y1)), int(std::ceil(x2)), int(std::ceil(y2))};
    }
    const int width = m_area.right - m_area.left, height = m_area.bottom - m_area.top;
    if (width <= 0 || height <= 0) return;
    m_image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    m_context = cairo_create(m_image);
    // Drawing uses the target's coordinates.
    cairo_translate(m_context, -m_area.left, -m_area.top);
    if (copyBackground) {
        // The target's surface is read in device pixels.
        double x = m_area.left, y = m_area.top;
        cairo_user_to_device(target, &x, &y);
        cairo_save(m_context);
        cairo_identity_matrix(m_context);
        // The identity matrix makes source offsets device pixels, so device point (x, y) lands on
        // the image's origin.
        cairo_set_source_surface(m_context, cairo_get_target(target), -x, -y);
        cairo_set_operator(m_context, CAIRO_OPERATOR_SOURCE);
        cairo_paint(m_context);
        cairo_restore(m_context);
    }
    m_buffered = true;
}

CMemoryDCEx::~CMemoryDCEx() {
    if (m_buffered) {
        cairo_surface_flush(m_image);
        cairo_save(m_target);
        cairo_set_source_surface(m_target, m_image, m_area.left, m_area.top);
        // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
        cairo_set_operator(m_target, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(m_target, m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top);
        cairo_fill(m_target);
        cairo_restore(m_target);
    }
    if (m_context) cairo_destroy(m_context);
    if (m_image) cairo_surface_destroy(m_image);
}
