// Helpers of the observation file tests: small RINEX 2 files written to a
// temporary folder, a solver port that records what it is fed, and a
// writer of project-file bytes in the archive's format.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Epoch.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileServices.h"
#include "platform/Archive.h"
#include "platform/Text.h"
#include "platform/testing/ScratchFolder.h"

namespace obsfile_test {

// A copy of a day's SP3 file of 288 epochs whose first line announces
// `announced` epochs instead (289: a day of five-minute epochs plus one);
// false when the source's first line does not announce 288.
inline bool WriteSp3Announcing(const std::filesystem::path& source, const std::filesystem::path& copy,
                               int announced) {
    std::ifstream in(source, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t count = text.find("     288 ");
    if (count == std::string::npos || count > text.find('\n')) return false;
    text.replace(count, 9, platform::Format("%8d ", announced));
    std::ofstream(copy, std::ios::binary) << text;
    return true;
}

// Opened with its header read: the position known or to be computed, or
// (RINEX without a navigation file beside it) navigation files to ask for.
inline bool Opened(int status) {
    return status == kHeaderPositionKnown || status == kHeaderNeedsPosition || status == kHeaderNoNavigation;
}

inline std::filesystem::path TempFolder(const std::string& name) {
    return vtest::TestScratchFolder(name);
}

// One epoch of a generated file: calendar time and the satellites' PRNs.
struct GenEpoch {
    int year, month, day, hour, minute;
    double second;
};

// A RINEX 2.11 GPS observation file: one satellite (G07) per epoch with
// the given observation types ("L1", "L2", "C1", "P2", "L5"...).
inline std::filesystem::path WriteRinex2(const std::filesystem::path& path, const std::vector<GenEpoch>& epochs,
                                         const std::vector<std::string>& types, double antennaHeight = 1.5) {
    auto line = [](const std::string& content, const std::string& label) {
        std::string s = content;
        s.resize(60, ' ');
        return s + label + "\n";
    };
    std::string text;
    text += line("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE");
    text += line("GENERATED", "MARKER NAME");
    text += line("  3924687.7020   301132.7660  5001910.7750", "APPROX POSITION XYZ");
    text += line(platform::Format("%14.4f%14.4f%14.4f", antennaHeight, 0.0, 0.0), "ANTENNA: DELTA H/E/N");
    std::string typeText = platform::Format("%6d", static_cast<int>(types.size()));
    for (const std::string& t : types) typeText += "    " + t;
    text += line(typeText, "# / TYPES OF OBSERV");
    const GenEpoch& f = epochs.front();
    text += line(platform::Format("%6d%6d%6d%6d%6d%13.7f     GPS", f.year, f.month, f.day, f.hour, f.minute, f.second),
                 "TIME OF FIRST OBS");
    text += line("", "END OF HEADER");
    for (const GenEpoch& e : epochs) {
        text += platform::Format(" %02d %2d %2d %2d %2d%11.7f  0  1G07\n", e.year % 100, e.month, e.day, e.hour,
                                 e.minute, e.second);
        std::string obs;
        for (size_t i = 0; i < types.size(); ++i) {
            const bool phase = types[i][0] == 'L';
            obs += platform::Format("%14.3f  ", phase ? 105000000.125 + i : 20000000.5 + i);
            if (i % 5 == 4 || i + 1 == types.size()) {
                obs += "\n";
            }
        }
        text += obs;
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Records what an observation file feeds to the solver.
class RecordingSolver : public StaticSolverPort {
public:
    void InitSolveInfo(tagSOLVEINFO* info) override {
        std::memset(info, 0, sizeof *info);
        info->maxEpochs = 9999;
        info->systemMask = 0x80808080u;
    }
    int OpenForPositioning(tagSOLVEINFO* info) override {
        opened.push_back(*info);
        return 1;
    }
    void RemoveBaseline() override { ++removed; }
    void AddEphemeris(tag_ServerEphemeris* eph) override { ephemerides.push_back(*eph); }
    void AddEphemerisGLO(tag_TeshGloEphemeris* eph) override { glonass.push_back(*eph); }
    void SendEpochOrbit(int blockIndex, int satCount, const uint16_t*, const tagEpochOrbit* block) override {
        orbitBlocks.push_back({blockIndex, satCount, block->time});
    }
    int GetSatellitePos(int, int, double, double[3]) override { return -1; }
    int SinglePosition(CEpoch*, tag_SinglePosition*) override { return 0; }
    int SinglePositionForAnalyse(CEpoch*, tag_SinglePosition*) override { return 0; }

    struct OrbitBlock {
        int index;
        int satCount;
        double time;
    };
    std::vector<tagSOLVEINFO> opened;
    int removed = 0;
    std::vector<tag_ServerEphemeris> ephemerides;
    std::vector<tag_TeshGloEphemeris> glonass;
    std::vector<OrbitBlock> orbitBlocks;
};

class NoSettings : public SolveSettings {
public:
    void FillSolveInfo(tagSOLVEINFO*, int) const override {}
};

// Bytes in the project file's format, written field by field from the
// documented layout (independent of the archive class under test).
class ByteWriter {
public:
    template <class T>
    ByteWriter& Put(T v) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bytes.insert(bytes.end(), b, b + sizeof(T));
        return *this;
    }
    ByteWriter& U32(uint32_t v) { return Put(v); }
    ByteWriter& I32(int32_t v) { return Put(v); }
    ByteWriter& F64(double v) { return Put(v); }
    // A one-byte length, or 0xFF and a word for 255 bytes and more.
    ByteWriter& Str(const std::string& s) {
        if (s.size() < 255)
            bytes.push_back(static_cast<uint8_t>(s.size()));
        else
            Put<uint8_t>(0xFF).Put<uint16_t>(static_cast<uint16_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& Count(uint16_t n) { return Put(n); }
    ByteWriter& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    // A new class tag: 0xFFFF, schema, name length, name.
    ByteWriter& ClassTag(const std::string& name, uint16_t schema) {
        Put<uint16_t>(0xFFFF).Put<uint16_t>(schema).Put<uint16_t>(static_cast<uint16_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// The kept fields of one stored observation file.
struct Stored {
    std::string name = "delf0010.21o";
    std::string receiver = "TPS ODYSSEY_E";
    double measuredHeight = 0.05;
    double intervalMs = 30000.0;
    uint32_t method = 1;
    std::string antennaType = "TRM29659.00";
    uint32_t kind = 2;
    uint32_t brand = 0;
    int32_t epochs = 105;
    int32_t bands[3] = {2000, 1900, 0};
    uint32_t fileType = 2;
    uint32_t frequencyClass = 1;
    std::string path = "/nonexistent/project/delf0010.21o";
    uint32_t headerCode = 211;
    std::string marker = "DELFT-16";
    int32_t firstDay = 14977;
    int32_t firstSecond = 432000;
    int32_t lastSecond = 435120;
    double position[3] = {0.9073367, 0.0765805, 45.123};
    double antennaHeight = 0.0625;
    std::vector<std::string> navFiles = {"/nonexistent/project/delf0010.21n"};
};

// Items 7-40 of the record, as the project file lays them out.
inline void WriteBody(ByteWriter& w, const Stored& s) {
    w.Str(s.name).U32(0).Str(s.receiver).F64(s.measuredHeight).F64(s.intervalMs).F64(0.0).U32(s.method);
    w.Str(s.antennaType).U32(1).U32(s.kind).Str("");
    for (uint32_t v : {0u, 1u, 0u, 1u, 1u}) w.U32(v);
    w.U32(0).Str("").U32(s.brand).I32(s.epochs).I32(s.bands[0]).I32(s.bands[1]).I32(s.bands[2]);
    w.F64(0).F64(0).F64(0).U32(s.fileType).U32(0).U32(0).U32(s.frequencyClass).Str("").U32(1);
    w.Str(s.path).U32(s.headerCode).Str(s.marker).Str("");
    w.I32(s.firstDay).I32(s.firstSecond).I32(s.lastSecond);
    w.F64(s.position[0]).F64(s.position[1]).F64(s.position[2]).F64(s.antennaHeight);
    w.Put<uint16_t>(0).Put<uint16_t>(0);
    w.Count(static_cast<uint16_t>(s.navFiles.size()));
    for (const std::string& n : s.navFiles) w.Str(n);
    w.Count(0);  // satellites
    w.Count(0);  // collected points
    w.Count(0);  // antenna set-ups
}

inline tag_ServerEphemeris Ephemeris(int sat, uint8_t valid, int week, double toe) {
    tag_ServerEphemeris e{};
    e.satIndex = static_cast<decltype(e.satIndex)>(sat);
    e.valid = valid;
    e.week = static_cast<decltype(e.week)>(week);
    e.toe = toe;
    return e;
}

// A whole record of the given schema: class tag, the schema's leading
// items, then items 7-40.
inline std::vector<uint8_t> Record(int schema, const Stored& s, const std::vector<tag_ServerEphemeris>& eph = {}) {
    ByteWriter w;
    w.ClassTag("CObsFile", static_cast<uint16_t>(schema));
    if (schema >= 6) {
        w.Count(static_cast<uint16_t>(eph.size()));
        for (const tag_ServerEphemeris& e : eph) w.Raw(&e, sizeof e);
        w.Count(0);
    }
    if (schema >= 5) w.U32(1);
    if (schema >= 4) w.Put<float>(-50.5f);
    if (schema >= 3) w.F64(47.25);
    if (schema >= 2) w.Put<uint8_t>(0);
    WriteBody(w, s);
    return w.bytes;
}

// Reads one observation file record; the whole input must be taken.
inline std::unique_ptr<CObsFile> Load(const std::vector<uint8_t>& bytes) {
    RegisterObsFileClasses();
    platform::Archive in(bytes);
    std::unique_ptr<CObsFile> obs = in.ReadObject<CObsFile>();
    EXPECT_EQ(in.BytesLeft(), 0u);
    return obs;
}

// A RINEX 3 navigation file of one GPS record of 17 October 2019 (GPS week
// 2075, toe 08:00 of that Thursday), the day of the shared u-blox log, for
// which the shared data hold no broadcast file. The orbit is a real
// record's of another day (BRDM00DLR, 14 March 2023); only its times are
// that day's.
inline constexpr const char* kGpsNavigationOf20191017 =
    "     3.04           NAVIGATION DATA     G                   RINEX VERSION / TYPE\n"
    "                                                            END OF HEADER       \n"
    "G01 2019 10 17 08 00 00 2.030883915722e-04-3.865352482535e-12 0.000000000000e+00\n"
    "     1.200000000000e+01-7.940625000000e+01 3.783729036073e-09 2.407791404577e+00\n"
    "    -4.297122359276e-06 1.251155254431e-02 6.118789315224e-06 5.153655818939e+03\n"
    "     3.744000000000e+05-5.587935447693e-09-2.637111594763e+00-1.918524503708e-07\n"
    "     9.897955881821e-01 2.768750000000e+02 9.405539660537e-01-7.681391389355e-09\n"
    "    -1.153619481453e-10 1.000000000000e+00 2.075000000000e+03 0.000000000000e+00\n"
    "     2.000000000000e+00 0.000000000000e+00 4.656612873077e-09 1.200000000000e+01\n"
    "     3.672180000000e+05 4.000000000000e+00\n";

}  // namespace obsfile_test
