#include "RinexObsOracle.h"

#include <cstdlib>
#include <sstream>

#include "support/TextFile.h"

namespace vtest {

namespace {

std::string Sub(const std::string& s, size_t from, size_t n) { return from < s.size() ? s.substr(from, n) : ""; }
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

void ReadValue(OracleSatellite& sat, const std::string& code, const std::string& line, size_t at) {
    const std::string field = Sub(line, at, 14);
    if (field.size() < 14 || Blank(field)) return;
    sat.values[code] = std::strtod(field.c_str(), nullptr);
    const std::string lli = Sub(line, at + 14, 1);
    sat.lli[code] = lli.empty() ? ' ' : lli[0];
}

void ReadV2(const std::vector<std::string>& lines, size_t i, OracleObs& obs) {
    const size_t nTypes = obs.types2.size();
    const size_t perSat = (nTypes + 4) / 5;
    while (i < lines.size()) {
        const std::string& head = lines[i++];
        if (head.size() < 32) continue;
        const int flag = std::atoi(Sub(head, 26, 3).c_str());
        const int n = std::atoi(Sub(head, 29, 3).c_str());
        if (flag >= 2 && flag <= 5) {
            i += static_cast<size_t>(n);
            continue;
        }
        std::vector<std::string> names;
        std::string satLine = head;
        for (int k = 0; k < n; ++k) {
            if (k > 0 && k % 12 == 0 && i < lines.size()) satLine = lines[i++];
            names.push_back(Sub(satLine, 32 + 3 * static_cast<size_t>(k % 12), 3));
        }
        OracleEpoch e;
        const int yy = std::atoi(Sub(head, 0, 3).c_str());
        const GpsTime t = ToGpsTime(yy < 80 ? 2000 + yy : 1900 + yy, std::atoi(Sub(head, 3, 3).c_str()),
                                    std::atoi(Sub(head, 6, 3).c_str()), std::atoi(Sub(head, 9, 3).c_str()),
                                    std::atoi(Sub(head, 12, 3).c_str()), std::strtod(Sub(head, 15, 11).c_str(), nullptr));
        e.week = t.week;
        e.sow = t.sow;
        for (const std::string& name : names) {
            OracleSatellite sat;
            sat.system = name[0] == ' ' ? 'G' : name[0];
            sat.prn = std::atoi(name.substr(1).c_str());
            for (size_t l = 0; l < perSat && i < lines.size(); ++l, ++i)
                for (size_t v = 0; v < 5 && l * 5 + v < nTypes; ++v)
                    ReadValue(sat, obs.types2[l * 5 + v], lines[i], 16 * v);
            e.sats.push_back(sat);
        }
        if (flag <= 1) obs.epochs.push_back(e);
    }
}

void ReadV3(const std::vector<std::string>& lines, size_t i, OracleObs& obs) {
    while (i < lines.size()) {
        const std::string& head = lines[i++];
        if (head.empty() || head[0] != '>') continue;
        const int flag = std::atoi(Sub(head, 29, 3).c_str());
        const int n = std::atoi(Sub(head, 32, 3).c_str());
        if (flag > 1) {
            i += static_cast<size_t>(n);
            continue;
        }
        OracleEpoch e;
        const GpsTime t = ToGpsTime(std::atoi(Sub(head, 2, 4).c_str()), std::atoi(Sub(head, 7, 2).c_str()),
                                    std::atoi(Sub(head, 10, 2).c_str()), std::atoi(Sub(head, 13, 2).c_str()),
                                    std::atoi(Sub(head, 16, 2).c_str()), std::strtod(Sub(head, 18, 11).c_str(), nullptr));
        e.week = t.week;
        e.sow = t.sow;
        for (int k = 0; k < n && i < lines.size(); ++k) {
            const std::string& line = lines[i++];
            OracleSatellite sat;
            sat.system = line.empty() ? ' ' : line[0];
            sat.prn = std::atoi(Sub(line, 1, 2).c_str());
            const auto& codes = obs.types3[sat.system];
            for (size_t c = 0; c < codes.size(); ++c) ReadValue(sat, codes[c], line, 3 + 16 * c);
            e.sats.push_back(sat);
        }
        obs.epochs.push_back(e);
    }
}

}  // namespace

OracleObs ReadObsOracle(const std::filesystem::path& path) {
    const std::vector<std::string> lines = ReadLines(path);
    OracleObs obs;
    size_t i = 0;
    char lastSystem = ' ';
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string label = Sub(line, 60, 20);
        if (label.find("RINEX VERSION") == 0) obs.version = std::strtod(Sub(line, 0, 9).c_str(), nullptr);
        if (label.find("# / TYPES OF OBSERV") == 0) {
            std::istringstream in(Sub(line, 6, 54));
            std::string code;
            while (in >> code) obs.types2.push_back(code);
        }
        if (label.find("SYS / # / OBS TYPES") == 0) {
            if (line[0] != ' ') lastSystem = line[0];
            std::istringstream in(Sub(line, 7, 53));
            std::string code;
            while (in >> code) obs.types3[lastSystem].push_back(code);
        }
        if (label.find("END OF HEADER") == 0) {
            ++i;
            break;
        }
    }
    if (obs.version < 3.0) ReadV2(lines, i, obs);
    else ReadV3(lines, i, obs);
    return obs;
}

}  // namespace vtest
