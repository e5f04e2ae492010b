// The constrained 3D adjustment: the network of vectors held on the known
// latitudes, longitudes and heights of some of its stations by hard
// conditions (Lagrange multipliers bordering the normal equations), on
// WGS-84 in Cartesian corrections. It first runs the free adjustment again
// from the positions the previous step left.
#pragma once

#include <cstdint>

#include "processing/FreeNetworkAdjustment.h"

struct Constrained3DResult {
    int32_t iterations = 0;
    double sigma0 = 0.0;
    int32_t done = 0;  // 1 when it ran with conditions, 0 when no station gave one
};

// flattening is the project ellipsoid's (with settings.semiMajorAxis) for
// the radii of the conditions. Writes every adjusted station's constrained
// 3D position and covariance (the free covariance scaled by this run's
// sigma0²) and every vector's cross covariance; without any condition it
// writes nothing of its own. Returns the free run's result: 0 when that was
// abandoned (then nothing of this run is written).
int32_t AdjustConstrained3D(const AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors,
                            const FreeAdjustmentSettings& settings, double flattening,
                            FreeAdjustmentResult& freeResult, Constrained3DResult& result);
