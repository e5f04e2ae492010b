// A double buffer for painting: drawing goes into an image of the area,
// in the target's own coordinates, and reaches the target in one copy when
// the buffer ends. A printing target (PDF, PostScript, SVG) is drawn on
// straight, so the printout keeps its vectors and text.
#pragma once

#include "platform/Canvas.h"

using cairo_t = struct _cairo;
using cairo_surface_t = struct _cairo_surface;

class CMemoryDCEx {
public:
    // `area` in the target's coordinates; an empty one stands for the
    // target's clip extents. With `copyBackground` the buffer starts with
    // the target's pixels of the area.
    CMemoryDCEx(cairo_t* target, platform::Rect area = {}, bool copyBackground = false);
    // Copies the buffer to the target.
    ~CMemoryDCEx();
    CMemoryDCEx(const CMemoryDCEx&) = delete;
    CMemoryDCEx& operator=(const CMemoryDCEx&) = delete;

    // Where to draw: the buffer, or the target itself when printing.
    cairo_t* Context() const { return m_buffered ? m_context : m_target; }
    bool IsBuffered() const { return m_buffered; }
    const platform::Rect& Area() const { return m_area; }

private:
    cairo_t* m_target;
    cairo_surface_t* m_image = nullptr;
    cairo_t* m_context = nullptr;
    platform::Rect m_area;
    bool m_buffered = false;
};
