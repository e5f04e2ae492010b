#include "shell/frame/DocumentCommands.h"

#include "core/EnumTexts.h"
#include "core/MessageBox.h"
#include "document/DocumentHints.h"
#include "document/DocumentListener.h"
#include "document/VestrelDoc.h"
#include "model/VestrelConfig.h"
#include "processing/Geodetic.h"
#include "shell/dialogs/ImportDlg.h"
#include "shell/app/VestrelApp.h"
#include "shell/dialogs/NewProjectChoice.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/ProgressBar.h"
#include "shell/frame/ProgressDlg.h"

#include <wx/utils.h>

#include <memory>

namespace {

// The progress dialog as the import worker drives it: every call runs on
// the user-interface thread while the worker waits.
class CFrameProgress final : public DocumentProgress {
public:
    explicit CFrameProgress(CMainFrame& frame) : m_frame(frame) {}

    void SetText(const std::string& text) override {
        m_frame.CallOnUiThread([&] {
            if (CProgressDlg* dialog = m_frame.ProgressDialog()) dialog->SetText(wxString::FromUTF8(text));
        });
    }
    void SetRange(int low, int high, bool second) override {
        m_frame.CallOnUiThread([&] {
            if (CProgressDlg* dialog = m_frame.ProgressDialog()) dialog->SetRange32(low, high, second);
        });
    }
    void SetPos(int position, bool second) override {
        m_frame.CallOnUiThread([&] {
            if (CProgressDlg* dialog = m_frame.ProgressDialog()) dialog->SetPos(position, second);
        });
    }
    bool IsVisible() const override {
        bool visible = false;
        m_frame.CallOnUiThread([&] { visible = m_frame.ProgressDialog() && m_frame.ProgressDialog()->IsShown(); });
        return visible;
    }
    void Close() override { m_frame.Events().Send(CloseProgressEvent{}); }

private:
    CMainFrame& m_frame;
};

// The adjustment's wait cursor and status-bar progress; its output lines
// reach the output pane through the document.
class CFrameAdjustmentView final : public AdjustmentRunView {
public:
    void BeginRun(const std::string& label, int range) override {
        m_busy = std::make_unique<wxBusyCursor>();
        m_bar = std::make_unique<CProgressBar>(wxString::FromUTF8(label), 40, range, true);
    }
    void EndRun() override {
        m_bar.reset();
        m_busy.reset();
    }
    void SetText(const std::string& text) override {
        if (m_bar) m_bar->SetText(wxString::FromUTF8(text));
    }
    void StepIt() override {
        if (m_bar) m_bar->StepIt();
    }
private:
    std::unique_ptr<wxBusyCursor> m_busy;
    std::unique_ptr<CProgressBar> m_bar;
};

// The import format and data kind of the previous import in this run.
int g_importRow = 0;
bool g_importKinematic = false;

void RunImport(CMainFrame& frame) {
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    if (!doc->CanImport()) return;
    if (doc->IsWorking()) {
        ShowMessageBox(CVestrelDoc::BusyText(), 1, false, false);
        return;
    }
    // A cancelled file dialog shows the import dialog again; a cancelled
    // import dialog ends the command.
    for (;;) {
        CImportDlg dialog(&frame, g_importRow, g_importKinematic);
        if (dialog.ShowModal() != wxID_OK) return;
        g_importRow = dialog.FormatRow();
        g_importKinematic = dialog.IsKinematic();
        const std::vector<std::string> files =
            frame.ChooseFilesToOpen("导入数据", ImportWildcard(dialog.ImportType()), true);
        if (files.empty()) continue;
        static CFrameProgress* progress = nullptr;
        if (!progress) progress = new CFrameProgress(frame);  // lives with the program, as the frame does
        doc->WaitForImport();
        doc->SetImportFiles(files);
        frame.ShowProgressDialog();
        doc->StartImport(dialog.ImportType(), dialog.IsKinematic(), progress);
        return;
    }
}

// A document command that reports its written file in the report view.
void DefineListing(CMainFrame& frame, int id, bool (CVestrelDoc::*write)(), std::string (CVestrelDoc::*path)() const) {
    frame.DefineCommand(id, true, [&frame, write, path] {
        CVestrelDoc* doc = frame.GetActiveProjectDocument();
        if ((doc->*write)()) frame.ShowReport((doc->*path)());
    });
}

void DefineExport(CMainFrame& frame, int id, bool (CVestrelDoc::*write)()) {
    frame.DefineCommand(id, true, [&frame, write] { (frame.GetActiveProjectDocument()->*write)(); });
}

}  // namespace

