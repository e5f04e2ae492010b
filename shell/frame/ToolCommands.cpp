#include "shell/frame/ToolCommands.h"

#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "obsio/ObsFile.h"
#include "processing/StaticSolverWrapper.h"
#include "shell/app/ShellState.h"
#include "shell/app/VestrelApp.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"
#include "tools/ui/RinexAnalyseDlg.h"

namespace {

void OpenQualityAnalysis(CMainFrame& frame) {
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    CRinexAnalyseDlg dialog(
        &frame, *doc, TheStaticSolver(), GetAppDirectory() + "ReportStyle.dat",
        [&frame](const std::string& page) { frame.ShowReport(page); },
        [&frame, doc](CObsFile* file) { frame.OnObjectChanged(doc, file, true, 1); });
    dialog.ShowModal();
}

}  // namespace

void DefineToolCommands(CMainFrame& frame) {
    frame.DefineCommand(cmd::kAnalyseObsFiles, true, [&frame] { OpenQualityAnalysis(frame); });
}
