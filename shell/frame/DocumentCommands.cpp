#include "shell/frame/DocumentCommands.h"

#include "document/DocumentHints.h"
#include "document/VestrelDoc.h"
#include "model/VestrelConfig.h"
#include "shell/dialogs/NewProjectChoice.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"

void DefineDocumentCommands(CMainFrame& frame) {
    frame.DefineCommand(cmd::kUndo, true, [&frame] {
        CVestrelDoc* doc = frame.GetActiveProjectDocument();
        doc->Undo();
        doc->UpdateAllViews(kHintEverything);
        frame.RefreshPanes();
    });
}

void ApplyNewProjectChoice(CMainFrame& frame, const NewProjectChoice& choice) {
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    if (!doc || !doc->GetConfig()) return;
    doc->GetConfig()->SetProjectName(choice.name);
    doc->GetConfig()->SetProjectFolder(choice.folder);
    doc->SaveProjectFile(frame.Session().Path());
}
