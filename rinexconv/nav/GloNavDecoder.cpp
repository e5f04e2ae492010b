#include "nav/GloNavDecoder.h"

#include <cmath>
#include <cstring>

#include "nav/GpsNavDecoder.h"
#include "nav/NavBits.h"

namespace obsmill {

namespace {
constexpr int kMsg723Length = 144;
constexpr int kMsg792Length = 20 + 4 * 12;
constexpr int kStringBytes = 11;
constexpr uint32_t kDayS = 86400;
constexpr int kMoscowOffsetS = 10800;   // GLONASS time is UTC(SU) + 3 h

// String bits are numbered 85 down to 1 as in the ICD; bit n sits at MSB-first
// position 88 - n of the 11 bytes.
struct GloString {
    const uint8_t* p;
    uint64_t U(int hi, int lo) const { return GetBits(p, kStringBytes, 88 - hi, hi - lo + 1); }
    double SM(int hi, int lo, int scaleExp) const {
        return std::ldexp(double(SignMagnitudeBits(p, kStringBytes, 88 - hi, hi - lo + 1)), scaleExp);
    }
};

// Seconds of the UTC day from seconds of the Moscow day.
uint32_t MoscowToUtcDay(int64_t moscowS) {
    int64_t t = moscowS - kMoscowOffsetS;
    if (t < 0) t += kDayS;
    return uint32_t(t);
}

bool Decode723(int& leapSeconds, const uint8_t* b, tag_GloNavEphemeris& r) {
    const uint16_t slot37 = LeU16(b);
    if (slot37 <= 37) return false;
    r.length = 160;
    r.sourceMessage = 723;
    r.slot = uint16_t(slot37 - 37);
    r.frequencyChannel = int16_t(int(LeU16(b + 2)) - 7);
    r.satelliteType = b[4];
    r.week = LeU16(b + 6);
    const double gpsS = LeU32(b + 8) / 1000.0;
    r.timeOffsetS = LeU32(b + 12);
    r.nt = LeU16(b + 16);
    r.health = LeU32(b + 24);
    for (int i = 0; i < 3; ++i) {
        r.pos[i] = LeF64(b + 28 + 8 * i) / 1000.0;   // the message carries metres
        r.vel[i] = LeF64(b + 52 + 8 * i) / 1000.0;
        r.acc[i] = LeF64(b + 76 + 8 * i) / 1000.0;
    }
    r.tauN = LeF64(b + 100);
    r.deltaTauN = LeF64(b + 108);
    r.gammaN = LeF64(b + 116);
    r.tkS = MoscowToUtcDay(LeU32(b + 124));
    r.p = LeU32(b + 128);
    r.ft = LeU32(b + 132);
    r.ageDays = LeU32(b + 136);
    r.flags = LeU32(b + 140);
    // GLONASS time = GPS time + offset, and GLONASS time = UTC + 3 h, so the
    // offset gives GPS-UTC directly.
    const int gpsMinusUtc = kMoscowOffsetS - int(r.timeOffsetS);
    if (gpsMinusUtc < 0 || gpsMinusUtc > 60) return false;
    leapSeconds = gpsMinusUtc;
    r.leapSeconds = uint16_t(gpsMinusUtc);
    r.referenceS = gpsS - gpsMinusUtc;
    if (r.referenceS < 0) {
        r.week = uint16_t(r.week - 1);
        r.referenceS += 604800.0;
    }
    r.tbS = uint32_t(std::fmod(r.referenceS + kMoscowOffsetS, double(kDayS)));
    return true;
}

bool Decode792(int& leapSeconds, const uint8_t* b, tag_GloNavEphemeris& r) {
    const uint16_t slot37 = LeU16(b);
    if (slot37 <= 37) return false;
    if (LeU32(b + 16) != 4) return false;
    r.sourceMessage = 792;
    r.slot = uint16_t(slot37 - 37);
    r.frequencyChannel = int16_t(int(LeU16(b + 2)) - 7);
    r.week = uint16_t(LeU32(b + 8));
    r.referenceS = LeU32(b + 12) / 1000.0;
    const uint8_t* strings[4] = {b + 20, b + 32, b + 44, b + 56};
    DecodeGloStrings(r, strings);

    // The message's reference time is GPS time; tb is Moscow time. Their
    // difference on the day is GPS-UTC.
    int64_t t = int64_t(r.referenceS) + kMoscowOffsetS;
    if (t < 0) t += kDayS;
    int64_t d = (t % kDayS) - int64_t(r.tbS);
    if (d > 43200) d -= kDayS;
    if (d < -43200) d += kDayS;
    r.referenceS -= double(d);
    if (r.referenceS < 0) {
        r.week = uint16_t(r.week - 1);
        r.referenceS += 604800.0;
    }
    leapSeconds = int(d);
    return true;
}
}  // namespace

void DecodeGloStrings(tag_GloNavEphemeris& r, const uint8_t* const strings[4]) {
    const GloString s1{strings[0]}, s2{strings[1]}, s3{strings[2]}, s4{strings[3]};
    const int64_t moscowTk = int64_t(s1.U(76, 72)) * 3600 + int64_t(s1.U(71, 66)) * 60 + int64_t(s1.U(65, 65)) * 30;
    r.tkS = MoscowToUtcDay(moscowTk);
    const GloString* axes[3] = {&s1, &s2, &s3};
    for (int i = 0; i < 3; ++i) {
        r.vel[i] = axes[i]->SM(64, 41, -20);
        r.acc[i] = axes[i]->SM(40, 36, -30);
        r.pos[i] = axes[i]->SM(35, 9, -11);
    }
    r.health = uint32_t(s2.U(80, 78));
    r.tbS = uint32_t(s2.U(76, 70)) * 900;
    r.gammaN = s3.SM(79, 69, -40);
    r.tauN = s4.SM(80, 59, -30);
    r.deltaTauN = s4.SM(58, 54, -30);
    r.ageDays = uint32_t(s4.U(53, 49));
}

bool DecodeGloEphemeris(int& leapSeconds, const RawFrame& frame, tag_GloNavEphemeris& record, int& complete) {
    if (!HasNavSync(frame)) return false;
    if (frame.messageId == 723) {
        if (frame.bodyLength < kMsg723Length || !Decode723(leapSeconds, frame.Body(), record)) return false;
    } else if (frame.messageId == 792) {
        if (frame.bodyLength < kMsg792Length || !Decode792(leapSeconds, frame.Body(), record)) return false;
    } else {
        return true;
    }
    complete = 1;
    return true;
}

}  // namespace obsmill
