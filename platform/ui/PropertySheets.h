// The property sheets that model objects open from their EditProperties:
// the object fills the data of the pages, the installed sheet shows them
// and gives back what the user confirmed. The GUI installs wx sheets;
// tests install scripted ones; without one every sheet answers "cancelled".
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A station's sheet: the initial position page, the known coordinates page
// and the result pages that have something to show.
struct StationSheetData {
    std::string name;
    // Initial position (radians, radians, metres), editable.
    std::array<double, 3> approx{};
    // Known coordinates: kind 0 xy, 1 xyH, 2 H, 3 BLH, 4 BL, 5 XYZ; the
    // values (angles in radians), their standard errors, the constraint.
    int knownKind = 0;
    std::array<double, 3> known{};
    std::array<double, 3> knownErrors{};
    int constrain = 0;
    // Read-only result pages, as texts (empty page: not shown).
    struct ResultPage {
        std::string caption;
        std::vector<std::pair<std::string, std::string>> fields;  // label, text
    };
    std::vector<ResultPage> results;
    // The defaults of the known page by kind (the "默认" button), computed
    // by the station from its position and the project's system.
    std::function<std::array<double, 3>(int kind)> defaults;
};

using StationSheetHandler = std::function<bool(StationSheetData&)>;

// Installs a handler and returns the previous one.
StationSheetHandler SetStationSheetHandler(StationSheetHandler handler);
// True when the user confirmed the sheet (the data then holds the edits).
bool RunStationSheet(StationSheetData& data);

}  // namespace platform
