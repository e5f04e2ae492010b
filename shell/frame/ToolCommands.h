// The observation tools' commands: quality analysis, RINEX conversion,
// averaged single-point coordinates, camera event, photo and flight-data
// matching.
#pragma once

class CMainFrame;

void DefineToolCommands(CMainFrame& frame);
