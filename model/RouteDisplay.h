// The switches and colours by which the trajectory display shows epoch
// solutions: which solution types and which kinds of epochs are drawn, and
// the colour of each solution type. The route display settings that
// baselines and the map view keep (and the user edits) hand these to the
// epoch solutions; the defaults are those of a new project.
#pragma once

#include <cstdint>

struct RouteDisplay {
    int32_t showNames = 0;
    int32_t showAllEpochs = 1;
    int32_t showPointEpochs = 1;
    int32_t showLines = 1;
    int32_t showFixed = 1;
    int32_t showWideLane = 1;
    int32_t showFloat = 0;
    int32_t showCode = 0;  // single and differential code solutions
    int32_t showExtraWideLane = 1;
    int32_t showPoints = 1;        // a baseline's collected points ("点")
    int32_t coordinateFormat = 0;  // the epoch solution's coordinate type in export rows
    // COLORREF 0x00BBGGRR.
    uint32_t fixColour = 0x008000;
    uint32_t wideFixColour = 0;
    uint32_t floatColour = 0x0080FF;
    uint32_t extraWideColour = 0;
    uint32_t codeColour = 0x0000FF;

    // The colour of a solution type; black for types without one.
    uint32_t GetColourFor(int solutionType) const;
};
