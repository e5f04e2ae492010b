/*
 * Defines the commands of the tools menu and two of the edit menu, and opens the dialogs behind
 * them. Most go through DefineViewFirst, which offers a command to the active view and opens the
 * frame's own dialog only when the view does not know it. The dialogs run modally, so the
 * references to the frame, document and baseline they are given need to hold only until ShowModal
 * returns. Files and folders are chosen through callbacks, which keeps the frame's file dialogs
 * out of the matching dialogs.
 */
#include "shell/frame/ToolCommands.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include <wx/dirdlg.h>

#include "controls/FileDialog.h"
#include "core/MessageBox.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "document/DocumentHints.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileSheet.h"
#include "processing/StaticSolverWrapper.h"
#include "shell/app/ShellState.h"
#include "shell/app/VestrelApp.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/ViewRegistry.h"
#include "shell/views/RowView.h"
#include "ui/tools/MatchDlgs.h"
#include "ui/tools/ObsforgeDlg.h"
#include "ui/tools/RinexAnalyseDlg.h"

namespace fs = std::filesystem;

namespace {

void OpenQualityAnalysis(CMainFrame& frame) {
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    CRinexAnalyseDlg dialog(
        &frame, *doc, TheStaticSolver(), GetAppDirectory() + "ReportStyle.dat",
        [&frame](const std::string& page) { frame.ShowReport(page); },
        [&frame, doc](CObsFile* file) { frame.OnObjectChanged(doc, file, true, 1); });
    dialog.ShowModal();
}

// Our converter beside the program, else the one on the search path.
std::string ConverterProgram() {
    const fs::path beside = fs::path(GetAppDirectory()) / "obsforge";
    // With an error code the check does not throw; a path that cannot be examined counts as
    // absent, and the bare program name is returned.
    std::error_code ec;
    return fs::is_regular_file(beside, ec) ? beside.string() : std::string("obsforge");
}

void OpenRinexConversion(CMainFrame& frame) {
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    CObsforgeDlg dialog(&frame, *doc, ConverterProgram(), [&frame] {
        return frame.ChooseFilesToOpen("添加要转换的文件",
                                       "接收机及RTCM文件(*.vrx;*.gps;*.dat;*.rtcm;*.rtcm3)|*.vrx;*.gps;*.dat;*.rtcm;*.rtcm3|"
                                       "其他(*.*)|*.*",
                                       true);
    });
    int32_t version = 5, interval = 0;
    uint32_t mask = 4095;
    doc->GetRinexOptions(version, interval, mask);
    // The stored choices must be set before the dialog is shown. They are written back only after
    // OK, so cancelling keeps the document's options.
    dialog.SetStoredChoices(version, interval, mask);
    if (dialog.ShowModal() == wxID_OK)
        doc->SetRinexOptions(dialog.VersionIndex(), dialog.IntervalIndex(), dialog.SignalMask());
}

// The choosers are called after this function has returned, so they capture the frame and nothing
// local. Each returns an empty string when the user cancels.
MatchChoosers Choosers(CMainFrame& frame) {
    MatchChoosers c;
    c.folder = [&frame](const std::string& start) {
        wxDirDialog dialog(&frame, wxString::FromUTF8("选择文件夹"), wxString::FromUTF8(start));
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
    };
    c.file = [&frame](const std::string& title, const std::string& wildcard, bool save) {
        // Opening reuses the frame's file chooser, limited to one file; saving needs its own
        // dialog, which asks before overwriting.
        if (!save) {
            const std::vector<std::string> chosen = frame.ChooseFilesToOpen(title, wildcard, false);
            return chosen.empty() ? std::string() : chosen.front();
        }
        CFileDialog dialog(&frame, wxString::FromUTF8(title), wxString(), wxString(), wildcard,
                           wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
    };
    return c;
}

// The current object as a solved kinematic baseline; null (and said) otherwise.
CBaseline* CurrentSolvedBaseline() {
    auto* baseline = dynamic_cast<CBaseline*>(GetCurrentObject());
    // A baseline without records counts as unsolved. The cast also gives null for any other kind
    // of object, so both cases share one message.
    if (!baseline || baseline->GetRecordCount() == 0) {
        ShowMessageBox("请先选择已解算的动态基线", 1, false, false);
        return nullptr;
    }
    return baseline;
}

void OpenMrkMatch(CMainFrame& frame) {
    // A null result needs no message here, as CurrentSolvedBaseline has already shown one.
    if (CBaseline* baseline = CurrentSolvedBaseline()) {
        CDlgMrkMatch dialog(&frame, *baseline, GetProjectFolder(), Choosers(frame));
        dialog.ShowModal();
    }
}

void OpenPicMatch(CMainFrame& frame) {
    CBaseline* baseline = CurrentSolvedBaseline();
    if (!baseline) return;
    // Pictures are matched to marked points, so without points in the end file the dialog is not
    // opened at all.
    if (!baseline->EndFileHasPoints()) {
        ShowMessageBox("流动站观测文件中没有 Marker", 1, false, false);
        return;
    }
    CDlgPicMatch dialog(&frame, *baseline, GetProjectFolder(), Choosers(frame));
    dialog.ShowModal();
}

// "单点定位" of the tools menu: the current observation file's property
// sheet, turned to its averaged coordinates page.
void OpenAverageCoordinates(CMainFrame& frame) {
    auto* file = dynamic_cast<CObsFile*>(GetCurrentObject());
    if (!file) {
        ShowMessageBox("请先选择观测文件", 1, false, false);
        return;
    }
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    // Copied before the sheet opens, because the sheet may change the marker and the document
    // needs the old name to follow the renaming.
    const std::string oldMarker = file->GetMarkerName();
    // A result of zero or less ends here: nothing is renamed, marked as modified or repainted.
    if (RunObsFileSheet(doc, *file, 1) <= 0) return;
    doc->OnObjectRenamed(file, oldMarker, kNotifyMarkerRenamed);
    doc->SetModifiedFlag();
    ShowMessageBox(views::kFilePropertiesChanged, 1, false, false);
    // Comes last, so the panes repaint from a document that already knows the new name.
    frame.OnObjectChanged(doc, file, true, kHintRepaint);
}

}  // namespace

// Defines a command that the active view may handle before the frame does. An empty open function
// is allowed: the command then does nothing when there is no view or the view does not know it.
void DefineViewFirst(CMainFrame& frame, int id, std::function<void()> open) {
    frame.DefineCommand(id, true, [&frame, id, open = std::move(open)] {
        // One flag shared by all commands defined here. If the view's RunCommand leads back to
        // this handler, the second call finds the flag set, skips the view and goes to open;
        // without it the two would call each other endlessly.
        static bool handedBack = false;
        if (!handedBack) {
            if (CProjectView* view = frame.ActiveView()) {
                handedBack = true;
                const bool known = view->RunCommand(id);
                // Cleared before the result is tested, so the next command is offered to the view
                // again.
                handedBack = false;
                if (known) return;
            }
        }
        if (open) open();
    });
}

void DefineToolCommands(CMainFrame& frame) {
    DefineViewFirst(frame, cmd::kAnalyseObsFiles, [&frame] { OpenQualityAnalysis(frame); });
    DefineViewFirst(frame, cmd::kRinexConvert, [&frame] { OpenRinexConversion(frame); });
    DefineViewFirst(frame, cmd::kMrkMatch, [&frame] { OpenMrkMatch(frame); });
    DefineViewFirst(frame, cmd::kPicMatch, [&frame] { OpenPicMatch(frame); });
    // "删除选定" and "属性" of the edit menu: the active view deletes its
    // selected rows or opens the properties of its focused row.
    DefineViewFirst(frame, cmd::kDeleteSelected, nullptr);
    DefineViewFirst(frame, cmd::kObjectProperties, nullptr);
    // Defined directly on the frame, so the active view is not asked first.
    frame.DefineCommand(cmd::kAverageCoordinates, true, [&frame] { OpenAverageCoordinates(frame); });
    // Works on files picked in its dialog and needs neither a document nor a current baseline.
    frame.DefineCommand(cmd::kFlyDataMatch, false, [&frame] {
        CFlyDataProcessDlg dialog(&frame, Choosers(frame));
        dialog.ShowModal();
    });
}
