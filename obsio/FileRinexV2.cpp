#include "obsio/FileRinexV2.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/GnssTime.h"
#include "obsio/RinexNavFields.h"
#include "obsio/RinexSignals.h"

namespace {

constexpr int kTypesPerLine = 9;      // observation types per header line
constexpr int kValuesPerLine = 5;     // observations per data line
constexpr int kSatsPerLine = 12;      // satellites per epoch line
constexpr int kMaxTypeLines = 27;     // keeps 9k + 10 within a byte
constexpr int kMaxTypes = kTypesPerLine * kMaxTypeLines;
// RINEX 2 names bands as the RINEX 3 versions up to 3.02 do.
constexpr int kRinex2Version = 211;

int LinesPerSatellite(int typeCount) { return (typeCount + kValuesPerLine - 1) / kValuesPerLine; }
int SatelliteListLines(int count) { return count > 0 ? (count + kSatsPerLine - 1) / kSatsPerLine : 1; }

int FullYear(int twoDigitYear) { return twoDigitYear < 80 ? 2000 + twoDigitYear : 1900 + twoDigitYear; }

// Satellite index of an epoch line's satellite; 0 for systems this reader
// does not take (SBAS, QZSS and anything unknown are not GPS).
int SatelliteIndex(char system, std::string_view number) {
    const std::optional<int> n = ParseInt(number);
    if (!n || *n < 1 || *n > 99) return 0;
    switch (system) {
    case ' ':
    case 'G': return *n <= 37 ? *n : 0;
    case 'R': return *n <= 24 ? *n + 37 : 0;
    case 'E': return *n <= 36 ? *n + 70 : 0;
    case 'C': return *n <= 63 ? *n + 140 : 0;
    default: return 0;
    }
}

bool ReadPastLines(CRinexLineFile& file, int count) {
    std::string line;
    for (int i = 0; i < count; ++i)
        if (!file.ReadLine(line)) return false;
    return true;
}

}  // namespace

bool ParseRinex2EpochLine(const std::string& line, Rinex2EpochLine& e) {
    const auto year = ParseInt(Columns(line, 0, 3));
    const auto month = ParseInt(Columns(line, 3, 3));
    const auto day = ParseInt(Columns(line, 6, 3));
    const auto hour = ParseInt(Columns(line, 9, 3));
    const auto minute = ParseInt(Columns(line, 12, 3));
    const auto second = ParseDouble(Columns(line, 15, 11));
    const auto flag = ParseInt(Columns(line, 26, 3));
    const auto count = ParseInt(Columns(line, 29, 3));
    if (!year || !month || !day || !hour || !minute || !second || !flag || !count) return false;
    if (*year < 0 || *year > 99 || *month < 0 || *month > 12 || *minute < 0 || *minute > 59 || *second < 0.0 ||
        *second > 60.0 || *count < 0)
        return false;
    e = {*year, *month, *day, *hour, *minute, *second, *flag, *count};
    return true;
}

bool IsPhaseUsable(bool dropLossOfLock, char lli, char /*ssi*/) {
    if (!dropLossOfLock || !std::isdigit(static_cast<unsigned char>(lli))) return true;
    return (lli - '0') % 2 == 0;
}

bool CFileRinexV2::ReadObsTypesLine(CRinexLineFile& file, int, const std::string& line) {
    if (!HasLabel(line, "# / TYPES OF OBSERV")) return false;
    const int count = ParseInt(Columns(line, 0, 6)).value_or(0);
    if (count < 1) RefuseTypeCountLine(line);
    m_typeCount = std::clamp(count, 0, kMaxTypes);
    ReadPastLines(file, (m_typeCount + kTypesPerLine - 1) / kTypesPerLine - 1);
    return true;
}

void CFileRinexV2::ReadTypePositions(CRinexLineFile& file) {
    static constexpr const char* kCodes[kTypeSlots] = {"C1", "P1", "P2", "L1", "L2", "C2"};
    for (uint8_t& p : m_typePosition) p = 0;
    m_epochTypeCount = 0;
    int k = 0;
    std::string line;
    for (int n = 0; n < kRinexMaxHeaderLines && file.ReadLine(line); ++n) {
        if (HasLabel(line, "END OF HEAD")) break;
        if (!HasLabel(line, "# / TYPES OF OBSERV") || k >= kMaxTypeLines) continue;
        if (k == 0) m_epochTypeCount = std::clamp(ParseInt(Columns(line, 0, 6)).value_or(0), 0, kMaxTypes);
        const std::string_view types = Columns(line, 0, 60);
        for (int c = 0; c < kTypeSlots; ++c) {
            const size_t at = types.find(kCodes[c]);
            if (at != std::string_view::npos && at >= 6)
                m_typePosition[c] = static_cast<uint8_t>(kTypesPerLine * k + static_cast<int>(at) / 6);
        }
        ++k;
    }
}

