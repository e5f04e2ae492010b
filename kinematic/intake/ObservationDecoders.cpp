#include "intake/ObservationDecoders.h"

#include "CarrierMath.h"
#include "KinraTypes.h"
#include "SatIndex.h"
#include "engine/RtkEngine.h"

#include <cmath>
#include <cstring>

namespace kinra {
namespace {

constexpr int kBlockBytes = 16;
constexpr uint8_t kValidBit = 0x01;
constexpr uint8_t kDecodedBit = 0x80;
constexpr uint8_t kOldGpsF2Bit = 0x08;
constexpr uint8_t kTimeFractionFlag = 0x01;
constexpr uint8_t kDiscardFlag = 0x04;
constexpr double kFractionUnit = 1e-10;
constexpr double kTiny = 1e-20;
constexpr int kGps = 0;
constexpr int kGlonass = 4;
constexpr int kGalileo = 3;

// Reads a body front to back; every read is checked against its end.
class BodyReader {
public:
    BodyReader(const uint8_t* body, int length) : m_p(body), m_end(body + length) {}

    bool Has(int n) const { return m_end - m_p >= n; }
    bool Skip(int n)
    {
        if (!Has(n))
            return false;
        m_p += n;
        return true;
    }
    const uint8_t* At() const { return m_p; }
    bool Seek(const uint8_t* start, int offset)
    {
        if (m_end - start < offset)
            return false;
        m_p = start + offset;
        return true;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

// One 16-byte signal block.
struct SignalBlock {
    uint8_t flags, snr, aux, lock;
    double value;     // pseudorange (918, 919) or carrier value d (924)
    uint32_t carrier; // 918, 919
    float offset;     // 924
};

SignalBlock ReadBlock(const uint8_t* p)
{
    SignalBlock b;
    b.flags = p[0];
    b.snr = p[1];
    b.aux = p[2];
    b.lock = p[3];
    b.value = ReadF64(p + 4);
    b.carrier = ReadU32(p + 12);
    std::memcpy(&b.offset, p + 12, sizeof b.offset);
    return b;
}

// Whether a satellite of this system carries frequency k (0..2) under the
// message's two presence bytes.
bool Carries(int system, int k, uint8_t mask1, uint8_t mask2)
{
    switch (system) {
    case kGps: return (mask1 >> k) & 1;
    case 1:
    case 2: return (mask1 >> (3 + k)) & 1;
    case kGlonass: return k < 2 && ((mask1 >> (6 + k)) & 1);
    case kGalileo: return (mask2 >> k) & 1;
    default: return false;
    }
}

void StoreBytes(tag_RtkEpoch_V3& e, int k, int i, uint8_t flags, const SignalBlock& b)
{
    e.sigFlags[k][i] = flags;
    e.snr[k][i] = b.snr;
    e.sigAux[k][i] = b.aux;
    e.lockCount[k][i] = b.lock;
}

void ClearSignal(tag_RtkEpoch_V3& e, int k, int i)
{
    e.sigFlags[k][i] = e.snr[k][i] = e.sigAux[k][i] = 0;
    e.lockCount[k][i] = 0;
    e.code[k][i] = e.carrier[k][i] = 0.0;
}

// A valid signal with an exact zero value would read as absent: each entry
// gets its own tiny offset.
void Nudge(SignalBlock& b, int i)
{
    if (b.flags == kValidBit && std::fabs(b.value) <= kTiny)
        b.value += i * kTiny;
}

// Common start of the three decoders.
void Start(tag_RtkEpoch_V3& e, const RawFrame& f, int16_t id)
{
    e.satCount = 0;
    std::memset(e.code, 0, sizeof e.code);
    std::memset(e.carrier, 0, sizeof e.carrier);
    e.msgId = id;
    e.week = static_cast<int16_t>(f.week);
    e.timeOfWeekS = static_cast<int32_t>(f.msOfWeek) / 1000.0;
}

void AddTimeFraction(tag_RtkEpoch_V3& e, double units)
{
    if (e.epochFlags & kTimeFractionFlag)
        e.timeOfWeekS += units * kFractionUnit;
}

}  // namespace

bool DecodeBaseObservations(const RawFrame& f, tag_RtkEpoch_V3& epoch, int snrThreshold)
{
    constexpr int kFixed = 40;
    const uint8_t* body = f.Body();
    BodyReader r(body, f.bodyLength);
    if (!r.Has(kFixed))
        return false;
    tag_RtkEpoch_V3 e = epoch;
    Start(e, f, 918);
    const uint8_t status = body[0];
    e.sysSignal[0] = status & 0x01;
    e.sysSignal[1] = (status & 0x30) ? 1 : 0;
    e.sysSignal[2] = (status >> 1) & 0x01;
    e.sysSignal[3] = (status >> 2) & 0x01;
    e.sourceKind = ReadI16(body + 2);
    e.msgWord = ReadI16(body + 8);
    e.epochAux = body[10];
    for (int a = 0; a < 3; ++a)
        e.basePosM[a] = ReadF64(body + 12 + 8 * a);
    const int count = body[36];
    e.sysMask1 = body[37];
    e.sysMask2 = body[38];
    e.epochFlags = body[39];
    r.Skip(kFixed);
    e.satCount = count > kMaxEpochSats ? 0 : count;
    for (int i = 0; i < e.satCount; ++i) {
        if (!r.Has(4))
            return false;
        const uint8_t* p = r.At();
        e.satId[i] = p[0];
        e.satReserved[i] = 0;
        e.baseSatByte[i] = p[1];
        e.baseSatWord[i] = ReadI16(p + 2);
        e.satWord[i] = 0;
        e.satElevation[i] = 0;
        r.Skip(4);
        const int system = SatSystemOf(p[0]);
        for (int k = 0; k < 3; ++k) {
            if (!Carries(system, k, e.sysMask1, e.sysMask2)) {
                ClearSignal(e, k, static_cast<int>(i));
                continue;
            }
            if (!r.Has(kBlockBytes))
                return false;
            const SignalBlock b = ReadBlock(r.At());
            r.Skip(kBlockBytes);
            uint8_t flags = b.flags;
            if (flags & kValidBit)
                flags |= kDecodedBit;
            if (k == 1 && system == kGps)
                flags |= kOldGpsF2Bit;
            StoreBytes(e, k, i, flags, b);
            const bool weak = k != 1 && b.snr < snrThreshold;
            const bool take = (b.flags & kValidBit) && !weak;
            e.code[k][i] = take ? b.value : 0.0;
            e.carrier[k][i] = take ? static_cast<double>(b.carrier) : 0.0;
        }
    }
    epoch = e;
    return true;
}

bool DecodeRoverObservations(const RawFrame& f, tag_RtkEpoch_V3& epoch, int dataProfile)
{
    constexpr int kFixed = 52;
    constexpr int kExtraBytes = 4;
    constexpr int kUnknownEntry = 48;
    const uint8_t* body = f.Body();
    BodyReader r(body, f.bodyLength);
    if (!r.Has(1))
        return false;
    tag_RtkEpoch_V3 e = epoch;
    Start(e, f, 919);
    e.sourceKind = 0;
    if (body[0] > kMaxEpochSats) {
        epoch = e;
        return true;
    }
    const int entriesAt = kFixed + (f.formatWord > 128 ? kExtraBytes : 0);
    if (!r.Seek(body, entriesAt))
        return false;
    e.satCount = body[0];
    e.sysMask1 = body[1];
    e.sysMask2 = body[2];
    e.epochFlags = body[3];
    std::memcpy(e.sysSignal, body + 4, 4);
    for (int a = 0; a < 3; ++a) {
        e.approxPos[a] = ReadI32(body + 12 + 4 * a);
        e.velocity[a] = ReadI32(body + 24 + 4 * a) * 0.001;
    }
    std::memset(e.clockTerms, 0, sizeof e.clockTerms);
    e.timeGapS = 0.0;
    AddTimeFraction(e, ReadU32(body + 8));
    const bool moveToFirst = dataProfile == 2 || dataProfile == 7;
    for (int i = 0; i < e.satCount; ++i) {
        if (!r.Has(4))
            return false;
        const uint8_t* p = r.At();
        const int system = SatSystemOf(p[0]);
        if (system < 0) {
            // Its fixed-size entry is passed over; the entry stays empty
            // rather than keep an earlier epoch's satellite.
            if (!r.Skip(kUnknownEntry))
                return false;
            e.satId[i] = 0;
            for (int k = 0; k < 3; ++k)
                ClearSignal(e, k, i);
            e.codeMetres[i] = 0;
            continue;
        }
        e.satId[i] = p[0];
        e.satReserved[i] = 0;
        e.satElevation[i] = static_cast<int8_t>(p[1]);
        e.satWord[i] = ReadU16(p + 2);
        e.codeMetres[i] = 0;
        r.Skip(4);
        for (int k = 0; k < 3; ++k) {
            if (!Carries(system, k, e.sysMask1, e.sysMask2)) {
                ClearSignal(e, k, i);
                continue;
            }
            if (!r.Has(kBlockBytes))
                return false;
            SignalBlock b = ReadBlock(r.At());
            r.Skip(kBlockBytes);
            Nudge(b, i);
            const bool valid = (b.flags & kValidBit) != 0;
            uint8_t flags = b.flags;
            if (k == 0) {
                StoreBytes(e, 0, i, valid ? flags | kDecodedBit : flags, b);
                e.code[0][i] = valid ? b.value : 0.0;
                e.carrier[0][i] = valid ? static_cast<double>(b.carrier) : 0.0;
                e.codeMetres[i] = TruncToInt(e.code[0][i]);
            } else if (k == 1) {
                if (f.formatWord < 72 && system == kGps)
                    flags |= kOldGpsF2Bit;
                StoreBytes(e, 1, i, flags, b);
                e.code[1][i] = e.carrier[1][i] = 0.0;
                if (valid && moveToFirst) {
                    StoreBytes(e, 0, i, flags, b);
                    e.code[0][i] = b.value;
                    e.carrier[0][i] = static_cast<double>(b.carrier);
                } else if (valid) {
                    e.sigFlags[1][i] = flags | kDecodedBit;
                    e.code[1][i] = b.value;
                    e.carrier[1][i] = static_cast<double>(b.carrier);
                }
                if (e.codeMetres[i] == 0)
                    e.codeMetres[i] = TruncToInt(e.code[1][i]);
            } else {
                if (valid && !(flags & kDecodedBit))
                    flags |= kDecodedBit;
                StoreBytes(e, 2, i, flags, b);
                e.code[2][i] = b.value;
                e.carrier[2][i] = static_cast<double>(b.carrier);
                if (e.codeMetres[i] == 0)
                    e.codeMetres[i] = TruncToInt(e.code[2][i]);
            }
        }
    }
    if (e.epochFlags & kDiscardFlag)
        e.satCount = 0;
    epoch = e;
    return true;
}

bool DecodeCompactObservations(const RawFrame& f, tag_RtkEpoch_V3& epoch, const CRtkEngine& headingEngine)
{
    constexpr int kFixed = 91;
    constexpr int kEntryHead = 12;
    const uint8_t* body = f.Body();
    BodyReader r(body, f.bodyLength);
    if (!r.Has(1))
        return false;
    tag_RtkEpoch_V3 e = epoch;
    Start(e, f, 924);
    e.sourceKind = 1;
    if (body[0] > kMaxEpochSats) {
        epoch = e;
        return true;
    }
    if (!r.Seek(body, kFixed))
        return false;
    e.satCount = body[0];
    e.sysMask1 = body[1];
    e.sysMask2 = body[2];
    e.epochFlags = body[3];
    std::memcpy(e.sysSignal, body + 4, 4);
    for (int t = 0; t < 4; ++t)
        e.clockTerms[t] = ReadI32(body + 8 + 4 * t) * kFractionUnit;
    e.epochAux = body[26];
    for (int a = 0; a < 3; ++a) {
        e.basePosM[a] = ReadF64(body + 31 + 8 * a);
        e.extraValues[a] = ReadI32(body + 55 + 4 * a) / 1000.0;
        float v;
        std::memcpy(&v, body + 67 + 4 * a, sizeof v);
        e.velocity[a] = v;
        e.approxPos[a] = ReadI32(body + 79 + 4 * a);
    }
    const double smaller = e.clockTerms[0] < e.clockTerms[1] ? e.clockTerms[0] : e.clockTerms[1];
    e.timeMs = TruncToInt(smaller * 1000.0);
    e.timeGapS = 0.0;
    AddTimeFraction(e, ReadI32(body + 27));
    for (int i = 0; i < e.satCount; ++i) {
        if (!r.Has(kEntryHead))
            return false;
        const uint8_t* p = r.At();
        e.satId[i] = p[0];
        e.satReserved[i] = 0;
        e.satElevation[i] = static_cast<int8_t>(p[1]);
        e.satWord[i] = ReadU16(p + 2);
        e.baseSatByte[i] = 0;
        e.baseSatWord[i] = 0;
        e.codeMetres[i] = TruncToInt(ReadF64(p + 4));
        r.Skip(kEntryHead);
        const int system = SatSystemOf(p[0]);
        int32_t hz[3] = {};
        headingEngine.GetCarrierFreq(p[0], &hz[0], &hz[1], &hz[2]);
        for (int k = 0; k < 3; ++k) {
            const bool carried = Carries(system, k, e.sysMask1, e.sysMask2);
            // The first block is always there; the others only when carried.
            if (k > 0 && !carried) {
                ClearSignal(e, k, i);
                continue;
            }
            if (!r.Has(kBlockBytes))
                return false;
            SignalBlock b = ReadBlock(r.At());
            r.Skip(kBlockBytes);
            Nudge(b, i);
            StoreBytes(e, k, i, b.flags, b);
            e.code[k][i] = e.carrier[k][i] = 0.0;
            // A signal without a carrier frequency gives no code.
            if (!carried || !(b.flags & kValidBit) || std::fabs(b.value) < kTiny || hz[k] == 0)
                continue;
            e.code[k][i] = -b.value * kSpeedOfLight / hz[k];
            e.carrier[k][i] = -(b.offset + b.value);
        }
    }
    epoch = e;
    return true;
}

}  // namespace kinra
