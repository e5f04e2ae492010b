/*
 * Reads RINEX 3 observation and navigation files for the reader family. The header's type lines
 * become one table of signal numbers per satellite system, and the epoch walk uses these tables to
 * sort the fields of each satellite line into code, phase and signal strength of three carrier
 * slots. A walk must therefore begin with a first call, which reads the header and fills the
 * tables; later calls continue from the file position. The scan needs no tables, because a
 * satellite takes one line here however many types it has. Scan and walk end a record at the same
 * places, so both drop a record that the file stops inside.
 */
#include "obsio/FileRinexV3.h"

#include <cctype>
#include <cmath>

#include "core/GnssTime.h"
#include "obsio/RinexNavFields.h"
#include "obsio/RinexSignals.h"

namespace {

// Codes start at column 7 and take four columns, so the thirteenth ends at column 57, ahead of the
// label at column 60.
constexpr int kCodesPerLine = 13;
// A value beyond this magnitude counts as missing, so a later code of the same kind can still fill
// the slot.
constexpr double kMaxObsMagnitude = 1e10;

// Index into m_types for header lines and observation lines alike, so both must go through this
// function. -1 marks a system whose lines are passed over.
int SystemSlot(char system) {
    switch (system) {
    case 'G': return 0;
    case 'C': return 1;
    case 'R': return 2;
    case 'E': return 3;
    default: return -1;
    }
}

// Puts all systems into one numbering without overlap: G 1-37, R 38-61, E 71-106, C 141-203, so
// E11 becomes 81. These are the ranges the RINEX 2 reader uses as well. 0 means the satellite is
// not taken.
int SatelliteIndex(char system, std::string_view number) {
    const std::optional<int> n = ParseInt(number);
    if (!n || *n < 1) return 0;
    switch (system) {
    case 'G': return *n <= 37 ? *n : 0;
    case 'R': return *n <= 24 ? *n + 37 : 0;
    case 'E': return *n <= 36 ? *n + 70 : 0;
    case 'C': return *n <= 63 ? *n + 140 : 0;
    default: return 0;
    }
}

// Observation lines start with a system letter; only epoch lines with ">".
bool IsEpochMarker(const std::string& line) { return !line.empty() && line[0] == '>'; }

// False when the file ends before the count is reached; a count of 0 reads nothing and succeeds.
bool ReadPastLines(CRinexLineFile& file, int count) {
    std::string line;
    for (int i = 0; i < count; ++i)
        if (!file.ReadLine(line)) return false;
    return true;
}

}  // namespace

// Packs carrier slot and kind of observation into one number, which ReadObsLineV3 takes apart
// again; 0 marks a column to ignore. The third character matters only for the BDS bands tested
// below.
int ObsCodeToSlot(int version, char system, std::string_view code) {
    if (code.size() < 3) return 0;
    int kind = 0;
    switch (code[0]) {
    case 'C': kind = 0; break;
    case 'L': kind = 1; break;
    case 'D': kind = 2; break;
    case 'S': kind = 3; break;
    default: return 0;
    }
    const char band = code[1];
    const int slot = RinexSignalSlot(version, system, band);
    if (slot < 0 || slot > 2) return 0;
    // From 3.03 on, B3 and B2 are taken from the I component only.
    if (system == 'C' && version >= 303 && (band == '6' || band == '7') && code[2] != 'I') return 0;
    // First number of each slot, to which the kind (0 code, 1 phase, 2 Doppler, 3 strength) is
    // added: a phase in slot 2 gives 13 + 1 = 14. ReadObsLineV3 repeats these bases, so they must
    // change together.
    static constexpr int kBase[3] = {1, 9, 13};
    return kBase[slot] + kind;
}

// The output is written only when every field reads and passes its range. The marker in column 0
// is not tested, and the count has no upper limit here: both callers compare it with
// kRinexMaxSatellites before taking it as a number of satellites.
bool ParseRinex3EpochLine(const std::string& line, Rinex3EpochLine& e) {
    const auto year = ParseInt(Columns(line, 1, 5));
    const auto month = ParseInt(Columns(line, 6, 3));
    const auto day = ParseInt(Columns(line, 9, 3));
    const auto hour = ParseInt(Columns(line, 12, 3));
    const auto minute = ParseInt(Columns(line, 15, 3));
    const auto second = ParseDouble(Columns(line, 18, 11));
    const auto flag = ParseInt(Columns(line, 29, 3));
    const auto count = ParseInt(Columns(line, 32, 3));
    if (!year || !month || !day || !hour || !minute || !second || !flag || !count) return false;
    if (*year < 1980 || *year > 2100 || *month < 0 || *month > 12 || *minute < 0 || *minute > 59 ||
        *second < 0.0 || *second > 60.0 || *count < 0)
        return false;
    e = {*year, *month, *day, *hour, *minute, *second, *flag, *count};
    return true;
}

