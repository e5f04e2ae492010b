/*
 * Keeps the antenna models in one vector, searched by name, and ties it to two files. Loading
 * takes the user's list first and then merges the ANTEX models, so the user's entries hold their
 * names and geometry. Changes set m_modified, which only a successful Save or the end of
 * construction clears; the destructor saves if it is still set. m_keepAside records that the
 * user's file was not fully read, and makes Save put that file aside before replacing it.
 */
#include "document/AntennaLib.h"

#include <cmath>

#include "core/MessageBox.h"
#include "document/AntexReader.h"
#include "platform/Text.h"

namespace {

bool IsRecordHeader(std::string_view line) { return line.find("[ANTENNA]") != std::string_view::npos; }

}  // namespace

CAntennaLib::CAntennaLib(LibraryFolders folders) : m_folders(std::move(folders)) {
    Load();
    // Loading goes through Add, which sets m_modified; without this reset, merely opening the
    // library would make the destructor write the file.
    m_modified = 0;
}

CAntennaLib::~CAntennaLib() {
    if (m_modified) Save();
}

void CAntennaLib::Load() {
    // The own list must come first: MergeAntex takes the models present at its start as the
    // user's.
    LoadOwnList();
    MergeAntex();
}

void CAntennaLib::LoadOwnList() {
    const std::filesystem::path path = m_folders.ReadPath(kAntennaLibFileName);
    std::string why;
    const std::optional<std::string> bytes = ReadLibraryFile(path, &why);
    // Only a file that a save would replace needs keeping aside; one read from elsewhere is not
    // overwritten.
    const bool usersOwn = m_folders.SaveReplaces(path);
    if (!bytes) {  // unreadable: a save must not replace it unseen
        ReportUnreadLibrary(path, why);
        m_keepAside = usersOwn;
        return;
    }
    const std::vector<std::string> lines = SplitLibraryLines(*bytes);
    size_t next = 0;
    while (next < lines.size() && !IsRecordHeader(lines[next])) ++next;
    // ReadText moves next past the five body lines, so in a regular file next lands on another
    // header or on "[END]", which stops the loop. Records read before a damaged one stay in the
    // library.
    while (next < lines.size() && IsRecordHeader(lines[next])) {
        const size_t header = next++;
        CAntenna antenna;
        if (!antenna.ReadText(lines, next)) {
            ReportDamagedLibrary(path, header + 1, "天线记录不完整");
            m_keepAside = usersOwn;
            return;
        }
        Add(antenna);  // a second record of a name is dropped
    }
    for (size_t i = next; i < lines.size(); ++i) {
        if (IsRecordHeader(lines[i])) {  // records after the end would be lost by a save
            ReportDamagedLibrary(path, next + 1, "此行之后的天线未读入");
            m_keepAside = usersOwn;
            return;
        }
    }
}

// "PelAnt.ini" holds no offsets or patterns, so a model that a save put there
// takes them again from the ANTEX file; its geometry stays the user's.
void CAntennaLib::MergeAntex() {
    // Taken before the loop adds anything: an index below ownCount is a user's model, one at or
    // above it came from ANTEX. Add only appends, so these indices stay valid.
    const size_t ownCount = m_antennas.size();
    std::vector<bool> completed(ownCount, false);
    const std::filesystem::path path = m_folders.ReadPath(kAntexFileName);
    const AntexReader antex(path);
    ReportUnreadLibrary(path, antex.Refusal());
    // A model without L2 (or L1) offsets would correct that frequency by 0
    // unseen: the user is told which.
    if (const std::string lacking = antex.LackingText(); !lacking.empty())
        ShowMessageBox(path.string() + ":\r\n" + lacking, 1, false, false);  // names hold slashes (AOAD/M_T)
    for (const CAntenna& model : antex.Models()) {
        int index = -1;
        if (!FindIndex(model.name, index)) {
            Add(model);
            continue;
        }
        const size_t i = static_cast<size_t>(index);
        // The first ANTEX model of a name supplies the offsets and patterns; completed keeps a
        // repeated name from replacing them.
        if (i < ownCount && !completed[i]) {
            CAntenna& own = m_antennas[i];
            own.l1Offset = model.l1Offset;
            own.l2Offset = model.l2Offset;
            own.l1Pattern = model.l1Pattern;
            own.l2Pattern = model.l2Pattern;
            completed[i] = true;
        }
    }
}

