#include "CoordsTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "coords/ProjectionDispatch.h"

namespace coordstest {

namespace {

std::vector<std::vector<double>> ReadCsv(const std::string& name, size_t columns) {
    std::ifstream in(FixturePath(name));
    if (!in) throw std::runtime_error("cannot open fixture " + FixturePath(name));
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
        if (row.size() != columns) throw std::runtime_error("bad fixture row: " + line);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

std::string FixturePath(const std::string& name) {
    return std::string(COORDS_FIXTURE_DIR) + "/" + name;
}

std::vector<ProjectionCase> ReadProjectionCases() {
    std::vector<ProjectionCase> cases;
    for (const auto& r : ReadCsv("projection_cases.csv", 14))
        cases.push_back({static_cast<int>(r[0]), r[1], r[2], r[3], r[4], r[5], r[6], r[7],
                         static_cast<int>(r[8]), static_cast<int>(r[9]), r[10], r[11], r[12],
                         r[13]});
    return cases;
}

std::vector<GeoidCase> ReadGeoidCases() {
    std::vector<GeoidCase> cases;
    for (const auto& r : ReadCsv("geoid_cases.csv", 3)) cases.push_back({r[0], r[1], r[2]});
    return cases;
}

void MakeCurrent(const ProjectionCase& c) {
    InstallProjectionDispatch();
    COORDSYS_PARAM p;
    p.a = p.projectionA = c.a;
    p.f = 1 / c.rf;
    p.projectionType = c.type;
    p.northFlag = p.eastFlag = 1;
    p.utmZone = c.zone;
    p.hemisphere = c.south;
    p.originLatitude = c.lat0Deg * kDeg;
    p.centralMeridian = c.lon0Deg * kDeg;
    p.falseNorthing = c.falseNorthing;
    p.falseEasting = c.falseEasting;
    p.scale = c.k;
    SetCoordinateSystem(p);
}

double GroundDistanceM(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kR = 6371000.0;
    const double dn = (lat2 - lat1) * kR;
    const double de = (lon2 - lon1) * kR * std::cos(lat1);
    return std::hypot(dn, de);
}

}  // namespace coordstest
