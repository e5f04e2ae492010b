// Entries of the orbit store: one broadcast ephemeris with its 33-node
// position table, and one GLONASS ephemeris with its integration cache.
#pragma once

#include <cstdint>

#include "Basaltdll.h"

namespace basalt {

inline constexpr int kTableNodes = 33;            // 900 s apart, T - 4 h .. T + 4 h
inline constexpr double kNodeSpacing = 900.0;     // s
inline constexpr double kDefaultSystemOffset = 14.00000267;   // s, until the store sets it

struct tag_OrbitEntry {
    tag_ServerEphemeris eph;
    double roundedToe = 0.0;                      // toe rounded to a multiple of 900 s
    double nodeTime[kTableNodes] = {};            // s of week, system time
    double nodeX[kTableNodes] = {};
    double nodeY[kTableNodes] = {};
    double nodeZ[kTableNodes] = {};
    double timeOffset = kDefaultSystemOffset;     // s subtracted from GPS time (BDS, Galileo)
};

struct tag_GloOrbitEntry {
    tag_TeshGloEphemeris eph;
    int32_t cacheValid = 0;
    double cacheTime = 0.0;                       // s of the UTC(SU) day
    double cachePos[3] = {};                      // m
    double cacheVel[3] = {};                      // m/s
    double tolerance = 2e-8;
};

}  // namespace basalt
