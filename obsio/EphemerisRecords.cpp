#include "obsio/EphemerisRecords.h"

#include <cmath>
#include <cstring>

namespace {

void ZeroBytes(void* record, size_t from, size_t to) {
    std::memset(static_cast<uint8_t*>(record) + from, 0, to - from);
}

// Truncation to u32 that stays defined for a damaged record's time.
uint32_t TruncateToU32(double x) {
    if (!(x >= 0)) return 0;
    if (x >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(x);
}

}  // namespace

void InitEphemerisRecord(tag_ServerEphemeris& eph) { eph.valid = 0; }

void InitEphemerisRecordFull(tag_ServerEphemeris& eph) {
    eph.recordSize = 0;
    eph.valid = 0;
    ZeroBytes(&eph, 4, sizeof eph);
}

void InitGloEphemerisRecord(tag_TeshGloEphemeris& eph) {
    std::memset(&eph, 0, sizeof eph);
    eph.leapSeconds = 18;
}

void ResetGloEphemerisForMessage(tag_TeshGloEphemeris& eph) {
    ZeroBytes(&eph, 0, 27);
    ZeroBytes(&eph, 32, 62);
    ZeroBytes(&eph, 64, sizeof eph);
}

void M723ToGloEphemeris(const __M723DATA& msg, tag_TeshGloEphemeris& eph) {
    eph.satIndex = static_cast<uint8_t>(msg.satIndex);
    eph.channelPlus7 = msg.channelPlus7;
    eph.satType = msg.satType;
    eph.week = msg.week;
    eph.health = static_cast<uint16_t>(msg.health);
    eph.nt = msg.nt;
    eph.refTime = msg.refTimeMs / 1000.0;
    eph.leapSeconds = static_cast<uint16_t>(10800 - msg.glonassMinusGpsS);
    eph.tbS = static_cast<int32_t>(msg.tbIndex * 900);
    eph.ft = static_cast<uint8_t>(msg.ft);
    eph.en = static_cast<uint8_t>(msg.en);
    eph.carried50 = static_cast<int16_t>(msg.carried50);
    for (int i = 0; i < 3; ++i) {
        eph.posKm[i] = msg.posM[i] / 1000.0;
        eph.velKmS[i] = msg.velMS[i] / 1000.0;
        eph.accKmS2[i] = msg.accMS2[i] / 1000.0;
    }
    eph.tauN = msg.tauN;
    eph.deltaTauN = msg.deltaTauN;
    eph.gammaN = msg.gammaN;
    const uint32_t hours = msg.tkS / 3600;
    eph.tkHours = static_cast<uint8_t>(hours);
    eph.tkMinutes = static_cast<uint8_t>((msg.tkS - hours * 3600) / 60);
    eph.tkSeconds = static_cast<uint8_t>(msg.tkS % 60);
    eph.valid = 1;
}

void GloEphemerisToM723(const tag_TeshGloEphemeris& eph, __M723DATA& msg) {
    std::memset(&msg, 0, sizeof msg);
    msg.satIndex = eph.satIndex;
    msg.channelPlus7 = eph.channelPlus7;
    msg.satType = eph.satType;
    msg.week = eph.week;
    msg.health = eph.health;
    msg.nt = eph.nt;
    msg.carried50 = static_cast<uint32_t>(static_cast<int32_t>(eph.carried50));
    msg.ft = eph.ft;
    msg.en = eph.en;
    msg.refTimeMs = static_cast<int32_t>(TruncateToU32(eph.refTime * 1000.0));
    msg.glonassMinusGpsS = static_cast<uint32_t>(std::lround(10800.0 - eph.leapSeconds));
    msg.tbIndex = static_cast<uint32_t>(eph.tbS / 900);
    for (int i = 0; i < 3; ++i) {
        msg.posM[i] = eph.posKm[i] * 1000.0;
        msg.velMS[i] = eph.velKmS[i] * 1000.0;
        msg.accMS2[i] = eph.accKmS2[i] * 1000.0;
    }
    msg.tauN = eph.tauN;
    msg.deltaTauN = eph.deltaTauN;
    msg.gammaN = eph.gammaN;
    msg.tkS = eph.tkHours * 3600u + eph.tkMinutes * 60u + eph.tkSeconds;
    msg.pFlags = (eph.p1 & 3u) | ((eph.p2 & 1u) << 2) | ((eph.p3 & 1u) << 3) | ((eph.p4 & 1u) << 4);
    msg.valid = 1;
}
