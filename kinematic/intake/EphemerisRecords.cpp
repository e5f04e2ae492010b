#include "intake/EphemerisRecords.h"

#include "intake/RawFrame.h"

#include <cmath>
#include <cstring>

namespace kinra {
namespace {

constexpr double kPi = 3.1415926535897932;
constexpr int kSubframeBytes = 30;
constexpr int kDroppedWordBytes = 6;   // words 1 and 2 (TLM, HOW)
constexpr int kKeptWordBytes = 24;
constexpr int kFirstSubframe = 12;
constexpr int kMaxSatNumber = 204;
constexpr int kWeekEra = 1024;
constexpr double kMinSqrtA = 1000.0;
constexpr double kMaxSqrtA = 8000.0;
constexpr int16_t kUraMetres[16] = {2, 3, 4, 6, 8, 12, 20, 36, 72, 150, 300, 600, 1200, 2200, 4500, 9000};

uint32_t BigEndian(const uint8_t* q, int from, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | q[from + i];
    return v;
}

// Two's complement of a bits-wide field.
int32_t Signed(uint32_t v, int bits)
{
    if (bits < 32 && (v & (1u << (bits - 1))) != 0)
        return static_cast<int32_t>(v | ~((1u << bits) - 1));
    return static_cast<int32_t>(v);
}

double S(const uint8_t* q, int from, int count, double scale)
{
    return Signed(BigEndian(q, from, count), count * 8) * scale;
}

int ResolveWeek(int week10, int referenceWeek)
{
    if (referenceWeek <= 0)
        return week10 + kWeekEra;
    const int eras = static_cast<int>(std::lround(static_cast<double>(referenceWeek - week10) / kWeekEra));
    return week10 + eras * kWeekEra;
}

}  // namespace

void DecodeGpsSubframes(const uint8_t* q, int referenceWeek, BroadcastEphemeris& rec)
{
    const double p31 = std::ldexp(1.0, -31);
    const double p43 = std::ldexp(1.0, -43);
    const double p29 = std::ldexp(1.0, -29);
    rec.health = static_cast<uint8_t>(q[2] >> 2);
    rec.iodc = static_cast<int16_t>(((q[2] << 8) | q[15]) & 0x3FF);
    rec.ura = kUraMetres[q[1] & 0x0F];
    rec.week = static_cast<uint16_t>(ResolveWeek(((q[0] << 8) | q[1]) >> 6, referenceWeek));
    rec.iode = q[69];
    rec.toe = BigEndian(q, 45, 2) * 16.0;
    rec.toc = BigEndian(q, 16, 2) * 16.0;
    rec.af2 = S(q, 18, 1, std::ldexp(1.0, -55));
    rec.af1 = S(q, 19, 2, p43);
    rec.af0 = Signed(BigEndian(q, 21, 3) >> 2, 22) * p31;
    rec.m0 = S(q, 29, 4, kPi * p31);
    rec.deltaN = S(q, 27, 2, kPi * p43);
    rec.eccentricity = BigEndian(q, 35, 4) * std::ldexp(1.0, -33);
    rec.sqrtA = BigEndian(q, 41, 4) * std::ldexp(1.0, -19);
    rec.omega0 = S(q, 50, 4, kPi * p31);
    rec.i0 = S(q, 56, 4, kPi * p31);
    rec.omega = S(q, 62, 4, kPi * p31);
    rec.omegaDot = Signed(BigEndian(q, 66, 3), 24) * kPi * p43;
    rec.iDot = Signed(BigEndian(q, 70, 2) >> 2, 14) * kPi * p43;
    rec.cuc = S(q, 33, 2, p29);
    rec.cus = S(q, 39, 2, p29);
    rec.crc = S(q, 60, 2, std::ldexp(1.0, -5));
    rec.crs = S(q, 25, 2, std::ldexp(1.0, -5));
    rec.cic = S(q, 48, 2, p29);
    rec.cis = S(q, 54, 2, p29);
    rec.tgd = S(q, 14, 1, p31);
    rec.tgd2 = 0.0;
    rec.valid = (rec.sqrtA < kMinSqrtA || rec.sqrtA > kMaxSqrtA) ? 0 : 1;
}

void DecodeGpsRawEphemeris(const uint8_t* body, int referenceWeek, BroadcastEphemeris& rec)
{
    const int32_t sat = ReadI32(body);
    if (sat < 1 || sat > kMaxSatNumber)
        return;
    uint8_t q[3 * kKeptWordBytes];
    for (int k = 0; k < 3; ++k)
        std::memcpy(q + k * kKeptWordBytes, body + kFirstSubframe + k * kSubframeBytes + kDroppedWordBytes,
                    kKeptWordBytes);
    DecodeGpsSubframes(q, referenceWeek, rec);
    rec.satIndex = static_cast<uint8_t>(sat & 0xFF);
}

int DecodeGloEphemerisBody(const uint8_t* body, __M723DATA& rec)
{
    rec.satNumber = ReadU16(body + 0);
    rec.channelPlus7 = ReadU16(body + 2);
    rec.satType = body[4];
    rec.week = ReadU16(body + 6);
    rec.ephTime = ReadU32(body + 8) / 1000u;
    rec.timeOffset = ReadU32(body + 12);
    rec.nt = ReadU16(body + 16);
    rec.tb = static_cast<int32_t>(ReadU32(body + 20) * 900u);
    rec.health = ReadU32(body + 24);
    double* doubles[12] = {&rec.position[0], &rec.position[1], &rec.position[2], &rec.velocity[0],
                           &rec.velocity[1], &rec.velocity[2], &rec.acceleration[0], &rec.acceleration[1],
                           &rec.acceleration[2], &rec.tauN, &rec.deltaTauN, &rec.gammaN};
    for (int i = 0; i < 12; ++i)
        *doubles[i] = ReadF64(body + 28 + 8 * i);
    uint32_t* words[5] = {&rec.tk, &rec.p, &rec.ft, &rec.age, &rec.flags};
    for (int i = 0; i < 5; ++i)
        *words[i] = ReadU32(body + 124 + 4 * i);
    rec.valid = 1;
    return 1;
}

}  // namespace kinra
