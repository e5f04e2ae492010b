// The in-memory navigation records that the decoders fill and the RINEX
// navigation writers print, the process-wide ionosphere/UTC stores and the
// accuracy tables shared by the decoders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace obsmill {

// One GPS or BDS broadcast ephemeris. Natural alignment gives the 296 bytes
// the BDS decoder stamps into `length`.
struct tag_NavEphemeris {
    uint16_t length;          // 296 when filled by the BDS decoder, else 0
    uint8_t valid;            // 1 usable
    uint8_t health;           // GPS: 6-bit SV health; BDS: SatH1
    uint8_t satellite;        // PRN
    uint8_t ionoPresent;      // 1 when the block at the end is filled
    uint16_t sourceMessage;   // 41, 412, 1042 ...
    int16_t iodc;             // GPS IODC; BDS AODC
    int16_t accuracyM;        // from the URA table
    uint16_t week;            // GPS: full GPS week; BDS: BDT week
    int32_t iode;             // GPS IODE; BDS AODE
    int32_t transmissionS;    // whole seconds of week
    double toe, toc;          // s of week
    double af2, af1, af0;     // s/s^2, s/s, s
    double m0, deltaN, e, sqrtA, omega0, i0, omega, omegaDot, idot;   // rad, rad/s, -, m^0.5
    double cuc, cus, crc, crs, cic, cis;                               // rad, m
    double tgd;               // s (BDS: TGD1)
    double tgd2;              // s (BDS: TGD2; GPS: 0)
    double alpha[4], beta[4];
    double utcA0, utcA1, utcTot, utcWeek;
};
static_assert(sizeof(tag_NavEphemeris) == 296);
static_assert(offsetof(tag_NavEphemeris, toe) == 24);
static_assert(offsetof(tag_NavEphemeris, alpha) == 200);

// One GLONASS broadcast ephemeris.
struct tag_GloNavEphemeris {
    uint32_t length;          // 160
    uint16_t sourceMessage;   // 723, 792 or 1020
    uint16_t slot;            // 1-24
    uint16_t leapSeconds;
    int16_t frequencyChannel;
    uint8_t satelliteType;
    uint16_t week;            // GPS week of the reference time
    double referenceS;        // after decoding: reference epoch in UTC, seconds of the GPS week
    uint32_t timeOffsetS;
    uint16_t nt;
    uint32_t tbS;             // seconds of the Moscow day
    uint32_t health;          // Bn
    double pos[3];            // km
    double vel[3];            // km/s
    double acc[3];            // km/s^2
    double tauN, deltaTauN, gammaN;
    uint32_t tkS;             // frame time, seconds of the UTC day
    uint32_t p, ft;
    uint32_t ageDays;         // En
    uint32_t flags;
};
static_assert(sizeof(tag_GloNavEphemeris) == 160);
static_assert(offsetof(tag_GloNavEphemeris, referenceS) == 16);
static_assert(offsetof(tag_GloNavEphemeris, pos) == 40);

// The body of message 1122 byte for byte; the doubles after the u32 toc
// fields are unaligned.
#pragma pack(push, 1)
struct tag_GalNavEphemeris {
    uint32_t satellite;
    uint32_t fnavReceived;
    uint32_t inavReceived;
    uint8_t e1bHealth, e5aHealth, e5bHealth;
    uint8_t e1bValidity, e5aValidity, e5bValidity;
    uint8_t sisaIndex;
    uint8_t spare;
    uint32_t iodNav;
    uint32_t toe;
    double sqrtA, deltaN, m0, e, omega, cuc, cus, crc, crs, cic, cis, i0, idot, omega0, omegaDot;
    uint32_t fnavToc;
    double fnavAf0, fnavAf1, fnavAf2;
    uint32_t inavToc;
    double inavAf0, inavAf1, inavAf2;
    double bgdE1E5a, bgdE1E5b;
};
#pragma pack(pop)
static_assert(sizeof(tag_GalNavEphemeris) == 220);
static_assert(offsetof(tag_GalNavEphemeris, sqrtA) == 28);
static_assert(offsetof(tag_GalNavEphemeris, fnavToc) == 148);
static_assert(offsetof(tag_GalNavEphemeris, inavToc) == 176);
static_assert(offsetof(tag_GalNavEphemeris, bgdE1E5b) == 212);

// GPS ionosphere and UTC parameters of the last message 8, week as received.
struct GpsIonoUtcStore {
    bool present = false;
    double alpha[4] = {}, beta[4] = {};
    double a0 = 0.0, a1 = 0.0, tot = 0.0, week = 0.0;
};

// BDS Klobuchar coefficients of the last D1 ephemeris.
struct BdsIonoStore {
    bool present = false;
    double alpha[4] = {}, beta[4] = {};
};

// Process-wide by design: a later conversion starts with what an earlier
// one left. Conversions run one at a time.
GpsIonoUtcStore& GpsIonoStore();
BdsIonoStore& BdsIonoStoreInstance();
// Empties both stores (tests).
void ResetIonoStores();

// Accuracy in metres of a 4-bit URA index (IS-GPS-200 20.3.3.3.1.3; 13 gives 2200).
int UraToMeters(unsigned index);

}  // namespace obsmill
