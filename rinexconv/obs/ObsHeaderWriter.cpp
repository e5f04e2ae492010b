#include "obs/ObsHeaderWriter.h"

#include <ctime>
#include <vector>

#include "api/ConvertSettings.h"
#include "api/GlobalParam.h"
#include "nav/NavFileWriter.h"
#include "obs/ObsGroups.h"
#include "obs/RangeDecoder.h"
#include "obs/RinexText.h"

namespace obsmill {

namespace {
// The version field of the first header line; 3.02 for a code that never
// reaches here (the settings take only 0-3).
std::string VersionField(int code) {
    std::string text = "     3.02           ";
    GetRinexVersionText(text, code);
    return text;
}
constexpr const char* kFileType = "M (MIXED)           ";

// (6378137, 0, 0) is what a position of latitude and longitude 0 and height 0
// becomes: no real position, written as zeros.
void HeaderXyz(const double in[3], double out[3]) {
    const bool placeholder = in[0] == 6378137.0 && in[1] == 0.0 && in[2] == 0.0;
    for (int i = 0; i < 3; ++i) out[i] = placeholder ? 0.0 : in[i];
}

std::string FirstObsLine(const CalendarTime& t) {
    // F13.7 seconds as RINEX asks, then the time system at columns 49-51.
    return Format("%6d%6d%6d%6d%6d%13.7f     GPS         TIME OF FIRST OBS", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
}

std::string AntennaLine(const CGlobalParam& p) {
    return Format("%14.4f%14.4f%14.4f%18sANTENNA: DELTA H/E/N", p.antennaHenM[0], p.antennaHenM[1],
                  p.antennaHenM[2], "");
}

void WriteSysTypes(CAppendFile& f, SatSystem sys, const std::vector<ObsType>& types) {
    const char letter = RinexLetter(sys);
    // GPS and BDS labels keep their trailing blank, the others have none.
    const char* label = (sys == SatSystem::Gps || sys == SatSystem::Bds) ? "SYS / # / OBS TYPES "
                                                                        : "SYS / # / OBS TYPES";
    std::string line = Format("%c%5d", letter, int(types.size()));
    for (size_t i = 0; i < types.size(); ++i) {
        if (i > 0 && i % 13 == 0) {
            f.Line(PadRight(line, 60) + label);
            line = "      ";
        }
        line += " " + types[i].code;
    }
    f.Line(PadRight(line, 60) + label);
}

void WritePhaseShifts(CAppendFile& f, const CGlobalParam& p) {
    struct Shift { SatSystem sys; const char* text; };
    static const Shift kShifts[] = {
        {SatSystem::Gps, "G L1C "}, {SatSystem::Gps, "G L2P "}, {SatSystem::Gps, "G L5I "},
        {SatSystem::Glonass, "R L1C "}, {SatSystem::Glonass, "R L2C "},
        {SatSystem::Bds, "C L1I "}, {SatSystem::Bds, "C L7I "}, {SatSystem::Bds, "C L6I "},
        {SatSystem::Galileo, "E L1B "}, {SatSystem::Galileo, "E L7I "}, {SatSystem::Galileo, "E L5I "},
    };
    for (const Shift& s : kShifts)
        if (IsSystemOn(s.sys, p)) f.Line(Format("%s%-54s%s", s.text, "", "SYS / PHASE SHIFT"));
}

void WriteGlonassLines(CAppendFile& f) {
    for (int row = 0; row < 3; ++row) {
        std::string line = row == 0 ? Format("%3d", 24) : "   ";
        for (int slot = row * 8 + 1; slot <= row * 8 + 8; ++slot)
            line += Format(slot <= 9 ? " R0%d%3d" : " R%2d%3d", slot, GlonassChannelOfSlot(slot));
        f.Line(line + " GLONASS SLOT / FRQ #");
    }
    std::string bias;
    for (const char* code : {" C1C", " C1P", " C2C", " C2P"}) bias += Format("%s %8.3f", code, 0.0);
    f.Line(bias + "        GLONASS COD/PHS/BIS");
}
}  // namespace

CalendarTime UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    CalendarTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

void WriteRinex2ObsHeader(const ObsHeaderInfo& info) {
    CAppendFile f(info.path);
    if (!f.IsOpen()) return;
    const CGlobalParam& p = GlobalParam();
    double xyz[3];
    HeaderXyz(info.xyzM, xyz);
    f.Line(Format("%sOBSERVATION DATA    %sRINEX VERSION / TYPE", VersionField(info.versionCode).c_str(), kFileType));
    f.Line(Format("%-20s                                        PGM / RUN BY / DATE ", p.agency.c_str()));
    f.Line(Format("%-60sMARKER NAME", info.markerName.c_str()));
    f.Line(Format("%60sOBSERVER / AGENCY", ""));
    f.Line(Format("%-20s%-20s%-20sREC # / TYPE / VERS", p.receiverNumber.c_str(), p.receiverType.c_str(),
                  p.receiverVersion.c_str()));
    f.Line(Format("%60sANT # / TYPE", ""));
    f.Line(Format("%14.4f%14.4f%14.4f                  APPROX POSITION XYZ ", xyz[0], xyz[1], xyz[2]));
    f.Line(AntennaLine(p));
    f.Line("     1     1                                                WAVELENGTH FACT L1/2");
    const std::vector<Rinex2Type> types = Rinex2Types(p);
    std::string line = Format("%6d", int(types.size()));
    for (const Rinex2Type& t : types) line += Format("%6s", t.code);
    f.Line(PadRight(line, 60) + "# / TYPES OF OBSERV");
    f.Line(Format("%10.3f                                                  INTERVAL", info.intervalS));
    f.Line(FirstObsLine(info.firstObs));
    f.Line(Format("%60sEND OF HEADER", ""));
}

void WriteRinex3ObsHeader(const ObsHeaderInfo& info) {
    CAppendFile f(info.path);
    if (!f.IsOpen()) return;
    const CGlobalParam& p = GlobalParam();
    double xyz[3];
    HeaderXyz(info.xyzM, xyz);
    const CalendarTime& w = info.writtenUtc;
    const std::string date = Format("%4d%02d%02d %02d%02d%02d UTC", w.year, w.month, w.day, w.hour, w.minute,
                                    int(w.second));
    f.Line(Format("%sO: GNSS OBS DATA    %sRINEX VERSION / TYPE", VersionField(info.versionCode).c_str(), kFileType));
    f.Line(Format("%-20s%-20s%-20sPGM / RUN BY / DATE ", p.programName.c_str(), p.agency.c_str(), date.c_str()));
    f.Line(Format("%-60sMARKER NAME", info.markerName.c_str()));
    f.Line(Format("%-20s%-40s%s", "GEODETIC", "", "MARKER TYPE"));
    f.Line(Format("%20s%20s%20sOBSERVER / AGENCY", "", "", ""));
    f.Line(Format("%-20s%-20s%-20sREC # / TYPE / VERS", p.receiverNumber.c_str(), p.receiverType.c_str(),
                  p.receiverVersion.c_str()));
    f.Line(Format("%20s%20s%20sANT # / TYPE", "", "", ""));
    f.Line(Format("%14.4f%14.4f%14.4f%18sAPPROX POSITION XYZ", xyz[0], xyz[1], xyz[2], ""));
    f.Line(AntennaLine(p));
    for (SatSystem sys : {SatSystem::Gps, SatSystem::Glonass, SatSystem::Bds, SatSystem::Galileo, SatSystem::Qzss})
        if (IsSystemOn(sys, p)) WriteSysTypes(f, sys, Rinex3Types(sys, p, info.l2c, info.versionCode));
    f.Line(Format("%10.3f%50sINTERVAL", info.intervalS, ""));
    f.Line(FirstObsLine(info.firstObs));
    WritePhaseShifts(f, p);
    if (p.outputGlonass) WriteGlonassLines(f);
    f.Line(Format("%60s%-20s", "", "COMMENT"));
    f.Line(Format("%60sEND OF HEADER", ""));
}

}  // namespace obsmill

