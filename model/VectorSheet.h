// What the vector's property sheet shows and hands back: the general page
// (title, ends, the choosable solutions, use and variance factor) and one
// result page per solution row with its texts. The sheet itself belongs to
// the user interface; filling its pages and taking the user's choice back
// are the vector's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VectorGeneralPage {
    std::string title;
    std::string startPath;
    std::string endPath;
    std::string startMarker;
    std::string endMarker;
    // 0 (automatic), then the type of each solution row in row order.
    std::vector<uint16_t> choices;
    int chosenEntry = 0;    // the chosen solution type, 0 for automatic
    int chosenType = -1;    // the type in effect
    int used = 1;           // "参与基线处理及网平差"
    double varianceFactor = 1.0;  // "网平差方差因子"
};

struct VectorResultPage {
    int type = 0;
    uint8_t ratioMark = 0;       // set when the row has a ratio
    double startLatitude = 0.0;  // rad, for the position-error plot
    std::string rms, dX, dY, dZ, length;
    std::string horizontalDistance, heightDifference;
    std::string azimuth, elevation;
    std::string ratio;
};
