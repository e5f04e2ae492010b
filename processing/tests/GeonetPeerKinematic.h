// The peer's kinematic fixes of the whole GEONET pair: rnx2rtkp (RTKLIB,
// independent of this program) run epoch by epoch with both frequencies at
// a given elevation mask. With right integers a fix lies where that epoch's
// carriers put it; where few satellites are left (five above 20 degrees
// after 00:43) those carriers alone lie centimetres off, in any solver, and
// a fix of ours there is judged by the peer's own fix of the same epoch.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "core/Coordinates.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/GeonetChangedSolve.h"
#include "processing/tests/GeonetFiles.h"

namespace ptest {

// Whether RTKLIB's rnx2rtkp is on PATH; a test that needs it skips without.
inline bool HavePeerRnx2rtkp() { return std::system("command -v rnx2rtkp >/dev/null 2>&1") == 0; }

// The peer's fixed vectors (rover minus its base position, ECEF) by GPS
// second (rounded); nothing when rnx2rtkp fails or fixes no epoch.
inline std::optional<std::map<long, XYZ>> PeerKinematicFixes(const GeonetDirection& direction, int maskDeg) {
    const std::filesystem::path out = vtest::TestScratchFolder("geonet-peer") / "kinematic.pos";
    const std::filesystem::path dir = GeonetDir();
    std::string nav = direction.rover;   // the rover's navigation file: ...05o, ...05n
    nav.back() = 'n';
    const std::string command = "rnx2rtkp -p 2 -f 2 -m " + std::to_string(maskDeg) + " -e -o '" + out.string() +
                                "' '" + (dir / direction.rover).string() + "' '" + (dir / direction.base).string() +
                                "' '" + (dir / nav).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::ifstream in(out);
    std::map<long, XYZ> fixes;
    std::optional<XYZ> base;
    std::string line;
    while (std::getline(in, line)) {
        double x = 0.0, y = 0.0, z = 0.0, seconds = 0.0;
        int week = 0, q = 0;
        if (std::sscanf(line.c_str(), "%% ref pos : %lf %lf %lf", &x, &y, &z) == 3) base = XYZ(x, y, z);
        if (line.empty() || line[0] == '%' || !base) continue;
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d", &week, &seconds, &x, &y, &z, &q) == 6 && q == 1)
            fixes[std::lround(seconds)] = XYZ(x, y, z) - *base;
    }
    if (fixes.empty()) return std::nullopt;
    return fixes;
}

}  // namespace ptest
