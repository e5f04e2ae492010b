// The frame's remaining commands: the looks, toolbar customising, the
// windows dialog, help, the previous pane, the commands handed to the
// active view (map, printing) and the row commands of the list views that
// open a dialog or a file of the frame (a vector's or baseline's report,
// importing RTK points, an observation file's antenna, the route display).
#pragma once

#include "shell/frame/CommandRules.h"

class CMainFrame;

void DefineFrameCommands(CMainFrame& frame);

// What the enable rules look at, taken from the frame now.
commands::State CommandState(const CMainFrame& frame);
