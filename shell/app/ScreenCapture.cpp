/*
 * Copies a rectangle of the X root window into a wxImage over a display connection opened and
 * closed within the call. The rectangle is first clipped to the root window, then Channel reduces
 * each pixel's colour fields to bytes.
 */
#include "shell/app/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace vestrel {

namespace {

// The share of a channel mask in a pixel, scaled to 0..255.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
    // An empty mask has no set bit, so the loop below could never stop properly.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) ++shift;
    const unsigned long top = mask >> shift;
    // With mask 0xF800, top is 31, so a field of 31 gives 255 and 16 gives 131.
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255UL / top);
}

}  // namespace

wxImage CaptureScreenArea(const wxRect& area) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return wxImage();
    const Window root = DefaultRootWindow(display);
    XWindowAttributes screen{};
    XGetWindowAttributes(display, root, &screen);
    // Only the part of the area that lies on the screen can be read.
    const int x0 = std::max(0, area.GetX()), y0 = std::max(0, area.GetY());
    // GetRight is the last column inside, so adding 1 makes the bound exclusive: x 10, width 5
    // gives 15.
    const int x1 = std::min(screen.width, area.GetRight() + 1), y1 = std::min(screen.height, area.GetBottom() + 1);
    wxImage picture;
    if (x1 > x0 && y1 > y0) {
        XImage* pixels =
            XGetImage(display, root, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
        if (pixels != nullptr) {
            picture.Create(x1 - x0, y1 - y0, false);
            for (int y = 0; y < y1 - y0; ++y)
                for (int x = 0; x < x1 - x0; ++x) {
                    const unsigned long p = XGetPixel(pixels, x, y);
                    picture.SetRGB(x, y, Channel(p, pixels->red_mask), Channel(p, pixels->green_mask),
                                   Channel(p, pixels->blue_mask));
                }
            XDestroyImage(pixels);
        }
    }
    XCloseDisplay(display);
    return picture;
}

}  // namespace vestrel
