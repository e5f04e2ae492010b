// The spatial similarity transformation between the Cartesian coordinates
// of two coordinate systems, solved from common points in one linear least
// squares step:
//   X_t = X + DX + εZ·Y − εY·Z + m·X
//   Y_t = Y + DY + εX·Z − εZ·X + m·Y
//   Z_t = Z + DZ + εY·X − εX·Y + m·Z
// the convention in which XYZ::SevenParamTransform applies a datum record's
// shifts (m), rotations (arc-seconds) and scale difference.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "coords/CommonPoint.h"
#include "core/Coordinates.h"
#include "core/TorvinDatum.h"

inline constexpr double kArcSecondsPerRadian = 206264.8062471;

struct SevenParameterFit {
    double dX = 0.0, dY = 0.0, dZ = 0.0;            // m
    double eX = 0.0, eY = 0.0, eZ = 0.0;            // arc-seconds
    double k = 0.0;                                 // scale difference; the factor is 1 + k
    double rms = 0.0;                               // m
    // Target minus the transformed source point, per entry (0 for invalid ones).
    std::vector<XYZ> residuals;
};

// The fit over the entries flagged valid. Empty when fewer than three valid
// entries are given, when their source points lie on one line (or coincide),
// when the normal matrix is singular or the result is not finite.
std::optional<SevenParameterFit> FitSevenParameters(const std::vector<XYZ>& source,
                                                    const std::vector<XYZ>& target,
                                                    const std::vector<uint8_t>& valid);

struct SevenParameterResult {
    SevenParameterFit fit;
    bool logWritten = false;
};

// Converts the points by system A (source) and system B (target), each on its
// own ellipsoid and projection, fits and writes the log at logPath. The
// current coordinate system is the one before the call again when it
// returns. Empty without a log when the fit is refused.
std::optional<SevenParameterResult> SolveSevenParameterTransform(
    const std::vector<CommonPoint>& points, const TORVIN_DATUM& systemA,
    const TORVIN_DATUM& systemB, const std::string& logPath);

// The result page lines: DX, DY, DZ, EX, EY, EZ, k, rms.
std::vector<std::string> SevenParameterResultTexts(const SevenParameterFit& f);