bool CAntennaLib::Save() {
    const std::filesystem::path path = m_folders.SavePath(kAntennaLibFileName);
    // Must precede the write, which would otherwise destroy the entries that were not read. On
    // failure both flags stay set, so a later save tries again.
    if (m_keepAside && !KeepAsideBeforeSave(path)) {
        ReportLibraryWriteFailure(path, "the unread copy could not be kept aside");
        return false;
    }
    std::string text;
    for (const CAntenna& a : m_antennas) a.WriteText(text);
    text += "[END]";
    std::string error;
    if (!SaveLibraryFile(path, text, &error)) {
        ReportLibraryWriteFailure(path, error);
        return false;
    }
    ReportLibraryWriteSuccess(path);
    m_keepAside = false;
    m_modified = 0;
    return true;
}

// Returns the first match of a linear search and leaves index untouched when there is none.
// Positions shift after Remove, so an index must not be kept across it.
bool CAntennaLib::FindIndex(std::string_view name, int& index) const {
    for (size_t i = 0; i < m_antennas.size(); ++i) {
        if (platform::CompareMultibyte(m_antennas[i].name, name) == 0) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool CAntennaLib::Exists(std::string_view name) const {
    int index = -1;
    return FindIndex(name, index);
}

bool CAntennaLib::GetAntenna(std::string_view name, CAntenna& out) const {
    int index = -1;
    if (!FindIndex(name, index)) return false;
    out = m_antennas[static_cast<size_t>(index)];
    return true;
}

bool CAntennaLib::GetFirst(CAntenna& out) {
    m_cursor = 0;
    if (m_antennas.empty()) return false;
    out = m_antennas.front();
    return true;
}

bool CAntennaLib::GetNext(CAntenna& out) {
    // The cursor is shared by all callers, and only GetFirst resets it. A removal during a walk
    // shifts later models down, so the walk would skip one.
    ++m_cursor;
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_antennas.size()) return false;
    out = m_antennas[static_cast<size_t>(m_cursor)];
    return true;
}

bool CAntennaLib::Add(const CAntenna& antenna) {
    if (Exists(antenna.name)) return false;
    m_antennas.push_back(antenna);
    m_modified = 1;
    return true;
}

bool CAntennaLib::Remove(std::string_view name) {
    int index = -1;
    if (!FindIndex(name, index)) return false;
    m_antennas.erase(m_antennas.begin() + index);
    m_modified = 1;
    return true;
}

bool CAntennaLib::UpdateAndSave(const CAntenna& antenna) {
    int index = -1;
    if (!FindIndex(antenna.name, index)) return false;
    m_antennas[static_cast<size_t>(index)] = antenna;
    // Set before Save so that a failed write leaves the change pending for the destructor. The
    // return value tells that the model was found, not that the file was written.
    m_modified = 1;
    Save();
    return true;
}

bool CAntennaLib::GetOrAdd(std::string_view name, CAntenna& antenna) {
    if (GetAntenna(name, antenna)) return true;
    // The caller's other fields enter the library as they are, so they must be filled in
    // beforehand.
    antenna.name = std::string(name);
    Add(antenna);
    return false;
}

double CAntennaLib::AntennaHeight(std::string_view name, int kind, double m) const {
    if (kind == kHeightToPhaseCentre) return m;
    int index = -1;
    if (!FindIndex(name, index)) return m;
    const CAntenna& a = m_antennas[static_cast<size_t>(index)];
    switch (kind) {
    case kHeightToAntennaBottom:
        // Measured 1.5 with h0 0.06 and h1 0.04 gives 1.6.
        return m + a.h0 + a.h1;
    case kSlantToMeasuringMark: {
        // The slant is the hypotenuse and R0 the horizontal leg: slant 1.3 with R0 0.5 gives s =
        // 1.69 - 0.25 = 1.44 and t = 1.2, so h0 0.05 makes 1.25. A slant shorter than R0 has no
        // real root and counts as t = 0.
        const double s = m * m - a.R0 * a.R0;
        const double t = s >= 0 ? std::sqrt(s) : 0.0;
        // Squaring loses the sign of m, so it is put back here: -1.3 in the same example gives
        // -1.2 + 0.05 = -1.15.
        return m >= 0 ? t + a.h0 : -t + a.h0;
    }
    default:
        return m;
    }
}
