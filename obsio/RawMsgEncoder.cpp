#include "obsio/RawMsgEncoder.h"

#include <cmath>
#include <cstring>

#include "gnsssignals/SignalPlan.h"
#include "obsio/RawFrame.h"

namespace {

constexpr uint16_t kVersionEpoch = 1;
constexpr uint16_t kVersionRover = 128;
constexpr int kSignalBlockSize = 16;

// Little-endian writer over the body part of a frame buffer.
class BodyWriter {
public:
    explicit BodyWriter(uint8_t* body) : m_p(body) {}
    template <class T>
    void Put(T value) {
        static_assert(std::is_arithmetic_v<T>);
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));  // the platform is little-endian, as the format
        std::memcpy(m_p + m_n, raw, sizeof(T));
        m_n += sizeof(T);
    }
    int Length() const { return static_cast<int>(m_n); }

private:
    uint8_t* m_p;
    size_t m_n = 0;
};

int32_t RoundToI32(double x) {
    const double r = std::round(x);  // half away from zero
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (r > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(r);
}

uint32_t TruncateMs(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms >= 0)) return 0;
    if (ms >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(ms);
}

void PutSignal(BodyWriter& w, uint8_t flag, uint8_t cn0, uint8_t aux, uint8_t lock, double pr, int32_t phase) {
    w.Put(flag);
    w.Put(cn0);
    w.Put(aux);
    w.Put(lock);
    w.Put(pr);
    w.Put(phase);
}

// Largest frame of an epoch message: 40 satellites of three signals.
constexpr int MaxEpochFrame(int fixedBody) {
    return kRawHeaderLength + fixedBody + kEpochMessageMaxSatellites * (4 + 3 * kSignalBlockSize) + 4;
}

}  // namespace

int EncoderSlotMask(int satIndex, uint8_t maskA, uint8_t maskB) {
    if (satIndex >= 1 && satIndex <= 32) return maskA & 7;
    if (satIndex >= 38 && satIndex <= 61) return (maskA >> 6) & 3;
    if (satIndex >= 71 && satIndex <= 106) return maskB & 7;
    if (satIndex >= 141 && satIndex <= 202) return (maskA >> 3) & 7;
    return -1;
}

bool CRawMsgEncoder::Encode918(__M918MesTotal& msg, std::span<uint8_t> buffer, int& frameLength) {
    if (buffer.size() < static_cast<size_t>(MaxEpochFrame(40))) return false;
    BodyWriter w(buffer.data() + kRawHeaderLength);
    w.Put(msg.systems);
    w.Put(msg.carried1);
    w.Put(msg.carried2);
    w.Put(msg.carried3);
    w.Put(msg.carried4);
    w.Put(msg.carried5);
    w.Put(msg.carried6);
    for (double x : msg.basePositionM) w.Put(x);
    const int countAt = w.Length();
    w.Put(uint8_t{0});
    w.Put(msg.maskA);
    w.Put(msg.maskB);
    w.Put(msg.carried7);
    const int count = msg.count < kEpochMessageMaxSatellites ? msg.count : kEpochMessageMaxSatellites;
    uint8_t written = 0;
    for (int i = 0; i < count; ++i) {
        const int mask = EncoderSlotMask(msg.satIndex[i], msg.maskA, msg.maskB);
        if (mask < 0) continue;
        w.Put(msg.satIndex[i]);
        w.Put(msg.elevationDeg[i]);
        w.Put(msg.azimuthDeg[i]);
        for (int s = 0; s < 3; ++s) {
            if (!(mask & (1 << s))) continue;
            const M918Signals& g = msg.slot[s];
            PutSignal(w, g.flag[i], g.cn0[i], g.aux[i], g.lock[i], g.pseudorangeM[i], g.phaseWord[i]);
        }
        ++written;
    }
    buffer[kRawHeaderLength + countAt] = written;
    msg.count = written;
    frameLength = FinishRawFrame(buffer, kMsgBaseEpoch, w.Length(), msg.week, msg.milliseconds, kVersionEpoch);
    return true;
}

