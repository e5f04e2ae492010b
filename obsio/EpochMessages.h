// Observation epochs as messages 919 (one receiver) and 918 (base station):
// their in-memory records, the decoders of their bodies and the conversion
// of a 919 record into the epoch record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Basaltdll.h"

inline constexpr int kEpochMessageMaxSatellites = 40;

struct M919Signal {  // 32 bytes
    uint8_t flag;
    uint8_t cn0;
    uint8_t aux;
    uint8_t lock;
    uint8_t spare4[4];
    double pseudorangeM;
    uint8_t spare16[4];
    int32_t phaseWord;  // minus the carrier phase in 1/256 cycle, modulo 2^32
    uint8_t spare24[8];
};
static_assert(sizeof(M919Signal) == 32);
static_assert(offsetof(M919Signal, pseudorangeM) == 8);
static_assert(offsetof(M919Signal, phaseWord) == 20);

struct M919Satellite {  // 208 bytes
    uint8_t satIndex;
    uint8_t elevationDeg;
    uint16_t azimuthDeg;
    uint8_t spare4[4];
    M919Signal signal[3];
    uint8_t spare104[104];
};
static_assert(sizeof(M919Satellite) == 208);

struct __M919MesTotal {
    uint16_t version;
    uint16_t week;
    uint8_t spare4[4];
    double seconds;
    uint8_t count;
    uint8_t maskA;  // GPS slots bits 0-2, BDS 3-5, GLONASS 6-7
    uint8_t maskB;  // Galileo slots bits 0-2
    uint8_t flagsC;
    uint8_t presence[4];  // GPS, BDS, GLONASS, Galileo
    uint32_t receiverWords[4];
    uint8_t spare40[80];
    M919Satellite sat[kEpochMessageMaxSatellites];
    double timeOffset;
    double positionM[3];
    double further[3];
    uint8_t trailer[168];
};
static_assert(sizeof(__M919MesTotal) == 8664);
static_assert(offsetof(__M919MesTotal, seconds) == 8);
static_assert(offsetof(__M919MesTotal, count) == 16);
static_assert(offsetof(__M919MesTotal, receiverWords) == 24);
static_assert(offsetof(__M919MesTotal, sat) == 120);
static_assert(offsetof(__M919MesTotal, timeOffset) == 8440);
static_assert(offsetof(__M919MesTotal, positionM) == 8448);

struct M918Signals {  // one signal slot of all 40 satellites, 640 bytes
    uint8_t flag[kEpochMessageMaxSatellites];
    uint8_t cn0[kEpochMessageMaxSatellites];
    uint8_t aux[kEpochMessageMaxSatellites];
    uint8_t lock[kEpochMessageMaxSatellites];
    double pseudorangeM[kEpochMessageMaxSatellites];
    int32_t phaseWord[kEpochMessageMaxSatellites];
};
static_assert(sizeof(M918Signals) == 640);

// A base epoch's flag: its data were laid between two measured base epochs
// at this time, not measured at it.
inline constexpr uint8_t kM918LaidEpoch = 0x10;

struct __M918MesTotal {
    uint16_t version;
    uint16_t week;
    uint32_t milliseconds;
    uint8_t systems;  // 1 GPS, 2 GLONASS, 4 Galileo, 16 BDS
    uint8_t carried1;
    uint16_t carried2;
    uint32_t carried3;
    uint16_t carried4;
    uint8_t carried5;
    uint8_t carried6;
    uint8_t spare20[4];
    double basePositionM[3];
    uint8_t count;
    uint8_t maskA;
    uint8_t maskB;
    uint8_t carried7;   // epoch flags: kM918LaidEpoch and the receiver's own
    uint8_t satIndex[kEpochMessageMaxSatellites];
    uint8_t elevationDeg[kEpochMessageMaxSatellites];
    uint16_t azimuthDeg[kEpochMessageMaxSatellites];
    M918Signals slot[3];
};
static_assert(sizeof(__M918MesTotal) == 2136);
static_assert(offsetof(__M918MesTotal, milliseconds) == 4);
static_assert(offsetof(__M918MesTotal, basePositionM) == 24);
static_assert(offsetof(__M918MesTotal, count) == 48);
static_assert(offsetof(__M918MesTotal, satIndex) == 52);
static_assert(offsetof(__M918MesTotal, slot) == 216);

// The bits of the masks that a satellite's signals follow when decoding:
// 1-37 GPS, 38-61 GLONASS, 71-106 Galileo, 141-203 BDS, others as GPS.
unsigned DecoderSlotMask(int satIndex, uint8_t maskA, uint8_t maskB);

// Fill everything the body carries; the caller fills version, week and
// time from the frame header. A count above 40, or a body shorter than its
// count and masks need, gives count 0 and false.
bool Decode919(std::span<const uint8_t> body, __M919MesTotal& msg);
bool Decode918(std::span<const uint8_t> body, __M918MesTotal& msg);

// A decoded 919 record into an epoch record the caller has cleared.
bool Convert919ToEpoch(const __M919MesTotal& msg, tag_StaticEpoch& epoch);
