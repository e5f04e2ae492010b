#include "nav/RtcmEphemerisDecoder.h"

#include <cmath>
#include <ctime>

#include "api/GlonassCalendar.h"
#include "nav/NavBits.h"

namespace obsmill {

namespace {
struct Bits {
    const uint8_t* p;
    size_t n;
    uint64_t U(int pos, int count) const { return GetBits(p, n, pos, count); }
    double S(int pos, int count, int exp) const { return std::ldexp(double(SignedBits(p, n, pos, count)), exp); }
    double Semi(int pos, int count, int exp) const { return S(pos, count, exp) * kNavPi; }
    double UScaled(int pos, int count, int exp) const { return std::ldexp(double(U(pos, count)), exp); }
    double SM(int pos, int count, int exp) const {
        return std::ldexp(double(SignMagnitudeBits(p, n, pos, count)), exp);
    }
};

bool ValidOrbit(int health, double sqrtA) { return health == 0 && sqrtA >= 4000.0 && sqrtA <= 7000.0; }

// GPS week and seconds of week of a UTC(SU)-based day and time of day: the
// calendar date of day nt in the four-year interval n4, less the 3 h of
// Moscow time. No leap seconds: the result stays on the UTC scale.
void GlonassTime(int nt, int n4, double secondsOfDay, int& week, double& sow) {
    const CalendarTime c = GlonassDayToCalendar(0.0, nt, 4 * n4);
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    const long days = long(timegm(&t) / 86400) - 3657;   // 1980-01-06 is day 3657 of 1970
    week = int(days / 7);
    sow = double(days % 7) * 86400.0 + secondsOfDay - 10800.0;
    if (sow < 0) {
        sow += 604800.0;
        --week;
    }
}
}  // namespace

int DecodeRtcm1019(const uint8_t* frame, size_t frameBytes, tag_NavEphemeris& r) {
    const Bits b{frame, frameBytes};
    r.satellite = uint8_t(b.U(36, 6));
    int week = int(b.U(42, 10));
    if (week < 1024) week += 1024;
    r.week = uint16_t(week);
    r.accuracyM = int16_t(UraToMeters(unsigned(b.U(52, 4))));
    r.idot = b.Semi(58, 14, -43);
    r.iode = int32_t(b.U(72, 8));
    r.toc = double(b.U(80, 16)) * 16.0;
    r.transmissionS = int32_t(r.toc);
    r.af2 = b.S(96, 8, -55);
    r.af1 = b.S(104, 16, -43);
    r.af0 = b.S(120, 22, -31);
    r.iodc = int16_t(b.U(142, 10));
    r.crs = b.S(152, 16, -5);
    r.deltaN = b.Semi(168, 16, -43);
    r.m0 = b.Semi(184, 32, -31);
    r.cuc = b.S(216, 16, -29);
    r.e = b.UScaled(232, 32, -33);
    r.cus = b.S(264, 16, -29);
    r.sqrtA = b.UScaled(280, 32, -19);
    r.toe = double(b.U(312, 16)) * 16.0;
    r.cic = b.S(328, 16, -29);
    r.omega0 = b.Semi(344, 32, -31);
    r.cis = b.S(376, 16, -29);
    r.i0 = b.Semi(392, 32, -31);
    r.crc = b.S(424, 16, -5);
    r.omega = b.Semi(440, 32, -31);
    r.omegaDot = b.Semi(472, 24, -43);
    r.tgd = b.S(496, 8, -31);
    r.tgd2 = 0.0;
    r.health = uint8_t(b.U(504, 6));
    r.valid = ValidOrbit(r.health, r.sqrtA) ? 1 : 0;
    r.sourceMessage = 1019;
    return 1;
}

int DecodeRtcm1019Spp(const uint8_t* frame, size_t frameBytes, SPP::SppEphemeris& r) {
    const Bits b{frame, frameBytes};
    r.prn = int32_t(b.U(36, 6));
    const uint64_t week = b.U(42, 10);
    r.week = double(week < 1024 ? week + 1024 : week);
    r.uraIndex = double(b.U(52, 4));
    r.codeOnL2 = double(b.U(56, 2));
    r.idot = b.Semi(58, 14, -43);
    r.iode = double(b.U(72, 8));
    r.af2 = b.S(96, 8, -55);
    r.af1 = b.S(104, 16, -43);
    r.af0 = b.S(120, 22, -31);
    r.iodc = double(b.U(142, 10));
    r.crs = b.S(152, 16, -5);
    r.deltaN = b.Semi(168, 16, -43);
    r.m0 = b.Semi(184, 32, -31);
    r.cuc = b.S(216, 16, -29);
    r.e = b.UScaled(232, 32, -33);
    r.cus = b.S(264, 16, -29);
    r.sqrtA = b.UScaled(280, 32, -19);
    r.toe = double(b.U(312, 16)) * 16.0;
    r.cic = b.S(328, 16, -29);
    r.omega0 = b.Semi(344, 32, -31);
    r.cis = b.S(376, 16, -29);
    r.i0 = b.Semi(392, 32, -31);
    r.crc = b.S(424, 16, -5);
    r.omega = b.Semi(440, 32, -31);
    r.omegaDot = b.Semi(472, 24, -43);
    r.tgd = b.S(496, 8, -31);
    r.health = double(b.U(504, 6));
    r.l2PDataFlag = double(b.U(510, 1));
    return 1;
}

int DecodeRtcm1042(const uint8_t* frame, size_t frameBytes, tag_NavEphemeris& r) {
    const Bits b{frame, frameBytes};
    r.length = 296;
    r.sourceMessage = 1042;   // type 63 carries the same fields
    r.satellite = uint8_t(b.U(36, 6));
    r.week = uint16_t(b.U(42, 13));
    r.accuracyM = int16_t(UraToMeters(unsigned(b.U(55, 4))));
    r.idot = b.Semi(59, 14, -43);
    r.iode = int32_t(b.U(73, 5));
    r.toc = double(b.U(78, 17)) * 8.0;
    r.transmissionS = int32_t(r.toc);
    r.af2 = b.S(95, 11, -66);
    r.af1 = b.S(106, 22, -50);
    r.af0 = b.S(128, 24, -33);
    r.iodc = int16_t(b.U(152, 5));
    r.crs = b.S(157, 18, -6);
    r.deltaN = b.Semi(175, 16, -43);
    r.m0 = b.Semi(191, 32, -31);
    r.cuc = b.S(223, 18, -31);
    r.e = b.UScaled(241, 32, -33);
    r.cus = b.S(273, 18, -31);
    r.sqrtA = b.UScaled(291, 32, -19);
    r.toe = double(b.U(323, 17)) * 8.0;
    r.cic = b.S(340, 18, -31);
    r.omega0 = b.Semi(358, 32, -31);
    r.cis = b.S(390, 18, -31);
    r.i0 = b.Semi(408, 32, -31);
    r.crc = b.S(440, 18, -6);
    r.omega = b.Semi(458, 32, -31);
    r.omegaDot = b.Semi(490, 24, -43);
    r.tgd = double(SignedBits(frame, frameBytes, 514, 10)) * 0.1e-9;
    r.tgd2 = double(SignedBits(frame, frameBytes, 524, 10)) * 0.1e-9;
    r.health = uint8_t(b.U(534, 1));
    r.valid = ValidOrbit(r.health, r.sqrtA) ? 1 : 0;
    return 1;
}

int DecodeRtcm1046(const uint8_t* frame, size_t frameBytes, RtcmGalEphemeris& r) {
    const Bits b{frame, frameBytes};
    r.satellite = int32_t(b.U(36, 6));
    r.gpsWeek = int32_t(b.U(42, 12)) + 1024;   // Galileo week 0 began on GPS week 1024
    r.iodNav = int32_t(b.U(54, 10));
    r.sisaIndex = uint8_t(b.U(64, 8));
    r.idot = b.Semi(72, 14, -43);
    r.tocS = int32_t(b.U(86, 14) * 60);
    r.inavAf2 = b.S(100, 6, -59);
    r.inavAf1 = b.S(106, 21, -46);
    r.inavAf0 = b.S(127, 31, -34);
    r.crs = b.S(158, 16, -5);
    r.deltaN = b.Semi(174, 16, -43);
    r.m0 = b.Semi(190, 32, -31);
    r.cuc = b.S(222, 16, -29);
    r.e = b.UScaled(238, 32, -33);
    r.cus = b.S(270, 16, -29);
    r.sqrtA = b.UScaled(286, 32, -19);
    r.toeS = int32_t(b.U(318, 14) * 60);
    r.cic = b.S(332, 16, -29);
    r.omega0 = b.Semi(348, 32, -31);
    r.cis = b.S(380, 16, -29);
    r.i0 = b.Semi(396, 32, -31);
    r.crc = b.S(428, 16, -5);
    r.omega = b.Semi(444, 32, -31);
    r.omegaDot = b.Semi(476, 24, -43);
    r.bgdE1E5a = b.S(500, 10, -32);
    r.bgdE1E5b = b.S(510, 10, -32);
    r.e5bHealth = uint8_t(b.U(520, 2));
    r.e5bValidity = uint8_t(b.U(522, 1));
    r.e1bHealth = uint8_t(b.U(523, 2));
    r.e1bValidity = uint8_t(b.U(525, 1));
    r.fnavReceived = 0;
    r.inavReceived = 1;
    r.inavToc = r.fnavToc = r.tocS;
    r.fnavAf0 = r.inavAf0;
    r.fnavAf1 = r.inavAf1;
    r.fnavAf2 = r.inavAf2;
    return 1;
}

int DecodeRtcm1020(const uint8_t* frame, size_t frameBytes, tag_GloNavEphemeris& r) {
    const Bits b{frame, frameBytes};
    r.length = 160;
    r.sourceMessage = 1020;
    r.slot = uint16_t(b.U(36, 6));
    r.frequencyChannel = int16_t(int(b.U(42, 5)) - 7);
    const double tkS = double(b.U(51, 5)) * 3600 + double(b.U(56, 6)) * 60 + double(b.U(62, 1)) * 30;
    r.health = uint32_t(b.U(63, 1));
    const uint32_t tb = uint32_t(b.U(65, 7));
    for (int axis = 0; axis < 3; ++axis) {
        const int at = 72 + 56 * axis;
        r.vel[axis] = b.SM(at, 24, -20);
        r.pos[axis] = b.SM(at + 24, 27, -11);
        r.acc[axis] = b.SM(at + 51, 5, -30);
    }
    r.gammaN = b.SM(241, 11, -40);
    r.tauN = b.SM(255, 22, -30);
    r.deltaTauN = b.SM(277, 5, -30);
    r.ageDays = uint32_t(b.U(282, 5));
    r.ft = uint32_t(b.U(288, 4));
    r.nt = uint16_t(b.U(292, 11));
    r.satelliteType = uint8_t(b.U(303, 2));
    const int n4 = int(b.U(349, 5));
    // The writers take the frame time as seconds of the UTC day.
    r.tkS = uint32_t(std::fmod(tkS - 10800.0 + 86400.0, 86400.0));
    r.leapSeconds = 0;
    r.timeOffsetS = 10800;
    r.tbS = tb;   // the 15-minute index, as the message gives it
    // Without the day number and the four-year interval (0: not given) the
    // ephemeris cannot be dated here; week 0 tells the caller so.
    if (r.nt == 0 || n4 == 0) return 1;
    int week = 0;
    double sow = 0.0;
    GlonassTime(r.nt, n4, tb * 900.0, week, sow);
    r.week = uint16_t(week);
    r.referenceS = sow;
    return 1;
}

}  // namespace obsmill
