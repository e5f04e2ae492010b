#include "shell/frame/ShortcutKeys.h"

#include "shell/frame/Accelerators.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"

#include <wx/textentry.h>

void RouteShortcutKeys(CMainFrame& frame) {
    frame.Bind(wxEVT_CHAR_HOOK, [&frame](wxKeyEvent& event) {
        const int command = accel::CommandOfKey(event.GetKeyCode(), event.GetModifiers());
        // A text field (a property's editor among them) keeps its keys:
        // editing, copying and pasting, selecting all; the table's keys
        // reach it the toolkit's way, once the field has passed a key on.
        // A key without a handler (Enter), or whose command is greyed now,
        // stays with the focused window as well.
        if (command == 0 || dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()) || !frame.IsCommandEnabled(command)) {
            event.Skip();
            return;
        }
        // As a click on the command's menu item.
        wxCommandEvent chosen(wxEVT_MENU, cmd::WxId(command));
        chosen.SetEventObject(&frame);
        frame.ProcessWindowEvent(chosen);
    });
}
