// Test-only reader of RINEX 2 GPS observation files into the static solver's
// epoch records: first code (P1, else C1) and P2 in signal slots 0 and 1,
// L1 and L2 phases, D1/D2 Dopplers (Hz) in the model slots, S1/S2 strengths (45 dB-Hz when the file gives none) and a
// lock counter that steps at every loss-of-lock flag.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Basaltdll.h"

namespace vtest {

struct ObsFile {
    double approx[3] = {};                                  // header APPROX POSITION XYZ
    std::vector<std::unique_ptr<tag_StaticEpoch>> epochs;   // each with approxXyzM set
};

ObsFile ReadObs(const std::filesystem::path& path);

}  // namespace vtest
