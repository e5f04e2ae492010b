/*
 * Turns the release into at most one button event, and clears the press before the event's
 * handlers run, so they see it ended.
 */
#include "controls/PressRelease.h"

#include <wx/control.h>

bool ReleasePress(wxControl& control, bool& pressed, const wxMouseEvent& release) {
    const bool click = pressed && control.GetClientRect().Contains(release.GetPosition());
    pressed = false;
    control.Refresh();
    if (!click || !control.IsEnabled()) return false;
    wxCommandEvent command(wxEVT_BUTTON, control.GetId());
    command.SetEventObject(&control);
    control.ProcessWindowEvent(command);
    return true;
}
