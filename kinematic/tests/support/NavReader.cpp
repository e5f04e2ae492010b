#include "NavReader.h"

#include "support/TextFile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ktest {

using vtest::Field;
using vtest::GpsTime;
using vtest::ReadLines;
using vtest::SatIndexOf;
using vtest::ToGpsTime;
namespace {

// BDS accuracy (m) as the index the solver tests against 3.
int16_t AccuracyIndex(double metres)
{
    static constexpr double kLimits[] = {2.4, 3.4, 4.85, 6.85, 9.65, 13.65, 24.0, 48.0, 96.0, 192.0};
    for (int k = 0; k < 10; ++k)
        if (metres <= kLimits[k])
            return int16_t(k);
    return 15;
}

// BDS orbit kind by PRN: 1 GEO, 2 IGSO, 3 MEO.
uint8_t BdsOrbitKind(int prn)
{
    if (prn <= 5 || prn >= 59)
        return 1;
    if ((prn >= 6 && prn <= 10) || prn == 13 || prn == 16 || (prn >= 38 && prn <= 40))
        return 2;
    return 3;
}

struct Record {
    char system;
    int prn;
    int year, month, day, hour, minute;
    double second;
    double head[3];      // clock terms of the first line
    double orbit[8][4];  // the broadcast-orbit lines
};

kinra::BroadcastEphemeris ToKepler(const Record& r)
{
    kinra::BroadcastEphemeris e;
    std::memset(&e, 0, sizeof e);
    e.recordSize = sizeof e;
    e.valid = 1;
    e.satIndex = uint8_t(SatIndexOf(r.system, r.prn));
    // BDS records count in BDS time, 14 s behind GPS time.
    const GpsTime toc = ToGpsTime(r.year, r.month, r.day, r.hour, r.minute, r.second);
    e.toc = toc.sow;
    e.af0 = r.head[0];
    e.af1 = r.head[1];
    e.af2 = r.head[2];
    e.iode = int32_t(r.orbit[0][0]);
    e.crs = r.orbit[0][1];
    e.deltaN = r.orbit[0][2];
    e.m0 = r.orbit[0][3];
    e.cuc = r.orbit[1][0];
    e.eccentricity = r.orbit[1][1];
    e.cus = r.orbit[1][2];
    e.sqrtA = r.orbit[1][3];
    e.toe = r.orbit[2][0];
    e.cic = r.orbit[2][1];
    e.omega0 = r.orbit[2][2];
    e.cis = r.orbit[2][3];
    e.i0 = r.orbit[3][0];
    e.crc = r.orbit[3][1];
    e.omega = r.orbit[3][2];
    e.omegaDot = r.orbit[3][3];
    e.iDot = r.orbit[4][0];
    e.week = uint16_t(r.orbit[4][2]);
    e.health = uint8_t(int(r.orbit[5][1]) != 0 ? 1 : 0);
    e.tgd = r.orbit[5][2];
    e.iodc = int16_t(r.orbit[5][3]);
    if (r.system == 'E') {
        e.tgd2 = r.orbit[5][3];   // BGD E5b/E1
        e.iodc = 0;
    }
    if (r.system == 'C') {
        e.tgd2 = r.orbit[5][3];
        e.iodc = AccuracyIndex(r.orbit[5][0]);
        e.iode = e.iodc;
        e.orbitKind = BdsOrbitKind(r.prn);
    }
    return e;
}

__M723DATA ToGlonass(const Record& r, int leapSeconds)
{
    __M723DATA g;
    std::memset(&g, 0, sizeof g);
    g.satNumber = uint16_t(SatIndexOf('R', r.prn));
    g.valid = 1;
    // The record's epoch is UTC; tb counts seconds of the Moscow (UTC + 3 h)
    // day and travels as its 15-minute issue.
    const double utcOfDay = r.hour * 3600.0 + r.minute * 60.0 + r.second;
    g.tb = int32_t(std::fmod(utcOfDay + 10800.0, 86400.0) / 900.0);
    const GpsTime t = ToGpsTime(r.year, r.month, r.day, r.hour, r.minute, r.second + leapSeconds);
    g.ephTime = uint32_t(std::lround(t.sow * 1000.0));
    g.week = uint16_t(t.week);
    g.tauN = -r.head[0];   // the file gives -tau_n
    g.gammaN = r.head[1];
    for (int k = 0; k < 3; ++k) {
        g.position[k] = r.orbit[k][0] * 1000.0;
        g.velocity[k] = r.orbit[k][1] * 1000.0;
        g.acceleration[k] = r.orbit[k][2] * 1000.0;
    }
    g.health = r.orbit[0][3] != 0.0 ? 1u : 0u;
    g.channelPlus7 = uint16_t(int(r.orbit[1][3]) + 7);
    return g;
}

int OrbitLines(char system)
{
    return (system == 'R' || system == 'S') ? 3 : 7;
}

}  // namespace

