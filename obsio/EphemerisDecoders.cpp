#include "obsio/EphemerisDecoders.h"

#include <cmath>
#include <cstring>

#include "core/GnssTime.h"
#include "core/Satellites.h"
#include "obsio/BitReader.h"

namespace {

constexpr double kGpsPi = 3.1415926535898;  // IS-GPS-200 semicircle scale

double P2(int n) { return std::ldexp(1.0, n); }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
double F64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Big-endian fields of the joined subframe words.
uint32_t BeU(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}
int32_t BeS(const uint8_t* p, int n) {
    const uint32_t v = BeU(p, n);
    const int bits = 8 * n;
    if (bits == 32) return static_cast<int32_t>(v);
    return static_cast<int32_t>(v << (32 - bits)) >> (32 - bits);
}

void SetGlonassCarriers(SatFrequencyTable* table, int satIndex, int channelPlus7) {
    if (!table || satIndex < 38 || satIndex > 61 || channelPlus7 > 20) return;
    table->SetSatFrequencies(satIndex, channelPlus7 * 562500.0 + 1598062500.0,
                             channelPlus7 * 437500.0 + 1242937500.0, 1e9);
}

// GLONASS sign-magnitude field: top bit the sign.
double SignMagnitude(uint32_t raw, int bits) {
    const uint32_t magnitude = raw & ((1u << (bits - 1)) - 1u);
    return (raw >> (bits - 1)) & 1u ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
}

// A GLONASS string: 85 bits right-aligned in 11 bytes; ICD bit k (85..1)
// stands at bit 88 - k from the most significant end.
class GlonassString {
public:
    explicit GlonassString(const uint8_t* bytes) { std::memcpy(m_b, bytes, sizeof m_b); }
    uint32_t Bits(int highBit, int count) const {
        return BitReader(m_b, sizeof m_b).Unsigned(88 - highBit, count);
    }
    double Signed(int highBit, int count) const { return SignMagnitude(Bits(highBit, count), count); }

private:
    uint8_t m_b[11];
};

}  // namespace

uint16_t UraAccuracyValue(unsigned uraIndex) {
    static constexpr uint16_t kTable[16] = {2, 3, 4, 6, 8, 12, 20, 36, 72, 150, 300, 600, 1200, 2200, 4500, 9000};
    return kTable[uraIndex < 16 ? uraIndex : 0];
}

uint16_t GalileoAccuracyCode(int value) {
    double code = 0;
    if (value < 1)
        code = value / 0.01;
    else if (value == 1)
        code = (value - 0.5) / 0.02 + 50;
    else if (value <= 3)
        code = (value - 1) / 0.04 + 75;
    else if (value <= 15)
        code = (value - 2) / 0.04 + 100;
    else
        return 0;
    return static_cast<uint16_t>(static_cast<int32_t>(code));
}

bool DecodeGpsSubframes(std::span<const uint8_t> body, tag_ServerEphemeris& eph) {
    constexpr size_t kNeeded = 12 + 3 * 30;
    if (body.size() < kNeeded) return false;
    const uint8_t prn = body[0];
    if (prn == 0) return false;
    uint8_t s[72];  // words 3-10 of subframes 1-3
    for (int sf = 0; sf < 3; ++sf) std::memcpy(s + 24 * sf, body.data() + 12 + 30 * sf + 6, 24);

    eph.satIndex = prn;
    eph.valid = 1;
    eph.tgd = 0;
    eph.week = static_cast<uint16_t>((s[0] << 2) | (s[1] >> 6));
    eph.uraIndex = static_cast<int16_t>(UraAccuracyValue(s[1] & 0x0F));
    eph.health = static_cast<uint8_t>(s[2] >> 2);
    eph.iodc = static_cast<int16_t>(((s[2] & 3) << 8) | s[15]);
    eph.tgd = static_cast<int8_t>(s[14]) * P2(-31);
    eph.toc = BeU(s + 16, 2) * 16.0;
    eph.af2 = static_cast<int8_t>(s[18]) * P2(-55);
    eph.af1 = BeS(s + 19, 2) * P2(-43);
    eph.af0 = (BeS(s + 21, 3) >> 2) * P2(-31);

    eph.crs = BeS(s + 25, 2) * P2(-5);
    eph.deltaN = BeS(s + 27, 2) * kGpsPi * P2(-43);
    eph.m0 = BeS(s + 29, 4) * kGpsPi * P2(-31);
    eph.cuc = BeS(s + 33, 2) * P2(-29);
    eph.eccentricity = BeU(s + 35, 4) * P2(-33);
    eph.cus = BeS(s + 39, 2) * P2(-29);
    eph.sqrtA = BeU(s + 41, 4) * P2(-19);
    const uint32_t toe = BeU(s + 45, 2) * 16;
    eph.toe = toe;
    eph.toeInt = static_cast<int32_t>(toe);

    eph.cic = BeS(s + 48, 2) * P2(-29);
    eph.omega0 = BeS(s + 50, 4) * kGpsPi * P2(-31);
    eph.cis = BeS(s + 54, 2) * P2(-29);
    eph.i0 = BeS(s + 56, 4) * kGpsPi * P2(-31);
    eph.crc = BeS(s + 60, 2) * P2(-5);
    eph.omega = BeS(s + 62, 4) * kGpsPi * P2(-31);
    eph.omegaDot = BeS(s + 66, 3) * kGpsPi * P2(-43);
    eph.iode = s[69];
    const int32_t idot14 = static_cast<int32_t>(static_cast<uint32_t>((s[70] << 6) | (s[71] >> 2)) << 18) >> 18;
    eph.iDot = idot14 * kGpsPi * P2(-43);

    if (eph.sqrtA < 1000 || eph.sqrtA > 8000) eph.valid = 0;
    return true;
}

