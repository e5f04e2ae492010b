// Signals as receivers record them, for the tests of every part that gives
// a signal slot a carrier: the RINEX 3.04 code and the RTCM 3 MSM signal id
// of each, the slot of the observation epoch it belongs in, and its carrier
// frequency as the systems' interface documents publish it. A slot means
// one carrier in the reader, the program's tables, both solver libraries
// and the raw messages between them when each of them, asked about the
// satellite below, gives the frequency here for the slot here.
#pragma once

#include "gnsssignals/SignalPlan.h"

namespace sigtest {

// The system of a RINEX system letter (GPS for any letter not named).
inline gnsssignals::System SystemOfLetter(char letter) {
    switch (letter) {
    case 'R': return gnsssignals::System::Glonass;
    case 'E': return gnsssignals::System::Galileo;
    case 'C': return gnsssignals::System::Bds;
    case 'J': return gnsssignals::System::Qzss;
    default: return gnsssignals::System::Gps;
    }
}

struct ObservedSignal {
    char system;       // RINEX system letter
    int satIndex;      // the satellite asked about (program and kinematic numbering)
    const char* code;  // RINEX 3.04 observation code
    int msmId;         // RTCM 3 MSM signal id; 0 where the program decodes no MSM of the system
    int slot;          // epoch slot, -1 for a signal that has none
    double hz;         // published carrier frequency
};

inline constexpr double kMHz = 1e6;
inline constexpr int kGps = 5;         // G05
inline constexpr int kGlonass = 38;    // R01, frequency channel +1
inline constexpr int kGalileo = 81;    // E11
inline constexpr int kBds2 = 150;      // C10, a BDS-2 IGSO satellite
inline constexpr int kBds3 = 170;      // C30, a BDS-3 MEO satellite
inline constexpr int kQzss = 132;      // J02 in the kinematic library's numbering

inline constexpr ObservedSignal kObservedSignals[] = {
    {'G', kGps, "C1C", 2, 0, 1575.42 * kMHz},
    {'G', kGps, "C1W", 4, 0, 1575.42 * kMHz},
    {'G', kGps, "C2W", 10, 1, 1227.60 * kMHz},
    {'G', kGps, "C2L", 16, 1, 1227.60 * kMHz},
    {'G', kGps, "C5Q", 23, 2, 1176.45 * kMHz},
    {'R', kGlonass, "C1C", 2, 0, 1602.5625 * kMHz},
    {'R', kGlonass, "C2P", 9, 1, 1246.4375 * kMHz},
    {'E', kGalileo, "C1C", 2, 0, 1575.42 * kMHz},
    {'E', kGalileo, "C7Q", 15, 1, 1207.14 * kMHz},
    {'E', kGalileo, "C5Q", 23, 2, 1176.45 * kMHz},
    {'E', kGalileo, "C6C", 8, -1, 1278.75 * kMHz},
    {'E', kGalileo, "C8Q", 19, -1, 1191.795 * kMHz},
    {'C', kBds2, "C2I", 2, 0, 1561.098 * kMHz},
    {'C', kBds2, "C6I", 8, 1, 1268.52 * kMHz},
    {'C', kBds2, "C7I", 14, 2, 1207.14 * kMHz},
    {'C', kBds3, "C2I", 2, 0, 1561.098 * kMHz},
    {'C', kBds3, "C6I", 8, 1, 1268.52 * kMHz},
    {'C', kBds3, "C7D", 25, 2, 1207.14 * kMHz},
    {'C', kBds3, "C1P", 31, 3, 1575.42 * kMHz},
    {'C', kBds3, "C1X", 32, 3, 1575.42 * kMHz},
    {'C', kBds3, "C5P", 23, 4, 1176.45 * kMHz},
    {'J', kQzss, "C1C", 0, 0, 1575.42 * kMHz},
    {'J', kQzss, "C2L", 0, 1, 1227.60 * kMHz},
    {'J', kQzss, "C5Q", 0, 2, 1176.45 * kMHz},
};

// The signals that the solvers and the raw epoch messages carry (slots 0-2)
// of the systems whose carriers are fixed by system; GLONASS's follow each
// satellite's frequency channel.
inline bool FixedByPlan(const ObservedSignal& s) { return s.slot >= 0 && s.slot <= 2 && s.system != 'R'; }

}  // namespace sigtest
