// The peer's kinematic fixes of the whole GEONET pair: rnx2rtkp (RTKLIB,
// independent of this program) run epoch by epoch with both frequencies at
// a given elevation mask, each fixed epoch measured in 3D against the
// hour's static vector. With right integers a fix lies where that epoch's
// carriers put it; where few satellites are left (five above 20 degrees
// after 00:43) those carriers alone lie centimetres off, in any solver.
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

// Metres from the static vector of each epoch the peer fixed, by GPS second
// (rounded); nothing when rnx2rtkp is not installed or fails.
inline std::optional<std::map<long, double>> PeerKinematicFixErrors(const GeonetDirection& direction, int maskDeg,
                                                                     const XYZ& answer) {
    if (std::system("command -v rnx2rtkp >/dev/null 2>&1") != 0) return std::nullopt;
    const std::filesystem::path out = vtest::TestScratchFolder("geonet-peer") / "kinematic.pos";
    const std::filesystem::path dir = GeonetDir();
    std::string nav = direction.rover;   // the rover's navigation file: ...05o, ...05n
    nav.back() = 'n';
    const std::string command = "rnx2rtkp -p 2 -f 2 -m " + std::to_string(maskDeg) + " -e -o '" + out.string() +
                                "' '" + (dir / direction.rover).string() + "' '" + (dir / direction.base).string() +
                                "' '" + (dir / nav).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::ifstream in(out);
    std::map<long, double> errors;
    std::optional<XYZ> base;
    std::string line;
    while (std::getline(in, line)) {
        double x = 0.0, y = 0.0, z = 0.0, seconds = 0.0;
        int week = 0, q = 0;
        if (std::sscanf(line.c_str(), "%% ref pos : %lf %lf %lf", &x, &y, &z) == 3) base = XYZ(x, y, z);
        if (line.empty() || line[0] == '%' || !base) continue;
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %d", &week, &seconds, &x, &y, &z, &q) == 6 && q == 1) {
            const XYZ miss = XYZ(x, y, z) - *base - answer;
            errors[std::lround(seconds)] = std::sqrt(miss.X * miss.X + miss.Y * miss.Y + miss.Z * miss.Z);
        }
    }
    if (errors.empty()) return std::nullopt;
    return errors;
}

}  // namespace ptest
