// Which carrier each signal slot of a satellite system means, the carriers'
// frequencies, and which carrier an observed signal (a RINEX observation
// code's band, an RTCM 3 MSM signal) is on. The program's readers and
// carrier tables, the static solver library, the kinematic solver library
// and the converter library all number signals by these slots: taking the
// meaning from this one table keeps a slot from meaning one carrier to the
// reader and another to a solver.
#pragma once

#include <cstdint>
#include <span>

namespace gnsssignals {

// Carriers, named after one signal on each; the comment lists every signal
// of the systems here that shares that frequency.
enum class Carrier : uint8_t {
    None,
    L1,        // 1575.42 MHz: GPS and QZSS L1, Galileo E1, BDS B1C
    L2,        // 1227.60 MHz: GPS and QZSS L2
    L5,        // 1176.45 MHz: GPS and QZSS L5, Galileo E5a, BDS B2a
    E5b,       // 1207.14 MHz: Galileo E5b, BDS B2I (BDS-2) and B2b (BDS-3)
    E5,        // 1191.795 MHz: Galileo E5 AltBOC, BDS B2a+b
    E6,        // 1278.75 MHz: Galileo E6, QZSS L6
    B1I,       // 1561.098 MHz: BDS B1I
    B3I,       // 1268.52 MHz: BDS B3I
    G1,        // GLONASS FDMA 1602 MHz + k x 562.5 kHz
    G2,        // GLONASS FDMA 1246 MHz + k x 437.5 kHz
    Further1,  // 1522.224 MHz, first carrier of the further satellite slots
    Further2,  // 1202.025 MHz, their second
};

// Frequency in whole hertz; the GLONASS carriers of frequency channel k,
// every other carrier whatever k. 0 for Carrier::None.
int32_t FrequencyHz(Carrier carrier, int glonassChannel = 0);

// The signal sets that carry a slot plan. The last three are the program's
// own index ranges 211-273, 281-343 and 401-801, whose plans the program and
// the static solver share.
enum class System : uint8_t { Gps, Glonass, Galileo, Bds, Qzss, BdsSecondSet, BdsThirdSet, Further };

// Signal slots of an observation epoch: 0-2 are the first, second and
// third carrier that the solvers and the raw epoch messages carry; BDS adds
// B1C and B2a in 3 and 4 and, for raw receiver records only, further
// signals in 5-8.
inline constexpr int kSlotCount = 9;

// The carrier of a slot; Carrier::None where the system has no signal there
// (and for a slot outside 0-8).
Carrier SlotCarrier(System system, int slot);
// The first slot whose carrier this is, -1 when the system has none.
int SlotOf(System system, Carrier carrier);

// GLONASS frequency channel of orbital slots 1-24 (the fixed assignment
// that readers use where no ephemeris gives it); 0 outside 1-24.
int GlonassChannelOfSlot(int slot);

// The carrier a RINEX observation code's band digit names, for the system
// letter's system and the file's version times 100; RINEX 2 files (version
// below 300) name bands as the RINEX 3 versions up to 3.02 do. BDS's B1I is
// band 2 in every version (3.01 and 3.03 on name it so) and band 1 up to
// 3.02; from 3.03 on band 1 is B1C.
Carrier RinexBandCarrier(System system, char band, int version);

// An RTCM 3 MSM signal: its id in the system's signal mask, the name this
// system gives it, and its carrier. Ids not listed carry no signal that the
// system takes.
struct MsmSignal {
    int id;
    const char* name;
    Carrier carrier;
};
std::span<const MsmSignal> MsmSignals(System system);

}  // namespace gnsssignals
