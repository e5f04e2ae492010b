// Paints a window's picture through the platform canvas: the toolkit's
// device context lends its Cairo context to a canvas of the given size.
#pragma once

#include "platform/CairoCanvas.h"

#include <wx/gdicmn.h>

#include <functional>

class wxDC;

// False when the context has no Cairo context or the size is empty.
bool PaintOnCanvas(wxDC& dc, wxSize size, const std::function<void(platform::CairoCanvas&)>& paint);
