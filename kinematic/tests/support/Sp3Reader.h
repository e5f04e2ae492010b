// Test-only reader of SP3 (a, c, d) precise orbits.
#pragma once

#include <filesystem>
#include <map>
#include <vector>

namespace ktest {

struct Sp3Position {
    double x, y, z;      // m
    double clockUs;      // microseconds; 999999.999999 or above when absent
};

struct Sp3Epoch {
    int week = 0;
    double sow = 0.0;
    std::map<int, Sp3Position> sats;   // by the kinematic satellite index
};

std::vector<Sp3Epoch> ReadSp3(const std::filesystem::path& path);

}  // namespace ktest
