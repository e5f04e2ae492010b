// Plausible broadcast and GLONASS ephemeris records for the store and
// orbit tests that need no data file.
#pragma once

#include "Kinradll.h"
#include "intake/EphemerisRecords.h"

#include <cstring>

namespace ktest {

// A GPS-like record (circular-ish MEO orbit) for satellite index sat.
inline kinra::BroadcastEphemeris KeplerRecord(int sat, double toe)
{
    kinra::BroadcastEphemeris e;
    std::memset(&e, 0, sizeof e);
    e.recordSize = sizeof e;
    e.valid = 1;
    e.satIndex = static_cast<uint8_t>(sat);
    e.week = 1590;
    e.toe = toe;
    e.toc = toe;
    e.af0 = 1.2e-4;
    e.af1 = 3e-12;
    e.m0 = 0.4 + 0.1 * sat;
    e.deltaN = 4.5e-9;
    e.eccentricity = 0.0083;
    e.sqrtA = 5153.65;
    e.omega0 = -1.2 + 0.05 * sat;
    e.i0 = 0.96;
    e.omega = 0.7;
    e.omegaDot = -8.1e-9;
    e.iDot = 2e-10;
    e.cuc = -4e-6;
    e.cus = 5e-6;
    e.crc = 270.0;
    e.crs = -80.0;
    e.cic = 6e-8;
    e.cis = -9e-8;
    e.tgd = -1.1e-8;
    e.tgd2 = 2.3e-8;
    return e;
}

inline const uint8_t* Bytes(const kinra::BroadcastEphemeris& e)
{
    return reinterpret_cast<const uint8_t*>(&e);
}

// A GLONASS record as the export takes it: ephemeris time in milliseconds,
// tb as the 15-minute issue; the state is a plausible 19100 km orbit.
inline __M723DATA GloRecord(int number, uint32_t ephTimeMs, int32_t issue)
{
    __M723DATA g;
    std::memset(&g, 0, sizeof g);
    g.satNumber = static_cast<uint16_t>(number);
    g.channelPlus7 = 8;
    g.week = 1590;
    g.ephTime = ephTimeMs;
    g.tb = issue;
    g.position[0] = 10697116.0;
    g.position[1] = 21058906.0;
    g.position[2] = 8451570.0;
    g.velocity[0] = 1143.7;
    g.velocity[1] = -1567.6;
    g.velocity[2] = 2430.2;
    g.acceleration[0] = 9.3e-7;
    g.acceleration[2] = -2.8e-6;
    g.tauN = 6.1e-5;
    g.gammaN = 1.8e-12;
    g.valid = 1;
    return g;
}

}  // namespace ktest
