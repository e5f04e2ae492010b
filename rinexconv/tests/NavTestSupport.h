// A small RINEX 2/3 navigation reader for the converter tests: every record
// as its satellite, epoch and numbers, in file order.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "ObsmillTestSupport.h"

namespace obsmill_test {

struct NavRecord {
    std::string sat;          // "G11", "R14", "C13", "E05"
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
    std::vector<double> values;   // epoch values, then the orbit lines
    std::string EpochKey() const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %04d-%02d-%02d %02d:%02d:%04.1f", sat.c_str(), year, month, day, hour,
                      minute, second);
        return buf;
    }
};

struct NavFile {
    double version = 0.0;
    char fileType = ' ';      // 'N', 'G', 'C', 'E'
    char system = ' ';        // RINEX 3: the system letter of column 41; RINEX 2: from the type
    std::vector<std::string> header;
    std::vector<NavRecord> records;
    std::string error;
};

inline double NavNumber(const std::string& line, size_t pos, size_t width) {
    if (line.size() <= pos) return 0.0;
    std::string field = line.substr(pos, width);
    for (char& c : field)
        if (c == 'D' || c == 'd') c = 'E';
    return std::strtod(field.c_str(), nullptr);
}

inline NavFile ReadRinexNav(const std::string& path) {
    NavFile nav;
    const std::vector<std::string> lines = ReadLines(path);
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        nav.header.push_back(lines[i]);
        if (lines[i].find("END OF HEADER") != std::string::npos) break;
    }
    if (i == lines.size()) {
        nav.error = "no END OF HEADER";
        return nav;
    }
    ++i;
    if (nav.header.empty() || nav.header[0].size() < 41) {
        nav.error = "short version line";
        return nav;
    }
    nav.version = std::atof(nav.header[0].substr(0, 9).c_str());
    nav.fileType = nav.header[0][20];
    const bool v3 = nav.version >= 3.0;
    nav.system = v3 ? nav.header[0][40] : (nav.fileType == 'N' ? 'G' : nav.fileType == 'G' ? 'R' : nav.fileType);
    while (i < lines.size()) {
        const std::string& e = lines[i];
        if (e.size() < 22) {
            ++i;
            continue;
        }
        NavRecord r;
        char sys = nav.system;
        size_t valuesAt;
        if (v3) {
            sys = e[0];
            r.sat = e.substr(0, 3);
            r.year = std::atoi(e.substr(4, 4).c_str());
            r.month = std::atoi(e.substr(9, 2).c_str());
            r.day = std::atoi(e.substr(12, 2).c_str());
            r.hour = std::atoi(e.substr(15, 2).c_str());
            r.minute = std::atoi(e.substr(18, 2).c_str());
            r.second = std::atof(e.substr(21, 2).c_str());
            valuesAt = 23;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%c%02d", sys, std::atoi(e.substr(0, 2).c_str()));
            r.sat = buf;
            r.year = 2000 + std::atoi(e.substr(3, 2).c_str());
            r.month = std::atoi(e.substr(6, 2).c_str());
            r.day = std::atoi(e.substr(9, 2).c_str());
            r.hour = std::atoi(e.substr(12, 2).c_str());
            r.minute = std::atoi(e.substr(15, 2).c_str());
            r.second = std::atof(e.substr(17, 5).c_str());
            valuesAt = 22;
        }
        for (int k = 0; k < 3; ++k) r.values.push_back(NavNumber(e, valuesAt + 19 * k, 19));
        const int orbitLines = (sys == 'R' || sys == 'S') ? 3 : 7;
        const size_t orbitAt = v3 ? 4 : 3;
        for (int l = 1; l <= orbitLines && i + l < lines.size(); ++l)
            for (int k = 0; k < 4; ++k) r.values.push_back(NavNumber(lines[i + l], orbitAt + 19 * k, 19));
        nav.records.push_back(r);
        i += size_t(orbitLines) + 1;
    }
    return nav;
}

// The header line that carries a label, or "" when there is none.
inline std::string HeaderLine(const NavFile& nav, const std::string& label) {
    for (const std::string& l : nav.header)
        if (l.size() >= 60 && l.compare(60, label.size(), label) == 0) return l;
    return "";
}

}  // namespace obsmill_test
