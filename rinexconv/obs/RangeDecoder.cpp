#include "obs/RangeDecoder.h"

#include <cmath>

#include "api/ConvTime.h"
#include "api/RawFrame.h"
#include "gnsssignals/SignalPlan.h"

namespace obsmill {

namespace {
constexpr int kRecordBytes140 = 24;
constexpr int kRecordBytes631 = 44;
constexpr uint32_t kMaxRecords = 256;
constexpr int kMaxRangeBody = 8192;
constexpr double kAdrRollover = 8388608.0;   // 2^23 cycles

int SlotOfSignal(SatSystem sys, int signalType, bool l2c) {
    switch (sys) {
    case SatSystem::Gps:
        if (signalType == 0) return 0;
        if (signalType == 2) return 2;
        if (signalType == 5 || signalType == 9) return 1;
        if (signalType == 17) return l2c ? 3 : 1;
        return -1;
    case SatSystem::Glonass:
        if (signalType == 0) return 0;
        if (signalType == 1 || signalType == 5) return 1;
        return -1;
    case SatSystem::Galileo:
        if (signalType == 1 || signalType == 2) return 0;
        if (signalType == 12) return 2;
        if (signalType == 17) return 1;
        if (signalType == 20) return 3;
        return -1;
    case SatSystem::Bds:
        if (signalType == 0 || signalType == 3) return 0;
        if (signalType == 2 || signalType == 14) return 2;
        if (signalType == 5 || signalType == 17) return 1;
        if (signalType == 8) return 4;
        if (signalType == 12) return 5;
        return -1;
    case SatSystem::Qzss:
        if (signalType == 0) return 0;
        if (signalType == 2) return 2;
        if (signalType == 17) return 1;
        return -1;
    case SatSystem::None: break;
    }
    return -1;
}

// Satellite index of a record, 0 when its system or PRN is not converted.
int SatIndexOfRecord(int system, int prn) {
    switch (system) {
    case 0: return (prn >= 1 && prn <= 32) ? prn : 0;
    case 1: return (prn >= 38 && prn <= 61) ? prn : 0;
    case 3: return (prn >= 1 && prn <= 36) ? prn + 70 : 0;
    case 4: return (prn >= 141 && prn <= 190) ? prn : 0;
    case 6: return (prn >= 193 && prn <= 197) ? prn : 0;
    default: return 0;
    }
}

namespace sig = gnsssignals;

// The carriers of the converter's own slots (0-5) by system: BDS keeps B2I
// before B3I and puts B1C and B2a in 4 and 5, GPS's L2C and Galileo's E5
// AltBOC take slot 3.
constexpr sig::Carrier kNone = sig::Carrier::None;
using SlotCarriers = sig::Carrier[kSlotCount];
constexpr SlotCarriers kGpsSlots = {sig::Carrier::L1, sig::Carrier::L2, sig::Carrier::L5, sig::Carrier::L2};
constexpr SlotCarriers kGlonassSlots = {sig::Carrier::G1, sig::Carrier::G2};
constexpr SlotCarriers kGalileoSlots = {sig::Carrier::L1, sig::Carrier::E5b, sig::Carrier::L5, sig::Carrier::E5};
constexpr SlotCarriers kBdsSlots = {sig::Carrier::B1I, sig::Carrier::E5b, sig::Carrier::B3I,
                                    kNone,             sig::Carrier::L1,  sig::Carrier::L5};
constexpr SlotCarriers kQzssSlots = {sig::Carrier::L1, sig::Carrier::L2, sig::Carrier::L5};

double FrequencyHz(int satIndex, int slot) {
    if (slot < 0 || slot >= kSlotCount) return 0.0;
    const SatSystem sys = SystemOfIndex(satIndex);
    const SlotCarriers* plan = nullptr;
    switch (sys) {
    case SatSystem::Gps: plan = &kGpsSlots; break;
    case SatSystem::Glonass: plan = &kGlonassSlots; break;
    case SatSystem::Galileo: plan = &kGalileoSlots; break;
    case SatSystem::Bds: plan = &kBdsSlots; break;
    case SatSystem::Qzss: plan = &kQzssSlots; break;
    case SatSystem::None: return 0.0;
    }
    return sig::FrequencyHz((*plan)[slot], sig::GlonassChannelOfSlot(satIndex - 37));
}

// Pseudorange of a record: 36 bits of 1/128 m.
double RecordPseudorangeM(const uint8_t* r) { return (double(r[7] >> 4) + double(LeU32(r + 8)) * 16.0) / 128.0; }

void DecodeRecord(const uint8_t* r, bool l2c, tagRangeEpoch& epoch) {
    const uint32_t status = LeU32(r);
    const int satIndex = SatIndexOfRecord(int((status >> 16) & 7u), r[17]);
    if (satIndex == 0) return;

    const double adr = LeU32(r + 12) / 256.0;
    const double pr = RecordPseudorangeM(r);
    int32_t dop = int32_t(LeU32(r + 4) & 0x0FFFFFFFu);
    if (dop & 0x08000000) dop -= 0x10000000;   // signed 28 bits
    const uint16_t lock = uint16_t(LeU32(r + 18) >> 5);
    const uint8_t cn0 = uint8_t(((r[21] & 3) * 8 + (r[20] >> 5)) + 20);

    int entry = -1, slot = -1;
    if (!AssignSignalSlot(epoch, satIndex, status, l2c, entry, slot)) return;

    const double lambda = SlotWavelengthM(satIndex, slot);
    double phase = 0.0;
    if (lambda > 0.0) {
        // The 32-bit accumulator wraps; bring it next to the range in cycles.
        const double rolls = RoundHalfAway((pr / lambda + adr) / kAdrRollover);
        phase = -(adr - rolls * kAdrRollover);
    }
    tagSignalObs& o = epoch.obs[entry][slot];
    o.pseudorangeM = pr;
    o.phaseCycles = phase;
    o.dopplerHz = dop / 256.0;
    o.lockTimeS = lock;
    o.cn0DbHz = cn0;
}
}  // namespace

int GlonassChannelOfSlot(int slot) { return gnsssignals::GlonassChannelOfSlot(slot); }

double SlotWavelengthM(int satIndex, int slot) {
    const double f = FrequencyHz(satIndex, slot);
    return f > 0.0 ? kSpeedOfLight / f : 0.0;
}

bool AssignSignalSlot(tagRangeEpoch& epoch, int satIndex, uint32_t status, bool l2c, int& entry, int& slot) {
    entry = -1;
    slot = -1;
    int freePos = -1;
    for (int i = 0; i < kEpochCapacity; ++i) {
        if (epoch.sats[i] == satIndex) { entry = i; break; }
        if (epoch.sats[i] == 0 && freePos < 0) freePos = i;
    }
    const uint32_t tracking = status & 0x1Fu;
    if (tracking != 4 && tracking != 11) return false;
    slot = SlotOfSignal(SystemOfIndex(satIndex), int((status >> 21) & 0x1Fu), l2c);
    if (slot < 0) return false;
    if (entry < 0) {
        if (freePos < 0) return false;   // list full: later satellites are not kept
        entry = freePos;
        epoch.sats[entry] = uint8_t(satIndex);
        ++epoch.satCount;
    }
    return true;
}

bool DecodeRangeCmp(const uint8_t* frame, int headerLength, int bodyLength, uint16_t messageId,
                    uint16_t week, uint32_t milliseconds, bool l2c, tagRangeEpoch& epoch, int& status) {
    status = 1;
    epoch.messageId = messageId;
    if (bodyLength > kMaxRangeBody || bodyLength < 4) return false;
    const uint8_t* body = frame + headerLength;
    const uint32_t count = LeU32(body);
    if (count > kMaxRecords) return false;
    const double tow = milliseconds / 1000.0;
    if (tow < 0.0 || tow > 604800.0) return false;
    const int recordBytes = messageId == 140 ? kRecordBytes140 : kRecordBytes631;
    if (messageId != 140 && messageId != 631) return false;
    // The records must lie inside the body.
    if (4 + int64_t(count) * recordBytes > bodyLength) return false;

    epoch.timeOfWeekS = tow;
    epoch.week = week;
    if (messageId == 140)
        for (uint32_t i = 0; i < count; ++i) DecodeRecord(body + 4 + i * kRecordBytes140, l2c, epoch);
    epoch.marker = kRecordMarker;
    return true;
}

bool RangeCmpGivesEpoch(const uint8_t* body, int bodyLength, uint32_t milliseconds) {
    if (bodyLength > kMaxRangeBody || bodyLength < 4 || milliseconds >= 604800000u) return false;
    const uint32_t count = LeU32(body);
    if (count > kMaxRecords || 4 + int64_t(count) * kRecordBytes140 > bodyLength) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = body + 4 + i * kRecordBytes140;
        const uint32_t status = LeU32(r);
        const int satIndex = SatIndexOfRecord(int((status >> 16) & 7u), r[17]);
        const uint32_t tracking = status & 0x1Fu;
        const bool firstSlot = satIndex != 0 && (tracking == 4 || tracking == 11) &&
                               SlotOfSignal(SystemOfIndex(satIndex), int((status >> 21) & 0x1Fu), false) == 0;
        if (firstSlot && RecordPseudorangeM(r) != 0.0) return true;
    }
    return false;
}

}  // namespace obsmill
