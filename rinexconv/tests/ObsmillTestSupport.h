// Helpers of the converter tests: temporary folders, synthetic frames and
// range records built field by field, and a small RINEX observation reader.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Str2strSupport.h"
#include "api/Crc32.h"
#include "rtcmstream/Frames.h"

namespace obsmill_test {

// A fresh folder below the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "obsmill-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void PutF64(std::vector<uint8_t>& b, size_t at, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void PutF32(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, at, v);
}

struct FrameHeader {
    uint16_t id = 140;
    uint16_t week = 1562;
    uint32_t ms = 0;
    uint8_t timeStatus = 180;
    uint8_t headerLength = 28;
};

// A complete frame with a correct CRC-32.
inline std::vector<uint8_t> BuildFrame(const FrameHeader& s, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> f(s.headerLength, 0);
    f[0] = 0xAA;
    f[1] = 0x44;
    f[2] = 0x12;
    f[3] = s.headerLength;
    if (s.headerLength >= 20) {
        PutU16(f, 4, s.id);
        PutU16(f, 8, uint16_t(body.size()));
        f[13] = s.timeStatus;
        PutU16(f, 14, s.week);
        PutU32(f, 16, s.ms);
    }
    f.insert(f.end(), body.begin(), body.end());
    const uint32_t crc = obsmill::Crc32(f.data(), f.size());
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(crc >> (8 * i)));
    return f;
}

// One compressed range record of message 140.
struct RecordSpec {
    int system = 0;          // 0 GPS, 1 GLONASS, 3 Galileo, 4 BDS, 6 QZSS
    int prn = 1;
    int signalType = 0;
    int tracking = 4;
    double pseudorangeM = 21000000.0;
    double adrCycles = -110000000.0;   // accumulated Doppler range as the receiver counts it
    double dopplerHz = -1234.5;
    double lockTimeS = 100.0;
    int cn0DbHz = 45;
};

inline std::vector<uint8_t> BuildRecord(const RecordSpec& r) {
    std::vector<uint8_t> b(24, 0);
    const uint32_t status = uint32_t(r.tracking & 0x1F) | (1u << 10) | (1u << 12) |
                            (uint32_t(r.system & 7) << 16) | (uint32_t(r.signalType & 0x1F) << 21);
    PutU32(b, 0, status);
    const int32_t dop = int32_t(std::lround(r.dopplerHz * 256.0)) & 0x0FFFFFFF;
    const uint64_t pr = uint64_t(std::llround(r.pseudorangeM * 128.0)) & 0xFFFFFFFFFull;
    PutU32(b, 4, uint32_t(dop) | uint32_t((pr & 0xF) << 28));
    PutU32(b, 8, uint32_t(pr >> 4));
    PutU32(b, 12, uint32_t(int32_t(std::llround(r.adrCycles * 256.0))));
    b[17] = uint8_t(r.prn);
    const uint32_t lock = uint32_t(std::lround(r.lockTimeS * 32.0)) & 0x1FFFFF;
    const uint32_t cn0 = uint32_t(r.cn0DbHz - 20) & 0x1F;
    PutU32(b, 18, lock | (cn0 << 21));
    return b;
}

