#include "obs/EpochControl.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "api/ConvertSettings.h"
#include "api/GlobalParam.h"
#include "api/OutputFiles.h"
#include "obs/ObsEpochWriter.h"
#include "obs/ObsHeaderWriter.h"
#include "obs/RangeDecoder.h"
#include "obs/RinexText.h"

namespace obsmill {

namespace {
bool g_headerPending = false;

constexpr int kEventBodyBytes = 20;   // week u32, seconds f64, clock offset f64

bool IsRinex2(int code) { return code == kRinex210 || code == kRinex211; }
bool IsRinex3(int code) { return code == kRinex301 || code == kRinex302; }

void CopyEntries(const tagRangeEpoch& range, tagEpochStore& store) {
    store.week = int32_t(range.week);
    for (int i = 0; i < range.satCount && i < kEpochCapacity; ++i) {
        const int s = range.sats[i];
        if (s >= kSatIndexCount) continue;
        store.marker = kRecordMarker;
        store.list[i] = uint8_t(s);
        for (int k = 0; k < kSlotCount; ++k) store.obs[s][k] = range.obs[i][k];
    }
}

void WriteEventEpoch(const RawFrame& frame, const ObsOutput& output) {
    if (IsHeaderPending() || frame.bodyLength < kEventBodyBytes) return;
    if (!IsRinex2(output.versionCode) && !IsRinex3(output.versionCode)) return;
    const uint8_t* body = frame.Body();
    const uint32_t week = LeU32(body);
    const double t = LeF64(body + 4) - LeF64(body + 12);   // receiver time minus clock offset: GPS time
    if (!std::isfinite(t) || t < 0.0 || t >= 604800.0 || week == 0 || week > 10000) return;
    const CalendarTime ct = GpsTimeToCalendar(int(week), t);
    CAppendFile f(output.path);
    if (IsRinex2(output.versionCode))
        f.Line(Format(" %02d%3d%3d%3d%3d%11.7f%3d%3d", ct.year % 100, ct.month, ct.day, ct.hour, ct.minute, ct.second,
                      5, 0));
    else
        f.Line(Format("> %04d %02d %02d %02d %02d%11.7f%3d%3d", ct.year, ct.month, ct.day, ct.hour, ct.minute,
                      ct.second, 5, 0));
}
}  // namespace

bool IsHeaderPending() { return g_headerPending; }
void SetHeaderPending(bool pending) { g_headerPending = pending; }

void StoreRangeMessage(const RawFrame& frame, tagEpochStore& store, const NavTimeContext& context, bool firstFlag,
                       const ObsOutput& output) {
    if (firstFlag) SetHeaderPending(true);
    ClearObsAccumulator(store);
    if (frame.bytes.size() < 3 || frame.bytes[0] != 0xAA || frame.bytes[1] != 0x44 || frame.bytes[2] != 0x12 ||
        frame.bodyLength > RawFrame::kMaxBodyLength)
        return;
    switch (frame.messageId) {
    case 140:
    case 631: {
        auto range = std::make_unique<tagRangeEpoch>();
        int status = 0;
        if (!DecodeRangeCmp(frame.bytes.data(), frame.headerLength, frame.bodyLength, frame.messageId, frame.week,
                            frame.milliseconds, output.l2c, *range, status))
            return;
        if (frame.messageId != 140) return;
        CopyEntries(*range, store);
        const double t = range->timeOfWeekS;
        // Time of week 0 is a real epoch, the first of its week.
        if (t >= 0.0 && t < 604800.0 && IsWholeMillisecond(t)) WriteObsEpoch(store, context, t, output);
        return;
    }
    case 231:
    case 616: WriteEventEpoch(frame, output); return;
    default: return;
    }
}

void WriteObsEpoch(tagEpochStore& store, const NavTimeContext& context, double t, const ObsOutput& output) {
    auto out = std::make_unique<tagOutEpoch>();  // starts cleared
    out->l2c = output.l2c;
    FillOutEpoch(*out, store, t);

    const int rate = GlobalParam().sampleRateS;
    if (rate > 0) {
        const long long n = static_cast<long long>(RoundHalfAway(t * 10.0));
        if (n % (rate * 10LL) != 0) return;
    }
    // An epoch without a time carries no week either (refused below); time
    // of week 0 itself, the first epoch of a week, is written, and so is
    // every week of data, 1024 (August 1999, the first 10-bit rollover)
    // among them.
    int week = out->week;
    if (week == context.lowestWeek + 1 && t > 518400.0) week = uint16_t(week - 1);
    if (week == 0) return;
    // Epochs only go forward: an epoch at or before the last one kept (a log
    // joined to itself, a record dated back) is dropped and counted, never
    // written out of order or twice.
    if (store.keptWeek >= 0 && (week - store.keptWeek) * 604800.0 + (t - store.keptTimeS) <= 0.0) {
        ++store.outOfOrderEpochs;
        return;
    }
    store.keptWeek = week;
    store.keptTimeS = t;
    store.lastWeek = uint16_t(week);
    store.lastTimeS = t;
    out->week = uint16_t(week);

    const CalendarTime ct = GpsTimeToCalendar(week, t);
    if (IsHeaderPending() && out->hasData != 0 && out->satCount >= 1) {
        RestartOutput(output.path);
        ObsHeaderInfo info;
        info.versionCode = output.versionCode;
        info.markerName = output.markerName;
        info.path = output.path;
        info.firstObs = ct;
        info.intervalS = output.intervalS;
        for (int i = 0; i < 3; ++i) info.xyzM[i] = output.xyzM[i];
        info.l2c = output.l2c;
        info.writtenUtc = UtcNow();
        if (IsRinex2(output.versionCode)) WriteRinex2ObsHeader(info);
        if (IsRinex3(output.versionCode)) WriteRinex3ObsHeader(info);
        SetHeaderPending(false);
    }
    if (IsRinex2(output.versionCode)) WriteRinex2Epoch(*out, store, output.path);
    if (IsRinex3(output.versionCode)) WriteRinex3Epoch(*out, store, output.path, output.versionCode);
}

}  // namespace obsmill