// ReadObsTypesLine enters codes from the table's fill mark on, so a mark left by an earlier header
// reading would put the new codes behind the old ones, and columns would no longer match their
// types.
void CFileRinexV3::BeginHeaderPass() {
    for (SystemTypes& t : m_types) t = SystemTypes{};
}

bool CFileRinexV3::ReadObsTypesLine(CRinexLineFile& file, int version, const std::string& line) {
    if (!HasLabel(line, "SYS / # / OBS TYPES")) return false;
    const int sys = SystemSlot(line[0]);
    if (sys < 0) return false;  // other systems' lines, and their continuations, are not read
    SystemTypes& types = m_types[sys];
    types.declared = ParseInt(Columns(line, 3, 3)).value_or(0);
    if (types.declared < 1) RefuseTypeCountLine(line);
    int remaining = types.declared;
    std::string current = line;
    // One turn per header line. With 20 types the first turn takes 13 and leaves 7, a continuation
    // line is read for those, and the loop stops. The next line is read only while types remain,
    // so the header line after the list is left for the caller.
    for (;;) {
        const int onLine = std::min(remaining, kCodesPerLine);
        int entered = 0;
        for (int k = 0; k < onLine; ++k) {
            const std::string_view code = Columns(current, 7 + 4 * static_cast<size_t>(k), 3);
            if (code.size() < 3 || code == "   ") break;
            // Codes beyond the table are dropped, but their continuation lines are still consumed.
            if (types.filled + k < kRinex3MaxTypes)
                types.code[types.filled + k] = static_cast<uint8_t>(ObsCodeToSlot(version, line[0], code));
            entered = k + 1;
        }
        if (entered == onLine) types.filled += onLine;
        remaining -= kCodesPerLine;
        if (remaining <= 0 || !file.ReadLine(current)) break;
    }
    return true;
}

// Field t of the line belongs to entry t of the system's type table. The position is the
// satellite's place in the record, and it stays empty when nothing on the line can be used.
void CFileRinexV3::ReadObsLineV3(const std::string& line, int position, CEpoch* epoch) {
    if (line.size() < 3) return;
    const int sys = SystemSlot(line[0]);
    const int satIndex = SatelliteIndex(line[0], Columns(line, 1, 2));
    if (sys < 0 || satIndex == 0) return;  // the position stays empty
    const SystemTypes& types = m_types[sys];
    // Without declared types there is no telling what a field holds.
    if (types.declared < 1 || types.declared > 60) return;
    double code[3] = {}, phase[3] = {};
    int cn0[3] = {};
    bool lockLost[3] = {};
    bool any = false;
    const int count = std::min(types.declared, kRinex3MaxTypes);
    for (int t = 0; t < count; ++t) {
        const int signal = types.code[t];
        if (signal == 0) continue;
        // Undoes the packing of ObsCodeToSlot: 14 gives slot 2 and kind 1, 12 gives slot 1 and
        // kind 3.
        const int slot = signal >= 13 ? 2 : signal >= 9 ? 1 : 0;
        const int kind = signal - (slot == 2 ? 13 : slot == 1 ? 9 : 1);
        // A value that would not be kept is not read: Doppler, and a kind
        // its slot holds already (which set `any` when it was kept).
        if ((kind == 0 && code[slot] != 0.0) || (kind == 1 && phase[slot] != 0.0) || (kind == 3 && cn0[slot] != 0) ||
            (kind != 0 && kind != 1 && kind != 3))
            continue;
        // A field is 16 columns wide, 14 for the value and one each for the two indicators. Field
        // t = 2 starts at column 35 and its loss-of-lock indicator stands at column 49.
        const std::optional<double> value = ParseDouble(Columns(line, 3 + 16 * static_cast<size_t>(t), 14));
        // Zero stands for a missing observation and must not claim the slot.
        if (!value || std::fabs(*value) < 1e-20 || std::fabs(*value) > kMaxObsMagnitude) continue;
        // Each slot keeps the first listed code of its kind, so code and
        // phase of one signal stay together (C1C with L1C before C1W, L1W).
        switch (kind) {
        case 0:
            if (code[slot] == 0.0) code[slot] = *value;
            break;
        case 1:
            if (phase[slot] == 0.0) {
                phase[slot] = *value;
                // The loss-of-lock indicator follows the value: its lowest
                // bit says the lock was lost since the previous epoch.
                const size_t lli = 3 + 16 * static_cast<size_t>(t) + 14;
                const char mark = lli < line.size() ? line[lli] : ' ';
                lockLost[slot] = std::isdigit(static_cast<unsigned char>(mark)) && (mark - '0') % 2 == 1;
            }
            break;
        case 3:
            if (cn0[slot] == 0) cn0[slot] = static_cast<uint8_t>(SaturatingInt(*value));
            break;
        default: continue;  // Doppler is not kept
        }
        any = true;
    }
    if (!any) return;
    epoch->SetThreeSignalsAt(position, satIndex, code[0], phase[0], cn0[0], code[1], phase[1], cn0[1], code[2],
                             phase[2], cn0[2]);
    for (unsigned slot = 0; slot < 3; ++slot)
        if (lockLost[slot]) epoch->MarkLockLost(position, slot);
}

