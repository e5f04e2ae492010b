#include "obsio/EpochMessages.h"

#include <cstring>

#include "platform/ByteCursor.h"

namespace {

struct SignalBlock {
    uint8_t flag, cn0, aux, lock;
    double pseudorangeM;
    int32_t phaseWord;
};

SignalBlock ReadSignal(platform::ByteCursor& in) {
    SignalBlock s{};
    s.flag = in.Get<uint8_t>();
    s.cn0 = in.Get<uint8_t>();
    s.aux = in.Get<uint8_t>();
    s.lock = in.Get<uint8_t>();
    s.pseudorangeM = in.Get<double>();
    s.phaseWord = in.Get<int32_t>();
    return s;
}

// Satellite blocks of either body; `put` stores one satellite's header and
// `putSignal` one signal block. Throws TruncatedError on a short body.
template <class PutSat, class PutSignal>
void ReadSatellites(platform::ByteCursor& in, int count, uint8_t maskA, uint8_t maskB, PutSat put,
                    PutSignal putSignal) {
    for (int i = 0; i < count; ++i) {
        const uint8_t index = in.Get<uint8_t>();
        const uint8_t elevation = in.Get<uint8_t>();
        const uint16_t azimuth = in.Get<uint16_t>();
        put(i, index, elevation, azimuth);
        const unsigned mask = DecoderSlotMask(index, maskA, maskB);
        for (int slot = 0; slot < 3; ++slot)
            if (mask & (1u << slot)) putSignal(i, slot, ReadSignal(in));
    }
}

}  // namespace

unsigned DecoderSlotMask(int satIndex, uint8_t maskA, uint8_t maskB) {
    if (satIndex >= 38 && satIndex <= 61) return (maskA >> 6) & 3u;
    if (satIndex >= 71 && satIndex <= 106) return maskB & 7u;
    if (satIndex >= 141 && satIndex <= 203) return (maskA >> 3) & 7u;
    return maskA & 7u;
}

bool Decode919(std::span<const uint8_t> body, __M919MesTotal& msg) {
    platform::ByteCursor in(body);
    try {
        const uint8_t count = in.Get<uint8_t>();
        msg.count = 0;
        msg.maskA = in.Get<uint8_t>();
        msg.maskB = in.Get<uint8_t>();
        msg.flagsC = in.Get<uint8_t>();
        for (uint8_t& p : msg.presence) p = in.Get<uint8_t>();
        msg.timeOffset = in.Get<uint32_t>();
        for (double& x : msg.positionM) x = in.Get<int32_t>();
        for (double& x : msg.further) x = in.Get<int32_t>() / 1000.0;
        for (uint32_t& w : msg.receiverWords) w = in.Get<uint32_t>();
        if (count > kEpochMessageMaxSatellites) return false;
        ReadSatellites(
            in, count, msg.maskA, msg.maskB,
            [&](int i, uint8_t index, uint8_t elevation, uint16_t azimuth) {
                M919Satellite& s = msg.sat[i];
                std::memset(&s, 0, sizeof s);
                s.satIndex = index;
                s.elevationDeg = elevation;
                s.azimuthDeg = azimuth;
            },
            [&](int i, int slot, const SignalBlock& b) {
                M919Signal& s = msg.sat[i].signal[slot];
                s.flag = b.flag;
                s.cn0 = b.cn0;
                s.aux = b.aux;
                s.lock = b.lock;
                s.pseudorangeM = b.pseudorangeM;
                s.phaseWord = b.phaseWord;
            });
        msg.count = count;
        return true;
    } catch (const platform::TruncatedError&) {
        msg.count = 0;
        return false;
    }
}

bool Decode918(std::span<const uint8_t> body, __M918MesTotal& msg) {
    platform::ByteCursor in(body);
    try {
        msg.systems = in.Get<uint8_t>();
        msg.carried1 = in.Get<uint8_t>();
        msg.carried2 = in.Get<uint16_t>();
        msg.carried3 = in.Get<uint32_t>();
        msg.carried4 = in.Get<uint16_t>();
        msg.carried5 = in.Get<uint8_t>();
        msg.carried6 = in.Get<uint8_t>();
        for (double& x : msg.basePositionM) x = in.Get<double>();
        const uint8_t count = in.Get<uint8_t>();
        msg.count = 0;
        msg.maskA = in.Get<uint8_t>();
        msg.maskB = in.Get<uint8_t>();
        msg.carried7 = in.Get<uint8_t>();
        if (count > kEpochMessageMaxSatellites) return false;
        std::memset(msg.slot, 0, sizeof msg.slot);
        ReadSatellites(
            in, count, msg.maskA, msg.maskB,
            [&](int i, uint8_t index, uint8_t elevation, uint16_t azimuth) {
                msg.satIndex[i] = index;
                msg.elevationDeg[i] = elevation;
                msg.azimuthDeg[i] = azimuth;
            },
            [&](int i, int slot, const SignalBlock& b) {
                M918Signals& s = msg.slot[slot];
                s.flag[i] = b.flag;
                s.cn0[i] = b.cn0;
                s.aux[i] = b.aux;
                s.lock[i] = b.lock;
                s.pseudorangeM[i] = b.pseudorangeM;
                s.phaseWord[i] = b.phaseWord;
            });
        msg.count = count;
        return true;
    } catch (const platform::TruncatedError&) {
        msg.count = 0;
        return false;
    }
}

bool Convert919ToEpoch(const __M919MesTotal& msg, tag_StaticEpoch& epoch) {
    const int count = msg.count <= kEpochMessageMaxSatellites ? msg.count : 0;
    epoch.satCount = count;
    epoch.gpsWeek = msg.week;
    epoch.secondOfWeek = msg.seconds;
    for (int k = 0; k < 3; ++k) epoch.receiverXyzM[k] = msg.positionM[k];
    for (int i = 0; i < count; ++i) {
        const M919Satellite& s = msg.sat[i];
        epoch.satIndex[i] = s.satIndex;
        epoch.elevationDeg[i] = s.elevationDeg;
        epoch.azimuthDeg[i] = s.azimuthDeg;
        for (int slot = 0; slot < 3; ++slot) {
            const M919Signal& g = s.signal[slot];
            epoch.signalFlag[slot][i] = g.flag;
            epoch.cn0DbHz[slot][i] = g.cn0;
            epoch.lockCount[slot][i] = g.lock;
            epoch.codeM[slot][i] = g.pseudorangeM;
            epoch.phaseCycles[slot][i] = -static_cast<double>(static_cast<uint32_t>(g.phaseWord)) / 256.0;
        }
    }
    return true;
}