bool CRawMsgEncoder::Encode919(__M919MesTotal& msg, std::span<uint8_t> buffer, int& frameLength,
                               uint16_t messageId) {
    if (buffer.size() < static_cast<size_t>(kEncode919ClearedBytes)) return false;
    std::memset(buffer.data(), 0, kEncode919ClearedBytes);
    BodyWriter w(buffer.data() + kRawHeaderLength);
    w.Put(uint8_t{0});  // count, written below
    w.Put(msg.maskA);
    w.Put(msg.maskB);
    w.Put(msg.flagsC);
    for (uint8_t p : msg.presence) w.Put(p);
    w.Put(uint32_t{0});  // time fraction: not sent
    for (double x : msg.positionM) w.Put(RoundToI32(x));
    for (double x : msg.further) w.Put(RoundToI32(x * 1000.0));
    for (uint32_t word : msg.receiverWords) w.Put(word);
    const int count = msg.count < kEpochMessageMaxSatellites ? msg.count : kEpochMessageMaxSatellites;
    uint8_t written = 0;
    for (int i = 0; i < count; ++i) {
        const M919Satellite& sat = msg.sat[i];
        const int mask = EncoderSlotMask(sat.satIndex, msg.maskA, msg.maskB);
        if (mask < 0) continue;
        w.Put(sat.satIndex);
        w.Put(sat.elevationDeg);
        w.Put(sat.azimuthDeg);
        for (int s = 0; s < 3; ++s) {
            if (!(mask & (1 << s))) continue;
            const M919Signal& g = sat.signal[s];
            PutSignal(w, g.flag, g.cn0, g.aux, g.lock, g.pseudorangeM, g.phaseWord);
        }
        ++written;
    }
    buffer[kRawHeaderLength] = written;
    msg.count = written;
    frameLength = FinishRawFrame(buffer, messageId, w.Length(), msg.week, TruncateMs(msg.seconds), kVersionRover);
    return true;
}

bool CRawMsgEncoder::Encode723(uint16_t week, uint32_t milliseconds, const __M723DATA& msg,
                               std::span<uint8_t> buffer, int frameLength) {
    constexpr int kFields = 144;
    const int bodyLength = frameLength - kRawHeaderLength - 4;
    if (bodyLength < kFields || bodyLength > kRawMaxBodyLength || buffer.size() < static_cast<size_t>(frameLength))
        return false;
    std::memset(buffer.data() + kRawHeaderLength, 0, static_cast<size_t>(bodyLength));
    BodyWriter w(buffer.data() + kRawHeaderLength);
    w.Put(msg.satIndex);
    w.Put(msg.channelPlus7);
    w.Put(msg.satType);
    w.Put(uint8_t{0});
    w.Put(msg.week);
    w.Put(msg.refTimeMs);
    w.Put(msg.glonassMinusGpsS);
    w.Put(msg.nt);
    w.Put(uint16_t{0});
    w.Put(msg.tbIndex);
    w.Put(msg.health);
    for (double x : msg.posM) w.Put(x);
    for (double x : msg.velMS) w.Put(x);
    for (double x : msg.accMS2) w.Put(x);
    w.Put(msg.tauN);
    w.Put(msg.deltaTauN);
    w.Put(msg.gammaN);
    w.Put(msg.tkS);
    w.Put(msg.carried50);
    w.Put(msg.ft);
    w.Put(msg.en);
    w.Put(msg.pFlags);
    FinishRawFrame(buffer, kMsgGlonassEphemeris, bodyLength, week, milliseconds, kVersionEpoch);
    return true;
}

bool CRawMsgEncoder::Encode71(uint16_t week, uint32_t milliseconds, const tag_ServerEphemeris& eph,
                              std::span<uint8_t> buffer, int frameLength) {
    constexpr int kCopied = 200;
    const int bodyLength = frameLength - kRawHeaderLength - 4;
    if (bodyLength < kCopied || bodyLength > kRawMaxBodyLength || buffer.size() < static_cast<size_t>(frameLength))
        return false;
    uint8_t* body = buffer.data() + kRawHeaderLength;
    std::memset(body, 0, static_cast<size_t>(bodyLength));
    std::memcpy(body, &eph, kCopied);
    body[offsetof(tag_ServerEphemeris, auxKind)] = 0;  // no ionosphere block travels
    FinishRawFrame(buffer, kMsgDecodedEphemeris, bodyLength, week, milliseconds, kVersionEpoch);
    return true;
}

bool CRawMsgEncoder::Encode1575(std::span<uint8_t> buffer, int& frameLength) {
    namespace sig = gnsssignals;
    struct Group {
        uint8_t first, last;
        sig::System plan;
    };
    // The kinematic library's satellite ranges: GPS, BDS-2, BDS-3, Galileo
    // and QZSS. Each gets the carriers of the three signal slots that the
    // epoch messages 918 and 919 carry, so that every slot is differenced
    // on the carrier its signal was observed on.
    static constexpr Group kGroups[] = {{1, 37, sig::System::Gps},
                                        {141, 158, sig::System::Bds},
                                        {159, 203, sig::System::Bds},
                                        {71, 106, sig::System::Galileo},
                                        {131, 140, sig::System::Qzss}};
    if (buffer.size() < static_cast<size_t>(kCarrierPlanFrameLength)) return false;
    BodyWriter w(buffer.data() + kRawHeaderLength);
    w.Put(static_cast<uint8_t>(std::size(kGroups)));
    for (const Group& g : kGroups) {
        w.Put(g.first);
        w.Put(g.last);
        for (int slot = 0; slot < 3; ++slot)
            w.Put(static_cast<uint32_t>(sig::FrequencyHz(sig::SlotCarrier(g.plan, slot))));
    }
    frameLength = FinishRawFrame(buffer, kMsgCarrierPlan, w.Length(), 2048, 0, kVersionEpoch);
    return true;
}
