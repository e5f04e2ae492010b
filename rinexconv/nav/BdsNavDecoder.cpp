#include "nav/BdsNavDecoder.h"

#include <cmath>

#include "nav/GpsNavDecoder.h"
#include "nav/NavBits.h"

namespace obsmill {

namespace {
constexpr int kMsg412Length = 12 + 4 * kBdsWordCount;
constexpr int kPackedBytes = 28;   // 26 + 9 x 22 = 224 information bits

// One subframe (D1) or page (D2) with the parity bits removed: word 1 gives
// its 26 information bits, words 2-10 their 22, in transmission order.
struct Packed {
    uint8_t bytes[kPackedBytes] = {};

    explicit Packed(const uint32_t* words) {
        int pos = 0;
        Put(words[0] >> 4, 26, pos);
        for (int w = 1; w < 10; ++w) Put(words[w] >> 8, 22, pos);
    }
    uint64_t U(int pos, int count) const { return GetBits(bytes, kPackedBytes, pos, count); }
    int64_t S(int pos, int count) const { return SignedBits(bytes, kPackedBytes, pos, count); }

private:
    void Put(uint32_t value, int count, int& pos) {
        for (int i = count - 1; i >= 0; --i, ++pos)
            if ((value >> i) & 1u) bytes[pos / 8] |= uint8_t(0x80u >> (pos % 8));
    }
};

// A field split over two pages: high bits on the first, low bits on the second.
uint64_t Join(const Packed& a, int posA, int countA, const Packed& b, int posB, int countB) {
    return (a.U(posA, countA) << countB) | b.U(posB, countB);
}

// One satellite's values between decoding and the record.
struct BdsEphemeris {
    int satH1 = 0, week = 0, toc = 0;
    double toe = 0, sqrtA = 0, e = 0, omega = 0, deltaN = 0, m0 = 0, omega0 = 0, omegaDot = 0, i0 = 0, idot = 0;
    double a0 = 0, a1 = 0, a2 = 0, tgd1 = 0, tgd2 = 0;
    double cuc = 0, cus = 0, crc = 0, crs = 0, cic = 0, cis = 0;
    bool ionoPresent = false;
    double alpha[4] = {}, beta[4] = {};
};

double Semi(int64_t v, int exp) { return std::ldexp(double(v), exp) * kNavPi; }
double Tgd(int64_t v) { return double(v) * 0.1e-9; }   // 0.1 ns units

void DecodeD1(tag_NavEphemeris& r, BdsEphemeris& x, const uint32_t* words) {
    const Packed s1(words), s2(words + 10), s3(words + 20);
    x.satH1 = int(s1.U(38, 1));
    r.iodc = int16_t(s1.U(39, 5));
    r.accuracyM = int16_t(UraToMeters(unsigned(s1.U(44, 4))));
    x.week = int(s1.U(48, 13));
    x.toc = int(s1.U(61, 17)) * 8;
    x.tgd1 = Tgd(s1.S(78, 10));
    x.tgd2 = Tgd(s1.S(88, 10));
    static constexpr int kAlphaExp[4] = {-30, -27, -24, -24}, kBetaExp[4] = {11, 14, 16, 16};
    for (int i = 0; i < 4; ++i) {
        x.alpha[i] = std::ldexp(double(s1.S(98 + 8 * i, 8)), kAlphaExp[i]);
        x.beta[i] = std::ldexp(double(s1.S(130 + 8 * i, 8)), kBetaExp[i]);
    }
    x.a2 = 0.0;   // a2 (bits 162-172) is not carried into the record
    x.a0 = std::ldexp(double(s1.S(173, 24)), -33);
    x.a1 = std::ldexp(double(s1.S(197, 22)), -50);
    r.iode = int32_t(s1.U(219, 5));

    x.deltaN = Semi(s2.S(38, 16), -43);
    x.cuc = std::ldexp(double(s2.S(54, 18)), -31);
    x.m0 = Semi(s2.S(72, 32), -31);
    x.e = std::ldexp(double(s2.U(104, 32)), -33);
    x.cus = std::ldexp(double(s2.S(136, 18)), -31);
    x.crc = std::ldexp(double(s2.S(154, 18)), -6);
    x.crs = std::ldexp(double(s2.S(172, 18)), -6);
    x.sqrtA = std::ldexp(double(s2.U(190, 32)), -19);
    x.toe = double(Join(s2, 222, 2, s3, 38, 15)) * 8.0;
    x.i0 = Semi(s3.S(53, 32), -31);
    x.cic = std::ldexp(double(s3.S(85, 18)), -31);
    x.omegaDot = Semi(s3.S(103, 24), -43);
    x.cis = std::ldexp(double(s3.S(127, 18)), -31);
    x.idot = Semi(s3.S(145, 14), -43);
    x.omega0 = Semi(s3.S(159, 32), -31);
    x.omega = Semi(s3.S(191, 32), -31);
    x.ionoPresent = true;
}

void DecodeD2(tag_NavEphemeris& r, BdsEphemeris& x, const uint32_t* words) {
    const Packed p1(words), p3(words + 20), p4(words + 30), p5(words + 40), p6(words + 50), p7(words + 60),
        p8(words + 70), p9(words + 80), p10(words + 90);
    x.satH1 = int(p1.U(42, 1));
    r.iodc = int16_t(p1.U(43, 5));
    r.accuracyM = int16_t(UraToMeters(unsigned(p1.U(48, 4))));
    x.week = int(p1.U(52, 13));
    x.toc = int(p1.U(65, 17)) * 8;
    x.tgd1 = Tgd(p1.S(82, 10));
    x.tgd2 = Tgd(p1.S(92, 10));
    // Page 2 carries Klobuchar coefficients, but a GEO's are not taken into
    // the stores: the ionosphere block stays absent.
    x.a0 = std::ldexp(double(p3.S(80, 24)), -33);
    x.a1 = std::ldexp(double(ToSigned(Join(p3, 104, 4, p4, 42, 18), 22)), -50);
    x.a2 = std::ldexp(double(p4.S(60, 11)), -66);
    r.iode = int32_t(p4.U(71, 5));
    x.deltaN = Semi(p4.S(76, 16), -43);
    x.cuc = std::ldexp(double(ToSigned(Join(p4, 92, 14, p5, 42, 4), 18)), -31);
    x.m0 = Semi(p5.S(46, 32), -31);
    x.cus = std::ldexp(double(p5.S(78, 18)), -31);
    x.e = std::ldexp(double(Join(p5, 96, 10, p6, 42, 22)), -33);
    x.sqrtA = std::ldexp(double(p6.U(64, 32)), -19);
    x.cic = std::ldexp(double(ToSigned(Join(p6, 96, 10, p7, 42, 8), 18)), -31);
    x.cis = std::ldexp(double(p7.S(50, 18)), -31);
    x.toe = double(p7.U(68, 17)) * 8.0;
    x.i0 = Semi(ToSigned(Join(p7, 85, 21, p8, 42, 11), 32), -31);
    x.crc = std::ldexp(double(p8.S(53, 18)), -6);
    x.crs = std::ldexp(double(p8.S(71, 18)), -6);
    x.omegaDot = Semi(ToSigned(Join(p8, 89, 19, p9, 42, 5), 24), -43);
    x.omega0 = Semi(p9.S(47, 32), -31);
    x.omega = Semi(ToSigned(Join(p9, 79, 27, p10, 42, 5), 32), -31);
    x.idot = Semi(p10.S(47, 14), -43);
    x.ionoPresent = false;
}

// The sqrt(A) window that tells a decoded orbit from noise: GEO and IGSO
// orbits lie near 6493 m^0.5, MEO near 5282; all satellites share it so
// IGSO satellites of any number are kept.
constexpr double kMinSqrtA = 4000.0, kMaxSqrtA = 7000.0;
constexpr double kNoOrbitSqrtA = 2588.0;

void FillBdsEphemeris(tag_NavEphemeris& r, const BdsEphemeris& x, int satellite) {
    if (x.sqrtA < kNoOrbitSqrtA) return;
    if (x.sqrtA < kMinSqrtA || x.sqrtA > kMaxSqrtA) {
        r.valid = 0;
        return;
    }
    r.length = 296;
    r.sourceMessage = 412;
    r.valid = 1;
    r.satellite = uint8_t(satellite);
    r.toe = std::trunc(x.toe);
    r.week = uint16_t(x.week);
    r.toc = x.toc;
    r.af0 = x.a0;
    r.af1 = x.a1;
    r.af2 = x.a2;
    r.sqrtA = x.sqrtA;
    r.e = x.e;
    r.health = uint8_t(x.satH1);
    r.cuc = x.cuc;
    r.cus = x.cus;
    r.crc = x.crc;
    r.crs = x.crs;
    r.cic = x.cic;
    r.cis = x.cis;
    r.deltaN = x.deltaN;
    r.omega0 = x.omega0;
    r.omegaDot = x.omegaDot;
    r.i0 = x.i0;
    r.m0 = x.m0;
    r.idot = x.idot;
    r.omega = x.omega;
    r.tgd = x.tgd1;
    r.tgd2 = x.tgd2;
    if (x.ionoPresent) {
        BdsIonoStore& store = BdsIonoStoreInstance();
        for (int i = 0; i < 4; ++i) {
            store.alpha[i] = r.alpha[i] = x.alpha[i];
            store.beta[i] = r.beta[i] = x.beta[i];
        }
        store.present = true;
        r.ionoPresent = 1;
    }
}
}  // namespace

bool IsBdsGeo(int satellite) { return (satellite >= 1 && satellite <= 5) || (satellite >= 59 && satellite <= 63); }

void DecodeBdsWords(tag_NavEphemeris& record, int satellite, const uint32_t words[kBdsWordCount]) {
    BdsEphemeris x;
    if (IsBdsGeo(satellite))
        DecodeD2(record, x, words);
    else
        DecodeD1(record, x, words);
    FillBdsEphemeris(record, x, satellite);
}

bool DecodeBdsRawSubframes(const RawFrame& frame, tag_NavEphemeris& record, int& complete) {
    if (!HasNavSync(frame)) return false;
    if (frame.messageId != 412) return true;
    if (frame.bodyLength < kMsg412Length) return false;
    const uint8_t* b = frame.Body();
    record.sourceMessage = 412;
    record.satellite = b[0];
    uint32_t words[kBdsWordCount];
    for (int i = 0; i < kBdsWordCount; ++i) {
        const uint8_t* w = b + 12 + 4 * i;
        words[i] = (uint32_t(w[0]) << 24) | (uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3];
    }
    DecodeBdsWords(record, record.satellite, words);
    complete = 1;
    return true;
}

}  // namespace obsmill
