#include "obs/MsmEpochIntake.h"

#include "nav/LeapSeconds.h"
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

int StoreMsmEpoch(tagRangeEpoch& range, int week, double referenceS, int messageNumber, const uint8_t* frame,
                  size_t frameBytes, tagEpochStore& store, const NavTimeContext& context, bool& firstFlag,
                  const ObsOutput& output) {
    if (firstFlag) SetHeaderPending(true);
    const int system = SystemOfMessage(messageNumber);
    if (system == 0) return 1;
    // GLONASS epochs are on UTC(SU): GPS-UTC of the data's date, not today's.
    const int gpsUtcOffsetS = week > 0 ? GpsMinusUtcAt(week, referenceS) : 18;
    if (DecodeMsm4(frame, frameBytes, system, range, gpsUtcOffsetS) != 0) return 1;

    tagRangeEpoch epoch = range;
    ClearRangeEpoch(range);
    firstFlag = false;
    ClearObsAccumulator(store);
    const double t = epoch.timeOfWeekS;
    if (referenceS - t > 302400.0) ++week;
    else if (t - referenceS > 302400.0) --week;
    store.week = week;
    for (int i = 0; i < epoch.satCount && i < kEpochCapacity; ++i) {
        const int s = epoch.sats[i];
        if (s >= kSatIndexCount) continue;
        store.marker = kRecordMarker;
        store.list[i] = uint8_t(s);
        for (int k = 0; k < kSlotCount; ++k) store.obs[s][k] = epoch.obs[i][k];
    }
    if (t >= 0.0 && t < 604800.0 && IsWholeMillisecond(t)) WriteObsEpoch(store, context, t, output);
    return 0;
}

}  // namespace obsmill
