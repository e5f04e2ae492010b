// Canvas over Cairo, with Pango for text so that Chinese renders. It either
// owns an image surface (report pictures, saved through ImageWriters) or
// paints through a Cairo context that a window's paint handler lends it.
//
// Shapes are drawn without antialiasing, so every pixel of a line or a
// filled area has exactly the pen or brush colour, as on a GDI device
// context; text is antialiased.
#pragma once

#include "platform/Canvas.h"

#include <cstdint>
#include <memory>

using cairo_t = struct _cairo;

namespace platform {

// Pixels of an image: rows of 32-bit words 0x00RRGGBB in native byte order
// (Cairo's RGB24 layout), `stride` bytes apart. A view without data means
// the pixels cannot be read.
struct PixelView {
    int width = 0;
    int height = 0;
    int stride = 0;
    const unsigned char* data = nullptr;
    COLORREF At(int x, int y) const;   // x, y must lie inside
};

class CairoCanvas final : public Canvas {
public:
    // Owns a white image of width x height pixels (each 1..32767); throws
    // std::invalid_argument for other sizes.
    CairoCanvas(int width, int height);
    // Paints through a borrowed context whose drawing area is width x height
    // pixels, in the context's user space. After every call the context's
    // state (source, line settings, clip, transform) is as it was; a path
    // under construction is not kept.
    CairoCanvas(cairo_t* cr, int width, int height);
    ~CairoCanvas() override;

    Size GetSize() const override;
    COLORREF GetPixel(int x, int y) const override;
    Size GetTextExtent(std::string_view text) override;

    // The owned image, after pending drawing; a view without data for a
    // borrowed context. Valid until the next drawing call.
    PixelView Pixels() const;

protected:
    void DoLines(std::span<const Point> points) override;
    void DoBezier(std::span<const Point> points) override;
    void DoPolygon(std::span<const Point> points) override;
    void DoShape(Shape shape, const Rect& bounds, int cornerW, int cornerH) override;
    void DoFill(const Rect& rect, const Brush& brush) override;
    void DoSetPixel(int x, int y, COLORREF color) override;
    void DoTextOut(int x, int y, std::string_view text) override;
    int DoDrawText(std::string_view text, const Rect& rect, unsigned flags) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
