// The coordinate conversion dialog, the coordinate-system manager and the
// parameter wizards on screen, each over its logic in ui/coords/dialogs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/TorvinDatum.h"

class CDatumLib;
class wxWindow;

namespace coordsui {

// Asks for a conversion file: to read (save false) or to write; empty when
// the user cancelled.
using ChooseConvertFile = std::function<std::string(bool save)>;

// "坐标转换" with the open project's coordinate system, or none.
void ShowConvertDlg(wxWindow* parent, const std::optional<TORVIN_DATUM>& projectDatum,
                    const ChooseConvertFile& choose);

// "坐标系管理" on the named system; the record the user confirmed, or
// nothing on Cancel. The library is read again either way.
std::optional<TORVIN_DATUM> ShowDatumManage(wxWindow* parent, const std::string& datumName, CDatumLib& library);

// The parameter wizards over the project folder (ending with a separator).
void SolveFourParameters(wxWindow* parent, const std::string& folder, CDatumLib& library);
void SolveSevenParameters(wxWindow* parent, const std::string& folder, CDatumLib& library);

}  // namespace coordsui
