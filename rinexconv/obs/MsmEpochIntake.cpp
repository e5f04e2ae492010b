#include "obs/MsmEpochIntake.h"

#include <cmath>

#include "nav/LeapSeconds.h"
#include "rtcm/RtcmStreamWeek.h"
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

// The system whose time an MSM message's header carries (SBAS, QZSS and
// NavIC count GPS time); 0 for a message that is no MSM.
int TimeSystemOfMsm(int number) {
    const int kind = number % 10;
    if (kind < 1 || kind > 7) return 0;
    switch (number / 10 * 10) {
    case 1070:
    case 1100:
    case 1110:
    case 1130: return kMsmGps;
    case 1080: return kMsmGlonass;
    case 1090: return kMsmGalileo;
    case 1120: return kMsmBds;
    default: return 0;
    }
}

// Epoch times are whole milliseconds: within half of one they are the same.
constexpr double kSameEpochS = 0.0005;

int GpsUtcOffsetAt(int week, double referenceS) { return week > 0 ? GpsMinusUtcAt(week, referenceS) : 18; }

constexpr double kWeekS = 604800.0;

// Whether the epoch at (epochWeek, t) goes on the line: the epochs after it
// are dated one after the other from it.
bool Admitted(MsmTimeLine& time, int epochWeek, double t) {
    auto next = [&](size_t count) {
        std::vector<double> times;
        if (!time.nextSeconds) return times;
        int week = epochWeek;
        double second = t;
        for (double s : time.nextSeconds(t, count, GpsUtcOffsetAt(epochWeek, t))) {
            week = WeekNextTo(week, second, s);
            second = s;
            times.push_back(week * kWeekS + s);
        }
        return times;
    };
    return time.line.Admits(epochWeek * kWeekS + t, next);
}

// Hands the epoch collected in `range` to the writer and clears it; an
// epoch that moves the line forward becomes the time the next one is dated
// by.
void CompleteEpoch(tagRangeEpoch& range, MsmTimeLine& time, tagEpochStore& store, const NavTimeContext& context,
                   bool& firstFlag, const ObsOutput& output) {
    tagRangeEpoch epoch = range;
    ClearRangeEpoch(range);
    firstFlag = false;
    ClearObsAccumulator(store);
    // The messages of one epoch stand for one instant of the receiver. GPS
    // and Galileo messages carry it in GPS time as it stands; BDS and
    // GLONASS times are converted, and some receivers send their BDS
    // messages on GPS time, which the conversion puts 14 s late.
    const double t = epoch.gpsTimeS >= 0.0 ? epoch.gpsTimeS : epoch.timeOfWeekS;
    if (t < 0.0 || t >= kWeekS || !IsWholeMillisecond(t)) return;
    const int epochWeek = WeekNextTo(time.week, time.referenceS, t);
    const double lineBefore = time.line.LastS();
    // An epoch dated far from those around it (a damaged time whose
    // checksum holds) is neither written nor dates the epochs after it.
    if (!Admitted(time, epochWeek, t)) {
        ++store.outOfOrderEpochs;
        return;
    }
    store.week = epochWeek;
    for (int i = 0; i < epoch.satCount && i < kEpochCapacity; ++i) {
        const int s = epoch.sats[i];
        if (s >= kSatIndexCount) continue;
        store.marker = kRecordMarker;
        store.list[i] = uint8_t(s);
        for (int k = 0; k < kSlotCount; ++k) store.obs[s][k] = epoch.obs[i][k];
    }
    WriteObsEpoch(store, context, t, output);
    if (time.line.LastS() > lineBefore) {
        time.week = epochWeek;
        time.referenceS = t;
    }
}
}  // namespace

int StoreMsmEpoch(tagRangeEpoch& range, MsmTimeLine& time, int messageNumber, const uint8_t* frame,
                  size_t frameBytes, tagEpochStore& store, const NavTimeContext& context, bool& firstFlag,
                  const ObsOutput& output) {
    if (firstFlag) SetHeaderPending(true);
    const int system = SystemOfMessage(messageNumber);
    if (system == 0) return 1;
    // GLONASS epochs are on UTC(SU): GPS-UTC of the data's date, not today's.
    const int more = DecodeMsm4(frame, frameBytes, system, range, GpsUtcOffsetAt(time.week, time.referenceS));
    if (more < 0) return 1;
    if (range.gpsTimeS < 0.0 && (system == kMsmGps || system == kMsmGalileo)) range.gpsTimeS = range.timeOfWeekS;
    if (more != 0) return 1;
    CompleteEpoch(range, time, store, context, firstFlag, output);
    return 0;
}

int EndMsmEpochByOtherMessage(tagRangeEpoch& range, MsmTimeLine& time, int messageNumber, const uint8_t* frame,
                              size_t frameBytes, tagEpochStore& store, const NavTimeContext& context,
                              bool& firstFlag, const ObsOutput& output) {
    const int system = TimeSystemOfMsm(messageNumber);
    if (system == 0 || SystemOfMessage(messageNumber) != 0 || range.satCount == 0) return 1;
    int multiple = 1, iods = 0, bitPos = 0;
    double t = 0.0;
    MsmHeader header;
    // Only the time and the bit count here: masks beyond 64 cells do not.
    DecodeMsmHeader(frame, frameBytes, system, multiple, iods, header, bitPos, t,
                    GpsUtcOffsetAt(time.week, time.referenceS));
    if (multiple != 0 || std::fabs(t - range.timeOfWeekS) >= kSameEpochS) return 1;
    CompleteEpoch(range, time, store, context, firstFlag, output);
    return 0;
}

}  // namespace obsmill
