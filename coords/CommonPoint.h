// One common point of the transformation solvers: a point known in two
// coordinate systems, each side typed as latitude/longitude/height, grid
// coordinates or Cartesian coordinates, and the readers of those texts.
#pragma once

#include <cstdint>
#include <string>

#include "core/Coordinates.h"

enum CommonPointKind : uint8_t {
    kCommonPointBLH = 0,                            // latitude, longitude, height
    kCommonPointXYH = 1,                            // grid northing, easting, height
    kCommonPointXYZ = 2,                            // Cartesian X, Y, Z
};

struct CommonPoint {
    std::string name;
    uint8_t valid = 1;                              // 0: carried in the list and the log only
    uint8_t kindA = kCommonPointBLH;                // any unknown code counts as BLH
    uint8_t kindB = kCommonPointBLH;
    std::string a1, a2, a3;
    std::string b1, b2, b3;
};

// The kind a code stands for; unknown codes read as BLH.
CommonPointKind CommonPointKindOf(uint8_t code);
// "BLH", "xyH" or "XYZ".
const char* CommonPointKindWord(uint8_t code);
// The name's first whitespace-delimited word.
std::string CommonPointLogName(const std::string& name);

// A side's texts in the current coordinate system: as a grid point, and as
// a Cartesian point on the current ellipsoid. Numbers that do not parse read
// as 0; the height reads as 0 when empty or unreadable.
NEH CommonPointGrid(uint8_t kind, const std::string& t1, const std::string& t2,
                    const std::string& t3);
XYZ CommonPointCartesian(uint8_t kind, const std::string& t1, const std::string& t2,
                         const std::string& t3);