int ExtendGpsWeek(int week10, int headerWeek) {
    // The full week nearest the frame's own week: an ephemeris a week ahead
    // of its frame must not fall back a whole rollover era.
    const int eras = static_cast<int>(std::lround((headerWeek - week10) / 1024.0));
    return week10 + eras * 1024;
}

bool DecodeEphemeris71(std::span<const uint8_t> body, tag_ServerEphemeris& eph) {
    constexpr size_t kCopied = 200;
    if (body.size() < kCopied) return false;
    std::memcpy(&eph, body.data(), kCopied);
    return true;
}

bool DecodeGalileoEphemeris(std::span<const uint8_t> body, tag_ServerEphemeris& eph) {
    constexpr size_t kNeeded = 220;
    if (body.size() < kNeeded) return false;
    const uint8_t* b = body.data();
    eph.satIndex = static_cast<uint8_t>(U32(b) + 70);
    eph.uraIndex = static_cast<int16_t>(GalileoAccuracyCode(b[18]));
    eph.iode = static_cast<int32_t>(U32(b + 20));
    const uint32_t toe = U32(b + 24);
    eph.toeInt = static_cast<int32_t>(toe);
    eph.toe = toe;
    eph.toc = toe;
    eph.sqrtA = F64(b + 28);
    eph.deltaN = F64(b + 36);
    eph.m0 = F64(b + 44);
    eph.eccentricity = F64(b + 52);
    eph.omega = F64(b + 60);
    eph.cuc = F64(b + 68);
    eph.cus = F64(b + 76);
    eph.crc = F64(b + 84);
    eph.crs = F64(b + 92);
    eph.cic = F64(b + 100);
    eph.cis = F64(b + 108);
    eph.i0 = F64(b + 116);
    eph.iDot = F64(b + 124);
    eph.omega0 = F64(b + 132);
    eph.omegaDot = F64(b + 140);
    const uint32_t selectorA = U32(b + 4);
    const uint8_t* clock = selectorA == 1 ? b + 152 : b + 180;
    eph.af0 = F64(clock);
    eph.af1 = F64(clock + 8);
    eph.af2 = F64(clock + 16);
    eph.tgd = F64(b + 204);
    eph.tgd2 = F64(b + 212);
    eph.iodc = 0;
    eph.sourceMessage = 1122;
    eph.valid = eph.sqrtA >= 4000 && eph.sqrtA <= 7000 ? 1 : 0;

    const uint8_t e = b[12], bb = b[13], f = b[14], g = b[15], c = b[16], h = b[17];
    if (U32(b + 8) == 1)
        eph.health = ((e == 0 && f == 0 && g == 0 && h == 0) || (g == 1 && h == 1 && e == 3 && f == 3)) ? 0 : 1;
    if (selectorA == 1) eph.health = ((c == 0 && bb == 0) || (c == 1 && bb == 3)) ? 0 : 1;
    return true;
}

int GalileoWeekFromHeader(int headerWeek, uint32_t headerMilliseconds, double toc) {
    GpsDateTime frame;
    GpsDateTime clock;
    frame.SetGpsTime(headerWeek, static_cast<double>(headerMilliseconds / 1000));
    clock.SetGpsTime(headerWeek, toc);
    return std::abs(frame.day - clock.day) > 3 ? headerWeek - 1 : headerWeek;
}

