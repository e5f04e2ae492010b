// The trajectory report settings without their window: the output mode,
// format, height type, coordinate kind and the 27 column and report-part
// switches, which controls each mode and format leaves open, and the
// column mask OK packs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "processing/TrajectoryOutputSettings.h"

// Check box ids of mask bits 0-26.
inline constexpr std::array<int, 27> kColumnBoxIds = {
    1364, 1365, 1366, 1367, 1368, 1369, 1370, 1372, 1371, 1373, 1374, 1375, 1377, 1379,
    1380, 1382, 1381, 1383, 1384, 1386, 1385, 1387, 1390, 1391, 1392, 1393, 1394};
// Radio buttons of the output formats CSV, HTML, DXF, KML, GGA.
inline constexpr std::array<int, 5> kFormatRadioIds = {1360, 1361, 1363, 1378, 1395};
// Radio buttons "正常高" and "大地高".
inline constexpr int kNormalHeightId = 1388;
inline constexpr int kEllipsoidalHeightId = 1389;

// Which controls are open for input.
struct RouteReportControls {
    bool columns = true;         // column boxes, the coordinate kind and "细节..."
    bool referenceBox = true;    // "参考站位置", only for HTML
    std::array<bool, 5> formats{true, true, true, true, true};
    bool heights = false;
};

struct RouteReportSetupForm {
    int outputMode = kOutputEpochs;
    int coordinateKind = 0;
    int outputFormat = kFormatCsv;
    int heightType = 0;
    std::array<int, 27> columns{};  // one switch per mask bit

    static const std::vector<std::string>& ModeTexts();
    static const std::vector<std::string>& CoordinateTexts();
    static const std::vector<std::string>& ColumnCaptions();
    // "正常高" means heights reduced by the geoid (stored 1), "大地高" the
    // ellipsoidal heights as solved (stored 0).
    static int HeightTypeOfNormalHeight(bool normalHeightChosen) { return normalHeightChosen ? 1 : 0; }

    void Load(const TrajectoryOutputSettings& settings, int coordinateKind);
    // What the mode and format allow; a format the mode cannot write
    // becomes CSV.
    RouteReportControls UpdateControls();
    // The switches packed; bits 27-31 are always clear.
    uint32_t Mask() const;
    TrajectoryOutputSettings Settings() const;
};
