// Rows of the baseline report that the fixing passes leave behind: the
// ambiguity tables and the solution summaries. Full tables take no further
// rows, silently, as the report's readers expect.
#pragma once

#include <cstdint>

#include "Basaltdll.h"
#include "Geodesy.h"
#include "GroundMark.h"
#include "Matrix.h"

namespace basalt {

inline constexpr int kSummaryCapacity = 5;
inline constexpr int kAmbiguityTableDCapacity = 300;
inline constexpr int kAmbiguityTableECapacity = 600;
/// Processing mode whose ambiguities go to table D; mode 4 gives two rows
/// (first and second carrier) per satellite.
inline constexpr int kModeTableD = 5;
inline constexpr int kModeTwoCarriers = 4;
/// The ionosphere-parameter strategy: both carriers with one ionosphere
/// delay per satellite, for short sessions.
inline constexpr int kModeIonoParam = 8;

/// Ambiguity rows of one search. `satellites` holds the n satellites of all
/// groups in group order; the per-ambiguity arrays hold n values (2n in mode
/// 4, the second carrier after the first; a second-carrier row takes the
/// flag of its satellite's first-carrier ambiguity). The sigma of ambiguity k is the
/// square root of diagonal element offset + k of `inverse` (negative taken
/// as 0) times `sigma`. Throws 30 when that element lies outside `inverse`.
void RecordAmbiguities(tag_BaselineReport& report, int mode, int n, const int* satellites, const double* floatValues,
                       const double* best, const double* second, const int* flags, int offset, double sigma,
                       const MATRIX& inverse);

/// One solution summary as the report holds it.
struct SolutionSummaryRow {
    int32_t kind = 0;        // 1 float, 2 fixed of the final pass; 3 float, 4 fixed of the wide-lane pass
    int32_t satellites = 0;
    int32_t accepted = 0;
    int32_t rejected = 0;
    double sigmaM = 0.0;
    double tropoM = 0.0;     // the troposphere unknown
    Xyz delta;               // rover mark minus base mark, ECEF, m
    double lengthM = 0.0;
    GroundMark base, rover;
    double qxx = 0.0, qxy = 0.0, qxz = 0.0, qyy = 0.0, qyz = 0.0, qzz = 0.0;
};

/// Antenna positions (ECEF, m) and heights (m) of the two stations.
struct StationAntennas {
    Xyz base, rover;
    double baseHeightM = 0.0, roverHeightM = 0.0;
};

/// Appends the summary row of a solution: marks under the antennas, the
/// baseline between them and the position block (rows and columns 0..2) of
/// the inverted normal matrix. Throws 30 when `inverse` is smaller than 3 x 3.
void RecordSolution(tag_BaselineReport& report, int kind, int satellites, int accepted, int rejected, double sigmaM,
                    double tropoM, const StationAntennas& antennas, const MATRIX& inverse);

/// Appends the row; nothing happens once the report holds five.
void AddSolutionRow(tag_BaselineReport& report, const SolutionSummaryRow& row);

}  // namespace basalt
