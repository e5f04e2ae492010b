// The in-memory form of GLONASS message 723 and the conversions between it
// and tag_TeshGloEphemeris, with the clearing rules of both ephemeris
// records (defined in the static solver's public header).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Basaltdll.h"

// Message 723 as the kinematic solver library takes it (152 bytes): the
// message body shifted by four bytes, then a valid word.
struct __M723DATA {
    uint32_t unused;
    uint16_t satIndex;        // 38-61
    uint16_t channelPlus7;    // frequency channel k + 7
    uint8_t satType;          // M
    uint8_t spare9;
    uint16_t week;
    int32_t refTimeMs;        // milliseconds of the GPS week
    uint32_t glonassMinusGpsS;  // 10800 - leap seconds
    uint16_t nt;
    uint16_t spare22;
    uint32_t tbIndex;         // tb = index * 900 s
    uint32_t health;
    double posM[3];
    double velMS[3];
    double accMS2[3];
    double tauN;
    double deltaTauN;
    double gammaN;
    uint32_t tkS;             // seconds of the day
    uint32_t carried50;       // offset 50 of tag_TeshGloEphemeris
    uint32_t ft;
    uint32_t en;
    uint32_t pFlags;          // P1 bits 0-1, P2 bit 2, P3 bit 3, P4 bit 4
    int32_t valid;
};
static_assert(sizeof(__M723DATA) == 152);
static_assert(offsetof(__M723DATA, satIndex) == 4);
static_assert(offsetof(__M723DATA, refTimeMs) == 12);
static_assert(offsetof(__M723DATA, tbIndex) == 24);
static_assert(offsetof(__M723DATA, posM) == 32);
static_assert(offsetof(__M723DATA, tkS) == 128);
static_assert(offsetof(__M723DATA, pFlags) == 144);
static_assert(offsetof(__M723DATA, valid) == 148);

// Marks a record empty (valid byte 0).
void InitEphemerisRecord(tag_ServerEphemeris& eph);
// Size word and valid byte 0, bytes 4-263 0; the health byte stays.
void InitEphemerisRecordFull(tag_ServerEphemeris& eph);

// A GLONASS record as constructed: all zero, leap seconds 18.
void InitGloEphemerisRecord(tag_TeshGloEphemeris& eph);
// What the readers clear before each decoded message: bytes 0-26, 32-61
// and 64-159.
void ResetGloEphemerisForMessage(tag_TeshGloEphemeris& eph);

void M723ToGloEphemeris(const __M723DATA& msg, tag_TeshGloEphemeris& eph);
void GloEphemerisToM723(const tag_TeshGloEphemeris& eph, __M723DATA& msg);
