// Test-only reader of RINEX 2 GPS and RINEX 3 mixed navigation files,
// converting each record into the records the kinematic solver's exports
// take: broadcast records as the main program fills them, GLONASS records
// with the ephemeris time in milliseconds and tb as the 15-minute issue.
#pragma once

#include "Kinradll.h"
#include "intake/EphemerisRecords.h"

#include <filesystem>
#include <vector>

namespace ktest {

struct NavData {
    std::vector<kinra::BroadcastEphemeris> broadcast;   // GPS, Galileo, BDS
    std::vector<__M723DATA> glonass;
    int leapSeconds = 0;                                 // from the header, 0 when absent
};

// Reads a navigation file; leapSeconds converts GLONASS UTC epochs when
// the header does not give them.
NavData ReadNav(const std::filesystem::path& path, int leapSeconds);

}  // namespace ktest
