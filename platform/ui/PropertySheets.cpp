#include "platform/ui/PropertySheets.h"

namespace platform {

namespace {
// Installed once by the GUI at start-up, on the UI thread.
StationSheetHandler g_stationSheet;
}  // namespace

StationSheetHandler SetStationSheetHandler(StationSheetHandler handler) {
    StationSheetHandler previous = std::move(g_stationSheet);
    g_stationSheet = std::move(handler);
    return previous;
}

bool RunStationSheet(StationSheetData& data) { return g_stationSheet ? g_stationSheet(data) : false; }

}  // namespace platform
