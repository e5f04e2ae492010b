#include "obs/MsmEpochIntake.h"

#include "rtcm/MsmDecoder.h"

namespace obsmill {

namespace {
int SystemOfMessage(int number) {
    switch (number) {
    case 1074: return kMsmGps;
    case 1084: return kMsmGlonass;
    case 1094: return kMsmGalileo;
    case 1124: return kMsmBds;
    default: return 0;
    }
}
}  // namespace

bool IsMsm4(int messageNumber) { return SystemOfMessage(messageNumber) != 0; }

MsmTimeLine MsmTimeLineOf(const rtcmstream::StreamEpochs& epochs, int week, double startS) {
    MsmTimeLine line;
    line.onLine = epochs.onLine;
    line.lineWeek = week;
    line.lineS = startS;
    if (const std::optional<rtcmstream::MsmEpoch> first = epochs.FirstOnLine()) {
        line.lineWeek = first->week;
        line.lineS = first->secondOfWeek;
    }
    return line;
}

int StoreMsmEpoch(tagRangeEpoch& range, int messageNumber, const uint8_t* frame, size_t frameBytes,
                  int gpsUtcOffsetS, bool firstFlag) {
    if (firstFlag) SetHeaderPending(true);
    const int system = SystemOfMessage(messageNumber);
    if (system == 0) return 1;
    DecodeMsm4(frame, frameBytes, system, range, gpsUtcOffsetS);
    return 0;
}

void CompleteMsmEpoch(const rtcmstream::MsmEpoch& epoch, tagRangeEpoch& range, MsmTimeLine& time,
                      tagEpochStore& store, const NavTimeContext& context, bool& firstFlag, const ObsOutput& output) {
    const tagRangeEpoch collected = range;
    ClearRangeEpoch(range);
    firstFlag = false;
    ClearObsAccumulator(store);
    // An epoch off the line (a damaged time whose checksum holds, a copy)
    // was counted by the scan and is not written.
    const size_t index = time.completed++;
    if (index >= time.onLine.size() || !time.onLine[index]) return;
    time.lineWeek = epoch.week;
    time.lineS = epoch.secondOfWeek;
    store.week = epoch.week;
    for (int i = 0; i < collected.satCount && i < kEpochCapacity; ++i) {
        const int s = collected.sats[i];
        if (s >= kSatIndexCount) continue;
        store.marker = kRecordMarker;
        store.list[i] = uint8_t(s);
        for (int k = 0; k < kSlotCount; ++k) store.obs[s][k] = collected.obs[i][k];
    }
    WriteObsEpoch(store, context, epoch.secondOfWeek, output);
}

}  // namespace obsmill
