// Test-only helpers for reading the shared GNSS data files: whole files as
// lines (gzip or plain), fixed-width number fields and GPS time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ktest {

/// The lines of a text file, decompressed when it ends in ".gz"; CR removed.
/// Throws std::runtime_error when the file cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

/// The number in columns [start, start + width) of a line ("D" exponents
/// accepted); 0 when the field is blank or beyond the line.
double Field(const std::string& line, size_t start, size_t width);

struct GpsTime {
    int week = 0;
    double sow = 0.0;
};

/// GPS week and second of week of a calendar time in the GPS time scale.
GpsTime ToGpsTime(int year, int month, int day, int hour, int minute, double second);

/// The kinematic satellite index of a system letter and number: G 1-37,
/// R 38-61, E 71-106, C 141-203; 0 for anything else.
int SatIndexOf(char system, int prn);

}  // namespace ktest
