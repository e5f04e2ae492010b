// The key table's shortcuts reach their commands from every pane of the
// main window. The toolkit shows a key to the focused window first and lets
// a menu item's key act only when that window passes the key on: the list
// controls (the views, the outlook pages, the output list) take Ctrl+I for
// Tab and move the focus on, the property grid swallows it, and Ctrl+= and
// Ctrl+- never reached the map's zoom through the menus at all. So the
// frame hears every key before the focused window, as the frame of the
// design translated its accelerators first.
#pragma once

class CMainFrame;

void RouteShortcutKeys(CMainFrame& frame);
