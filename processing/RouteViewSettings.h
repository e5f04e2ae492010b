// How kinematic trajectories are shown and exported: the coordinate format
// of lists and reports, which parts of a route and which solution types are
// drawn, an optional thinning filter and the colour of each solution type.
// The document keeps one for the project and every kinematic baseline its own.
#pragma once

#include <cstdint>

#include "model/RouteDisplay.h"

namespace platform {
class Archive;
}

// What GetFilter answers.
enum RouteFilter : int {
    kRouteFilterNone = 0,
    kRouteFilterNamed = 1,     // only epochs with a name
    kRouteFilterTime = 2,      // one epoch per time interval (s)
    kRouteFilterDistance = 3,  // one epoch per distance interval (m)
    kRouteFilterRecord = 4,    // every n-th epoch
};

struct RouteViewSettings {
    RouteViewSettings() { SetDefaults(); }

    // Every field except the colours, which keep their values.
    void SetDefaultsExceptColours();
    void SetDefaults();

    // The 80-byte block: always written; read only from version 1 on. The
    // colours are not part of it.
    void Serialize(platform::Archive& ar, int version);

    // The thinning filter in force, with its interval in value.
    int GetFilter(double* value) const;
    // The colour of a solution type (0x00BBGGRR); black for other types.
    uint32_t GetColour(int solutionType) const;
    // The switches and colours the epoch solutions draw with.
    RouteDisplay GetDisplay() const;

    int32_t coordinateFormat;  // 0 latitude/longitude, 1 projection, 2 relative 2D, 3 relative distance, 4 XYZ
    int32_t showPoint;
    int32_t showPointEpoch;
    int32_t showLine;
    int32_t showName;
    int32_t showAllEpochs;
    int32_t showFixed;
    int32_t showWideLane;
    int32_t showFloat;
    int32_t showPseudorange;
    int32_t showExtraWide;
    int32_t filterOn;
    int32_t filterByTime;
    int32_t filterByDistance;
    int32_t filterByRecord;
    int32_t filterMarked;
    int32_t timeIntervalS;
    double distanceIntervalM;
    int32_t recordInterval;
    uint32_t colourFix;
    uint32_t colourWideFix;
    uint32_t colourFloat;
    uint32_t colourExtraWide;
    uint32_t colourSingle;  // single and differential code solutions
};
