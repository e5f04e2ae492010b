/*
 * Connects the settings dialogs to the frame's commands and runs two dialogs on behalf of the
 * document. The command handlers ask for the active document when they run, not when they are
 * defined, so they follow a change of project. They dereference it without a test, so a document
 * must be open by then.
 */
#include "shell/frame/SettingsCommands.h"

#include "document/VestrelDoc.h"
#include "ui/processing/AdjustSettingsSheet.h"
#include "ui/processing/ProcessSettingsSheet.h"
#include "ui/processing/RouteSolveDlg.h"
#include "ui/reports/AdjustReportSetDlg.h"
#include "ui/reports/EditDataDlg.h"
#include "ui/reports/RouteReportSetupDlg.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"

namespace {

// The outlook bar's "报告设置" of the kinematic page.
constexpr int kTrajectoryReportTask = 35;

}  // namespace

void DefineSettingsCommands(CMainFrame& frame) {
    frame.DefineCommand(cmd::kProcessSettings, true,
                        [&frame] { EditProcessSettings(&frame, *frame.GetActiveProjectDocument()); });
    frame.DefineCommand(cmd::kAdjustSettings, true,
                        [&frame] { EditAdjustSettings(&frame, *frame.GetActiveProjectDocument()); });
    frame.DefineCommand(cmd::kAdjustReportSettings, true, [&frame] {
        CVestrelDoc* doc = frame.GetActiveProjectDocument();
        uint32_t mask = doc->GetAdjustReportOption();
        // The dialog edits a local copy of the mask; the document gets it only when the dialog
        // reports acceptance.
        if (EditAdjustReportSections(&frame, mask)) doc->SetAdjustReportOption(mask);
    });
    // One handler serves both the menu command and the outlook bar's task.
    const auto trajectoryReport = [&frame] { EditTrajectoryReportSettings(&frame, *frame.GetActiveProjectDocument()); };
    frame.DefineCommand(cmd::kRouteReportSettings, true, trajectoryReport);
    frame.DefineTask(kTrajectoryReportTask, trajectoryReport);
}

void RunProcessingDialogOf(CMainFrame& frame, CVestrelDoc& doc, const std::vector<CMyLine*>& lines) {
    RunRouteSolveDialog(&frame, doc, lines);
}

// The name is the proposal on entry and the answer on return. Cancelling leaves it unchanged; OK
// overwrites it even with an empty text, which still returns false.
bool AskStationName(CMainFrame& frame, const std::string& prompt, std::string& name) {
    bool accepted = false;
    // A worker that asks waits while the dialog runs on the user-interface thread.
    frame.CallOnUiThread([&] {
        CEditDataDlg dialog(&frame, prompt, name);
        if (dialog.ShowModal() != wxID_OK) return;
        name = dialog.GetValue();
        accepted = !name.empty();
    });
    return accepted;
}
