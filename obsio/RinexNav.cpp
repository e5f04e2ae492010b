// Broadcast ephemerides of the navigation files in a RINEX reader's data
// set, and the precise orbit of its SP3 file.
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/LeapSeconds.h"
#include "core/Satellites.h"
#include "obsio/FileRinex.h"
#include "obsio/Orbit.h"
#include "platform/Text.h"

namespace {

enum class NavKind { None, Broadcast, Glonass, Mixed, Sp3 };

NavKind KindOfFile(const std::string& file) {
    const std::string ext = std::filesystem::path(file).extension().string();
    using platform::EqualsNoCase;
    if (EqualsNoCase(ext, ".SP3")) return NavKind::Sp3;
    if (EqualsNoCase(ext, ".NAV")) return NavKind::Broadcast;
    if (EqualsNoCase(ext, ".rnx")) return NavKind::Mixed;
    if (ext.size() < 4) return NavKind::None;
    switch (std::toupper(static_cast<unsigned char>(ext[3]))) {
    case 'N':
    case 'C':
    case 'L':
    case 'R': return NavKind::Broadcast;
    case 'G': return NavKind::Glonass;
    case 'P': return NavKind::Mixed;
    default: return NavKind::None;
    }
}

struct NavHeader {
    int version = 0;
    char fileType = ' ';  // column 21
    char system = ' ';    // column 41
    bool complete = false;
};

NavHeader ReadNavHeader(CRinexLineFile& file, int defaultVersion) {
    NavHeader h;
    h.version = defaultVersion;
    std::string line;
    for (int n = 0; n < kRinexMaxHeaderLines && file.ReadLine(line); ++n) {
        if (HasLabel(line, "RINEX VERSION / TYPE")) {
            h.version = RoundedInt(FieldDouble(line, 0, 9) * 100.0);
            h.fileType = line.size() > 20 ? line[20] : ' ';
            h.system = line.size() > 40 ? line[40] : ' ';
        }
        if (HasLabel(line, "END OF HEADER")) {
            h.complete = true;
            break;
        }
    }
    return h;
}

bool OneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// RINEX gives a GLONASS record's epoch in UTC; the record keeps GPS time,
// so the leap seconds of that date are added (the UTC(SU) day time tb stays
// as read). The record's own leap-second field stays the project's.
void TakeGloLeapSeconds(tag_TeshGloEphemeris& eph) {
    constexpr double kWeekS = 604800.0;
    eph.leapSeconds = static_cast<uint16_t>(SatFrequencyTable::Instance().LeapSeconds());
    eph.refTime += GpsMinusUtcAt(eph.week, eph.refTime);
    if (eph.refTime >= kWeekS) {
        eph.refTime -= kWeekS;
        ++eph.week;
    }
}

}  // namespace

int CFileRinex::ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                                std::vector<tag_TeshGloEphemeris>* glonass) {
    int total = 0;
    m_unreadNavFiles.clear();
    for (const std::string& name : m_dataSetFiles) {
        CRinexLineFile file;
        const NavKind kind = KindOfFile(name);
        if (kind == NavKind::None || kind == NavKind::Sp3) continue;
        if (!file.Open(name)) {
            m_unreadNavFiles.push_back(name);
            continue;
        }
        int read = 0;
        if (kind == NavKind::Broadcast) {
            read += ReadNavFile(file, ephemerides);
            // A RINEX 3 mixed file named ".nav" carries GLONASS records too.
            CRinexLineFile again;
            if (glonass && again.Open(name)) read += ReadGloNavFile(again, glonass);
        }
        if (kind == NavKind::Glonass) read += ReadGloNavFile(file, glonass);
        if (kind == NavKind::Mixed) read += ReadMixedNavFile(file, ephemerides, glonass);
        if (read == 0) m_unreadNavFiles.push_back(name);
        total += read;
    }
    return total;
}

int CFileRinex::ReadMixedNavFile(CRinexLineFile&, std::vector<tag_ServerEphemeris>*,
                                 std::vector<tag_TeshGloEphemeris>*) {
    return 0;
}

