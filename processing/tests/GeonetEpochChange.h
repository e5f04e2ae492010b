// Epochs of a GEONET pair's file changed as receivers change them now and
// then: left out, or dated a second late (their observations those of
// their own time), one epoch or a run of them. The RINEX 2.10 file is
// rewritten into a test's folder, with its station's navigation file
// beside it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "processing/tests/GeonetFiles.h"

namespace ptest {

enum class EpochChange { kNone, kMissing, kSecondLate };

// The GEONET hour's epochs: 120, every 30 s from 00:00:00.
inline constexpr int kGeonetEpochs = 120;
inline constexpr int kGeonetIntervalS = 30;

// Writes the pair's file `name` (a "*.05o" of GeonetDir()) into folder with
// its `count` epochs from `index` (0-based) changed, and copies its
// navigation file beside it; false when either cannot be written.
inline bool WriteChangedGeonetFile(const std::filesystem::path& folder, const std::string& name, EpochChange change,
                                   int index, int count = 1) {
    std::ifstream in(GeonetDir() / name);
    std::ofstream out(folder / name);
    if (!in || !out) return false;
    std::string line;
    while (std::getline(in, line)) {
        out << line << '\n';
        if (line.find("END OF HEADER") != std::string::npos) break;
    }
    // An epoch line of these files: " 05  4  2  0 45  0.0040000  0  8G 1G...";
    // hour, minute and seconds fill columns 11-26 (2I3, F11.7), and the
    // observation lines that follow it belong to it. The hour holds no
    // midnight to cross.
    int epoch = -1;
    bool skip = false;
    while (std::getline(in, line)) {
        if (line.rfind(" 05  4  2", 0) == 0) {
            ++epoch;
            const bool changed = epoch >= index && epoch < index + count;
            skip = changed && change == EpochChange::kMissing;
            if (changed && change == EpochChange::kSecondLate) {
                const double later = std::atoi(line.substr(9, 3).c_str()) * 3600.0 +
                                     std::atoi(line.substr(12, 3).c_str()) * 60.0 +
                                     std::atof(line.substr(15, 11).c_str()) + 1.0;
                const int minutes = static_cast<int>(later / 60.0);
                char time[32];
                std::snprintf(time, sizeof time, "%3d%3d%11.7f", minutes / 60, minutes % 60, later - minutes * 60.0);
                line.replace(9, 17, time);
            }
        }
        if (!skip) out << line << '\n';
    }
    const std::string nav = name.substr(0, name.size() - 1) + "n";
    std::error_code ec;
    std::filesystem::copy_file(GeonetDir() / nav, folder / nav, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec && out.good();
}

}  // namespace ptest