NavData ReadNav(const std::filesystem::path& path, int leapSeconds)
{
    const std::vector<std::string> lines = ReadLines(path);
    NavData out;
    size_t i = 0;
    bool version3 = false;
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.find("RINEX VERSION / TYPE") != std::string::npos)
            version3 = Field(l, 0, 9) >= 3.0;
        if (l.find("LEAP SECONDS") != std::string::npos)
            out.leapSeconds = int(Field(l, 0, 6));
        if (l.find("END OF HEADER") != std::string::npos) {
            ++i;
            break;
        }
    }
    if (out.leapSeconds > 0)
        leapSeconds = out.leapSeconds;
    const size_t orbitStart = version3 ? 4 : 3;
    while (i < lines.size()) {
        const std::string& l = lines[i];
        if (l.size() < 22) {
            ++i;
            continue;
        }
        Record r{};
        size_t headStart = 0;
        if (version3) {
            r.system = l[0];
            r.prn = std::atoi(l.substr(1, 2).c_str());
            r.year = std::atoi(l.substr(4, 4).c_str());
            r.month = std::atoi(l.substr(9, 2).c_str());
            r.day = std::atoi(l.substr(12, 2).c_str());
            r.hour = std::atoi(l.substr(15, 2).c_str());
            r.minute = std::atoi(l.substr(18, 2).c_str());
            r.second = std::atof(l.substr(21, 2).c_str());
            headStart = 23;
        } else {
            r.system = 'G';
            r.prn = std::atoi(l.substr(0, 2).c_str());
            const int yy = std::atoi(l.substr(3, 2).c_str());
            r.year = yy < 80 ? 2000 + yy : 1900 + yy;
            r.month = std::atoi(l.substr(6, 2).c_str());
            r.day = std::atoi(l.substr(9, 2).c_str());
            r.hour = std::atoi(l.substr(12, 2).c_str());
            r.minute = std::atoi(l.substr(15, 2).c_str());
            r.second = std::atof(l.substr(17, 5).c_str());
            headStart = 22;
        }
        for (int k = 0; k < 3; ++k)
            r.head[k] = Field(l, headStart + 19 * size_t(k), 19);
        const int n = OrbitLines(r.system);
        if (i + size_t(n) >= lines.size())
            break;   // a cut record is dropped
        for (int o = 0; o < n; ++o)
            for (int k = 0; k < 4; ++k)
                r.orbit[o][k] = Field(lines[i + 1 + size_t(o)], orbitStart + 19 * size_t(k), 19);
        i += size_t(n) + 1;
        if (SatIndexOf(r.system, r.prn) == 0)
            continue;
        if (r.system == 'R')
            out.glonass.push_back(ToGlonass(r, leapSeconds));
        else
            out.broadcast.push_back(ToKepler(r));
    }
    return out;
}

}  // namespace ktest