// On false the record may already hold a time and some satellites and must not be used. The
// unnamed flag is the loss-of-lock switch: here a phase after a loss of lock is kept whatever the
// switch says, and marked through MarkLockLost.
bool CFileRinexV3::ReadEpochRecord(CRinexLineFile& file, bool, bool firstCall, CEpoch* epoch) {
    // Run for its effect on m_types and the file position; the other header values are discarded.
    if (firstCall) {
        int version = 0;
        std::string marker, receiver, antenna;
        XYZ approx;
        double antennaHeight = 0.0;
        int brand = 0;
        if (ReadObsHeader(file, &version, &marker, &approx, &antennaHeight, &brand, &receiver, &antenna) != 0)
            return false;
    }
    std::string line;
    while (file.ReadLine(line)) {
        Rinex3EpochLine e;
        // Lines that are no epoch line are passed one by one until the next one reads, which also
        // steps over the satellites of a record with too large a count.
        if (!ParseRinex3EpochLine(line, e) || e.count > kRinexMaxSatellites) continue;
        int week = 0;
        double sow = 0.0;
        // Satellites and special records both take one line each, so the count alone tells how
        // much to pass.
        if (e.flag > 1 ||
            !CalendarToGpsTime(week, sow, e.year, e.month, e.day, e.hour, e.minute, e.second)) {
            // Event records, and epochs of an impossible date, are read past.
            if (!ReadPastLines(file, e.count)) return false;
            continue;
        }
        tag_StaticEpoch& rec = epoch->Record();
        rec.gpsWeek = week;
        rec.secondOfWeek = sow;
        int read = 0;
        for (; read < e.count; ++read) {
            if (!file.ReadLine(line)) return false;
            if (IsEpochMarker(line)) {
                file.PushBack(line);  // a record shorter than its count ends at the next epoch
                break;
            }
            // The line is consumed even when only times are wanted, since the next epoch line lies
            // behind it.
            if (!ReadingTimesOnly()) ReadObsLineV3(line, read, epoch);
        }
        // The lines found count, not the number declared: an epoch line announcing 12 with the
        // next marker after 9 lines gives 9 satellites.
        epoch->SetSatelliteCount(read);
        // A record whose last line the file stops inside is dropped, as the scan drops it.
        return read < e.count || file.LastLineEnded();
    }
    return false;
}

