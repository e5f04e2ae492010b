// The records through which project objects meet the network map view:
// the drawing flags kept in the project configuration, the screen mapping
// handed to every object after a zoom or pan, and the extent an object
// reports for the view's zoom to the whole project.
#pragma once

#include <cstdint>

// 32-bit mask kept in the project configuration. Bits 31 and 30 say which
// objects of the enabled classes are drawn; the class bits enable a class.
using MapDrawFlags = uint32_t;

inline constexpr MapDrawFlags kDrawAllObjects = 0x80000000u;    // bit 31
inline constexpr MapDrawFlags kDrawSelectedOnly = 0x40000000u;  // bit 30
inline constexpr MapDrawFlags kDrawNoObjects = 0x20000000u;     // bit 29: neither of the two above
inline constexpr MapDrawFlags kDrawArrows = 0x1u;
inline constexpr MapDrawFlags kDrawHeightErrors = 0x2u;
inline constexpr MapDrawFlags kDrawErrorEllipses = 0x4u;
inline constexpr MapDrawFlags kDrawVectors = 0x8u;
inline constexpr MapDrawFlags kDrawBaselinesFromBase = 0x40u;
inline constexpr MapDrawFlags kDrawBaselines = 0x80u;
inline constexpr MapDrawFlags kDrawStations = 0x800u;
inline constexpr MapDrawFlags kDrawVectorArrows = 0x2000u;
inline constexpr MapDrawFlags kDrawScaleBar = 0x4000000u;
inline constexpr MapDrawFlags kDrawGrid = 0x8000000u;

// Maps the two map coordinates (north = latitude, east = longitude, both in
// radians for model objects) to screen pixels:
//   x = screenX + trunc((east - originEast) * scale)
//   y = screenY - trunc((north - originNorth) * scale)
struct MapTransform {
    double originNorth = 0.0;
    double originEast = 0.0;
    double scale = 1.0;  // pixels per map unit
    int screenX = 0;
    int screenY = 0;
};

// What an object covers on the map; the view unites the valid extents.
struct MapExtent {
    int valid = 0;
    double minNorth = 0.0;
    double maxNorth = 0.0;
    double minEast = 0.0;
    double maxEast = 0.0;
};
