#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace vestrel {

// The pixels the X server shows in an area of the screen, read afresh on
// every call (the toolkit's screen device context hands back a cached copy
// of the first picture it took). An invalid image when there is no X
// display or the area lies outside the screen.
wxImage CaptureScreenArea(const wxRect& area);

}  // namespace vestrel
