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

// Whole cycles one satellite's carriers slip by, from the first epoch after
// the changed ones to the file's end, with no loss-of-lock flag: what a
// receiver that lost a few epochs may write. No satellite slips without one.
struct CarrierSlip {
    char satellite[4] = "";   // "G19"
    int l1Cycles = 0;
    int l2Cycles = 0;
    char alsoSatellite[4] = "";   // a second satellite slipping alike, if any
};

// The GEONET hour's epochs: 120, every 30 s from 00:00:00.
inline constexpr int kGeonetEpochs = 120;
inline constexpr int kGeonetIntervalS = 30;

// Adds `cycles` to the carrier whose F14.3 field starts at column `at` of an
// observation line; a blank field (no carrier) stays blank.
inline void SlipGeonetCarrier(std::string& line, size_t at, int cycles) {
    if (cycles == 0 || line.size() < at + 14 || line.find_first_not_of(' ', at) >= at + 14) return;
    char field[32];
    std::snprintf(field, sizeof field, "%14.3f", std::atof(line.substr(at, 14).c_str()) + cycles);
    line.replace(at, 14, field);
}

// Writes the pair's file `name` (a "*.05o" of GeonetDir()) into folder with
// its `count` epochs from `index` (0-based) changed and `slip` after them,
// and copies its navigation file beside it; false when either cannot be
// written.
inline bool WriteChangedGeonetFile(const std::filesystem::path& folder, const std::string& name, EpochChange change,
                                   int index, int count = 1, const CarrierSlip& slip = {}) {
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
    // midnight to cross. The satellites (at most 12 here) follow the count
    // in column 30, three characters each, and each has one observation
    // line: L1 C1 L2 P2, 16 columns a field.
    int epoch = -1;
    bool skip = false;
    int slipped = -1;   // the lines of the epoch's slipped satellites, if any
    int alsoSlipped = -1;
    int observation = -1;
    while (std::getline(in, line)) {
        if (line.rfind(" 05  4  2", 0) == 0) {
            ++epoch;
            observation = -1;
            slipped = alsoSlipped = -1;
            const int sats = std::atoi(line.substr(29, 3).c_str());
            for (int i = 0; slip.satellite[0] != '\0' && epoch >= index + count && i < sats; ++i) {
                if (line.compare(32 + 3 * i, 3, slip.satellite) == 0) slipped = i;
                if (slip.alsoSatellite[0] != '\0' && line.compare(32 + 3 * i, 3, slip.alsoSatellite) == 0)
                    alsoSlipped = i;
            }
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
        } else if (epoch >= 0 && (++observation == slipped || observation == alsoSlipped)) {
            SlipGeonetCarrier(line, 0, slip.l1Cycles);
            SlipGeonetCarrier(line, 32, slip.l2Cycles);
        }
        if (!skip) out << line << '\n';
    }
    const std::string nav = name.substr(0, name.size() - 1) + "n";
    std::error_code ec;
    std::filesystem::copy_file(GeonetDir() / nav, folder / nav, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec && out.good();
}

}  // namespace ptest
