// The project's map extent: the north and east ranges the network map
// shows, the scale in pixels per map unit and the window it was fitted to.
// Objects receive it as their screen mapping.
#pragma once

#include <cstdint>

#include "model/MapRecords.h"

struct ProjectMapExtent {
    uint8_t valid = 0;
    int32_t reserved1 = 0;
    int32_t reserved2 = 1024;
    double minNorth = 0.0;
    double maxNorth = 0.0;
    double minEast = 0.0;
    double maxEast = 0.0;
    double scale = 100.0;
    int32_t mode = 0;
    // The fitted window (pixels): the map's south-west corner sits at its
    // left-bottom corner.
    int left = 0, bottom = 0;

    // Valid: widen the bounds to include the other's; else take it whole.
    void Merge(const ProjectMapExtent& other);
    void Merge(const MapExtent& objectExtent);
    double NorthSpan() const { return maxNorth - minNorth; }
    double EastSpan() const { return maxEast - minEast; }
    MapTransform Transform() const;
};
