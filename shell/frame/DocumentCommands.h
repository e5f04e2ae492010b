// The menu and toolbar commands the project document carries out: each is
// defined on the frame with the document operation behind it, so the frame
// enables exactly the commands that run.
#pragma once

struct NewProjectChoice;
class CMainFrame;

void DefineDocumentCommands(CMainFrame& frame);

// After New created the project: it takes the chosen name and folder.
void ApplyNewProjectChoice(CMainFrame& frame, const NewProjectChoice& choice);
