// The release of the left button on a painted button: a press that ends
// inside the enabled control is a click, sent as the ordinary button event.
#pragma once

class wxControl;
class wxMouseEvent;

// Clears `pressed` and repaints the control; true when the click was sent.
bool ReleasePress(wxControl& control, bool& pressed, const wxMouseEvent& release);
