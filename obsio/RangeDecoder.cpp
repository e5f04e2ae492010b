#include "obsio/RangeDecoder.h"

#include <cmath>
#include <optional>

#include "core/Satellites.h"

namespace {

constexpr double kAbsent = 1e-20;
constexpr double kRollover = 8388608.0;  // 2^23 cycles

uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool TimeStatusAccepted(uint8_t status) {
    return status == 20 || status == 140 || status == 160 || status == 170 || status == 180;
}

// Signal slot of a signal type per system code; -1 when the type is not used.
int SlotOf(int systemCode, int type) {
    switch (systemCode) {
        case 0:  // GPS
            if (type == 0) return 0;
            if (type == 5 || type == 9 || type == 17) return 1;
            if (type == 2) return 2;
            return -1;
        case 1:  // GLONASS
            if (type == 0) return 0;
            if (type == 1 || type == 5 || type == 9) return 1;
            return -1;
        case 3:  // Galileo
            if (type == 1 || type == 2) return 0;
            if (type == 17) return 1;
            if (type == 12) return 2;
            return -1;
        case 4: {  // BDS
            switch (type) {
                case 0: case 3: return 0;
                case 2: case 14: return 1;
                case 5: case 9: case 17: return 2;
                case 8: return 3;
                case 12: return 4;
                case 19: return 5;
                case 21: return 6;
                case 24: return 7;
                case 23: return 8;
                default: return -1;
            }
        }
        case 7:  // further satellites
            if (type <= 3 && type != 1) return type == 0 ? 0 : type - 1;
            return -1;
        default:
            return -1;
    }
}

int SatelliteIndex(int systemCode, int prn) {
    switch (systemCode) {
        case 3: return prn + 70;
        case 7: return prn + 400;
        default: return prn;  // GPS, and GLONASS/BDS whose receivers send our numbering
    }
}

double RolledPhase(double pseudorangeM, double lambdaM, double accumulatedCycles) {
    // A wavelength of 0 leaves the rollover undefined; store no phase.
    if (!(lambdaM > 0)) return 0;
    const double n = std::round((pseudorangeM / lambdaM + accumulatedCycles) / kRollover);
    return n * kRollover - accumulatedCycles;
}

// The frame-level checks of a range message: its time status and time,
// its markers and a record count the body holds. The record count when
// they pass.
std::optional<uint32_t> CheckedRecordCount(const RawFrame& frame) {
    const std::span<const uint8_t> body = frame.Body();
    if (body.size() < 4) return std::nullopt;
    const uint32_t count = U32(body.data());
    const double seconds = frame.SecondsOfWeek();
    if (!TimeStatusAccepted(frame.timeStatus) || seconds < 0 || seconds > 604800.0 ||
        count > kRangeMaxRecords || frame.versionWord == kVersionSkipA || frame.versionWord == kVersionSkipB)
        return std::nullopt;
    if (body.size() < 4 + static_cast<size_t>(count) * kRangeRecordSize) return std::nullopt;
    return count;
}

// What a record stores, when it is stored at all.
struct RecordSignal {
    int sat = 0;
    int slot = 0;
    double pseudorangeM = 0.0;
};
std::optional<RecordSignal> StoredSignal(const uint8_t* rec) {
    RecordSignal s;
    int system = 0;
    if (!AcceptRangeRecord(U32(rec), s.slot, system)) return std::nullopt;
    s.pseudorangeM = ((rec[7] >> 4) + 16.0 * U32(rec + 8)) / 128.0;
    if (std::fabs(s.pseudorangeM) < kAbsent) return std::nullopt;
    const int prn = rec[17];
    if (prn == 0) return std::nullopt;
    s.sat = SatelliteIndex(system, prn);
    return s;
}

void StartEpoch(const RawFrame& frame, double seconds, tag_StaticEpoch& r, CEpoch& epoch) {
    if (std::fabs(r.secondOfWeek - seconds) > kAbsent) {
        const int32_t headerCode = r.headerCode;
        epoch.Clear();
        r.headerCode = headerCode;
    }
    r.gpsWeek = frame.gpsWeek;
    r.secondOfWeek = seconds;
    r.epochSpacingS = 0;
    r.receiverState[0] = 0;
    r.receiverState[1] = 0;
    r.status68 = 1;
}

}  // namespace

bool AcceptRangeRecord(uint32_t statusWord, int& slot, int& systemCode) {
    if ((statusWord & 0xC00u) != 0xC00u) return false;  // bits 10 and 11
    const int tracking = static_cast<int>(statusWord & 0x1Fu);
    const int system = static_cast<int>((statusWord >> 16) & 7u);
    const int type = static_cast<int>((statusWord >> 21) & 0x1Fu);
    if (system == 2 || system == 5 || system == 6) return false;
    if (tracking != 4 && tracking != 11) return false;
    const int s = SlotOf(system, type);
    if (s < 0) return false;
    slot = s;
    systemCode = system;
    return true;
}

bool IsRangeEpoch(const RawFrame& frame) {
    const std::optional<uint32_t> count = CheckedRecordCount(frame);
    if (!count) return false;
    const uint8_t* records = frame.Body().data() + 4;
    for (uint32_t k = 0; k < *count; ++k)
        if (StoredSignal(records + k * kRangeRecordSize)) return true;
    return false;
}

bool DecodeRangeMessage(const RawFrame& frame, CEpoch& epoch) {
    const std::optional<uint32_t> count = CheckedRecordCount(frame);
    if (!count) return false;
    tag_StaticEpoch& r = epoch.Record();
    StartEpoch(frame, frame.SecondsOfWeek(), r, epoch);

    bool stored = false;
    const uint8_t* records = frame.Body().data() + 4;
    for (uint32_t k = 0; k < *count; ++k) {
        const uint8_t* rec = records + k * kRangeRecordSize;
        const std::optional<RecordSignal> s = StoredSignal(rec);
        if (!s) continue;
        const double accumulated = U32(rec + 12) / 256.0;
        const double phase = RolledPhase(s->pseudorangeM, GetWavelength(s->slot, s->sat), accumulated);
        const int cn0 = (rec[21] & 3) * 8 + (rec[20] >> 5) + 20;
        const int lockTime = static_cast<int>(U32(rec + 18) & 0x1FFFFFu);
        epoch.SetSignal(s->sat, static_cast<unsigned>(s->slot), s->pseudorangeM, phase, cn0, lockTime);
        stored = true;
    }
    return stored;
}