int CFileRinexV2::ScanEpochRecord(CRinexLineFile& file, int epochIndex, int* date, double* secondOfDay,
                                  CollectPointLog* points) {
    std::string line;
    if (!file.ReadLine(line)) return kScanEnd;
    Rinex2EpochLine e;
    if (ParseRinex2EpochLine(line, e)) {
        const int lineDate = e.year * 10000 + e.month * 100 + e.day;
        const double lineSecond = e.hour * 3600.0 + e.minute * 60.0 + e.second;
        if (e.flag >= 2 && e.flag <= 6) {
            if (e.flag == 5) {
                AddEventPoint(lineDate, lineSecond, points);
                return ReadPastLines(file, e.count) ? kScanOther : kScanEnd;
            }
            if (e.flag == 6)  // cycle-slip records are laid out as an epoch
                return ReadPastLines(file, SatelliteListLines(e.count) - 1 + e.count * LinesPerSatellite(m_typeCount))
                           ? kScanOther
                           : kScanEnd;
            return SkipEventRecords(file, e.count, e.flag, lineDate, lineSecond, points);
        }
        if (e.count <= kRinexMaxSatellites) {
            const std::string epochLine = line;
            // Two-digit years as the dates of the scan read them.
            const int year = e.year + (e.year < 80 ? 2000 : 1900);
            CutEpochLine(epochIndex, line, {year, e.month, e.day, e.hour, e.minute, e.second});
            *date = lineDate;
            *secondOfDay = lineSecond;
            m_lastScanDate = lineDate;
            m_lastScanSecond = lineSecond;
            const int rest = SatelliteListLines(e.count) - 1 + e.count * LinesPerSatellite(m_typeCount);
            for (int i = 0; i < rest; ++i) {
                if (!file.ReadLine(line)) {
                    NoteCutEpoch(epochLine);
                    return kScanEnd;
                }
                CutLine(epochIndex, line);
            }
            if (!file.LastLineEnded()) {
                NoteCutEpoch(epochLine);
                return kScanEnd;
            }
            return kScanEpoch;
        }
    } else {
        // An event record whose time fields are blank: flag and count only.
        const auto flag = ParseInt(Columns(line, 26, 3));
        const auto count = ParseInt(Columns(line, 29, 3));
        if (flag && count && *flag >= 2 && *flag <= 6 && *count >= 0 &&
            Columns(line, 0, 26).find_first_not_of(' ') == std::string_view::npos)
            return SkipEventRecords(file, *count, *flag, m_lastScanDate, m_lastScanSecond, points);
    }
    // A last line without its line end that reads as nothing: the file stops inside an epoch line.
    if (!file.LastLineEnded() && line.find_first_not_of(' ') != std::string::npos) {
        NoteCutEpoch(line);
        return kScanEnd;
    }
    ReportBadLine(kBadRinexText);
    return kScanOther;
}

bool CFileRinexV2::ReadEpochRecord(CRinexLineFile& file, bool dropLossOfLock, bool firstCall, CEpoch* epoch) {
    if (firstCall) ReadTypePositions(file);
    if (m_epochTypeCount < 1) return false;  // a header the scan refuses: no record can be laid out
    const int linesPerSat = LinesPerSatellite(m_epochTypeCount);
    std::string line;
    while (file.ReadLine(line)) {
        Rinex2EpochLine e;
        if (!ParseRinex2EpochLine(line, e) || e.count > kRinexMaxSatellites) continue;
        const int recordLines = SatelliteListLines(e.count) - 1 + e.count * linesPerSat;
        if (e.flag >= 2 && e.flag <= 5) {
            // An event: its special records are read past and the walk goes on.
            if (!ReadPastLines(file, e.count)) return false;
            continue;
        }
        int week = 0;
        double sow = 0.0;
        const bool dated = CalendarToGpsTime(week, sow, FullYear(e.year), e.month, e.day, e.hour, e.minute, e.second);
        if (e.flag == 6 || !dated || sow < 0.0 || sow > kSecondsPerWeek) {
            // Cycle-slip records, and epochs of an impossible date, are
            // skipped with their lines.
            if (!ReadPastLines(file, recordLines)) return false;
            continue;
        }
        tag_StaticEpoch& rec = epoch->Record();
        rec.gpsWeek = week;
        rec.secondOfWeek = sow;

        int satIndex[kRinexMaxSatellites] = {};
        char satSystem[kRinexMaxSatellites] = {};
        for (int i = 0; i < e.count; ++i) {
            if (i > 0 && i % kSatsPerLine == 0 && !file.ReadLine(line)) return false;
            const size_t col = 32 + 3 * static_cast<size_t>(i % kSatsPerLine);
            const std::string_view sat = Columns(line, col, 3);
            satIndex[i] = sat.size() == 3 ? SatelliteIndex(sat[0], sat.substr(1)) : 0;
            satSystem[i] = sat.empty() ? ' ' : sat[0];
        }
        epoch->SetSatelliteCount(e.count);
        for (int i = 0; i < e.count; ++i)
            if (!DecodeSatellite(file, i, satIndex[i], satSystem[i], dropLossOfLock, epoch)) return false;
        // A record whose last line the file stops inside is dropped, as the scan drops it.
        return file.LastLineEnded();
    }
    return false;
}

