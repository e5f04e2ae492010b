// The height fitting: heights of the free network carried into the
// project's height system. Every adjusted station starts from its WGS-84
// height reduced by the project's geoid grid (or, without a grid, its
// ellipsoidal height in the local datum); the stations of known height fix
// a constant, plane or quadratic correction surface in north and east
// offsets from a reference station by weighted least squares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/TorvinDatum.h"
#include "processing/FreeNetworkAdjustment.h"

struct HeightFitSettings {
    FreeAdjustmentSettings free;
    COORDSYS_PARAM local;            // the project coordinate system on its own ellipsoid
    TORVIN_DATUM datum;              // its seven parameters carry WGS-84 into the local datum
    // The geodetic object's origin shift, computed once the free network
    // stands (it reads the origin station's adjusted position); none: zero.
    std::function<XYZ()> originShift;
    std::string geoidPath;           // a ".GRD" grid; none or unreadable: local heights
    int32_t heightModel = 2;         // 0 constant, 1 plane, 2 curved surface
    int32_t confidenceLevel = 1;     // 0, 1, 2 for 1, 2, 3 sigma
};

struct HeightFitResult {
    int32_t iterations = 0;
    double referenceFactor = 0.0;    // Omega over the redundancy, no square root
    int32_t coefficientCount = 0;    // 0 when no station has a known height
    std::string referenceStation;
    double coefficients[6] = {};     // terms 1, x, y, x y, x x, y y
};

// Number of surface terms for a height model and count of known heights.
int HeightTermCount(int32_t heightModel, int knownCount);

// Writes every adjusted station's fitted height and precision. Without a
// known height the result's fitting values keep theirs, the count becomes
// 0. Returns the free run's result: 0 when that was abandoned (nothing of
// this run is written). Leaves the local system installed. Known heights
// that do not spread across the plane (on one line) for a sloped surface,
// or a singular fit, throw int 30 before any height is written.
int32_t FitHeights(const AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors,
                   const HeightFitSettings& settings, FreeAdjustmentResult& freeResult, HeightFitResult& result);
