// Test-only reader of SP3 (a, c, d) precise orbits and the conversion of its
// epochs into the static solver's precise-orbit blocks.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "Basaltdll.h"

namespace vtest {

struct Sp3Position {
    double x, y, z;      // m
    double clockUs;      // microseconds; 999999.999999 or above when absent
};

struct Sp3Epoch {
    int week = 0;
    double sow = 0.0;
    std::map<int, Sp3Position> sats;   // by the solver's satellite index
};

std::vector<Sp3Epoch> ReadSp3(const std::filesystem::path& path);

/// The satellites of an SP3 file in index order (the list sent with block 0).
std::vector<uint16_t> Sp3SatelliteList(const std::vector<Sp3Epoch>& epochs);

/// One precise-orbit block of an epoch, arrays ordered by `list`. A
/// satellite missing from the epoch gets zeros and no clock.
std::unique_ptr<tagEpochOrbit> ToBlock(const Sp3Epoch& epoch, const std::vector<uint16_t>& list);

}  // namespace vtest