void DefineDocumentCommands(CMainFrame& frame) {
    frame.DefineCommand(cmd::kUndo, true, [&frame] {
        frame.GetActiveProjectDocument()->OnUndo();
        frame.RefreshPanes();
    });
    frame.DefineCommand(cmd::kImport, true, [&frame] { RunImport(frame); });
    frame.DefineCommand(cmd::kProcessStatic, true, [&frame] { frame.GetActiveProjectDocument()->OnProcessStatic(); });
    frame.DefineCommand(cmd::kProcessKinematic, true,
                        [&frame] { frame.GetActiveProjectDocument()->OnProcessKinematic(); });
    frame.DefineCommand(cmd::kClearResults, true, [&frame] { frame.GetActiveProjectDocument()->OnClearSolutions(); });
    frame.DefineCommand(cmd::kAdjust, true, [&frame] {
        CFrameAdjustmentView view;
        frame.GetActiveProjectDocument()->OnNetworkAdjustment(&view);
    });
    frame.DefineCommand(cmd::kAdjustReport, true,
                        [&frame] { frame.GetActiveProjectDocument()->OnAdjustmentReport(GetAppDirectory()); });
    // The outlook bar's vector report: the vector focused in the vector list.
    frame.DefineTask(32, [&frame] {
        frame.GetActiveProjectDocument()->ShowFocusedVectorReport(32, GetAppDirectory());
    });
    // The outlook bar's 站点约束: the station focused in the station list.
    frame.DefineTask(38, [&frame] { frame.GetActiveProjectDocument()->EditStationKnownCoords(38); });
    // The outlook bar's trajectory export: the baseline focused in the route list.
    frame.DefineTask(36, [&frame] {
        static CFrameProgress* progress = nullptr;
        if (!progress) progress = new CFrameProgress(frame);  // lives with the program, as the frame does
        CVestrelDoc* doc = frame.GetActiveProjectDocument();
        if (doc->IsWorking()) {
            ShowMessageBox(CVestrelDoc::BusyText(), 1, false, false);
            return;
        }
        frame.ShowProgressDialog();
        doc->OnExportTrajectory(36, progress);
        // No export started (no baseline focused): nothing will close the dialog.
        if (!doc->IsWorking()) frame.CloseProgressDialog();
    });
    frame.DefineCommand(cmd::kClearAdjustment, true,
                        [&frame] { frame.GetActiveProjectDocument()->OnClearAdjustment(); });
    DefineListing(frame, cmd::kDetailedResults, &CVestrelDoc::OnDetailedResults, &CVestrelDoc::DetailedResultsPath);
    DefineListing(frame, cmd::kBriefResults, &CVestrelDoc::OnBriefResults, &CVestrelDoc::BriefResultsPath);
    DefineListing(frame, cmd::kCheckObsFiles, &CVestrelDoc::OnCheckObsFiles, &CVestrelDoc::ObsFileCheckPath);
    DefineExport(frame, cmd::kExportDxf, &CVestrelDoc::OnExportDxf);
    DefineExport(frame, cmd::kExportTxt, &CVestrelDoc::OnExportTxt);
    DefineExport(frame, cmd::kExportKml, &CVestrelDoc::OnExportKml);
    DefineExport(frame, cmd::kExportCsv, &CVestrelDoc::OnExportCsv);
    DefineExport(frame, cmd::kExportCrm, &CVestrelDoc::OnExportCrm);
}

void ApplyNewProjectChoice(CMainFrame& frame, const NewProjectChoice& choice) {
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    if (!doc || !doc->GetConfig()) return;
    doc->GetConfig()->SetProjectName(choice.name);
    doc->GetConfig()->SetProjectFolder(choice.folder);
    // Applying a template saves the project; without one it is saved here.
    if (choice.templateName.empty() || !frame.TemplateLib() || !frame.DatumLib() ||
        !doc->ApplyProjectTemplate(choice.templateName, *frame.TemplateLib(), *frame.DatumLib()))
        frame.Session().Save();
}
