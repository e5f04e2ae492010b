// The commands of the library and file dialogs: the antenna manager, the project properties with the
// template manager, the baseline analysis, the file cut and the navigation
// files of an observation file.
#include "shell/frame/MainFrame.h"

#include "core/MessageBox.h"
#include "document/AntennaLib.h"
#include "document/VestrelDoc.h"
#include "ui/document/AntennaDlg.h"
#include "ui/document/TemplateDlg.h"
#include "model/Vector.h"
#include "ui/model/BaselineAnalyseDlg.h"
#include "obsio/ObsFile.h"
#include "ui/obsio/FileCutDlg.h"
#include "shell/frame/MenuResources.h"

namespace {

// Serves both as the outlook task code and as the kind passed to OnEditObsFileNavigation;
// CMainFrame::FocusedRow maps 20 to the observation file view.
constexpr int kObsFileList = 20;

// Returns an empty string when the choice is cancelled, so callers need no separate flag.
std::string ChooseOne(CMainFrame& frame, const std::string& title, const std::string& wildcard) {
    const std::vector<std::string> chosen = frame.ChooseFilesToOpen(title, wildcard, false);
    return chosen.empty() ? std::string() : chosen.front();
}

CTemplateEditor::DatumManager DatumManagerOf(CMainFrame& frame) {
    return [&frame](const std::string& name, std::string& chosen) { return frame.ChooseDatum(name, chosen); };
}

void RunAntennaManager(CMainFrame& frame) {
    if (!frame.AntennaLib()) return;
    docui::CAntManageDlg dialog(&frame, *frame.AntennaLib(), [&frame](const std::string& title, const std::string& wildcard) {
        return ChooseOne(frame, title, wildcard);
    });
    dialog.ShowModal();
}

void RunProjectProperties(CMainFrame& frame) {
    // Not null here: the command is defined as needing a project, and RunCommand refuses it
    // without one.
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    if (!doc->GetConfig() || !frame.TemplateLib()) return;
    docui::CDlgPrjProperity dialog(&frame, *doc->GetConfig(), *frame.TemplateLib(), frame.DatumLib(),
                                   DatumManagerOf(frame));
    dialog.ShowModal();
    // The end code of ShowModal is not consulted: the result itself says whether the template was
    // changed or edited, and it must be read while the dialog is alive.
    const CProjectProperties& result = dialog.Result();
    doc->ApplyProjectProperties(result.IsTemplateChanged(), result.GetSelectedTemplate(), result.IsTemplateEdited());
    frame.RefreshPanes();
}

void RunFileCut(CMainFrame& frame) {
    obsui::CFileCutDlg dialog(&frame, [&frame](const std::string& title, const std::string& wildcard, const std::string&) {
        return ChooseOne(frame, title, wildcard);
    });
    dialog.ShowModal();
}

}  // namespace

bool CMainFrame::RunAnalysisDialog(CVestrelDoc& doc, const std::vector<CVector*>& vectors) {
    modelui::CBaselineAnalyseDlg dialog(this, doc);
    for (CVector* vector : vectors) dialog.AddVector(vector);
    dialog.ShowModal();
    return true;
}

// May be called from a worker. CallOnUiThread blocks until the dialog has ended, which is why the
// lambda can capture locals by reference. If the frame's events are already closed the lambda does
// not run: the answer is false and applyToAll keeps the caller's value.
bool CMainFrame::EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) {
    bool changed = false;
    CallOnUiThread([&] {
        obsui::CEphemerisEditDlg dialog(this, file, [this](const std::string& title, const std::string& wildcard,
                                                           const std::string&) {
            return ChooseOne(*this, title, wildcard);
        });
        changed = dialog.ShowModal() == wxID_OK && dialog.IsChanged();
        // Written after a cancel too, so applyToAll means something only when the method returns
        // true.
        applyToAll = dialog.IsGlobal();
    });
    return changed;
}

// The flag after each id is needsProject. Where it is true, RunCommand has checked for an active
// document before the lambda runs, so the lambdas use the pointer directly.
void DefineLibraryCommands(CMainFrame& frame) {
    frame.DefineCommand(cmd::kAntennaManager, false, [&frame] { RunAntennaManager(frame); });
    frame.DefineCommand(cmd::kProjectProperties, true, [&frame] { RunProjectProperties(frame); });
    frame.DefineCommand(cmd::kAnalyseBaselines, true, [&frame] { frame.GetActiveProjectDocument()->OnAnalyseVectors(); });
    frame.DefineCommand(cmd::kFileCut, false, [&frame] { RunFileCut(frame); });
    frame.DefineCommand(cmd::kEphemerisFiles, true,
                        [&frame] { frame.GetActiveProjectDocument()->OnEditObsFileNavigation(kObsFileList); });
    // RunOutlookTask finds no command for code 20 in its own table and looks here next, after
    // which it checks for a project itself. Without this entry the code would fall through to
    // OpenViewOfType(20).
    frame.DefineTask(kObsFileList, [&frame] { frame.GetActiveProjectDocument()->OnEditObsFileNavigation(kObsFileList); });
}
