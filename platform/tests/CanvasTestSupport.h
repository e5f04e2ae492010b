// Helpers shared by the Canvas tests: where ink landed on a canvas.
#pragma once

#include "platform/CairoCanvas.h"

#include <algorithm>
#include <climits>

namespace canvastest {

// Bounding box (right and bottom exclusive) of the pixels that differ from
// `background` inside `area`; empty when there are none.
inline platform::Rect InkBox(const platform::Canvas& canvas, const platform::Rect& area,
                             platform::COLORREF background = platform::RGB(255, 255, 255)) {
    platform::Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (canvas.GetPixel(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.right == INT_MIN ? platform::Rect{} : box;
}

inline platform::Rect WholeCanvas(const platform::Canvas& canvas) {
    return {0, 0, canvas.GetSize().cx, canvas.GetSize().cy};
}

inline int CountPixels(const platform::Canvas& canvas, const platform::Rect& area, platform::COLORREF color) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += canvas.GetPixel(x, y) == color;
    return n;
}

}  // namespace canvastest
