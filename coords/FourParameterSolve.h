// The plane similarity transformation between the grids of two coordinate
// systems, solved from common points: a conversion origin (one of the
// points), the shift at it, a scale factor and a rotation about it.
//   x_t = x_to + k·(cos α·(x_s − x_so) − sin α·(y_s − y_so))
//   y_t = y_to + k·(sin α·(x_s − x_so) + cos α·(y_s − y_so))
// (x northing, y easting, α from north towards east). The shift is fixed by
// the origin point; k and α are fitted by least squares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "coords/CommonPoint.h"
#include "core/Coordinates.h"
#include "core/TorvinDatum.h"

struct FourParameterFit {
    int origin = 0;                                 // index of the conversion origin
    int partner = 0;                                // the point farthest from it
    double k = 1.0;                                 // scale factor
    double alpha = 0.0;                             // rotation, rad
    double rms = 0.0;                               // m
    // North and east residuals of every entry (0 for invalid ones), target
    // minus the transformed source point.
    std::vector<NEH> residuals;
};

// The fit over the entries flagged valid. Empty when there are fewer than two
// valid entries, when they coincide in either grid, when their geometry
// leaves the normal equations singular or the result is not finite.
std::optional<FourParameterFit> FitFourParameters(const std::vector<NEH>& source,
                                                  const std::vector<NEH>& target,
                                                  const std::vector<uint8_t>& valid);

struct FourParameterResult {
    FourParameterFit fit;
    std::string originName;
    double originX = 0.0, originY = 0.0;            // source grid, m
    std::string originLatitude, originLongitude;    // texts, precision 5
    double dx = 0.0, dy = 0.0;                      // m
    double kPpm = 0.0;                              // (k − 1)·1e6
    double aDegrees = 0.0;                          // −α in degrees
    bool logWritten = false;
};

// Converts the points by system A (source grid) and system B (target grid),
// fits and writes the log at logPath. The current coordinate system is the
// one before the call again when it returns. Empty without a log when the
// fit is refused.
std::optional<FourParameterResult> SolveFourParameterTransform(
    const std::vector<CommonPoint>& points, const TORVIN_DATUM& systemA,
    const TORVIN_DATUM& systemB, const std::string& logPath);

// The result page lines: origin name, origin x, origin y, rms, dx, dy, a, k.
std::vector<std::string> FourParameterResultTexts(const FourParameterResult& r);
