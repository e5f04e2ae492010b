// The model part of the solver object: configuration, carriers, the orbit
// store, the single-point state and the caller's settings, with the
// computations that need only these: single point positions, station clocks
// and the epoch code solution.
#pragma once

#include <cstdint>

#include "Basaltdll.h"
#include "CarrierPlan.h"
#include "Epoch.h"
#include "Matrix.h"
#include "Orbit.h"
#include "SatelliteNumbering.h"
#include "XConfig.h"

namespace basalt {

struct ElevationAzimuthResult {
    bool ok = false;
    double elevation = -1.5707963267948966;   // rad
    double azimuth = 0.0;                     // rad
};

inline constexpr int kRowStoreColumns = 8;

class CStaticModel : public XConfig {
public:
    CStaticModel() = default;

    double SqrtGm() const { return modelConstants[1]; }

    /// True for an index of a system the mask enables: 1-37 GPS, 141-203
    /// BDS, 38-61 GLONASS, 71-106 Galileo; false for every other index.
    bool IsSystemEnabled(int sat) const;

    /// Elevation and azimuth of a satellite at t seen from `receiver` (no light time).
    ElevationAzimuthResult ElevationAzimuth(double t, const Xyz& receiver, int index);
    /// The same from the satellite's position at t (SatPosAt, no earth rotation yet).
    static ElevationAzimuthResult ElevationAzimuthOf(int index, const Xyz& satAtT, const Xyz& receiver);

    /// Least-squares code position of one station epoch. 1 with `out`
    /// filled; -1 without satellites or with at most four usable; -7004.
    int SinglePosition(tag_StaticEpoch& epoch, tag_SinglePosition& out);
    /// Adds the visibility counts of one epoch to `out`; always 1.
    int SinglePositionForAnalyse(const tag_StaticEpoch& epoch, tag_SinglePosition& out);

    /// Receiver clock offset of one station epoch from its code ranges;
    /// the number of satellites used, 0 when no system gives a consistent clock.
    int EstimateStationClock(double x, double y, double z, tag_StaticEpoch* epoch);
    /// Rover position from single-difference codes: 1 accepted, 0 not
    /// converged, -1 refused.
    int SolveDifferentialCode(CEpoch* d, double* sigma, int* used, int* rejected, double bx, double by, double bz,
                              double rx, double ry, double rz, double* position);
    /// Row of the worst observation by its normalised residual, or -1.
    int FindWorstResidual(int pass, const MATRIX* cofactor, int rows, int unknowns, double threshold,
                          const uint8_t* excluded, const double* weights, const double* residuals);
    /// Fits one common term to the phase changes of a between-epoch record;
    /// the number of observations used.
    int CheckTimeDifferences(CEpoch* delta, int* rejected, double* sigma, double* common);

    CCarrierPlan carriers;                     // carrier table and GLONASS channels
    double sppLastTime = -9999.0;              // s of week of the last single point position
    double sppIonoDelay[kSatTableSize] = {};   // smoothed ionosphere delay per satellite, m
    int32_t ionoOption = 0;
    int32_t tropoOption = 0;                   // 2: a zenith troposphere unknown
    COrbit orbit;
    tagSOLVEINFO settings{};                   // the caller's record, copied whole

    // Working storage of the residual search: design rows, redundancy
    // numbers and their update terms.
    double rowStore[kEpochSlots][kRowStoreColumns] = {};
    double redundancy[kEpochSlots] = {};
    double updateTerm[kEpochSlots] = {};
};

}  // namespace basalt
