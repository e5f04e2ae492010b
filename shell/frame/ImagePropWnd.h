// The properties pane's sky plot: the current object draws its satellites'
// tracks over the sky into the whole window, repainted on every resize.
#pragma once

#include <wx/window.h>

#include "platform/Canvas.h"

class CMyObject;

// Without an object nothing; otherwise a rectangle over the area with the
// default pen and brush and the object's sky plot in it.
void PaintSkyPlot(platform::Canvas& dc, const platform::Rect& area, CMyObject* object);

class CImagePropWnd : public wxWindow {
public:
    CImagePropWnd(wxWindow* parent, wxWindowID id);

private:
    void OnPaint(wxPaintEvent& event);
};
