// The context's working broadcast ephemeris record and the decoders of the
// raw ephemeris messages (GPS subframes, GLONASS message body).
#pragma once

#include "Kinradll.h"
#include "KinraTypes.h"

#include <cstddef>
#include <cstdint>

namespace kinra {

struct EphemerisSlot;

// The broadcast ephemeris record of the main program (tag_ServerEphemeris,
// 264 bytes, GPS, BDS, Galileo and QZSS); the library keeps its own copy
// of the layout and reads the caller's record as bytes.
struct BroadcastEphemeris {
    static constexpr int kSize = 264;
    // Messages and the export offer at most this much; the rest is the
    // library's.
    static constexpr int kOfferedBytes = 240;
    // The main program's encoder sends the first 200 bytes (through the
    // second group delay); a message 71 body shorter than that is refused.
    static constexpr int kShortestBody = 200;
    static constexpr double kBdsTimeOffsetS = 14.00000002;

    uint16_t recordSize;
    uint8_t valid;                 // 0 invalid, 1 classic elements, 2 BDS-3 elements
    uint8_t health;                // 0 usable
    uint8_t satIndex;              // kinematic satellite index
    uint8_t orbitKind;             // BDS: 1 GEO, 2 IGSO, 3 MEO
    uint8_t reserved6[4];
    int16_t iodc;
    int16_t ura;                   // m
    uint16_t week;
    int32_t iode;
    uint8_t reserved20[4];
    double toe;
    double toc;
    double af2;
    double af1;
    double af0;
    double m0;
    double deltaN;
    double eccentricity;
    double sqrtA;
    double omega0;
    double i0;
    double omega;
    double omegaDot;
    double iDot;
    double cuc;
    double cus;
    double crc;
    double crs;
    double cic;
    double cis;
    double tgd;
    double tgd2;
    double extra[3];
    double deltaNRate;
    double aRate;
    double eccentricityFactor;     // sqrt((1 + e) / (1 - e)), written with a table
    double bdsTimeOffset;          // s
    uint8_t reserved256[8];

    // Earth-fixed position (m) at time t of the satellite's own time scale;
    // also gives the corrected mean motion n and the sqrtA used, which the
    // clock needs. Zero for a record without a usable orbit.
    Vec3 PositionAt(double t, double muRoot, double& n, double& usedSqrtA) const;
    // Satellite clock offset (m) less the group delay of the data profile,
    // at GPS time t (the record's own time is taken from it).
    double ClockAt(int dataProfile, double t, double n, double usedSqrtA) const;
    // BDS records count from BDS time.
    double SystemTime(double t) const;
    static double EarthRate(int satId);
    // Fills slot with 25 nodes around toe; false when the slot already
    // holds this toe.
    bool BuildOrbitTable(int dataProfile, int timeOffset, double muRoot, EphemerisSlot* slot);

private:
    // Semi-major axis root and mean-motion correction at tk; false when
    // the record has no orbit of a known kind.
    bool OrbitSize(double tk, double& usedSqrtA, double& deltaMeanMotion) const;
};
static_assert(sizeof(BroadcastEphemeris) == BroadcastEphemeris::kSize);
static_assert(offsetof(BroadcastEphemeris, satIndex) == 4);
static_assert(offsetof(BroadcastEphemeris, iodc) == 10);
static_assert(offsetof(BroadcastEphemeris, iode) == 16);
static_assert(offsetof(BroadcastEphemeris, toe) == 24);
static_assert(offsetof(BroadcastEphemeris, sqrtA) == 88);
static_assert(offsetof(BroadcastEphemeris, tgd) == 184);
static_assert(offsetof(BroadcastEphemeris, deltaNRate) == 224);
static_assert(offsetof(BroadcastEphemeris, eccentricityFactor) == 240);
static_assert(offsetof(BroadcastEphemeris, bdsTimeOffset) == 248);

// Body of message 41: satellite number, reference week and second, then
// three subframes of ten 24-bit words.
inline constexpr int kGpsRawEphemerisBody = 102;
// Body of message 723.
inline constexpr int kGloEphemerisBody = 144;

// Decodes the subframes of a message 41 body (at least 102 bytes) into rec
// when its satellite number is 1..204; otherwise rec stays as it was. The
// 10-bit week is resolved to the week nearest referenceWeek (the frame's
// own week; without one, the second 1024-week era).
void DecodeGpsRawEphemeris(const uint8_t* body, int referenceWeek, BroadcastEphemeris& rec);
// Fills rec from subframe words 3..10 of subframes 1-3 (72 bytes).
void DecodeGpsSubframes(const uint8_t* q, int referenceWeek, BroadcastEphemeris& rec);

// Decodes a message 723 body (144 bytes) into rec: ephemeris time in whole
// seconds, tb in seconds of the day, valid 1. Returns 1.
int DecodeGloEphemerisBody(const uint8_t* body, __M723DATA& rec);

}  // namespace kinra