bool DecodeGlonassEphemeris(std::span<const uint8_t> body, __M723DATA& msg, SatFrequencyTable* carriers) {
    constexpr size_t kNeeded = 144;
    if (body.size() < kNeeded) return false;
    const uint8_t* b = body.data();
    msg.satIndex = U16(b);
    msg.channelPlus7 = U16(b + 2);
    msg.satType = b[4];
    msg.week = U16(b + 6);
    // Kept as i32: a time from 2^31 ms on (no real week has one) becomes
    // the most negative value, as a double-to-int conversion out of range does.
    const uint32_t refMs = U32(b + 8);
    msg.refTimeMs = refMs >= 0x80000000u ? INT32_MIN : static_cast<int32_t>(refMs);
    msg.glonassMinusGpsS = U32(b + 12);
    msg.nt = U16(b + 16);
    msg.tbIndex = U32(b + 20);
    msg.health = U32(b + 24);
    for (int i = 0; i < 3; ++i) {
        msg.posM[i] = F64(b + 28 + 8 * i);
        msg.velMS[i] = F64(b + 52 + 8 * i);
        msg.accMS2[i] = F64(b + 76 + 8 * i);
    }
    msg.tauN = F64(b + 100);
    msg.deltaTauN = F64(b + 108);
    msg.gammaN = F64(b + 116);
    msg.tkS = U32(b + 124);
    msg.carried50 = U32(b + 128);
    msg.ft = U32(b + 132);
    msg.en = U32(b + 136);
    msg.pFlags = U32(b + 140);
    msg.valid = 1;
    SetGlonassCarriers(carriers, msg.satIndex, msg.channelPlus7);
    return true;
}

bool DecodeGlonassStrings(std::span<const uint8_t> body, tag_TeshGloEphemeris& eph, SatFrequencyTable* carriers) {
    constexpr size_t kFixed = 20;
    constexpr size_t kStringBytes = 11;
    if (body.size() < kFixed) return false;
    const uint8_t* b = body.data();
    const uint32_t n = U32(b + 16);
    if (n < 4 || n > 12) return false;
    const size_t recordSize = (body.size() - kFixed) / n;
    if (recordSize < kStringBytes) return false;
    const GlonassString s1(b + kFixed), s2(b + kFixed + recordSize), s3(b + kFixed + 2 * recordSize),
        s4(b + kFixed + 3 * recordSize);

    eph.satIndex = static_cast<uint8_t>(U16(b));
    eph.channelPlus7 = U16(b + 2);
    eph.week = U16(b + 8);
    eph.refTime = U32(b + 12) / 1000.0;
    eph.valid = 1;

    eph.p1 = static_cast<uint8_t>(s1.Bits(78, 2));
    eph.tkHours = static_cast<uint8_t>(s1.Bits(76, 5));
    eph.tkMinutes = static_cast<uint8_t>(s1.Bits(71, 6));
    eph.tkSeconds = static_cast<uint8_t>(s1.Bits(65, 1) * 30);
    eph.velKmS[0] = s1.Signed(64, 24) * P2(-20);
    eph.accKmS2[0] = s1.Signed(40, 5) * P2(-30);
    eph.posKm[0] = s1.Signed(35, 27) * P2(-11);

    const uint8_t bnTop = static_cast<uint8_t>(s2.Bits(80, 1));
    eph.bnTopBit = bnTop;
    eph.health = bnTop;
    eph.p2 = static_cast<uint8_t>(s2.Bits(77, 1));
    eph.tbS = static_cast<int32_t>(s2.Bits(76, 7) * 900);
    eph.velKmS[1] = s2.Signed(64, 24) * P2(-20);
    eph.accKmS2[1] = s2.Signed(40, 5) * P2(-30);
    eph.posKm[1] = s2.Signed(35, 27) * P2(-11);

    eph.p3 = static_cast<uint8_t>(s3.Bits(80, 1));
    eph.gammaN = s3.Signed(79, 11) * P2(-40);
    eph.health = static_cast<uint16_t>(eph.health | s3.Bits(65, 1));
    eph.velKmS[2] = s3.Signed(64, 24) * P2(-20);
    eph.accKmS2[2] = s3.Signed(40, 5) * P2(-30);
    eph.posKm[2] = s3.Signed(35, 27) * P2(-11);

    eph.tauN = s4.Signed(80, 22) * P2(-30);
    eph.deltaTauN = s4.Signed(58, 5) * P2(-30);
    eph.en = static_cast<uint8_t>(s4.Bits(53, 5));
    eph.p4 = static_cast<uint8_t>(s4.Bits(34, 1));
    eph.ft = static_cast<uint8_t>(s4.Bits(33, 4));
    eph.nt = static_cast<uint16_t>(s4.Bits(26, 11));
    eph.satType = static_cast<uint8_t>((s4.Bits(10, 2) >> 1) & 1u);
    eph.source = 4;
    SetGlonassCarriers(carriers, eph.satIndex, eph.channelPlus7);
    return true;
}
