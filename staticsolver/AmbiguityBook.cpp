/*
 * Fills the report's fixed-size tables with ambiguity rows and solution summaries.
 * RecordAmbiguities builds each row through MakeRow and sends it to table D or table E according
 * to the mode; RecordSolution builds a summary and passes it to AddSolutionRow. Each table is a
 * set of parallel arrays with its own row count in the report, and that count is also the next
 * free index. Rows are built before the capacity is looked at, so a matrix that is too small
 * throws even when the table is already full.
 */
#include "AmbiguityBook.h"

#include <cmath>

#include "SearchHelpers.h"
#include "Truncation.h"

namespace basalt {
namespace {

double DiagonalAt(const MATRIX& m, int k)
{
    if (k < 0 || k >= m.Rows() || k >= m.Cols()) throw kMatrixSizeError;
    return m[k][k];
}

// Here `best` and `second` are offsets from the rounded float value; only `bestInt` holds the
// whole ambiguity.
struct AmbiguityRow {
    uint8_t sat, flag;
    int32_t best, second, bestInt;
    double value, sigma;
};

AmbiguityRow MakeRow(int sat, double value, double best, double second, int flag, double variance, double sigma)
{
    const double rounded = RoundToWhole(value);
    // A negative variance would make the square root NaN, so it counts as zero.
    const double q = variance < 0.0 ? 0.0 : variance;
    // The search hands its integers back through the decorrelation as
    // doubles a hair off the whole number (15146.9999...): truncated, the
    // candidate would read one below itself.
    const double bestWhole = RoundToWhole(best), secondWhole = RoundToWhole(second);
    // Satellite and flag are kept in 8 bits, so only 0 to 255 come through unchanged.
    return {uint8_t(sat), uint8_t(flag), TruncToInt32(bestWhole - rounded), TruncToInt32(secondWhole - rounded),
            TruncToInt32(bestWhole), value, std::sqrt(q) * sigma};
}

void AddToTableD(tag_BaselineReport& r, const AmbiguityRow& row)
{
    // The count is checked at both ends because it becomes an array index: with 299 rows the new
    // one goes to index 299, and the next call returns without writing.
    if (r.ambRows5 < 0 || r.ambRows5 >= kAmbiguityTableDCapacity) return;
    const int k = r.ambRows5++;
    r.amb5Sat[k] = row.sat;
    r.amb5Flag[k] = row.flag;
    r.amb5Best[k] = row.best;
    r.amb5Second[k] = row.second;
    r.amb5BestInt[k] = row.bestInt;
    r.amb5Float[k] = row.value;
    r.amb5Sigma[k] = row.sigma;
}

void AddToTableE(tag_BaselineReport& r, const AmbiguityRow& row)
{
    if (r.ambRows < 0 || r.ambRows >= kAmbiguityTableECapacity) return;
    const int k = r.ambRows++;
    r.ambSat[k] = row.sat;
    r.ambFlag[k] = row.flag;
    r.ambBest[k] = row.best;
    r.ambSecond[k] = row.second;
    r.ambBestInt[k] = row.bestInt;
    r.ambFloat[k] = row.value;
    r.ambSigma[k] = row.sigma;
}

SolutionSummaryRow MakeSolutionRow(int kind, int satellites, int accepted, int rejected, double sigmaM, double tropoM,
                                    const StationAntennas& antennas, const MATRIX& inverse)
{
    // Checked before any element is read, so the position block below is always within the matrix.
    if (inverse.Rows() < 3 || inverse.Cols() < 3) throw kMatrixSizeError;
    SolutionSummaryRow row;
    row.kind = kind;
    row.satellites = satellites;
    row.accepted = accepted;
    row.rejected = rejected;
    row.sigmaM = sigmaM;
    row.tropoM = tropoM;
    row.base = GroundMarkOf(antennas.base, antennas.baseHeightM);
    row.rover = GroundMarkOf(antennas.rover, antennas.roverHeightM);
    // Rover minus base, taken between the ground marks and not the antennas, so the antenna
    // heights already count in the length.
    row.delta = Minus(row.rover.xyz, row.base.xyz);
    row.lengthM = Norm(row.delta);
    // Six elements from the upper triangle stand for the symmetric block. They are copied as they
    // are, not scaled by sigmaM.
    row.qxx = inverse[0][0];
    row.qxy = inverse[0][1];
    row.qxz = inverse[0][2];
    row.qyy = inverse[1][1];
    row.qyz = inverse[1][2];
    row.qzz = inverse[2][2];
    return row;
}

}  // namespace

void RecordAmbiguities(tag_BaselineReport& report, int mode, int n, const int* satellites, const double* floatValues,
                       const double* best, const double* second, const int* flags, int offset, double sigma,
                       const MATRIX& inverse)
{
    // A satellite's second-carrier row (ambiguity n + i) shares its satellite
    // and flag with the first-carrier row; values, candidates and variance
    // are its own.
    auto row = [&](int i, int k) {
        // `k` picks both the array entry and the diagonal element: with n = 5 and offset 3, the
        // second-carrier row of satellite 2 has k = 7 and reads diagonal element 10.
        return MakeRow(satellites[i], floatValues[k], best[k], second[k], flags[i], DiagonalAt(inverse, offset + k),
                       sigma);
    };
    // A table D pass leaves the kind recorded by an earlier pass in place.
    if (mode != kModeTableD) report.ambLastKind = uint8_t(mode);
    for (int i = 0; i < n; ++i) {
        if (mode == kModeTableD) {
            AddToTableD(report, row(i, i));
        } else {
            AddToTableE(report, row(i, i));
            // The input holds all first carriers and then all second ones, but the table gets them
            // in pairs, satellite by satellite. With one slot left, the first-carrier row is kept
            // and its partner dropped.
            if (mode == kModeTwoCarriers) AddToTableE(report, row(i, n + i));
        }
    }
}

void AddSolutionRow(tag_BaselineReport& r, const SolutionSummaryRow& row)
{
    // The first five summaries stay and later ones are dropped, so the order of calls decides
    // which solutions the report shows.
    if (r.summaryRows < 0 || r.summaryRows >= kSummaryCapacity) return;
    const int k = r.summaryRows++;
    r.summaryKind[k] = row.kind;
    r.summarySats[k] = row.satellites;
    r.summaryAccepted[k] = row.accepted;
    r.summaryRejected[k] = row.rejected;
    r.summarySigma0M[k] = row.sigmaM;
    r.summaryTropoM[k] = row.tropoM;
    r.summaryDx[k] = row.delta.x;
    r.summaryDy[k] = row.delta.y;
    r.summaryDz[k] = row.delta.z;
    r.summaryLength[k] = row.lengthM;
    r.summaryBaseLat[k] = row.base.blh.lat;
    r.summaryBaseLon[k] = row.base.blh.lon;
    r.summaryBaseHeight[k] = row.base.blh.h;
    r.summaryRoverLat[k] = row.rover.blh.lat;
    r.summaryRoverLon[k] = row.rover.blh.lon;
    r.summaryRoverHeight[k] = row.rover.blh.h;
    r.summaryBaseX[k] = row.base.xyz.x;
    r.summaryBaseY[k] = row.base.xyz.y;
    r.summaryBaseZ[k] = row.base.xyz.z;
    r.summaryRoverX[k] = row.rover.xyz.x;
    r.summaryRoverY[k] = row.rover.xyz.y;
    r.summaryRoverZ[k] = row.rover.xyz.z;
    r.summaryQXX[k] = row.qxx;
    r.summaryQXY[k] = row.qxy;
    r.summaryQXZ[k] = row.qxz;
    r.summaryQYY[k] = row.qyy;
    r.summaryQYZ[k] = row.qyz;
    r.summaryQZZ[k] = row.qzz;
}

void RecordSolution(tag_BaselineReport& report, int kind, int satellites, int accepted, int rejected, double sigmaM,
                    double tropoM, const StationAntennas& antennas, const MATRIX& inverse)
{
    AddSolutionRow(report, MakeSolutionRow(kind, satellites, accepted, rejected, sigmaM, tropoM, antennas, inverse));
}

}  // namespace basalt
