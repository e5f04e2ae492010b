#include "nav/RtcmNavIntake.h"

#include <cmath>

#include "nav/LeapSeconds.h"
#include "nav/NavFileWriter.h"

namespace obsmill {

namespace {
constexpr int kBdtWeekOffset = 1356;
constexpr double kWeekS = 604800.0, kHalfWeekS = 302400.0;

void SetCurrentWeek(NavTimeContext& context, int week) {
    context.currentWeek = week;
    if (week < context.lowestWeek) context.lowestWeek = week;
}

bool Holds(size_t frameBytes, size_t bits) { return frameBytes * 8 >= bits; }

// The GPS week of a 1019: the broadcast week is the week of transmission,
// and a toc near the week's turn may lie in the week before or after it.
int ResolveRtcmGpsWeek(const NavTimeContext& context, int week, double toc) {
    if (context.dataWeek > 0) {
        int full = week % 1024;
        while (full + 512 < context.dataWeek) full += 1024;
        const double delta = (full - context.dataWeek) * kWeekS + toc - context.seconds;
        if (delta < -kHalfWeekS) ++full;
        if (delta > kHalfWeekS) --full;
        return full;
    }
    // No time of the data known: the era rule, and a toc at the very start
    // of a week belongs to the week after the broadcast.
    NavTimeContext probe = context;
    ResolveGpsWeek(probe, week + (toc < 1e-4 ? 1 : 0), toc);
    return probe.currentWeek;
}

// Dates a 1020 that carries no day number from the data's own time: its
// reference time tb is the Moscow time of day nearest to the data.
bool DateFromData(const NavTimeContext& context, tag_GloNavEphemeris& r) {
    if (context.dataWeek <= 0) return false;
    const double utcS = context.seconds - GpsMinusUtcAt(context.dataWeek, context.seconds);
    const double tbUtcOfDay = std::fmod(r.tbS * 900.0 - 10800.0 + 86400.0, 86400.0);
    double ref = std::floor(utcS / 86400.0) * 86400.0 + tbUtcOfDay;
    if (ref - utcS > 43200.0) ref -= 86400.0;
    if (utcS - ref > 43200.0) ref += 86400.0;
    int week = context.dataWeek;
    if (ref < 0) {
        ref += kWeekS;
        --week;
    } else if (ref >= kWeekS) {
        ref -= kWeekS;
        ++week;
    }
    r.week = uint16_t(week);
    r.referenceS = ref;
    return true;
}
}  // namespace

void ConvertRtcmGalEphemeris(const RtcmGalEphemeris& f, tag_GalNavEphemeris& t) {
    t.satellite = uint32_t(f.satellite);
    t.fnavReceived = uint32_t(f.fnavReceived);
    t.inavReceived = uint32_t(f.inavReceived);
    t.e1bHealth = f.e1bHealth;
    t.e5aHealth = f.e5aHealth;
    t.e5bHealth = f.e5bHealth;
    t.e1bValidity = f.e1bValidity;
    t.e5aValidity = f.e5aValidity;
    t.e5bValidity = f.e5bValidity;
    t.sisaIndex = f.sisaIndex;
    t.spare = f.reserved;
    t.iodNav = uint32_t(f.iodNav);
    t.toe = uint32_t(f.toeS);
    t.sqrtA = f.sqrtA;
    t.deltaN = f.deltaN;
    t.m0 = f.m0;
    t.e = f.e;
    t.omega = f.omega;
    t.cuc = f.cuc;
    t.cus = f.cus;
    t.crc = f.crc;
    t.crs = f.crs;
    t.cic = f.cic;
    t.cis = f.cis;
    t.i0 = f.i0;
    t.idot = f.idot;
    t.omega0 = f.omega0;
    t.omegaDot = f.omegaDot;
    t.fnavToc = uint32_t(f.fnavToc);
    t.fnavAf0 = f.fnavAf0;
    t.fnavAf1 = f.fnavAf1;
    t.fnavAf2 = f.fnavAf2;
    t.inavToc = uint32_t(f.inavToc);
    t.inavAf0 = f.inavAf0;
    t.inavAf1 = f.inavAf1;
    t.inavAf2 = f.inavAf2;
    t.bgdE1E5a = f.bgdE1E5a;
    t.bgdE1E5b = f.bgdE1E5b;
}

bool DecodeRtcmNavMessage(int& leapSeconds, int& weekOut, double& secondsOut, int messageNumber, const uint8_t* frame,
                          size_t frameBytes, NavTimeContext& context, int versionCode, bool first,
                          const NavFileNames& names) {
    switch (messageNumber) {
    case 1019: {
        if (!Holds(frameBytes, kRtcm1019Bits)) break;
        tag_NavEphemeris r{};
        DecodeRtcm1019(frame, frameBytes, r);
        const int week = ResolveRtcmGpsWeek(context, r.week, r.toc);
        r.week = uint16_t(week);
        SetCurrentWeek(context, week);
        weekOut = week;
        secondsOut = std::floor(r.toc);
        WriteGpsNavRecord(leapSeconds, versionCode, first, names.gps, r, context);
        break;
    }
    case 1042:
    case 63: {
        if (!Holds(frameBytes, kRtcm1042Bits)) break;
        tag_NavEphemeris r{};
        DecodeRtcm1042(frame, frameBytes, r);
        SetCurrentWeek(context, r.week + kBdtWeekOffset);   // the 13-bit BDT week needs no era
        weekOut = context.currentWeek;
        secondsOut = std::floor(r.toc);
        WriteBdsNavRecord(leapSeconds, versionCode, first, names.bds, r, context);
        break;
    }
    case 1020: {
        if (!Holds(frameBytes, kRtcm1020Bits)) break;
        tag_GloNavEphemeris r{};
        DecodeRtcm1020(frame, frameBytes, r);
        if (r.week == 0 && !DateFromData(context, r)) break;   // not datable
        context.gpsUtcOffsetS = leapSeconds;
        SetCurrentWeek(context, r.week);
        weekOut = r.week;
        secondsOut = std::floor(r.referenceS);
        WriteGloNavRecord(leapSeconds, versionCode, first, names.glonass, r);
        break;
    }
    case 1046: {
        if (!Holds(frameBytes, kRtcm1046Bits)) break;
        RtcmGalEphemeris g{};
        DecodeRtcm1046(frame, frameBytes, g);
        SetCurrentWeek(context, g.gpsWeek);
        weekOut = g.gpsWeek;
        secondsOut = g.tocS;
        tag_GalNavEphemeris r{};
        ConvertRtcmGalEphemeris(g, r);
        WriteGalNavRecord(leapSeconds, versionCode, first, names.galileo, r, context);
        break;
    }
    default: break;
    }
    return true;
}

}  // namespace obsmill