bool CFileRinexV2::DecodeSatellite(CRinexLineFile& file, int position, int satIndex, char system,
                                   bool dropLossOfLock, CEpoch* epoch) {
    double pr0 = 0.0, pr1 = 0.0, ph0 = 0.0, ph1 = 0.0;
    int cn0 = 0, cn1 = 0;
    bool lost0 = false, lost1 = false;
    const int lines = LinesPerSatellite(m_epochTypeCount);
    std::string line;
    for (int j = 0; j < lines; ++j) {
        if (!file.ReadLine(line)) return false;
        // Type t (1-based) stands on this line when 5j < t <= 5j + 5; it is
        // read when its 14-character value fits on the line, so a line
        // trimmed after its last value keeps that value.
        auto onLine = [&](int t) { return t > kValuesPerLine * j && t <= kValuesPerLine * (j + 1); };
        auto field = [&](int t, char& lli, char& ssi) {
            const size_t start = 16 * static_cast<size_t>(t - kValuesPerLine * j - 1);
            lli = start + 14 < line.size() ? line[start + 14] : ' ';
            ssi = start + 15 < line.size() ? line[start + 15] : ' ';
            if (start + 14 > line.size()) return 0.0;
            return ParseDouble(Columns(line, start, 14)).value_or(0.0);
        };
        char lli = ' ', ssi = ' ';
        // A file that records P1 but no C1 gives its P1 to slot 0.
        const int code1 = m_typePosition[kC1] ? m_typePosition[kC1] : m_typePosition[kP1];
        if (code1 && onLine(code1)) pr0 = field(code1, lli, ssi);
        if (pr1 == 0.0)
            if (const int t = m_typePosition[kP2]; t && onLine(t)) pr1 = field(t, lli, ssi);
        if (pr1 == 0.0)
            if (const int t = m_typePosition[kC2]; t && onLine(t)) pr1 = field(t, lli, ssi);
        auto phase = [&](int t, double& ph, int& cn, bool& lost) {
            if (!t || !onLine(t)) return;
            const double v = field(t, lli, ssi);
            if (v == 0.0 || !IsPhaseUsable(dropLossOfLock, lli, ssi)) return;
            ph = v;
            cn = std::isdigit(static_cast<unsigned char>(ssi)) ? 6 * (ssi - '0') + 3 : 0;
            lost = !IsPhaseUsable(true, lli, ssi);
        };
        phase(m_typePosition[kL1], ph0, cn0, lost0);
        phase(m_typePosition[kL2], ph1, cn1, lost1);
    }
    if (satIndex <= 0) return true;
    // Band 1 and band 2 into the slots of their carriers. A band that names
    // no carrier of the system's slots (Galileo has no band 2) is not
    // stored; where both name one carrier (BDS B1I is band 1 or band 2),
    // band 1 keeps the slot.
    double pr[3] = {}, ph[3] = {};
    int cn[3] = {};
    bool lost[3] = {};
    const int slot1 = RinexSignalSlot(kRinex2Version, system, '1');
    const int slot2 = RinexSignalSlot(kRinex2Version, system, '2');
    if (slot1 >= 0 && slot1 <= 2) {
        pr[slot1] = pr0;
        ph[slot1] = ph0;
        cn[slot1] = cn0;
        lost[slot1] = lost0;
    }
    if (slot2 >= 0 && slot2 <= 2 && (slot2 != slot1 || (pr0 == 0.0 && ph0 == 0.0))) {
        pr[slot2] = pr1;
        ph[slot2] = ph1;
        cn[slot2] = cn1;
        lost[slot2] = lost1;
    }
    epoch->SetThreeSignalsAt(position, satIndex, pr[0], ph[0], cn[0], pr[1], ph[1], cn[1], pr[2], ph[2], cn[2]);
    for (unsigned slot = 0; slot < 3; ++slot)
        if (lost[slot]) epoch->MarkLockLost(position, slot);
    return true;
}

bool CFileRinexV2::ParseNavRecord(int version, char system, const std::array<std::string, 8>& lines,
                                  tag_ServerEphemeris& eph) {
    return ParseRinexNavRecord(version, system, lines, eph);
}

bool CFileRinexV2::ParseGloNavRecord(int version, char system, const std::array<std::string, 4>& lines,
                                     tag_TeshGloEphemeris& eph) {
    return ParseRinexGloNavRecord(version, system, lines, eph);
}
