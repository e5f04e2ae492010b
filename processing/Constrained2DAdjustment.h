// The constrained 2D adjustment: the free network carried into the local
// datum and onto the project grid, then its grid north, east and height
// corrected with the vectors as Cartesian observations, the stations of
// known grid coordinates entering as weighted observations and a 2D
// similarity (rotation and/or scale) absorbing the difference between the
// known coordinates' frame and the free network's grid. The reference
// known station is held in all three coordinates. It first runs the free
// adjustment again from the positions the previous step left.
#pragma once

#include <cstdint>
#include <functional>

#include "core/TorvinDatum.h"
#include "processing/FreeNetworkAdjustment.h"

struct Constrained2DSettings {
    FreeAdjustmentSettings free;
    COORDSYS_PARAM local;    // the project coordinate system on its own ellipsoid and grid
    TORVIN_DATUM datum;      // its seven parameters carry WGS-84 into the local datum
    // The geodetic object's origin shift, computed once the free network
    // stands (it reads the origin station's adjusted position); none: zero.
    std::function<XYZ()> originShift;
    int32_t model = 0;       // 0 rotation + scale, 1 rotation, 2 scale (translation always)
};

struct Constrained2DResult {
    int32_t model = 0;       // the settings' model, 0 when it was out of range
    int32_t iterations = 0;  // passes run + 1
    double sigma0 = 0.0;
    // The similarity from the free network's grid to the known frame, about
    // the reference: the report prints (scale - 1) in ppm.
    double scale = 1.0;      // factor
    double rotation = 0.0;   // rad
    double translationNorth = 0.0, translationEast = 0.0;  // m, known minus grid at the reference
    int32_t done = 0;        // 1 when it ran; 0 without a known grid station
};

// Writes every adjusted station's 2D north, east and covariance, every
// listed vector's 2D-used flag and 2D cross covariance. Without a known
// grid station (done = 0) nothing of this run is written; the caller tells
// the user. Returns the free run's result: 0 when that was abandoned (then
// only the similarity is reset). Leaves the local system installed after a
// run that got past the free adjustment.
int32_t AdjustConstrained2D(const AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors,
                            const Constrained2DSettings& settings, FreeAdjustmentResult& freeResult,
                            Constrained2DResult& result);
