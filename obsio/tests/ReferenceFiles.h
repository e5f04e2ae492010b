// Small readers of the reference outputs of independent converters
// (RINEX 2 observation and navigation files, NovAtel ASCII logs), so the
// decoders are compared with what another program made of the same bytes.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace obsio_test {

inline double Field(const std::string& line, size_t from, size_t width) {
    if (from >= line.size()) return 0;
    std::string s = line.substr(from, width);
    for (char& c : s)
        if (c == 'D' || c == 'd') c = 'E';
    return std::strtod(s.c_str(), nullptr);
}

// Satellite index of a RINEX 2 satellite name: G nn -> nn, R nn -> 37 + nn;
// 0 for other systems.
inline int RinexSatellite(const std::string& name) {
    const int prn = std::atoi(name.substr(1).c_str());
    if (name[0] == 'G' || name[0] == ' ') return prn;
    if (name[0] == 'R') return 37 + prn;
    return 0;
}

struct RinexObsEpoch {
    int secondOfDay = 0;
    // satellite index -> observation type -> value (absent when blank)
    std::map<int, std::map<std::string, double>> obs;
};

// RINEX 2.11 observation epochs.
inline std::vector<RinexObsEpoch> ReadRinex2Obs(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> types;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
        if (line.find("# / TYPES OF OBSERV") != std::string::npos) {
            const int n = std::atoi(line.substr(0, 6).c_str());
            for (int i = 0; i < n && i < 9; ++i) types.push_back(line.substr(10 + 6 * i, 2));
        }
    }
    std::vector<RinexObsEpoch> epochs;
    while (std::getline(in, line)) {
        if (line.size() < 32) continue;
        RinexObsEpoch e;
        e.secondOfDay = std::atoi(line.substr(10, 2).c_str()) * 3600 + std::atoi(line.substr(13, 2).c_str()) * 60 +
                        static_cast<int>(std::lround(Field(line, 15, 11)));
        const int count = std::atoi(line.substr(29, 3).c_str());
        std::vector<std::string> sats;
        std::string satLine = line;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && i % 12 == 0) std::getline(in, satLine);
            sats.push_back(satLine.substr(32 + 3 * (i % 12), 3));
        }
        const size_t linesPerSat = (types.size() + 4) / 5;
        for (const std::string& sat : sats) {
            std::string record;
            for (size_t k = 0; k < linesPerSat; ++k) {
                std::getline(in, line);
                line.resize(80, ' ');
                record += line;
            }
            const int index = RinexSatellite(sat);
            for (size_t t = 0; t < types.size(); ++t) {
                const std::string value = record.substr(80 * (t / 5) + 16 * (t % 5), 14);
                if (value.find_first_not_of(' ') == std::string::npos || index == 0) continue;
                e.obs[index][types[t]] = std::strtod(value.c_str(), nullptr);
            }
        }
        epochs.push_back(std::move(e));
    }
    return epochs;
}

// RINEX 2 navigation records: the satellite, the epoch line's clock terms
// and the broadcast orbit lines, four values each, in file order.
struct RinexNavRecord {
    int prn = 0;
    int hour = 0, minute = 0;
    double second = 0;
    std::vector<double> values;  // af0 af1 af2, then the orbit lines
};

inline std::vector<RinexNavRecord> ReadRinex2Nav(const std::filesystem::path& path, int orbitLines) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    std::vector<RinexNavRecord> records;
    while (std::getline(in, line)) {
        if (line.size() < 22) continue;
        RinexNavRecord r;
        r.prn = std::atoi(line.substr(0, 2).c_str());
        r.hour = std::atoi(line.substr(12, 2).c_str());
        r.minute = std::atoi(line.substr(15, 2).c_str());
        r.second = Field(line, 17, 5);
        for (int k = 0; k < 3; ++k) r.values.push_back(Field(line, 22 + 19 * k, 19));
        for (int l = 0; l < orbitLines && std::getline(in, line); ++l)
            for (int k = 0; k < 4; ++k) r.values.push_back(Field(line, 3 + 19 * k, 19));
        records.push_back(std::move(r));
    }
    return records;
}

// One channel of a NovAtel RANGEA log.
struct RangeChannel {
    int prn = 0;
    double psr = 0, adr = 0, cn0 = 0, lockTime = 0;
    unsigned long status = 0;
};

struct RangeEpoch {
    int week = 0;
    double seconds = 0;
    std::vector<RangeChannel> channels;
};

inline std::vector<RangeEpoch> ReadRangeAscii(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<RangeEpoch> epochs;
    while (std::getline(in, line)) {
        if (line.rfind("#RANGEA,", 0) != 0) continue;
        const size_t semi = line.find(';');
        const size_t star = line.find('*');
        std::vector<std::string> head, data;
        std::stringstream h(line.substr(0, semi)), d(line.substr(semi + 1, star - semi - 1));
        for (std::string f; std::getline(h, f, ',');) head.push_back(f);
        for (std::string f; std::getline(d, f, ',');) data.push_back(f);
        RangeEpoch e;
        e.week = std::atoi(head.at(5).c_str());
        e.seconds = std::strtod(head.at(6).c_str(), nullptr);
        const int n = std::atoi(data.at(0).c_str());
        for (int i = 0; i < n; ++i) {
            const size_t b = 1 + 10 * static_cast<size_t>(i);
            RangeChannel c;
            c.prn = std::atoi(data.at(b).c_str());
            c.psr = std::strtod(data.at(b + 2).c_str(), nullptr);
            c.adr = std::strtod(data.at(b + 4).c_str(), nullptr);
            c.cn0 = std::strtod(data.at(b + 7).c_str(), nullptr);
            c.lockTime = std::strtod(data.at(b + 8).c_str(), nullptr);
            c.status = std::strtoul(data.at(b + 9).c_str(), nullptr, 16);
            e.channels.push_back(c);
        }
        epochs.push_back(std::move(e));
    }
    return epochs;
}

}  // namespace obsio_test
