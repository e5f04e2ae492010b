// RTCM 3 broadcast ephemeris messages (RTCM 10403.3): 1019 GPS, 1020
// GLONASS, 1042 (and 63) BDS, 1046 Galileo I/NAV. Bit positions count from
// the first bit of the frame's preamble (0xD3); the frame must hold the
// whole message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nav/NavRecords.h"
#include "spp/SppTypes.h"

namespace obsmill {

// Galileo ephemeris as message 1046 carries it; both clock blocks hold the
// I/NAV clock.
struct RtcmGalEphemeris {
    int32_t satellite;
    int32_t fnavReceived;   // 0
    int32_t inavReceived;   // 1
    uint8_t e1bHealth, e5aHealth, e5bHealth;
    uint8_t e1bValidity, e5aValidity, e5bValidity;
    uint8_t sisaIndex, reserved;
    int32_t iodNav;
    int32_t gpsWeek;
    int32_t tocS, toeS;
    double sqrtA, deltaN, m0, e, omega, cuc, cus, crc, crs, cic, cis, i0, idot, omega0, omegaDot;
    int32_t fnavToc;
    double fnavAf0, fnavAf1, fnavAf2;
    int32_t inavToc;
    double inavAf0, inavAf1, inavAf2, bgdE1E5a, bgdE1E5b;
};

// Message lengths in bits from the preamble to the end of the message body.
inline constexpr size_t kRtcm1019Bits = 24 + 488, kRtcm1020Bits = 24 + 360, kRtcm1042Bits = 24 + 511,
                        kRtcm1046Bits = 24 + 504;

// Each fills the cleared record and returns 1; the caller checks the length.
// A 1020 without its day number or four-year interval keeps week 0.
int DecodeRtcm1019(const uint8_t* frame, size_t frameBytes, tag_NavEphemeris& record);
int DecodeRtcm1042(const uint8_t* frame, size_t frameBytes, tag_NavEphemeris& record);
int DecodeRtcm1046(const uint8_t* frame, size_t frameBytes, RtcmGalEphemeris& record);
int DecodeRtcm1020(const uint8_t* frame, size_t frameBytes, tag_GloNavEphemeris& record);
// Message 1019 into the positioning engine's record: the fields of
// DecodeRtcm1019 but toc, with the L2 code and L2 P data flags; the URA is
// kept as its index, as the raw intake keeps it.
int DecodeRtcm1019Spp(const uint8_t* frame, size_t frameBytes, SPP::SppEphemeris& record);

}  // namespace obsmill