// Each call consumes one record or one unreadable line, so the caller can repeat it until
// kScanEnd.
int CFileRinexV3::ScanEpochRecord(CRinexLineFile& file, int epochIndex, int* date, double* secondOfDay,
                                  CollectPointLog* points) {
    std::string line;
    if (!file.ReadLine(line)) return kScanEnd;
    *date = 0;
    Rinex3EpochLine e;
    if (ParseRinex3EpochLine(line, e)) {
        // A date of eight digits, such as 20240507 for 7 May 2024.
        const int lineDate = e.year * 10000 + e.month * 100 + e.day;
        const double lineSecond = e.hour * 3600.0 + e.minute * 60.0 + e.second;
        // Tested ahead of the satellite limit, because the count of an event is a number of lines
        // and may exceed it.
        if (e.flag >= 2 && e.flag <= 6) {
            if (e.flag == 5) {
                AddEventPoint(lineDate, lineSecond, points);
                return ReadPastLines(file, e.count) ? kScanOther : kScanEnd;
            }
            if (e.flag == 6) return ReadPastLines(file, e.count) ? kScanOther : kScanEnd;
            return SkipEventRecords(file, e.count, e.flag, lineDate, lineSecond, points);
        }
        if (e.count <= kRinexMaxSatellites) {
            // Kept for the note on a cut record, as the loop below reuses the line.
            const std::string epochLine = line;
            CutEpochLine(epochIndex, line, {e.year, e.month, e.day, e.hour, e.minute, e.second});
            *date = lineDate;
            *secondOfDay = lineSecond;
            // An event record without a time takes this one.
            m_lastScanDate = lineDate;
            m_lastScanSecond = lineSecond;
            for (int i = 0; i < e.count; ++i) {
                if (!file.ReadLine(line)) {
                    NoteCutEpoch(epochLine);
                    return kScanEnd;
                }
                if (IsEpochMarker(line)) {
                    // The marker goes back before CutLine sees it, so it opens the next record and
                    // is not copied as part of this one.
                    file.PushBack(line);
                    return kScanEpoch;  // a record shorter than its count ends at the next epoch
                }
                CutLine(epochIndex, line);
            }
            // A last line without its line end may have lost characters, so the whole record is
            // given up.
            if (!file.LastLineEnded()) {
                NoteCutEpoch(epochLine);
                return kScanEnd;
            }
            return kScanEpoch;
        }
    } else if (!line.empty()) {
        // An event record without a time of its own: marker, flag and count.
        const auto flag = ParseInt(Columns(line, 29, 3));
        const auto count = ParseInt(Columns(line, 32, 3));
        // Columns 1 to 28 must be blank, otherwise a line with a damaged time would pass for an
        // event at the last epoch's time.
        if (flag && count && *flag >= 2 && *flag <= 6 && *count >= 0 &&
            Columns(line, 1, 28).find_first_not_of(' ') == std::string_view::npos)
            return SkipEventRecords(file, *count, *flag, m_lastScanDate, m_lastScanSecond, points);
    }
    if (line.find("END OF RINEX OBS DATA") != std::string::npos) return kScanEnd;
    if (!file.LastLineEnded() && IsEpochMarker(line)) {  // the file stops inside an epoch line
        NoteCutEpoch(line);
        return kScanEnd;
    }
    // Only this line is given up; the next call goes on with the one after it. Empty lines end
    // here too.
    ReportBadLine(std::string(kBadRinexText) + ":" + line);
    return kScanOther;
}

bool CFileRinexV3::ParseNavRecord(int version, char system, const std::array<std::string, 8>& lines,
                                  tag_ServerEphemeris& eph) {
    // The RINEX 2 reader calls the same parser, so a change there affects both formats.
    return ParseRinexNavRecord(version, system, lines, eph);
}

bool CFileRinexV3::ParseGloNavRecord(int version, char system, const std::array<std::string, 4>& lines,
                                     tag_TeshGloEphemeris& eph) {
    return ParseRinexGloNavRecord(version, system, lines, eph);
}

// Checks the header for navigation data, then hands over the file with its first record next to be
// read.
int CFileRinexV3::ReadMixedNavFile(CRinexLineFile& file, std::vector<tag_ServerEphemeris>* ephemerides,
                                   std::vector<tag_TeshGloEphemeris>* glonass) {
    // Not used as it stands: without a version line the file does not count as navigation and the
    // function returns 0.
    int version = 100;
    char letter = ' ';
    std::string line;
    bool ended = false;
    bool navigation = false;
    for (int n = 0; n < kRinexMaxHeaderLines && file.ReadLine(line); ++n) {
        if (HasLabel(line, "RINEX VERSION / TYPE")) {
            // Versions are whole hundredths, 3.04 becoming 304. The product is rounded because a
            // decimal fraction is seldom exact in binary.
            version = RoundedInt(FieldDouble(line, 0, 9) * 100.0);
            navigation = line.size() > 20 && line[20] == 'N';
            letter = navigation && line.size() > 40 ? line[40] : ' ';
        }
        if (HasLabel(line, "END OF HEADER")) {
            ended = true;
            break;
        }
    }
    // An observation file named like a navigation file (".rnx") holds no records.
    if (!ended || !navigation) return 0;
    return ReadRecordsByLineKind(file, version, letter, ephemerides, glonass);
}
