// Records of the single point positioning engine: GPS time, one satellite's
// observations, one epoch and a GPS broadcast ephemeris.
#pragma once

#include <cstdint>
#include <vector>

namespace obsmill::SPP {

inline constexpr double kSecondsPerWeek = 604800.0;

struct SppTime {
    uint32_t week = 0;
    double secondOfWeek = 0.0;
    uint32_t flags = 0;
};

// New times with the second of week brought into [0, 604800) by whole weeks.
SppTime SppTimeAdd(const SppTime& t, double seconds);
SppTime SppTimeSub(const SppTime& t, double seconds);

struct SppObs {
    int32_t system = 0;   // 0 GPS
    int32_t prn = 0;      // the sort key
    int32_t unused = -1;
    double pseudorangeM = 0.0;
    double phaseCycles = 0.0;
    double dopplerHz = 0.0;
    double cn0DbHz = 0.0;
    double reserved[8] = {};
};

struct SppEpoch {
    SppTime time;
    std::vector<SppObs> obs;   // ascending PRN

    // Replaces the observations with a copy sorted by PRN.
    void Set(const SppTime& epochTime, const SppObs* source, int count);
};

struct SppEphemeris {
    int32_t prn = 0;
    double af0 = 0.0, af1 = 0.0, af2 = 0.0;   // s, s/s, s/s^2
    double iode = 0.0;
    double crs = 0.0, deltaN = 0.0, m0 = 0.0, cuc = 0.0, e = 0.0, cus = 0.0, sqrtA = 0.0, toe = 0.0;
    double cic = 0.0, omega0 = 0.0, cis = 0.0, i0 = 0.0, crc = 0.0, omega = 0.0, omegaDot = 0.0, idot = 0.0;
    double week = 0.0;   // full GPS week
    double codeOnL2 = 0.0, l2PDataFlag = 0.0, uraIndex = 0.0;
    double health = 0.0;   // message 41: the first health bit; message 1019: all six
    double tgd = 0.0, iodc = 0.0;
};

}  // namespace obsmill::SPP
