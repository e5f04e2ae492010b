// One mixed RINEX 3 navigation file from the per-system files a conversion
// wrote, for runs that ask for no separate navigation files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Writes mixed from the RINEX 3 navigation files in parts (in the order
// given): one header with the version of the first file, its program line,
// the first LEAP SECONDS line and every correction line, then all records.
// False with a message when a part cannot be read or is not RINEX 3
// navigation data, or mixed cannot be written; mixed is then not left behind.
bool MergeNavigationFiles(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& mixed,
                          std::string& error);
