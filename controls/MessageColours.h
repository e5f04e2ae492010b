// The colours of the three message kinds, shared by the message box and the
// output pane: 0 information, 1 warning, 2 error; any other kind is drawn
// as information.
#pragma once

#include <wx/colour.h>

wxColour MessageKindColour(int kind);
