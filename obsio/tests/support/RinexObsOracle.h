// Test-only reader of RINEX 2 and 3 observation files, written from the
// format descriptions and independent of the readers under test: every
// data epoch (flags 0 and 1) with its satellites and their values by
// observation code.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vtest {

struct OracleSatellite {
    char system = 'G';  // ' ' in RINEX 2 files is GPS and given as 'G'
    int prn = 0;
    std::map<std::string, double> values;  // present values only
    std::map<std::string, char> lli;        // loss-of-lock indicator per value (' ' when blank)
};

struct OracleEpoch {
    int week = 0;
    double sow = 0.0;
    std::vector<OracleSatellite> sats;
};

struct OracleObs {
    double version = 0.0;
    std::vector<std::string> types2;                   // RINEX 2 type list
    std::map<char, std::vector<std::string>> types3;   // RINEX 3 codes per system
    std::vector<OracleEpoch> epochs;
};

OracleObs ReadObsOracle(const std::filesystem::path& path);

}  // namespace vtest
