// The free 3D adjustment of the network of accepted static vectors on
// WGS-84: Cartesian corrections of the stations by least squares, the
// translation defect removed by bordering the normal equations with the
// three translation directions, a chi-square test of the misclosures and
// the covariances of stations and vectors in latitude, longitude, height.
// The geodetic object runs it between preparing and releasing the lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CoordSys.h"
#include "core/Coordinates.h"
#include "core/Matrix.h"

class CMyObjectSet;

// Which stations and vectors take part in a run. Adjusted vector k runs
// from station position startIndex[k] to endIndex[k] of stationIndex;
// station position j owns rows 3j..3j+2 of every matrix. 16-bit, as the
// lists always were.
struct AdjustmentLists {
    std::vector<uint16_t> endIndex, startIndex, stationIndex, vectorIndex;
    // Names of the usable vectors left out because a marker names no station.
    std::vector<std::string> leftOut;
};

// The status-bar progress of an adjustment run: a text and one step at a time.
class AdjustmentProgress {
public:
    virtual ~AdjustmentProgress() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual void StepIt() = 0;
};

// The chi-square flag of a run without redundancy: the test could not run.
inline constexpr int32_t kChiSquareNotTested = -1;

// Fills the lists from the usable vectors (mode 0 first clears every
// vector's free-used flag, mode 2 its 2D-used flag) and sets the
// in-network flag of the stations they join. The connectivity check runs
// first, unreported, and leaves no vector selected. A usable vector whose marker
// names no station is left out (named in lists.leftOut): it has no station
// to correct.
void PrepareAdjustmentLists(AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors, int32_t mode);
void EndAdjustmentLists(AdjustmentLists& lists);

// Shared by the adjustments on Cartesian corrections: the normal equations
// N, U (3n x 3n, 3n x 1, filled anew) of the adjusted vectors at the given
// ECEF positions (station position order), with the misclosure taken as
// (Xe - Xs) - observed; returns the weighted sum of squared misclosures.
// Each vector's covariance is scaled by (project scale x its own)².
double FormVectorNormals(const AdjustmentLists& lists, CMyObjectSet& vectors, const std::vector<XYZ>& positions,
                         double covarianceScale, MATRIX& N, MATRIX& U);
// The size of a normal matrix: its largest diagonal element, 1 when none
// is above zero. Rows bordered onto the normal equations (datum, held
// coordinates) are scaled by it, so that the pivot test of the inversion,
// relative to each row's size, sees every row on one footing whatever the
// size of the vectors' covariances.
double NormalSize(const MATRIX& N);
// The six values of station position j's block of q, and of the block
// between two station positions (the vector cross covariance).
void StationCovariance(const MATRIX& q, int j, double cov[6]);
void CrossCovariance(const MATRIX& q, int start, int end, double cov[6]);

struct FreeAdjustmentSettings {
    int32_t fixedPoint = 0;          // 0 none, k: station k-1 of the set keeps its approximate position
    double covarianceScale = 1.0;    // the project's scale of every vector's covariance
    double semiMajorAxis = 6378137.0;  // the project ellipsoid's, for the rotation to latitude/longitude
    COORDSYS_PARAM wgs84;            // the WGS-84 form of the project coordinate system
    AdjustmentProgress* progress = nullptr;  // none in batch runs
};

struct FreeAdjustmentResult {
    int32_t iterations = 0;
    int32_t degreesOfFreedom = 0;
    int32_t chiSquarePassed = 1;     // 1 passed, 0 failed, kChiSquareNotTested without redundancy
    double sigma0 = 0.0;
    int32_t done = 0;
};

// Returns 1 on success, 0 when no station takes part or the user abandons
// the run (too few vectors, or sigma0 above 100). q (3n x 3n) receives the covariance in latitude,
// longitude and height. Leaves the WGS-84 system installed. A singular
// network (parts no vector joins, a singular vector covariance) throws
// int 30 before any position is written.
int32_t SolveFreeNetwork(const AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors,
                         const FreeAdjustmentSettings& settings, FreeAdjustmentResult& result, MATRIX& q);
