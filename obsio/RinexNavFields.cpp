#include "obsio/RinexNavFields.h"

#include <cmath>
#include <cstring>

#include "core/GnssTime.h"
#include "obsio/EphemerisDecoders.h"
#include "obsio/RinexText.h"

namespace {

int Rounded(double v) { return RoundedInt(v); }

bool EpochOf(const NavRecordValues& v, int& week, double& sow) {
    if (!IsValidCalendarTime(v.month, v.day, v.hour, v.minute, SaturatingInt(v.second))) return false;
    return CalendarToGpsTime(week, sow, v.year, v.month, v.day, v.hour, v.minute, v.second);
}

uint8_t GalileoHealth(int health, int dataSources) {
    if (health == 0) return 0;
    uint8_t byte = 1;
    if (dataSources & 0x5) byte = ((health & 7) == 7 && (health & 0x1C0) == 0x1C0) ? 0 : 1;
    if (dataSources & 0x2) byte = (health & 0x38) == 0x38 ? 0 : 1;
    return byte;
}

}  // namespace

int ResolveWeekNear(int weekField, int epochWeek) {
    const int eras = static_cast<int>(std::lround((epochWeek - weekField) / 1024.0));
    return weekField + 1024 * eras;
}

void ReadOrbitLines(const std::array<std::string, 8>& lines, size_t indent, NavRecordValues& v) {
    for (int l = 1; l < 8; ++l)
        for (int k = 0; k < 4; ++k) v.orbit[l - 1][k] = FieldDouble(lines[l], indent + 19 * static_cast<size_t>(k), 19);
}

void ReadGloOrbitLines(const std::array<std::string, 4>& lines, size_t indent, NavRecordValues& v) {
    for (int l = 1; l < 4; ++l)
        for (int k = 0; k < 4; ++k) v.orbit[l - 1][k] = FieldDouble(lines[l], indent + 19 * static_cast<size_t>(k), 19);
}

bool FillEphemeris(const NavRecordValues& v, int version, tag_ServerEphemeris& eph) {
    if (v.number <= 0) return false;
    int week = 0;
    double toc = 0.0;
    if (!EpochOf(v, week, toc)) return false;
    int index = v.number;
    if (v.system == 'C') index += 140;
    if (v.system == 'E') index += 70;
    if (index <= 0 || index > 255) return false;

    const auto& o = v.orbit;
    eph.satIndex = static_cast<uint8_t>(index);
    eph.valid = (o[1][3] >= 4000.0 && o[1][3] <= 7000.0) ? 1 : 0;
    eph.toc = toc;
    eph.toeInt = static_cast<int32_t>(std::floor(toc));
    eph.af0 = v.clock[0];
    eph.af1 = v.clock[1];
    eph.af2 = v.clock[2];
    eph.crs = o[0][1];
    eph.deltaN = o[0][2];
    eph.m0 = o[0][3];
    eph.cuc = o[1][0];
    eph.eccentricity = o[1][1];
    eph.cus = o[1][2];
    eph.sqrtA = o[1][3];
    eph.toe = o[2][0];
    eph.cic = o[2][1];
    eph.omega0 = o[2][2];
    eph.cis = o[2][3];
    eph.i0 = o[3][0];
    eph.crc = o[3][1];
    eph.omega = o[3][2];
    eph.omegaDot = o[3][3];
    eph.iDot = o[4][0];
    eph.tgd = o[5][2];

    int weekField = Rounded(o[4][2]);
    if (v.system == 'C') weekField += kBdtWeekOffset;
    // The week field is taken in the era of the record's own epoch, so
    // files of every year keep their true week.
    eph.week = static_cast<uint16_t>(ResolveWeekNear(weekField, week));

    if (v.system == 'E') {
        eph.uraIndex = static_cast<int16_t>(GalileoAccuracyCode(Rounded(o[5][0])));
        eph.iode = SaturatingInt(o[0][0]);
        eph.iodc = 0;
        eph.health = GalileoHealth(SaturatingInt(o[5][1]), SaturatingInt(o[4][1]));
        eph.tgd2 = o[5][3];
    } else {
        eph.uraIndex = static_cast<int16_t>(Rounded(o[5][0]));
        eph.health = o[5][1] != 0.0 ? 1 : 0;
        if (v.system == 'C') {
            eph.iodc = static_cast<int16_t>(version >= 302 ? Rounded(o[6][1]) : 0);
            eph.tgd2 = (version >= 302 && std::fabs(o[5][3]) < 1e-5) ? o[5][3] : 0.0;
        } else {
            eph.iodc = static_cast<int16_t>(Rounded(o[5][3]));
            eph.tgd2 = 0.0;
        }
        eph.iode = eph.iodc;
    }
    return true;
}

