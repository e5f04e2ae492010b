// The settings dialogs of processing, adjustment and the reports as
// program commands, and the dialogs the document asks the frame for while
// it works (the processing dialog, a new station name).
#pragma once

#include <string>
#include <vector>

class CMainFrame;
class CMyLine;
class CVestrelDoc;

void DefineSettingsCommands(CMainFrame& frame);

// The processing dialog over the lines the document's command chose.
void RunProcessingDialogOf(CMainFrame& frame, CVestrelDoc& doc, const std::vector<CMyLine*>& lines);
// The text prompt for a taken station name; false when declined or empty.
bool AskStationName(CMainFrame& frame, const std::string& prompt, std::string& name);
