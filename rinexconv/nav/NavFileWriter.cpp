#include "nav/NavFileWriter.h"

#include <cmath>
#include <ctime>
#include <vector>

#include "api/GlobalParam.h"
#include "api/OutputFiles.h"
#include "obs/RinexText.h"

namespace obsmill {

namespace {
constexpr int kBdtWeekOffset = 1356;   // BDT week 0 began on GPS week 1356 (2006-01-01)
constexpr double kDayS = 86400.0;

bool IsRinex3(int versionCode) {
    std::string v;
    GetRinexVersionText(v, versionCode);
    return v.find("3.") != std::string::npos;
}

// Number fields of the broadcast records, D exponents applied later.
struct NavLines {
    bool rinex3;
    std::vector<std::string> lines;

    void Orbit(double a, double b, double c, double d) {
        std::string s = rinex3 ? Format("    % 19.12e% 19.12e% 19.12e% 19.12e", a, b, c, d)
                               : Format("    % 18.11e % 18.11e % 18.11e % 18.11e", a, b, c, d);
        ConvertExponentToD(s);
        lines.push_back(s);
    }
    // Epoch line: the system letter and number (RINEX 3) or the number
    // alone (RINEX 2), the calendar epoch and three values.
    void Epoch(char letter, unsigned number, int week, double sow, double a, double b, double c) {
        const CalendarTime t = GpsTimeToCalendar(week, sow);
        std::string s;
        if (rinex3)
            s = Format("%c%02u %4d %02d %02d %02d %02d %02d% 19.12e% 19.12e% 19.12e", letter, number, t.year,
                       t.month, t.day, t.hour, t.minute, int(t.second), a, b, c);
        else
            s = Format("%02u %02d %2d %2d %2d %2d %4.1f % 18.11e % 18.11e % 18.11e", number, t.year % 100,
                       t.month, t.day, t.hour, t.minute, t.second, a, b, c);
        ConvertExponentToD(s);
        lines.push_back(s);
    }
};

std::string Number(const char* fmt, double v) {
    std::string s = Format(fmt, v);
    ConvertExponentToD(s);
    return s;
}

void WriteCommonHeader(CAppendFile& f, const std::string& versionText, const char* typeText, int leapSeconds) {
    const CGlobalParam& p = GlobalParam();
    f.Line(versionText + typeText + "RINEX VERSION / TYPE");
    f.Line(Format("%-20s%-20s%-20sPGM / RUN BY / DATE ", p.programName.c_str(), p.agency.c_str(),
                  RinexCreationTime().c_str()));
    if (leapSeconds > 0) f.Line(Format("%6d%54sLEAP SECONDS        ", leapSeconds, ""));
}

// Ionosphere and time-system lines of a RINEX 3 header (and of the 2.x BDS
// file, for which RINEX 2 has no labels of its own).
void WriteRinex3IonoLines(CAppendFile& f, const tag_NavEphemeris& r, const char* alphaLabel,
                          const char* betaLabel, const char* utcLabel) {
    auto coefficients = [](const double c[4]) {
        std::string s;
        for (int i = 0; i < 4; ++i) s += Number("%12.4E", c[i]);
        return s;
    };
    f.Line(Format("%s %s       IONOSPHERIC CORR", alphaLabel, coefficients(r.alpha).c_str()));
    f.Line(Format("%s %s       IONOSPHERIC CORR", betaLabel, coefficients(r.beta).c_str()));
    f.Line(Format("%s %17s%16s%7d%5d          TIME SYSTEM CORR", utcLabel, Number("%17.10E", r.utcA0).c_str(),
                  Number("%16.9E", r.utcA1).c_str(), int(r.utcTot), int(r.utcWeek)));
}

// RINEX 2 has its own labels for the GPS ionosphere and UTC parameters.
void WriteRinex2GpsIonoLines(CAppendFile& f, const tag_NavEphemeris& r) {
    std::string alpha = "  ", beta = "  ";
    for (int i = 0; i < 4; ++i) {
        alpha += Number("%12.4E", r.alpha[i]);
        beta += Number("%12.4E", r.beta[i]);
    }
    f.Line(PadRight(alpha, 60) + "ION ALPHA           ");
    f.Line(PadRight(beta, 60) + "ION BETA            ");
    const std::string utc = "   " + Number("%19.12E", r.utcA0) + Number("%19.12E", r.utcA1) +
                            Format("%9d%9d", int(r.utcTot), int(r.utcWeek));
    f.Line(PadRight(utc, 60) + "DELTA-UTC: A0,A1,T,W");
}

const char* kEndOfHeaderPadded = "                                                            END OF HEADER       ";

void WriteLines(CAppendFile& f, const NavLines& n) {
    for (const std::string& line : n.lines) f.Line(line);
}
}  // namespace

void GetRinexVersionText(std::string& text, int versionCode) {
    static const char* kText[4] = {"     2.10           ", "     2.11           ", "     3.01           ",
                                   "     3.02           "};
    if (versionCode >= 0 && versionCode <= 3) text = kText[versionCode];
}

void ConvertExponentToD(std::string& line) {
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if ((line[i] == 'E' || line[i] == 'e') && (line[i + 1] == '+' || line[i + 1] == '-')) line[i] = 'D';
}

double GalSisaToMeters(int index) {
    if (index < 0) return -1.0;
    if (index <= 49) return index * 0.01;
    if (index <= 74) return 0.5 + (index - 50) * 0.02;
    if (index <= 99) return 1.0 + (index - 75) * 0.04;
    if (index <= 125) return 2.0 + (index - 100) * 0.16;
    return -1.0;
}

std::string RinexCreationTime() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return Format("%4d%02d%02d %02d%02d%02d UTC", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

void WriteGpsNavRecord(int leapSeconds, int versionCode, bool first, const std::string& path,
                       tag_NavEphemeris& r, const NavTimeContext&) {
    const CCLocaleScope cLocale;
    if (first) RestartOutput(path);
    CAppendFile f(path);
    if (!f.IsOpen()) return;
    std::string version;
    GetRinexVersionText(version, versionCode);
    const bool rinex3 = IsRinex3(versionCode);
    if (first) {
        WriteCommonHeader(f, version, rinex3 ? "N: GNSS NAV DATA    G: GPS              " : "N: GPS NAV DATA                         ",
                          leapSeconds);
        if (r.ionoPresent) {
            if (rinex3)
                WriteRinex3IonoLines(f, r, "GPSA", "GPSB", "GPUT");
            else
                WriteRinex2GpsIonoLines(f, r);
        }
        f.Line("                                                            END OF HEADER");
    }
    if (!r.valid || r.health != 0) return;

    // IODE and IODC go out as broadcast: the two are separate issues of data.
    NavLines n{rinex3, {}};
    n.Epoch('G', r.satellite, r.week, r.toc, r.af0, r.af1, r.af2);
    n.Orbit(r.iode, r.crs, r.deltaN, r.m0);
    n.Orbit(r.cuc, r.e, r.cus, r.sqrtA);
    n.Orbit(r.toe, r.cic, r.omega0, r.cis);
    n.Orbit(r.i0, r.crc, r.omega, r.omegaDot);
    n.Orbit(r.idot, 0.0, r.week, 0.0);
    n.Orbit(r.accuracyM, r.health, r.tgd, r.iodc);
    if (rinex3)
        n.Orbit(r.transmissionS, 0.0, 0.0, 0.0);
    else
        n.Orbit(r.transmissionS, 0.0, r.tgd2, 0.0);
    WriteLines(f, n);
}

void WriteBdsNavRecord(int leapSeconds, int versionCode, bool first, const std::string& path,
                       tag_NavEphemeris& r, const NavTimeContext&) {
    const CCLocaleScope cLocale;
    if (first) RestartOutput(path);
    CAppendFile f(path);
    if (!f.IsOpen()) return;
    std::string version;
    GetRinexVersionText(version, versionCode);
    const bool rinex3 = IsRinex3(versionCode);
    if (first) {
        WriteCommonHeader(f, version, rinex3 ? "N: GNSS NAV DATA    C: BeiDou/BDS       " : "C: BeiDou/BDS NAV DATA                  ",
                          leapSeconds);
        if (r.ionoPresent) WriteRinex3IonoLines(f, r, "BDSA", "BDSB", "BDUT");
        f.Line(Format("%60s%-20s", " ", "END OF HEADER"));
    }
    if (!r.valid || r.health != 0) return;

    // The epoch is BDT written on the calendar; the week field keeps the BDT week.
    NavLines n{rinex3, {}};
    n.Epoch('C', r.satellite, r.week + kBdtWeekOffset, r.toc, r.af0, r.af1, r.af2);
    n.Orbit(r.iode, r.crs, r.deltaN, r.m0);
    n.Orbit(r.cuc, r.e, r.cus, r.sqrtA);
    n.Orbit(r.toe, r.cic, r.omega0, r.cis);
    n.Orbit(r.i0, r.crc, r.omega, r.omegaDot);
    n.Orbit(r.idot, 0.0, r.week, 0.0);
    if (rinex3) {
        n.Orbit(r.accuracyM, r.health, r.tgd, r.tgd2);
        n.Orbit(r.transmissionS, r.iodc, 0.0, 0.0);
    } else {
        n.Orbit(r.accuracyM, r.health, r.tgd, r.iodc);
        n.Orbit(r.transmissionS, 0.0, r.tgd2, 0.0);
    }
    WriteLines(f, n);
}

void WriteGalNavRecord(int leapSeconds, int versionCode, bool first, const std::string& path,
                       const tag_GalNavEphemeris& r, const NavTimeContext& context) {
    const CCLocaleScope cLocale;
    if (first) RestartOutput(path);
    CAppendFile f(path);
    if (!f.IsOpen()) return;
    std::string version;
    GetRinexVersionText(version, versionCode);
    const bool rinex3 = IsRinex3(versionCode);
    if (first) {
        WriteCommonHeader(f, version, rinex3 ? "N: GNSS NAV DATA    E: GALILEO          " : "E: GALILEO NAV DATA                     ",
                          leapSeconds);
        f.Line(kEndOfHeaderPadded);
    }
    const bool inav = r.inavReceived == 1, fnav = r.fnavReceived == 1;
    const double af0 = inav ? r.inavAf0 : r.fnavAf0, af1 = inav ? r.inavAf1 : r.fnavAf1,
                 af2 = inav ? r.inavAf2 : r.fnavAf2;
    // The epoch is the clock's reference time, the toc of the clock set written.
    const double toc = inav ? r.inavToc : r.fnavToc;
    const unsigned sources = (inav ? 517u : 0u) | (fnav ? 258u : 0u);
    unsigned health = 0;
    if (inav) {
        health |= (r.e1bValidity == 1 ? 1u : 0u) | (unsigned(r.e1bHealth & 3) << 1);
        health |= (r.e5bValidity == 1 ? 1u << 6 : 0u) | (unsigned(r.e5bHealth & 3) << 7);
    }
    if (fnav) health |= (r.e5aValidity == 1 ? 1u << 3 : 0u) | (unsigned(r.e5aHealth & 3) << 4);

    NavLines n{rinex3, {}};
    n.Epoch('E', r.satellite, context.currentWeek, toc, af0, af1, af2);
    n.Orbit(r.iodNav, r.crs, r.deltaN, r.m0);
    n.Orbit(r.cuc, r.e, r.cus, r.sqrtA);
    n.Orbit(r.toe, r.cic, r.omega0, r.cis);
    n.Orbit(r.i0, r.crc, r.omega, r.omegaDot);
    n.Orbit(r.idot, sources, context.currentWeek, 0.0);
    n.Orbit(GalSisaToMeters(r.sisaIndex), health, r.bgdE1E5a, r.bgdE1E5b);
    n.Orbit(999900000.0, 0.0, 0.0, 0.0);
    WriteLines(f, n);
}

void WriteGloNavRecord(int leapSeconds, int versionCode, bool first, const std::string& path,
                       const tag_GloNavEphemeris& r) {
    const CCLocaleScope cLocale;
    if (first) RestartOutput(path);
    CAppendFile f(path);
    if (!f.IsOpen()) return;
    std::string version;
    GetRinexVersionText(version, versionCode);
    const bool rinex3 = IsRinex3(versionCode);
    if (first) {
        WriteCommonHeader(f, version, rinex3 ? "N: GNSS NAV DATA    R: GLONASS          " : "G: GLONASS NAV DATA                     ",
                          leapSeconds);
        f.Line(kEndOfHeaderPadded);
    }
    // RINEX 3 counts the frame time in seconds of the UTC week, RINEX 2 in
    // seconds of the day; the day is the one of the reference epoch, moved
    // across midnight when the frame lies on the other side.
    double tk = r.tkS;
    if (rinex3) {
        tk += std::floor(r.referenceS / kDayS) * kDayS;
        if (tk - r.referenceS > kDayS / 2) tk -= kDayS;
        if (r.referenceS - tk > kDayS / 2) tk += kDayS;
    }
    NavLines n{rinex3, {}};
    n.Epoch('R', r.slot, r.week, r.referenceS, -r.tauN, r.gammaN, tk);
    n.Orbit(r.pos[0], r.vel[0], r.acc[0], r.health);
    n.Orbit(r.pos[1], r.vel[1], r.acc[1], r.frequencyChannel);
    n.Orbit(r.pos[2], r.vel[2], r.acc[2], r.ageDays);
    WriteLines(f, n);
}

}  // namespace obsmill
