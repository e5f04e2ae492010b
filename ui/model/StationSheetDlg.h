// The station's property sheet on screen: the initial position page, the
// known point coordinates page and the read-only result pages.
#pragma once

namespace platform {
struct StationSheetData;
}
class wxWindow;

namespace modelui {

// Shows the sheet modally over `parent`; true on OK with the edits in data.
bool ShowStationSheet(wxWindow* parent, platform::StationSheetData& data);

// Installs the wx sheets as the model's property sheets (start-up).
void InstallPropertySheets();
void InstallVectorSheet();

}  // namespace modelui
