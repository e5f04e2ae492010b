// One GNSS antenna model of the antenna library: the geometry that turns a
// measured antenna height into the height of the phase centre and, for a
// model taken from an ANTEX file, its GPS L1 and L2 phase-centre offsets and
// elevation-only phase patterns.
#pragma once

#include <array>
#include <string>
#include <vector>

struct CAntenna {
    std::string name = "Unknown";       // antenna type (and radome); the library's key
    double R0 = 0.0;                    // m, antenna axis to the slant-height mark
    double h0 = 0.0;                    // m, measuring mark to the phase centre
    double h1 = 0.0;                    // m, antenna bottom to the measuring mark
    double fourthValue = 0.0;           // kept in "PelAnt.ini" only
    std::array<double, 3> l1Offset{};   // mm, north, east, up
    std::array<double, 3> l2Offset{};   // mm
    std::array<double, 20> l1Pattern{}; // mm at zenith 0, 5, ..., 90 degrees (19 used)
    std::array<double, 20> l2Pattern{};

    // One "PelAnt.ini" record body: the name line, then R0, the fourth value,
    // h0 and h1, one a line, from lines[next]; next moves past them. A line
    // without a number keeps 0. False when the lines end inside the record.
    bool ReadText(const std::vector<std::string>& lines, size_t& next);
    // Appends "[ANTENNA]" and the body, CR LF ended.
    void WriteText(std::string& out) const;
};