int CFileRinex::ReadNavFile(CRinexLineFile& file, std::vector<tag_ServerEphemeris>* ephemerides) {
    const NavHeader h = ReadNavHeader(file, 100);
    if (!h.complete || h.version <= 199 || h.version >= 400) return 0;
    char letter = ' ';
    if (h.fileType == 'N') letter = OneOf(h.system, "GRCME") ? h.system : 'G';
    else if (h.fileType == 'G') letter = 'R';
    else if (h.fileType == 'C' || h.fileType == 'E') letter = h.fileType;
    if (!OneOf(letter, "CEGM")) return 0;
    // RINEX 3 files name each record's system, so records of other systems
    // and other lengths are passed over instead of putting the file out of step.
    if (h.version >= 300) return ReadRecordsByLineKind(file, h.version, letter, ephemerides, nullptr);

    int count = 0;
    std::array<std::string, 8> lines;
    size_t filled = 0;
    while (file.ReadLine(lines[filled])) {
        if (++filled < lines.size()) continue;
        filled = 0;
        tag_ServerEphemeris eph{};
        if (!ParseNavRecord(h.version, letter, lines, eph)) continue;
        InsertEphemerisSorted(eph, *ephemerides);
        ++count;
    }
    return count;
}

int CFileRinex::ReadGloNavFile(CRinexLineFile& file, std::vector<tag_TeshGloEphemeris>* glonass) {
    const NavHeader h = ReadNavHeader(file, 0);
    if (!h.complete) return 0;
    char letter = ' ';
    if (h.version > 0 && h.version < 299 && h.fileType == 'G') letter = 'R';
    else if (h.version < 399 && h.fileType == 'N' && OneOf(h.system, "RM")) letter = h.system;
    // RINEX 3 names each record's system: a mixed file's GLONASS records
    // are read and the others passed over.
    if (h.version >= 300 && letter == 'M') return ReadRecordsByLineKind(file, h.version, letter, nullptr, glonass);
    if (letter != 'R') return 0;
    if (h.version >= 300) return ReadRecordsByLineKind(file, h.version, letter, nullptr, glonass);

    int count = 0;
    std::array<std::string, 4> lines;
    size_t filled = 0;
    while (file.ReadLine(lines[filled])) {
        if (++filled < lines.size()) continue;
        filled = 0;
        tag_TeshGloEphemeris eph{};
        if (!ParseGloNavRecord(h.version, 'R', lines, eph)) continue;
        TakeGloLeapSeconds(eph);
        InsertGloEphemerisSorted(eph, *glonass);
        ++count;
    }
    return count;
}

int CFileRinex::ReadRecordsByLineKind(CRinexLineFile& file, int version, char headerLetter,
                                      std::vector<tag_ServerEphemeris>* ephemerides,
                                      std::vector<tag_TeshGloEphemeris>* glonass) {
    int count = 0;
    std::array<std::string, 8> lines;
    size_t filled = 0;
    size_t recordLines = 0;
    while (file.ReadLine(lines[filled])) {
        if (filled == 0) {
            const char mark = lines[0].empty() ? ' ' : lines[0][0];
            recordLines = OneOf(mark, "CEG") ? 8 : mark == 'R' ? 4 : 0;
            if (recordLines == 0) continue;  // QZSS, SBAS, IRNSS or a line out of step
        }
        if (++filled < recordLines) continue;
        filled = 0;
        if (recordLines == 8) {
            tag_ServerEphemeris eph{};
            if (!ephemerides || !ParseNavRecord(version, headerLetter, lines, eph)) continue;
            InsertEphemerisSorted(eph, *ephemerides);
        } else {
            tag_TeshGloEphemeris eph{};
            const std::array<std::string, 4> glo = {lines[0], lines[1], lines[2], lines[3]};
            if (!glonass || !ParseGloNavRecord(version, 'R', glo, eph)) continue;
            TakeGloLeapSeconds(eph);
            InsertGloEphemerisSorted(eph, *glonass);
        }
        ++count;
    }
    return count;
}

int CFileRinex::ReadPreciseOrbits(COrbit* orbit) {
    for (const std::string& name : m_dataSetFiles) {
        if (KindOfFile(name) != NavKind::Sp3) continue;
        CRinexLineFile file;
        if (!file.Open(name)) continue;
        return ReadSp3File(*orbit, file, name);
    }
    return 0;
}
