/*
 * Turns a text file of recorded positions into solution records for tests. Lines that are empty,
 * start with % or lack a readable field are passed over without an error, and the others become
 * records in file order. On the way the quality code is mapped to a solver type, and the
 * sexagesimal angles are turned into radians by the two helpers.
 */
#include "BaselineTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "platform/testing/TestData.h"

namespace mtest {

namespace {

// The magnitude is summed first and the sign of d applied last, so -10, 30, 0 gives -10.5 degrees
// and not -9.5.
double DmsToRad(int d, int m, double s) {
    const double deg = std::abs(d) + m / 60.0 + s / 3600.0;
    return (d < 0 ? -deg : deg) * std::numbers::pi / 180.0;
}

int SolverType(int q) {
    switch (q) {
    case 1: return 4;
    case 2: return 5;
    default: return 1;
    }
}

}  // namespace

std::vector<KinematicEpochSolution> ReadRtklibDmsPositions(const std::filesystem::path& path, int week) {
    std::vector<KinematicEpochSolution> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%') continue;
        std::istringstream f(line);
        std::string date, time;
        int latD = 0, latM = 0, lonD = 0, lonM = 0, q = 0, ns = 0;
        double latS = 0, lonS = 0, h = 0, sdn = 0, sde = 0;
        f >> date >> time >> latD >> latM >> latS >> lonD >> lonM >> lonS >> h >> q >> ns >> sdn >> sde;
        if (!f) continue;
        int hh = 0, mm = 0;
        double ss = 0;
        if (std::sscanf(time.c_str(), "%d:%d:%lf", &hh, &mm, &ss) != 3) continue;
        KinematicEpochSolution s;
        // Two values share one word: the satellite count in the upper 16 bits, the solver type in
        // the lower. With ns 7 and q 1 this gives 0x00070004.
        s.typeAndCount = static_cast<int32_t>((static_cast<uint32_t>(ns) << 16) | static_cast<uint32_t>(SolverType(q)));
        s.week = static_cast<uint16_t>(week);
        s.secondOfWeek = 6 * 86400.0 + hh * 3600.0 + mm * 60.0 + ss;  // the session is on a Saturday
        s.latitude = DmsToRad(latD, latM, latS);
        s.longitude = DmsToRad(lonD, lonM, lonS);
        s.height = h;
        s.rms = std::hypot(sdn, sde);
        for (auto& band : s.residuals)
            for (int16_t& v : band) v = -32768;
        out.push_back(s);
    }
    return out;
}

std::filesystem::path GeonetKinematicPositions() {
    return vtest::TestDataDir() / "static/geonet_0759_3040_2005/reference/rtklib242_kinematic_test.pos";
}

}  // namespace mtest
