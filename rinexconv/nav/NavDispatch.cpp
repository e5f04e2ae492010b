#include "nav/NavDispatch.h"

#include <cmath>

#include "nav/BdsNavDecoder.h"
#include "nav/GalNavDecoder.h"
#include "nav/GloNavDecoder.h"
#include "nav/GpsNavDecoder.h"
#include "nav/NavFileWriter.h"

namespace obsmill {

namespace {
constexpr int kBdtWeekOffset = 1356;      // BDT week 0 = GPS week 1356
constexpr double kWeekS = 604800.0;
constexpr double kHalfWeekS = 302400.0;
constexpr int kMaxSatelliteIndex = 250;   // converter satellite indexes stay below

void SetCurrentWeek(NavTimeContext& context, int week) {
    context.currentWeek = week;
    if (week < context.lowestWeek) context.lowestWeek = week;
}

// The week of a time of week t that lies nearest to the reference time
// (refWeek, refS): an ephemeris broadcast late in a week may refer to the
// next one, and one logged early in a week may still refer to the last.
int WeekNearest(int week, double t, int refWeek, double refS) {
    const double delta = (week - refWeek) * kWeekS + t - refS;
    if (delta < -kHalfWeekS) return week + 1;
    if (delta > kHalfWeekS) return week - 1;
    return week;
}

// The frame's own GPS week, or the data's week when the frame carries none.
int ReferenceWeek(const RawFrame& frame, const NavTimeContext& context) {
    return frame.week > 0 ? frame.week : context.dataWeek;
}

bool HandleGps(const RawFrame& frame, NavTimeContext& context, int leapSeconds, int versionCode, bool first,
               const NavFileNames& names) {
    tag_NavEphemeris r{};
    int complete = 0;
    if (!DecodeGpsRawEphemeris(frame, r, complete)) return false;
    if (!complete || r.satellite > 37) return true;
    const int refWeek = ReferenceWeek(frame, context);
    const double refS = frame.milliseconds / 1000.0;
    int broadcastWeek, week;
    if (refWeek > 0) {
        broadcastWeek = NearestFullWeek(r.week, 1024, refWeek);
        week = WeekNearest(broadcastWeek, r.toc, refWeek, refS);
    } else {
        // No dated frame at all: the era rule of the week context, and a toc at
        // the week's start belongs to the week after the broadcast.
        NavTimeContext probe = context;
        ResolveGpsWeek(probe, r.week, r.toc);
        broadcastWeek = probe.currentWeek;
        week = broadcastWeek + (r.toc < 1e-5 ? 1 : 0);
    }
    // A week before GPS time began is no week; every other is data's, 1024
    // (August 1999) among them.
    if (week < 0) return false;
    r.week = uint16_t(week);
    // RINEX counts the transmission time on the record's week.
    r.transmissionS += (broadcastWeek - week) * int32_t(kWeekS);
    SetCurrentWeek(context, week);
    AttachGpsIonoUtc(r, GpsIonoStore());
    WriteGpsNavRecord(leapSeconds, versionCode, first, names.gps, r, context);
    return true;
}

bool HandleBds(const RawFrame& frame, NavTimeContext& context, int leapSeconds, int versionCode, bool first,
               const NavFileNames& names) {
    tag_NavEphemeris r{};
    int complete = 0;
    if (!DecodeBdsRawSubframes(frame, r, complete)) return false;
    AttachBdsIonoUtc(r, BdsIonoStoreInstance(), GpsIonoStore());
    if (!complete || r.satellite >= kMaxSatelliteIndex) return false;
    // The 13-bit BDT week does not roll over before 2163: the offset always holds.
    SetCurrentWeek(context, r.week + kBdtWeekOffset);
    WriteBdsNavRecord(leapSeconds, versionCode, first, names.bds, r, context);
    return true;
}

bool HandleGlonass(int& leapSeconds, const RawFrame& frame, NavTimeContext& context, int versionCode, bool first,
                   const NavFileNames& names) {
    tag_GloNavEphemeris r{};
    int complete = 0;
    if (!DecodeGloEphemeris(leapSeconds, frame, r, complete)) return false;
    if (!complete || r.slot + 37 >= kMaxSatelliteIndex) return false;
    context.gpsUtcOffsetS = leapSeconds;
    SetCurrentWeek(context, r.week);
    WriteGloNavRecord(leapSeconds, versionCode, first, names.glonass, r);
    return true;
}

bool HandleGalileo(const RawFrame& frame, NavTimeContext& context, int leapSeconds, int versionCode, bool first,
                   const NavFileNames& names) {
    tag_GalNavEphemeris r{};
    int complete = 0;
    if (!DecodeGalEphemeris(frame, r, complete)) return false;
    // Galileo PRNs run from 1 to 36.
    if (!complete || r.satellite < 1 || r.satellite > 36) return false;
    const double t = frame.milliseconds / 1000.0;
    const int refWeek = ReferenceWeek(frame, context);
    SetCurrentWeek(context, WeekNearest(refWeek, r.toe, refWeek, t));
    context.seconds = t;
    WriteGalNavRecord(leapSeconds, versionCode, first, names.galileo, r, context);
    return true;
}
}  // namespace

int NearestFullWeek(int truncatedWeek, int modulus, int referenceWeek) {
    int week = truncatedWeek % modulus + (referenceWeek / modulus) * modulus;
    if (week - referenceWeek > modulus / 2) week -= modulus;
    if (referenceWeek - week > modulus / 2) week += modulus;
    return week;
}

void AttachGpsIonoUtc(tag_NavEphemeris& r, const GpsIonoUtcStore& store) {
    if (!store.present) return;
    for (int i = 0; i < 4; ++i) {
        r.alpha[i] = store.alpha[i];
        r.beta[i] = store.beta[i];
    }
    r.utcA0 = store.a0;
    r.utcA1 = store.a1;
    r.utcTot = store.tot;
    // The broadcast UTC week has 8 bits and lies within 127 weeks of the
    // ephemeris (IS-GPS-200 20.3.3.5.2.4); a receiver may also give it whole.
    const int received = int(store.week);
    r.utcWeek = received < 256 ? NearestFullWeek(received, 256, r.week) : received;
    r.ionoPresent = 1;
}

void AttachBdsIonoUtc(tag_NavEphemeris& r, const BdsIonoStore& bds, const GpsIonoUtcStore& gps) {
    const double* alpha = bds.present ? bds.alpha : (gps.present ? gps.alpha : nullptr);
    const double* beta = bds.present ? bds.beta : (gps.present ? gps.beta : nullptr);
    if (!alpha) return;
    for (int i = 0; i < 4; ++i) {
        r.alpha[i] = alpha[i];
        r.beta[i] = beta[i];
    }
    r.utcA0 = gps.a0;
    r.utcA1 = gps.a1;
    r.utcTot = gps.tot;
    r.utcWeek = gps.week;
    r.ionoPresent = 1;
}

bool DecodeRawNavMessage(int& leapSeconds, const RawFrame& frame, NavTimeContext& context, int versionCode,
                         bool first, const NavFileNames& names) {
    if (frame.bytes.size() < 3 || frame.bytes[0] != 0xAA || frame.bytes[1] != 0x44 || frame.bytes[2] != 0x12 ||
        frame.bodyLength > RawFrame::kMaxBodyLength)
        return false;
    switch (frame.messageId) {
    case 41: return HandleGps(frame, context, leapSeconds, versionCode, first, names);
    case 8: {
        GpsIonoUtcStore& store = GpsIonoStore();
        GpsIonoUtcStore decoded = store;
        if (!DecodeIonoUtc(frame, decoded)) return false;
        store = decoded;
        store.present = true;
        return true;
    }
    case 412: return HandleBds(frame, context, leapSeconds, versionCode, first, names);
    case 723:
    case 792: return HandleGlonass(leapSeconds, frame, context, versionCode, first, names);
    case 1122: return HandleGalileo(frame, context, leapSeconds, versionCode, first, names);
    default: return true;
    }
}

}  // namespace obsmill
