// A small RINEX 2/3 navigation reader for the converter tests: every record
// as its satellite, epoch and numbers, in file order.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ObsmillTestSupport.h"
#include "api/RawFrame.h"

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

// Builders of navigation message bodies and frames.

// Writes value into count bits starting at MSB-first bit position pos.
inline void SetBits(std::vector<uint8_t>& b, size_t at, int pos, int count, uint64_t value) {
    for (int i = 0; i < count; ++i) {
        const int bit = pos + i;
        const bool on = (value >> (count - 1 - i)) & 1u;
        uint8_t& byte = b[at + size_t(bit / 8)];
        const uint8_t mask = uint8_t(0x80u >> (bit % 8));
        byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    }
}



// Message 41 of a healthy satellite: subframes built word by word at the
// IS-GPS-200 positions (word w, bit b counted from 1).
inline std::vector<uint8_t> Msg41(int prn, int week10, double toc, double toe, int iode = 20, int iodc = 20) {
    std::vector<uint8_t> body(102, 0);
    PutU32(body, 0, uint32_t(prn));
    auto put = [&](int subframe, int word, int bit, int count, uint64_t v) {
        SetBits(body, 12 + size_t(subframe - 1) * 30, (word - 1) * 24 + bit - 1, count, v);
    };
    put(1, 3, 1, 10, uint64_t(week10));
    put(1, 3, 23, 2, uint64_t(iodc) >> 8);
    put(1, 8, 1, 8, uint64_t(iodc) & 0xFF);
    put(1, 8, 9, 16, uint64_t(toc / 16));
    put(2, 3, 1, 8, uint64_t(iode));
    const uint64_t sqrtA = uint64_t(5153.7 * 524288.0);
    put(2, 8, 17, 8, sqrtA >> 24);
    put(2, 9, 1, 24, sqrtA & 0xFFFFFF);
    put(2, 10, 1, 16, uint64_t(toe / 16));
    put(3, 10, 1, 8, uint64_t(iode));
    return body;
}



inline std::vector<uint8_t> Msg8(uint32_t utcWeek) {
    std::vector<uint8_t> body(96, 0);
    PutF64(body, 0, 1.1176e-08);
    PutF64(body, 32, 90112.0);
    PutU32(body, 64, utcWeek);
    PutU32(body, 68, 405504);
    PutF64(body, 72, -9.3132257462e-10);
    PutF64(body, 80, -9.769962617e-15);
    return body;
}



// Galileo message 1122 body with the fields the dispatcher reads.
inline std::vector<uint8_t> Msg1122(uint32_t sat, uint32_t toe) {
    std::vector<uint8_t> body(220, 0);
    PutU32(body, 0, sat);
    PutU32(body, 8, 1);   // I/NAV received
    PutU32(body, 24, toe);
    PutF64(body, 28, 5440.6);
    PutU32(body, 176, toe);
    return body;
}



inline obsmill::RawFrame Frame(uint16_t id, uint16_t week, double sow, const std::vector<uint8_t>& body) {
    FrameHeader header;
    header.id = id;
    header.week = week;
    header.ms = uint32_t(std::llround(sow * 1000.0));
    obsmill::RawFrame f;
    f.bytes = BuildFrame(header, body);
    EXPECT_TRUE(f.ParseHeader());
    return f;
}


}  // namespace obsmill_test