bool FillGloEphemeris(const NavRecordValues& v, tag_TeshGloEphemeris& eph) {
    if (v.number < 1 || v.number > 24) return false;
    int week = 0;
    double sow = 0.0;
    if (!EpochOf(v, week, sow)) return false;
    const double rounded = std::round(sow);
    eph.satIndex = static_cast<uint8_t>(v.number + 37);
    eph.valid = 1;
    eph.week = static_cast<uint16_t>(week);
    eph.refTime = rounded;
    eph.tbS = static_cast<int32_t>(std::fmod(rounded + 10800.0, 86400.0));
    const double tk = std::fmod(std::fmod(v.clock[2] + 10800.0, 86400.0) + 86400.0, 86400.0);
    const int tkS = static_cast<int>(tk);
    eph.tkHours = static_cast<uint8_t>(tkS / 3600);
    eph.tkMinutes = static_cast<uint8_t>(tkS / 60 % 60);
    eph.tkSeconds = static_cast<uint8_t>(tkS % 60);
    eph.tauN = -v.clock[0];
    eph.gammaN = v.clock[1];
    const auto& o = v.orbit;
    for (int k = 0; k < 3; ++k) {
        eph.posKm[k] = o[k][0];
        eph.velKmS[k] = o[k][1];
        eph.accKmS2[k] = o[k][2];
    }
    eph.health = static_cast<uint16_t>(Rounded(o[0][3]));
    eph.channelPlus7 = static_cast<uint16_t>(Rounded(o[1][3]) + 7);
    eph.en = static_cast<uint8_t>(Rounded(o[2][3]));
    return true;
}

namespace {

int FullYear(int twoDigitYear) { return twoDigitYear < 80 ? 2000 + twoDigitYear : 1900 + twoDigitYear; }

// First line of a record: the epoch fields and three clock values. RINEX 2
// puts a two-digit number at column 1 and a two-digit year; RINEX 3 a
// system letter, the number and a four-digit year.
bool ReadFirstLine(const std::string& l1, bool rinex3, NavRecordValues& v) {
    const size_t o = rinex3 ? 1 : 0;
    const auto number = ParseInt(Columns(l1, o, 2));
    const auto year = ParseInt(Columns(l1, o + 2, rinex3 ? 5 : 3));
    const size_t d = rinex3 ? 8 : 5;
    const auto month = ParseInt(Columns(l1, d, 3));
    const auto day = ParseInt(Columns(l1, d + 3, 3));
    const auto hour = ParseInt(Columns(l1, d + 6, 3));
    const auto minute = ParseInt(Columns(l1, d + 9, 3));
    const auto second = ParseDouble(Columns(l1, d + 12, rinex3 ? 3 : 5));
    if (!number || !year || !month || !day || !hour || !minute || !second) return false;
    v.number = *number;
    v.year = rinex3 ? *year : FullYear(*year);
    v.month = *month;
    v.day = *day;
    v.hour = *hour;
    v.minute = *minute;
    v.second = *second;
    const size_t values = rinex3 ? 23 : 22;
    for (int k = 0; k < 3; ++k) v.clock[k] = FieldDouble(l1, values + 19 * static_cast<size_t>(k), 19);
    return true;
}

}  // namespace

bool ParseRinexNavRecord(int version, char headerLetter, const std::array<std::string, 8>& lines,
                         tag_ServerEphemeris& eph) {
    NavRecordValues v;
    const bool rinex3 = version >= 300;
    if (!ReadFirstLine(lines[0], rinex3, v)) return false;
    const char mark = rinex3 && !lines[0].empty() ? lines[0][0] : ' ';
    const char system = rinex3 && mark != ' ' ? mark : headerLetter;
    v.system = (system == 'C' || system == 'E') ? system : 'G';
    ReadOrbitLines(lines, rinex3 ? 4 : 3, v);
    return FillEphemeris(v, version, eph);
}

bool ParseRinexGloNavRecord(int version, char, const std::array<std::string, 4>& lines,
                            tag_TeshGloEphemeris& eph) {
    const bool rinex3 = version >= 300;
    if (rinex3 ? (lines[0].empty() || lines[0][0] != 'R') : (version < 100 || version > 299)) return false;
    NavRecordValues v;
    if (!ReadFirstLine(lines[0], rinex3, v)) return false;
    v.system = 'R';
    ReadGloOrbitLines(lines, rinex3 ? 4 : 3, v);
    return FillGloEphemeris(v, eph);
}
