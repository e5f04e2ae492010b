// Helpers of the coordinate tests: the committed PROJ reference tables and
// a one-call way to make a projection current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CoordSys.h"

namespace coordstest {

inline constexpr double kDeg = 3.141592653589793 / 180;

// One row of projection_cases.csv: a projection, a point and PROJ's grid values.
struct ProjectionCase {
    int type;
    double a, rf, lat0Deg, lon0Deg, k, falseEasting, falseNorthing;
    int zone, south;
    double latDeg, lonDeg, northM, eastM;
};

// One row of geoid_cases.csv: PROJ's EGM96 undulation at a point.
struct GeoidCase {
    double latDeg, lonDeg, undulationM;
};

std::string FixturePath(const std::string& name);
std::vector<ProjectionCase> ReadProjectionCases();
std::vector<GeoidCase> ReadGeoidCases();

// Installs the dispatch and makes the row's projection current, both axes
// the usual way round (sign flags 1).
void MakeCurrent(const ProjectionCase& c);

// Ground distance in metres between two nearby geodetic points (radians).
double GroundDistanceM(double lat1, double lon1, double lat2, double lon2);

}  // namespace coordstest
