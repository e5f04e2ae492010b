/*
 * Holds what the file readers share: stepping through a data set's files, splitting a file into
 * numbered pieces, choosing a reader type and keeping ephemeris lists sorted. A cut runs from
 * BeginCut through WriteCutRecord calls to EndCut; WriteCutRecord has the virtual WriteCutFile
 * open a new piece and writes to whatever m_cutOutput that leaves. Both ephemeris insertions use
 * one sorted walk and differ in their refusals and in what a duplicate does.
 */
#include "obsio/FileGNSS.h"

#include <cctype>

#include <cmath>

#include "platform/Text.h"

namespace {

// One running scale keeps the order across a week change: week 2000, second 604000 gives
// 1210204000, below 1210204800 for week 2001, second 0.
double EphemerisTime(int week, double seconds) { return week * 604800.0 + seconds; }

// Shared walk of both sorted insertions: `duplicate` is called on the
// element an equal time was found at.
template <class Record, class SatOf, class TimeOf, class OnDuplicate>
void InsertSorted(const Record& rec, std::vector<Record>& list, SatOf sat, TimeOf time, OnDuplicate duplicate) {
    const int satIndex = sat(rec);
    const double t = time(rec);
    for (auto it = list.begin(); it != list.end(); ++it) {
        const int s = sat(*it);
        if (s == satIndex) {
            const double ti = time(*it);
            if (ti > t) {
                list.insert(it, rec);
                return;
            }
            // At this size neighbouring doubles lie far more than 1e-20 apart, so only exactly
            // equal times count as duplicates.
            if (std::fabs(ti - t) < 1e-20) {
                duplicate(*it);
                return;
            }
        } else if (s > satIndex) {
            list.insert(it, rec);
            return;
        }
    }
    list.push_back(rec);
}

}  // namespace

CFileGNSS::CFileGNSS(std::string fileName) : m_fileName(std::move(fileName)) {}

CFileGNSS::~CFileGNSS() {
    if (m_cutOutput) std::fclose(m_cutOutput);
}

int CFileGNSS::ReadPreciseOrbits(COrbit*) { return 0; }

bool CFileGNSS::BuildFileList(const std::string& fileName, std::vector<std::string>* files) {
    files->push_back(fileName);
    return true;
}

void CFileGNSS::WriteCutFile(const std::filesystem::path&) {}

bool CFileGNSS::GetFirstDataFile(std::string* file) {
    m_fileCursor = 0;
    if (m_dataSetFiles.empty()) return false;
    *file = m_dataSetFiles[0];
    return true;
}

bool CFileGNSS::GetNextDataFile(std::string* file) {
    // The cursor stops at the list size, so calls after the last file keep returning false until
    // GetFirstDataFile resets it.
    if (m_fileCursor < m_dataSetFiles.size()) ++m_fileCursor;
    if (m_fileCursor >= m_dataSetFiles.size()) return false;
    *file = m_dataSetFiles[m_fileCursor];
    return true;
}

void CFileGNSS::BeginCut(FileCutProgress* progress, int epochsPerPiece) {
    if (epochsPerPiece < 1) return;  // a piece length of 0 would divide by zero
    m_cutProgress = progress;
    m_epochsPerPiece = epochsPerPiece;
    m_currentPiece = -1;
    CloseCutFile();
    m_cutting = 1;
}

void CFileGNSS::CloseCutFile() {
    if (m_cutOutput) std::fclose(m_cutOutput);
    m_cutOutput = nullptr;
}

void CFileGNSS::WriteCutRecord(int epochIndex, const void* bytes, int length) {
    if (!m_cutting) return;
    const int piece = epochIndex / m_epochsPerPiece + 1;
    // Several records can share one epoch index, so the piece number is compared too, or the piece
    // would be reopened for each of them. With 3600 epochs per piece, index 0 opens piece 1 and
    // index 3600 opens piece 2.
    if (epochIndex % m_epochsPerPiece == 0 && piece != m_currentPiece) {
        CloseCutFile();
        m_currentPiece = piece;
        const std::filesystem::path input = m_cutProgress ? m_cutProgress->InputFile() : std::filesystem::path(m_fileName);
        std::filesystem::path pieceName = input.parent_path();
        pieceName /= platform::Format("%s_%d%s", input.stem().c_str(), piece, input.extension().c_str());
        WriteCutFile(pieceName);
    }
    if (m_cutOutput && length > 0) std::fwrite(bytes, 1, static_cast<size_t>(length), m_cutOutput);
    if (m_cutProgress) m_cutProgress->SetPosition(epochIndex);
}

void CFileGNSS::EndCut() {
    m_cutting = 0;
    CloseCutFile();
}

int ReaderTypeForExtension(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    using platform::EqualsNoCase;
    // The full names must be tested before the single letter below: the fourth character of .RTCM
    // is C, of .APG G and of .BIN N, which would make them all RINEX.
    if (EqualsNoCase(ext, ".RTCM") || EqualsNoCase(ext, ".RTCM3")) return kReaderRtcm;
    if (EqualsNoCase(ext, ".VRX") || EqualsNoCase(ext, ".APG") || EqualsNoCase(ext, ".gsd")) return kReaderRaw;
    if (EqualsNoCase(ext, ".BIN")) return kReaderSingleDifference;
    // Navigation names carry the file kind after a two-digit year (.18N);
    // like every extension, the letter compares without case (.18n).
    if (ext.size() >= 4) {
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[3])));
        if (kind == 'N' || kind == 'C' || kind == 'G' || kind == 'L' || kind == 'P' || kind == 'R')
            return kReaderRinex;
    }
    if (EqualsNoCase(ext, ".NAV") || EqualsNoCase(ext, ".rnx") || EqualsNoCase(ext, ".SP3")) return kReaderRinex;
    return kReaderNone;
}

bool InsertEphemerisSorted(const tag_ServerEphemeris& eph, std::vector<tag_ServerEphemeris>& list) {
    if (eph.satIndex == 0 || eph.health != 0 || eph.valid == 0) return false;
    InsertSorted(
        eph, list, [](const tag_ServerEphemeris& e) { return static_cast<int>(e.satIndex); },
        [](const tag_ServerEphemeris& e) { return EphemerisTime(e.week, e.toe); }, [](tag_ServerEphemeris&) {});
    // True means the record was acceptable; a duplicate time also ends here, with the stored
    // record kept.
    return true;
}

bool InsertGloEphemerisSorted(const tag_TeshGloEphemeris& eph, std::vector<tag_TeshGloEphemeris>& list) {
    if (eph.satIndex == 0) return false;
    InsertSorted(
        eph, list, [](const tag_TeshGloEphemeris& e) { return static_cast<int>(e.satIndex); },
        [](const tag_TeshGloEphemeris& e) { return EphemerisTime(e.week, e.refTime); },
        [&eph](tag_TeshGloEphemeris& stored) {
            // Health only moves from zero to non-zero or between non-zero values; a later healthy
            // duplicate does not clear it.
            if (eph.health != 0) stored.health = eph.health;
        });
    return true;
}
