// The observation tools' commands: quality analysis, RINEX conversion,
// averaged single-point coordinates, camera event, photo and flight-data
// matching.
#pragma once

#include <functional>

class CMainFrame;

void DefineToolCommands(CMainFrame& frame);

// A command chosen in the main menu reaches the active view first: a list
// view marks the rows its tool works on (or says that none is selected) and
// hands the command back, which then runs `open`. Without a view that
// knows the command, `open` runs on what is marked already.
void DefineViewFirst(CMainFrame& frame, int id, std::function<void()> open);
