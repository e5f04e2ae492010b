#include "nav/GpsNavDecoder.h"

#include <cmath>

#include "nav/NavBits.h"

namespace obsmill {

namespace {
constexpr int kMsg8Length = 88;
constexpr int kMsg41Length = 102;
constexpr int kSubframeBytes = 30;

// Bit position of bit b (1-24) of word w (1-10) inside one subframe.
constexpr int Pos(int word, int bit) { return (word - 1) * 24 + bit - 1; }

struct Subframe {
    const uint8_t* p;
    uint64_t U(int word, int bit, int count) const { return GetBits(p, kSubframeBytes, Pos(word, bit), count); }
    int64_t S(int word, int bit, int count) const { return SignedBits(p, kSubframeBytes, Pos(word, bit), count); }
    // A field whose high part ends one word and whose low 24 bits fill the next.
    uint64_t Split(int word, int bit, int highCount) const {
        return (U(word, bit, highCount) << 24) | U(word + 1, 1, 24);
    }
};
}  // namespace

bool HasNavSync(const RawFrame& frame) {
    return frame.bytes.size() >= 3 && frame.bytes[1] == 0x44 && frame.bytes[2] == 0x12;
}

bool DecodeIonoUtc(const RawFrame& frame, GpsIonoUtcStore& store) {
    if (!HasNavSync(frame)) return false;
    if (frame.messageId != 8) return true;
    if (frame.bodyLength < kMsg8Length) return false;
    const uint8_t* b = frame.Body();
    for (int i = 0; i < 4; ++i) {
        store.alpha[i] = LeF64(b + 8 * i);
        store.beta[i] = LeF64(b + 32 + 8 * i);
    }
    store.week = LeU32(b + 64);
    store.tot = LeU32(b + 68);
    store.a0 = LeF64(b + 72);
    store.a1 = LeF64(b + 80);
    return true;
}

bool DecodeGpsRawEphemeris(const RawFrame& frame, tag_NavEphemeris& record, int& complete) {
    if (!HasNavSync(frame)) return false;
    if (frame.messageId != 41) return true;
    if (frame.bodyLength < kMsg41Length) return false;
    const uint32_t prn = LeU32(frame.Body());
    if (prn < 1 || prn > 37) return false;
    record.satellite = uint8_t(prn);
    record.sourceMessage = 41;
    DecodeGpsSubframes(record, frame.Body() + 12);
    complete = 1;
    return true;
}

void DecodeGpsSubframes(tag_NavEphemeris& r, const uint8_t words[90]) {
    const Subframe s1{words}, s2{words + kSubframeBytes}, s3{words + 2 * kSubframeBytes};
    const double pi = 3.14159265358979323846;   // semicircles in full double precision

    r.week = uint16_t(s1.U(3, 1, 10));
    r.accuracyM = int16_t(UraToMeters(unsigned(s1.U(3, 13, 4))));
    r.health = uint8_t(s1.U(3, 17, 6));
    r.iodc = int16_t((s1.U(3, 23, 2) << 8) | s1.U(8, 1, 8));
    r.tgd = std::ldexp(double(s1.S(7, 17, 8)), -31);
    r.toc = double(s1.U(8, 9, 16)) * 16.0;
    r.af2 = std::ldexp(double(s1.S(9, 1, 8)), -55);
    r.af1 = std::ldexp(double(s1.S(9, 9, 16)), -43);
    r.af0 = std::ldexp(double(s1.S(10, 1, 22)), -31);

    r.iode = int32_t(s2.U(3, 1, 8));
    r.crs = std::ldexp(double(s2.S(3, 9, 16)), -5);
    r.deltaN = std::ldexp(double(s2.S(4, 1, 16)), -43) * pi;
    r.m0 = std::ldexp(double(ToSigned(s2.Split(4, 17, 8), 32)), -31) * pi;
    r.cuc = std::ldexp(double(s2.S(6, 1, 16)), -29);
    r.e = std::ldexp(double(s2.Split(6, 17, 8)), -33);
    r.cus = std::ldexp(double(s2.S(8, 1, 16)), -29);
    r.sqrtA = std::ldexp(double(s2.Split(8, 17, 8)), -19);
    r.toe = double(s2.U(10, 1, 16)) * 16.0;

    r.cic = std::ldexp(double(s3.S(3, 1, 16)), -29);
    r.omega0 = std::ldexp(double(ToSigned(s3.Split(3, 17, 8), 32)), -31) * pi;
    r.cis = std::ldexp(double(s3.S(5, 1, 16)), -29);
    r.i0 = std::ldexp(double(ToSigned(s3.Split(5, 17, 8), 32)), -31) * pi;
    r.crc = std::ldexp(double(s3.S(7, 1, 16)), -5);
    r.omega = std::ldexp(double(ToSigned(s3.Split(7, 17, 8), 32)), -31) * pi;
    r.omegaDot = std::ldexp(double(s3.S(9, 1, 24)), -43) * pi;
    r.iode = int32_t(s3.U(10, 1, 8));   // the subframe-3 copy wins
    r.idot = std::ldexp(double(s3.S(10, 9, 14)), -43) * pi;

    r.valid = r.health == 0 ? 1 : 0;
    // The HOW's time-of-week count (IS-GPS-200 20.3.3.2), in 6 s units: the
    // time RINEX asks for, in seconds of the broadcast week.
    r.transmissionS = int32_t(s1.U(2, 1, 17) * 6);
    r.ionoPresent = 0;
    r.tgd2 = 0.0;
}

}  // namespace obsmill