inline std::vector<uint8_t> RangeBody(const std::vector<RecordSpec>& records, uint32_t declaredCount = UINT32_MAX) {
    std::vector<uint8_t> body(4, 0);
    PutU32(body, 0, declaredCount == UINT32_MAX ? uint32_t(records.size()) : declaredCount);
    for (const RecordSpec& r : records) {
        const auto rec = BuildRecord(r);
        body.insert(body.end(), rec.begin(), rec.end());
    }
    return body;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void Append(std::vector<uint8_t>& dst, const std::vector<uint8_t>& src) { dst.insert(dst.end(), src.begin(), src.end()); }

// Every RTCM 3 frame of a stream whose CRC holds, in order.
inline std::vector<std::vector<uint8_t>> FrameBytesOf(const std::string& path) {
    std::vector<std::vector<uint8_t>> frames;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return frames;
    rtcmstream::ScanFrames(f, [&](const rtcmstream::Frame& frame) {
        frames.emplace_back(frame.bytes.begin(), frame.bytes.end());
        return true;
    });
    std::fclose(f);
    return frames;
}

// obsforge converts an RTCM 3 stream as the conversion dialog runs it, with
// the day given (nullptr: none); its exit status.
inline int ConvertRtcmStream(const std::string& stream, const char* date) {
    return str2str_test::RunCommand(std::string("'") + OBSFORGE_PATH + "' --filename '" + stream +
                                    "' --VER 5 --A 1 --Interval 0 --SEPNAV 1" +
                                    (date ? std::string(" --DATE ") + date : "") + " --FileTYPE 1 >/dev/null 2>&1");
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// One epoch of a RINEX observation file: time text, flag and values by
// satellite and a type key made of kind and band ("C1", "L2"), so that
// RINEX 2 and 3 files and different signal attributes compare.
struct RinexEpoch {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
    int flag = 0;
    std::map<std::string, std::map<std::string, double>> values;   // sat -> key -> value
    std::string Key() const {
        char b[64];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%06.3f", year, month, day, hour, minute, second);
        return b;
    }
};

struct RinexObsFile {
    double version = 0.0;
    std::vector<std::string> header;
    std::vector<RinexEpoch> epochs;
    std::string error;
};

inline std::string PadTo80(std::string s) {
    s.resize(80, ' ');
    return s;
}

inline std::string TypeKey(const std::string& code) {
    if (code == "P2") return "C2";
    if (code == "P1") return "C1";
    return code.substr(0, 2);
}

inline double Field(const std::string& line, size_t pos, bool& present) {
    present = false;
    if (line.size() <= pos) return 0.0;
    const std::string f = line.substr(pos, 14);
    if (f.find_first_not_of(' ') == std::string::npos) return 0.0;
    present = true;
    return std::strtod(f.c_str(), nullptr);
}

inline RinexObsFile ReadRinexObs(const std::string& path) {
    RinexObsFile out;
    const std::vector<std::string> lines = ReadLines(path);
    size_t i = 0;
    std::vector<std::string> types2;
    std::map<char, std::vector<std::string>> types3;
    char lastSys = ' ';
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        out.header.push_back(l);
        const std::string label = l.size() > 60 ? l.substr(60) : "";
        if (label.rfind("RINEX VERSION / TYPE", 0) == 0) out.version = std::strtod(l.substr(0, 9).c_str(), nullptr);
        if (label.rfind("# / TYPES OF OBSERV", 0) == 0)
            for (size_t p = 6; p + 6 <= 60; p += 6) {
                std::string t = l.substr(p, 6);
                t.erase(0, t.find_first_not_of(' '));
                if (!t.empty()) types2.push_back(t);
            }
        if (label.rfind("SYS / # / OBS TYPES", 0) == 0) {
            if (l[0] != ' ') lastSys = l[0];
            for (size_t p = 7; p + 3 <= 60; p += 4) {
                const std::string t = l.substr(p, 3);
                if (t != "   ") types3[lastSys].push_back(t);
            }
        }
        if (label.rfind("END OF HEADER", 0) == 0) { ++i; break; }
    }
    const bool v3 = out.version >= 3.0;
    while (i < lines.size()) {
        const std::string& l = lines[i++];
        if (l.empty()) continue;
        RinexEpoch e;
        int n = 0;
        std::vector<std::string> sats;
        if (v3) {
            if (l[0] != '>') { out.error = "epoch line expected: " + l; return out; }
            if (std::sscanf(l.c_str() + 1, "%d %d %d %d %d %lf %d %d", &e.year, &e.month, &e.day, &e.hour, &e.minute,
                            &e.second, &e.flag, &n) != 8) { out.error = "bad epoch line: " + l; return out; }
            if (e.flag > 1) { i += size_t(n); out.epochs.push_back(e); continue; }
            for (int k = 0; k < n && i < lines.size(); ++k) {
                const std::string& s = lines[i++];
                const std::string sat = s.substr(0, 3);
                const auto& types = types3[sat[0]];
                for (size_t t = 0; t < types.size(); ++t) {
                    bool present;
                    const double v = Field(s, 3 + 16 * t, present);
                    if (present) e.values[sat][TypeKey(types[t])] = v;
                }
                e.values[sat];
            }
        } else {
            if (std::sscanf(l.c_str(), "%d %d %d %d %d %lf %d %d", &e.year, &e.month, &e.day, &e.hour, &e.minute,
                            &e.second, &e.flag, &n) != 8) { out.error = "bad epoch line: " + l; return out; }
            e.year += e.year < 80 ? 2000 : 1900;
            if (e.flag > 1) { i += size_t(n); out.epochs.push_back(e); continue; }
            std::string satText = l.size() > 32 ? l.substr(32, 36) : "";
            for (int k = 12; k < n; k += 12) satText += lines[i++].substr(32, 36);
            for (int k = 0; k < n; ++k) sats.push_back(satText.substr(size_t(3 * k), 3));
            const size_t perSat = (types2.size() + 4) / 5;
            for (const std::string& satRaw : sats) {
                std::string sat = satRaw;
                if (sat[0] == ' ') sat[0] = 'G';
                if (sat[1] == ' ') sat[1] = '0';
                std::string joined;
                for (size_t k = 0; k < perSat && i < lines.size(); ++k) joined += PadTo80(lines[i++]);
                for (size_t t = 0; t < types2.size(); ++t) {
                    bool present;
                    const double v = Field(joined, 80 * (t / 5) + 16 * (t % 5), present);
                    if (present) e.values[sat][TypeKey(types2[t])] = v;
                }
                e.values[sat];
            }
        }
        out.epochs.push_back(e);
    }
    return out;
}

}  // namespace obsmill_test
