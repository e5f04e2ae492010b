#include "ObsforgeArgs.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

namespace {

const std::set<std::string> kOptions = {
    "--filename", "--VER",    "--prog",     "--runby",  "--rec1", "--apppos0", "--apppos1", "--apppos2",
    "--marker",   "--ant1",   "--antdel0",  "--A",      "--G",    "--R",       "--E",       "--C",
    "--J",        "--Interval", "--SEPNAV", "--DATE",   "--FileTYPE", "--help", "-h"};

// Splits at blanks outside double quotes; quotes are removed.
void Tokenize(const std::string& text, std::vector<std::string>& out) {
    std::string cur;
    bool inQuotes = false, have = false;
    for (char ch : text) {
        if (ch == '"') {
            inQuotes = !inQuotes;
            have = true;
        } else if (!inQuotes && (ch == ' ' || ch == '\t')) {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += ch;
            have = true;
        }
    }
    if (have) out.push_back(cur);
}

bool ToInt(const std::string& s, int& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ToDouble(const std::string& s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A length in metres the RINEX header can hold and a survey can mean: a
// finite number within +-limit (nan, inf and 1e308 are refused).
bool ToMetres(const std::string& s, double& v, double limit) {
    return ToDouble(s, v) && std::isfinite(v) && std::fabs(v) <= limit;
}

// Earth-centred coordinates of a point on or above the ground stay well
// within 10 000 km; antenna heights within 1 km.
constexpr double kPositionLimitM = 1.0e7;
constexpr double kAntennaHeightLimitM = 1000.0;

bool ToFlag(const std::string& s, bool& v) {
    int i = 0;
    if (!ToInt(s, i) || (i != 0 && i != 1)) return false;
    v = i == 1;
    return true;
}

}  // namespace

int VersionCodeOfIndex(int index) {
    // 2.10 -> 2.10; 2.11, 2.12 -> 2.11; 3.00, 3.01 -> 3.01; 3.02-3.05 -> 3.02
    static const int kCodes[9] = {0, 1, 1, 2, 2, 3, 3, 3, 3};
    return (index >= 0 && index <= 8) ? kCodes[index] : -1;
}

const char* VersionTextOfCode(int code) {
    static const char* kTexts[4] = {"2.10", "2.11", "3.01", "3.02"};
    return (code >= 0 && code <= 3) ? kTexts[code] : "?";
}

bool ParseObsforgeArgs(const std::vector<std::string>& args, ObsforgeOptions& o, std::string& error) {
    std::vector<std::string> tokens;
    for (const std::string& a : args) {
        // An argument that is itself an option or a plain value stays whole;
        // a command line given as one string is split like the dialog built it.
        if (a.find(' ') != std::string::npos && a.find("--") != std::string::npos)
            Tokenize(a, tokens);
        else
            tokens.push_back(a);
    }
    int rec1Seen = 0;
    bool haveFile = false;
    for (size_t i = 0; i < tokens.size();) {
        const std::string opt = tokens[i++];
        if (!kOptions.count(opt)) {
            error = "unexpected argument '" + opt + "'";
            return false;
        }
        if (opt == "--help" || opt == "-h") {
            o.help = true;
            continue;
        }
        // The value runs to the next option: unquoted texts may hold blanks.
        std::string value;
        bool first = true;
        while (i < tokens.size() && !kOptions.count(tokens[i])) {
            if (!first) value += ' ';
            value += tokens[i++];
            first = false;
        }
        bool ok = true;
        if (opt == "--filename") { o.fileName = value; haveFile = !value.empty(); }
        else if (opt == "--VER") ok = ToInt(value, o.versionIndex) && VersionCodeOfIndex(o.versionIndex) >= 0;
        else if (opt == "--prog") o.program = value;
        else if (opt == "--runby") o.runBy = value;
        else if (opt == "--rec1") (rec1Seen++ == 0 ? o.receiverType : o.receiverNumber) = value;
        else if (opt == "--apppos0") ok = ToMetres(value, o.approxXyz[0], kPositionLimitM);
        else if (opt == "--apppos1") ok = ToMetres(value, o.approxXyz[1], kPositionLimitM);
        else if (opt == "--apppos2") ok = ToMetres(value, o.approxXyz[2], kPositionLimitM);
        else if (opt == "--marker") o.marker = value;
        else if (opt == "--ant1") o.antenna = value;
        else if (opt == "--antdel0") ok = ToMetres(value, o.antennaHeight, kAntennaHeightLimitM);
        else if (opt == "--A") ok = ToFlag(value, o.all);
        else if (opt == "--G") { ok = ToFlag(value, o.gps); o.all = false; }
        else if (opt == "--R") { ok = ToFlag(value, o.glonass); o.all = false; }
        else if (opt == "--E") { ok = ToFlag(value, o.galileo); o.all = false; }
        else if (opt == "--C") { ok = ToFlag(value, o.bds); o.all = false; }
        else if (opt == "--J") { ok = ToFlag(value, o.qzss); o.all = false; }
        else if (opt == "--Interval") {
            ok = ToInt(value, o.intervalS);
            ok = ok && (o.intervalS == 0 || o.intervalS == 1 || o.intervalS == 5 || o.intervalS == 10 ||
                        o.intervalS == 15 || o.intervalS == 30 || o.intervalS == 60);
        }
        else if (opt == "--SEPNAV") ok = ToFlag(value, o.separateNav);
        else if (opt == "--DATE") {
            long long day = 0;
            ok = GpsDayOfDate(value, day);
            o.date = value;
            if (ok) {
                const std::string why = WhyDateDatesNoData(value, std::time(nullptr));
                if (!why.empty()) {
                    error = "--DATE " + value + " " + why + "; give the day of the data's first epoch";
                    return false;
                }
            }
        }
        else if (opt == "--FileTYPE") ok = ToInt(value, o.fileType) && (o.fileType == 1 || o.fileType == 2);
        if (!ok) {
            error = "bad value '" + value + "' for " + opt;
            if (opt == "--apppos0" || opt == "--apppos1" || opt == "--apppos2")
                error += " (a finite number of metres within +-10000000)";
            else if (opt == "--antdel0")
                error += " (a finite number of metres within +-1000)";
            return false;
        }
    }
    if (!o.help && !haveFile) {
        error = "no input file: --filename \"path\" is required";
        return false;
    }
    return true;
}

namespace {

constexpr long long kGpsOriginUnixDay = 3657;   // 1980-01-06
constexpr std::time_t kGpsOriginUnixS = kGpsOriginUnixDay * 86400;
// GPS time has run this far ahead of UTC since the leap second of 2017.
constexpr std::time_t kGpsAheadOfUtcS = 18;

}  // namespace

bool GpsDayOfDate(const std::string& date, long long& day) {
    int y = 0, m = 0, d = 0;
    char extra = 0;
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4d/%2d/%2d%c", &y, &m, &d, &extra) != 3) return false;
    if (y < 1980 || y > 2099 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    day = static_cast<long long>(timegm(&t) / 86400) - kGpsOriginUnixDay;
    return day >= 0 && t.tm_mday == d;   // not before GPS time, nor a day the month lacks
}

std::string DateOfGpsDay(long long day) {
    const std::time_t t = kGpsOriginUnixS + static_cast<std::time_t>(day) * 86400;
    std::tm c{};
    gmtime_r(&t, &c);
    char text[16];
    std::strftime(text, sizeof text, "%Y/%m/%d", &c);
    return text;
}

std::string WhyDateDatesNoData(const std::string& date, std::time_t now) {
    long long day = 0;
    if (!GpsDayOfDate(date, day)) return {};
    const long long today = (now + kGpsAheadOfUtcS - kGpsOriginUnixS) / 86400;
    if (day > today)
        return "lies after today (" + DateOfGpsDay(today) +
               " in GPS time by this computer's clock): no data are recorded ahead of the clock";
    // The converter reads week 0 as no week at all: data given it would be
    // written nowhere.
    if (day < 7)
        return "lies in GPS week 0 (" + DateOfGpsDay(0) + " to " + DateOfGpsDay(6) +
               "), the week a receiver reports before its clock is set: the converter takes data of that week "
               "as undated";
    return {};
}

std::string ObsforgeHelp() {
    return
        "usage: obsforge --filename \"path\" --VER n --prog text --runby text --rec1 text\n"
        "                --apppos0 x --apppos1 y --apppos2 z --marker name --ant1 \"type\"\n"
        "                --antdel0 h --rec1 \"id\" (--A 1 | --G g --R r --E e --C c --J j)\n"
        "                --Interval s --SEPNAV n [--DATE yyyy/mm/dd] [--FileTYPE t]\n"
        "\n"
        "Converts one raw receiver file or RTCM 3 file into RINEX files written beside\n"
        "it: base name + .yyO observations, .yyN GPS, .yyG GLONASS, .yyL Galileo, .yyC\n"
        "BDS navigation, .yyM meteorological data (raw files only). Every file is\n"
        "written aside and renamed into place when complete: a run that fails leaves\n"
        "no file behind and older files as they were. Unquoted texts run to the next\n"
        "option.\n"
        "\n"
        "  --VER n       RINEX version of the dialog's list, written as:\n"
        "                  0 2.10 -> 2.10     1 2.11 -> 2.11     2 2.12 -> 2.11\n"
        "                  3 3.00 -> 3.01     4 3.01 -> 3.01     5 3.02 -> 3.02\n"
        "                  6 3.03 -> 3.02     7 3.04 -> 3.02     8 3.05 -> 3.02\n"
        "  --prog, --runby       program and agency of the header\n"
        "  --rec1 (first)        receiver type; --rec1 (second) receiver number\n"
        "  --apppos0/1/2         approximate position X, Y, Z in metres, each within\n"
        "                        +-10000000 (all 0: use the receiver's own position\n"
        "                        messages)\n"
        "  --antdel0             antenna height (delta H) in metres, within +-1000\n"
        "  --A 1                 all systems; --G --R --E --C: GPS, GLONASS, Galileo, BDS on (1) or off (0)\n"
        "  --Interval s          0 (every epoch), 1, 5, 10, 15, 30 or 60 seconds\n"
        "  --SEPNAV n            1: one navigation file per system; 0: RINEX 3 runs merge\n"
        "                        them into one mixed file .yyP (RINEX 2 keeps them apart)\n"
        "  --FileTYPE t          2 raw receiver file; 1 RTCM 3; without it the input is\n"
        "                        not a convertible file. Raw observations are taken\n"
        "                        from RANGECMPB logs (message 140) only, not from RANGEB\n"
        "                        (43); a file without them gives no observation file.\n"
        "  --DATE yyyy/mm/dd     RTCM 3 input: the day of the data's first epoch; its GPS\n"
        "                        week dates the observations in place of the week most\n"
        "                        of the stream's ephemerides carry; the day itself\n"
        "                        dates GLONASS messages that do not know their day\n"
        "                        (day of week 7) where nothing else in the stream does.\n"
        "                        Where the first epoch lies on another day than the one\n"
        "                        given, obsforge names the day it wrote.\n"
        "                        Needed for a stream without ephemerides, and for one\n"
        "                        dated by GPS ephemerides alone whose data are more\n"
        "                        than 1024 weeks (19.6 years) old: a GPS ephemeris\n"
        "                        counts its week modulo 1024, taken without --DATE\n"
        "                        within the 1024 weeks up to today. Galileo and BDS\n"
        "                        ephemerides give the whole week. A day after today\n"
        "                        (GPS time by this computer's clock) and a day of GPS\n"
        "                        week 0 (1980/01/06 to 1980/01/12, which the converter\n"
        "                        reads as no week) are refused.\n"
        "                        RTCM 3 observations are taken from MSM4 messages (1074,\n"
        "                        1084, 1094, 1124) only; a stream without them gives\n"
        "                        navigation files only.\n"
        "  Accepted and not used by this build: --marker (the marker name is the\n"
        "  first four characters of the file name), --ant1 and --J (QZSS follows the\n"
        "  library default).\n"
        "\n"
        "Exit status: 0 converted; 1 bad command line; 2 input missing or unreadable;\n"
        "3 conversion failed or nothing written (an output file that cannot be written\n"
        "is named with the system's reason).\n";
}
