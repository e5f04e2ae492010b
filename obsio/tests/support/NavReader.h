// Test-only reader of RINEX 2 GPS and RINEX 3 mixed navigation files,
// converting each record into the static solver's ephemeris records.
#pragma once

#include <filesystem>
#include <vector>

#include "Basaltdll.h"

namespace vtest {

struct NavData {
    std::vector<tag_ServerEphemeris> broadcast;   // GPS, Galileo, BDS
    std::vector<tag_TeshGloEphemeris> glonass;
    int leapSeconds = 0;                          // from the header, 0 when absent
};

/// Reads a navigation file; `leapSeconds` converts GLONASS UTC epochs
/// when the header does not give them.
NavData ReadNav(const std::filesystem::path& path, int leapSeconds);

}  // namespace vtest
