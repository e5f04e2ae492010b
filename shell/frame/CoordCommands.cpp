/*
 * Connects the coordinate conversion, the coordinate-system manager and the two parameter solvers
 * to the frame's commands, and lets other callers pick a datum by name. The handlers ask the frame
 * for the project and the libraries each time they run, so they follow whichever project is active
 * then. After the manager is accepted, its result is applied to the open project, if there is one.
 */
#include "shell/frame/CoordCommands.h"

#include <wx/filename.h>

#include "controls/FileDialog.h"
#include "ui/coords/dialogs/CoordDialogs.h"
#include "ui/coords/CoordDialogsUi.h"
#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "processing/Geodetic.h"
#include "shell/app/AppServices.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"

namespace {

// Files from Windows say ".TXT", files made here often ".txt".
constexpr const char* kConvertFileFilter = "Vestrel坐标转换文件(*.TXT)|*.TXT;*.txt";

// An empty string means the user cancelled, in either direction. Saving adds TXT only to a path
// that has no extension: "points" becomes "points.TXT", while "points.dat" stays as it is.
std::string ChooseConvertFile(CMainFrame& frame, bool save) {
    if (!save) {
        const std::vector<std::string> files = frame.ChooseFilesToOpen("打开", kConvertFileFilter, false);
        return files.empty() ? std::string() : files.front();
    }
    CFileDialog dialog(&frame, wxString::FromUTF8("保存"), wxFileName::GetCwd(), wxEmptyString, kConvertFileFilter,
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    wxFileName path(dialog.GetPath());
    if (!path.HasExt()) path.SetExt("TXT");
    return path.GetFullPath().utf8_string();
}

// Works without a project too: the datum then stays empty and the dialog still opens.
void ConvertCoordinates(CMainFrame& frame) {
    std::optional<TORVIN_DATUM> projectDatum;
    if (CVestrelDoc* doc = frame.GetActiveProjectDocument(); doc && doc->GetGeodetic())
        projectDatum = doc->GetGeodetic()->GetDatum();
    coordsui::ShowConvertDlg(&frame, projectDatum, [&frame](bool save) { return ChooseConvertFile(frame, save); });
}

// Cancelling leaves the project as it was. The preset name is asked for even with no project open,
// so ManagerPresetName has to accept a null document.
void ManageCoordinateSystems(CMainFrame& frame) {
    if (!frame.DatumLib() || !frame.TemplateLib()) return;
    CVestrelDoc* doc = frame.GetActiveProjectDocument();
    const std::string preset = ManagerPresetName(doc, *frame.TemplateLib());
    if (!coordsui::ShowDatumManage(&frame, preset, *frame.DatumLib())) return;
    if (!doc) return;
    ApplyManagedCoordSystem(*doc, *frame.TemplateLib(), *frame.DatumLib());
    ShowMessageBox(kCoordSysChangedText, 0, false, false);
}

}  // namespace

void DefineCoordCommands(CMainFrame& frame) {
    frame.DefineCommand(cmd::kConvertCoordinates, false, [&frame] { ConvertCoordinates(frame); });
    frame.DefineCommand(cmd::kCoordSystemManager, false, [&frame] { ManageCoordinateSystems(frame); });
    frame.DefineCommand(cmd::kFourParameters, false, [&frame] {
        if (frame.DatumLib()) coordsui::SolveFourParameters(&frame, GetPathOfProjectValue(), *frame.DatumLib());
    });
    frame.DefineCommand(cmd::kSevenParameters, false, [&frame] {
        if (frame.DatumLib()) coordsui::SolveSevenParameters(&frame, GetPathOfProjectValue(), *frame.DatumLib());
    });
}

// The template editor, the new-project dialog and the import's datum offer
// pick a coordinate system in the manager.
// The import asks from its worker: the manager opens on the UI thread.
bool CMainFrame::ChooseDatum(const std::string& name, std::string& chosen) {
    if (!DatumLib()) return false;
    std::optional<TORVIN_DATUM> datum;
    // The lambda writes to a local of the calling thread, so the call must not return before the
    // dialog has closed; the test below relies on it. On cancel `chosen` keeps its old value.
    CallOnUiThread([&] { datum = coordsui::ShowDatumManage(this, name, *DatumLib()); });
    if (!datum) return false;
    chosen = datum->name.Str();
    return true;
}
