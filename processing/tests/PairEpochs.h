// The shared 1.2 m pair's observation files rewritten with some of their
// epochs left out: a base of coarser rate, a gap in either file.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "processing/tests/QuietRouteSolve.h"

namespace ptest {

// Writes the pair's file `name` ("base.obs" or "rover.obs") to `to` with
// the epochs that keep(second) accepts, the second counted from 08:20:00
// (the pair's epochs lie on whole seconds over five minutes); the header
// as it stands. False when either file cannot be used.
inline bool WritePairEpochs(const std::filesystem::path& to, const std::string& name,
                            const std::function<bool(int)>& keep) {
    std::ifstream in(PairDir() / name);
    std::ofstream out(to);
    if (!in || !out) return false;
    std::string line;
    bool header = true;
    bool kept = true;
    while (std::getline(in, line)) {
        if (header) {
            header = line.find("END OF HEADER") == std::string::npos;
        } else if (!line.empty() && line[0] == '>') {
            // "> 2024 06 24 08 20  0.0000000  0 57": the minute, then the second;
            // counted from minute 20 (counted from the hour, every second
            // lay past the 300 the files hold, and no gap was cut).
            const int second = (std::stoi(line.substr(16, 2)) - 20) * 60 +
                               static_cast<int>(std::lround(std::stod(line.substr(18, 11))));
            kept = keep(second);
        }
        if (kept) out << line << '\n';
    }
    return out.good();
}

}  // namespace ptest
