// The values of the vector's two property pages without their windows: the
// general page "基线属性" (ends, the solution the adjustment uses, taking
// part, variance factor) and one "Baseline Solution" page per solution row
// (its texts and the four curve switches of the position-error plot).
#pragma once

#include <string>
#include <vector>

#include "model/VectorSheet.h"

// CBlPropertyPage1's values.
struct BlPropertyPage1Form {
    std::string title;         // the sheet's title while the page shows
    std::string startFile;     // "起点文件:"
    std::string endFile;       // "终点文件:"
    std::string startStation;  // "起始站点:"
    std::string endStation;    // "终止站点:"
    std::vector<int> codes;    // the offered solution type codes, 0 (automatic) first
    std::vector<std::string> names;  // their names, as the list shows them
    int selection = 0;         // index into codes
    int chosenCode = 0;
    int takePart = 1;          // "参与基线处理及网平差"
    double varianceFactor = 1.0;  // "网平差方差因子", 0.1..100

    void Load(const VectorGeneralPage& page);
    // The factor typed into the page: empty when taken, else the range or
    // number message (the page then stays open and nothing is written).
    std::string TakeFactorText(const std::string& text);
    // The chosen entry's code, the switch and the factor into the page data.
    void Store(VectorGeneralPage& page) const;
};

// CBlResultPage's values.
struct BlResultPageForm {
    int solutionType = 0;
    bool hasSolution = false;
    std::string tabTitle;  // the name of the solution type
    // The statics of the page by control id, in page order.
    std::vector<std::pair<int, std::string>> texts;
    // "东", "北", "高", "RMS": the curves of the position-error plot.
    bool east = true, north = true, height = true, rms = true;

    void Load(const VectorResultPage& page);
    // The text of one static (empty for an id the page does not show).
    std::string TextOf(int id) const;
    // A curve check button was clicked: its switch flips (ids 1218, 1238,
    // 1239, 1240); false for any other id.
    bool Flip(int checkId);
    bool IsOn(int checkId) const;
};

// Control ids of the two pages.
namespace vecpage {
inline constexpr int kStartFile = 1268, kEndFile = 1275, kStartStation = 1093, kEndStation = 1094;
inline constexpr int kSolution = 1104, kTakePart = 1105, kVarianceFactor = 1179;
inline constexpr int kDx = 1098, kDy = 1099, kDz = 1100, kRms = 1102, kSlant = 1103, kHorizontal = 1142;
inline constexpr int kHeightDifference = 1143, kTypeName = 1144, kAzimuth = 1145, kElevation = 1146,
                     kRatio = 1147;
inline constexpr int kEast = 1218, kNorth = 1238, kHeight = 1239, kCurveRms = 1240;
}  // namespace vecpage
