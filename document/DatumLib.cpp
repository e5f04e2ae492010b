/*
 * Keeps the user's coordinate systems in memory and moves them to and from a text file. Three
 * constant tables, one per record kind, pair each value line with the field it fills, in file
 * order; ReadValueLine and WriteValueLine interpret a line by its row. Load goes from header to
 * header and checks each record before adding it, while Save writes the whole list back in the
 * kind 3 layout. Two flags link the calls: m_keepAside makes Save set aside a file that Load did
 * not take in fully, and m_modified stays set until a save succeeds.
 */
#include "document/DatumLib.h"

#include <array>
#include <span>
#include <variant>

#include "core/CoordSys.h"
#include "core/MessageBox.h"
#include "document/DatumLimits.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace {

constexpr const char* kNoDatumText = "请先建立一个有效的坐标系统!";  // string 98
constexpr const char* kRegistryKey = "Software\\Keldgnss VX";
constexpr size_t kMaxAngleText = 100;

// How one value line is read and written.
enum class LineKind {
    Text,              // the whole line (names)
    Word,              // the first word, unchanged
    Angle,             // the first word, filtered to an angle text
    Int,               // "%d"
    // The three Real kinds are read alike through LeadingDouble; only the decimals written differ.
    // A scale of 0.9996 leaves Real6 as 0.999600.
    Real6,             // "%lf"
    Real10,            // "%.10lf"
    Real20,            // "%.20lf"
    HeightAndMeanLat,  // kind 1: projection height, then the mean latitude
};

using TextField = CDatumText TORVIN_DATUM::*;
using IntField = int32_t TORVIN_DATUM::*;
using RealField = double TORVIN_DATUM::*;

// The field's alternative must fit the kind: TextField for Text, Word and Angle, IntField for Int,
// RealField for the rest. A mismatch compiles, but std::get then throws when the line is read or
// written.
struct ValueLine {
    LineKind kind;
    std::variant<TextField, IntField, RealField> field;
};

using D = TORVIN_DATUM;

// The row order is the file format, so a row moved or inserted shifts the meaning of the lines
// after it in files already saved. Change the array size along with the rows: a size too large
// leaves Text rows with a null member pointer at the end.
constexpr std::array<ValueLine, 42> kKind3 = {{
    {LineKind::Text, &D::name},
    {LineKind::Text, &D::ellipsoidName},
    {LineKind::Real6, &D::semiMajorAxis},
    {LineKind::Real20, &D::inverseFlattening},
    {LineKind::Int, &D::projectionType},
    {LineKind::Int, &D::carriedInt1},
    {LineKind::Int, &D::northFlag},
    {LineKind::Int, &D::eastFlag},
    {LineKind::Int, &D::obliqueFlag},
    {LineKind::Int, &D::carriedInt3},
    {LineKind::Real20, &D::scale},
    {LineKind::Int, &D::carriedInt2},
    {LineKind::Real10, &D::centralLineAzimuth},
    {LineKind::Real6, &D::projectionHeight},
    {LineKind::Angle, &D::meanLatitudeText},
    {LineKind::Angle, &D::carriedAngleText},
    {LineKind::Angle, &D::originLatitudeText},
    {LineKind::Angle, &D::centralMeridianText},
    {LineKind::Real6, &D::falseNorthing},
    {LineKind::Real6, &D::falseEasting},
    {LineKind::Angle, &D::point1LatitudeText},
    {LineKind::Angle, &D::point1LongitudeText},
    {LineKind::Angle, &D::point2LatitudeText},
    {LineKind::Angle, &D::point2LongitudeText},
    {LineKind::Int, &D::carriedInt4},
    {LineKind::Int, &D::carriedInt5},
    {LineKind::Real20, &D::dX},
    {LineKind::Real20, &D::dY},
    {LineKind::Real20, &D::dZ},
    {LineKind::Real20, &D::rX},
    {LineKind::Real20, &D::rY},
    {LineKind::Real20, &D::rZ},
    {LineKind::Real20, &D::m},
    {LineKind::Int, &D::utmZone},
    {LineKind::Int, &D::southernHemisphere},
    {LineKind::Real20, &D::localHeightShift},
    {LineKind::Real20, &D::gridRotationDegrees},
    {LineKind::Real20, &D::gridScalePpm},
    {LineKind::Angle, &D::rotationCentreLatitudeText},
    {LineKind::Angle, &D::rotationCentreLongitudeText},
    {LineKind::Word, &D::carriedText1},
    {LineKind::Word, &D::geoidModel},
}};

// Has no rows for utmZone, the hemisphere and axis flags, the local grid shift or the geoid model;
// those fields keep what the caller's record already holds.
constexpr std::array<ValueLine, 25> kKind2 = {{
    {LineKind::Text, &D::name},
    {LineKind::Text, &D::ellipsoidName},
    {LineKind::Real6, &D::semiMajorAxis},
    {LineKind::Real6, &D::inverseFlattening},
    {LineKind::Int, &D::projectionType},
    {LineKind::Real6, &D::scale},
    {LineKind::Real6, &D::projectionHeight},
    {LineKind::Angle, &D::meanLatitudeText},
    {LineKind::Angle, &D::carriedAngleText},
    {LineKind::Angle, &D::originLatitudeText},
    {LineKind::Angle, &D::centralMeridianText},
    {LineKind::Real6, &D::falseNorthing},
    {LineKind::Real6, &D::falseEasting},
    {LineKind::Angle, &D::point1LatitudeText},
    {LineKind::Angle, &D::point1LongitudeText},
    {LineKind::Angle, &D::point2LatitudeText},
    {LineKind::Angle, &D::point2LongitudeText},
    {LineKind::Int, &D::carriedInt4},
    {LineKind::Real6, &D::dX},
    {LineKind::Real6, &D::dY},
    {LineKind::Real6, &D::dZ},
    {LineKind::Real6, &D::rX},
    {LineKind::Real6, &D::rY},
    {LineKind::Real6, &D::rZ},
    {LineKind::Real6, &D::m},
}};

// Sixteen lines fill seventeen fields, since the HeightAndMeanLat line sets two. There is no
// projectionType row, so that field stays as the caller passed it.
constexpr std::array<ValueLine, 16> kKind1 = {{
    {LineKind::Text, &D::name},
    {LineKind::Real6, &D::semiMajorAxis},
    {LineKind::Real6, &D::inverseFlattening},
    {LineKind::Real6, &D::scale},
    {LineKind::HeightAndMeanLat, &D::projectionHeight},
    {LineKind::Angle, &D::originLatitudeText},
    {LineKind::Angle, &D::centralMeridianText},
    {LineKind::Real6, &D::falseNorthing},
    {LineKind::Real6, &D::falseEasting},
    {LineKind::Real6, &D::dX},
    {LineKind::Real6, &D::dY},
    {LineKind::Real6, &D::dZ},
    {LineKind::Real6, &D::rX},
    {LineKind::Real6, &D::rY},
    {LineKind::Real6, &D::rZ},
    {LineKind::Real6, &D::m},
}};

// Any number other than 1 or 2 gets the kind 3 table. The span points into constants of static
// lifetime, so it may outlive the call.
std::span<const ValueLine> LinesOfKind(int kind) {
    switch (kind) {
    case 1: return kKind1;
    case 2: return kKind2;
    default: return kKind3;
    }
}

// The hemisphere letters carry the sign, so anything else (a minus sign
// among it) becomes '0'.
CDatumText AngleText(std::string_view line) {
    // A copy, because the filter works in place and the line is only a view of the caller's text.
    // Words over 100 bytes are cut before filtering.
    std::string word(FirstWord(line).substr(0, kMaxAngleText));
    SanitizeAngleText(word.data(), static_cast<int>(word.size()));
    return word;
}

void ReadValueLine(TORVIN_DATUM& d, const ValueLine& v, std::string_view line) {
    switch (v.kind) {
    case LineKind::Text:
        // An empty line empties the field here, whereas the number kinds below keep the old value.
        d.*std::get<TextField>(v.field) = line;
        break;
    case LineKind::Word:
        d.*std::get<TextField>(v.field) = FirstWord(line);
        break;
    case LineKind::Angle:
        d.*std::get<TextField>(v.field) = AngleText(line);
        break;
    case LineKind::Int:
        // With the one record Load reuses, a line without a number leaves the previous system's
        // value, not 0.
        if (auto n = LeadingInt(line)) d.*std::get<IntField>(v.field) = *n;
        break;
    case LineKind::Real6:
    case LineKind::Real10:
    case LineKind::Real20:
        if (auto x = LeadingDouble(line)) d.*std::get<RealField>(v.field) = *x;
        break;
    case LineKind::HeightAndMeanLat: {
        std::string_view rest;
        const auto height = LeadingDouble(line, &rest);
        if (!height) break;  // as "%lf %s" stops at its first failure
        d.projectionHeight = *height;
        // "850 30" sets the height to 850 and filters "30" into the mean latitude; "850" alone
        // changes the height only.
        if (!FirstWord(rest).empty()) d.meanLatitudeText = AngleText(rest);
        break;
    }
    }
}

void WriteValueLine(const TORVIN_DATUM& d, const ValueLine& v, std::string& out) {
    switch (v.kind) {
    case LineKind::Text:
    case LineKind::Word:
    case LineKind::Angle:
        // A value must fill exactly one line: a line break inside a name would shift all later
        // values of the record when it is read back.
        out += OneLine((d.*std::get<TextField>(v.field)).c_str());
        break;
    case LineKind::Int:
        out += platform::Format("%d", d.*std::get<IntField>(v.field));
        break;
    case LineKind::Real6:
    // Writes the height alone. Only kKind1 uses this kind, and WriteDatumRecord goes through
    // kKind3.
    case LineKind::HeightAndMeanLat:
        out += platform::Format("%lf", d.*std::get<RealField>(v.field));
        break;
    case LineKind::Real10:
        out += platform::Format("%.10lf", d.*std::get<RealField>(v.field));
        break;
    case LineKind::Real20:
        out += platform::Format("%.20lf", d.*std::get<RealField>(v.field));
        break;
    }
    out += "\r\n";
}

}  // namespace

bool ReadDatumRecord(TORVIN_DATUM& datum, const std::vector<std::string>& lines, size_t& next, int kind) {
    // Kind 1 has no ellipsoid name line, so the name is cleared here; otherwise it would be
    // carried over from the record read before.
    if (kind == 1) datum.ellipsoidName = "";
    for (const ValueLine& v : LinesOfKind(kind)) {
        // Tested before each line, so a record may end exactly with the last line of the file. On
        // false the fields read so far have already changed: with 41 lines left for kind 3, all
        // but geoidModel are set.
        if (next >= lines.size()) return false;
        ReadValueLine(datum, v, lines[next++]);
    }
    return true;
}

// Records read as kind 1 or 2 also go out as kind 3, so a save converts an older library.
void WriteDatumRecord(const TORVIN_DATUM& datum, std::string& out) {
    out += "[DATUM3]\r\n";
    for (const ValueLine& v : kKind3) WriteValueLine(datum, v, out);
}

CDatumLib::CDatumLib(LibraryFolders folders) : m_folders(std::move(folders)) { Load(); }

CDatumLib::~CDatumLib() {
    // AddAndSave and Update save at once, so the flag is still set here only after a failed save;
    // this is one more try. Records put in by Add alone do not set it.
    if (m_modified) Save();
}

int CDatumLib::GetRecordKind(std::string_view line) {
    // The closing bracket is part of the pattern, so "[DATUM2]" does not match here and the order
    // of the tests matters only for a line holding several tags.
    if (line.find("[DATUM]") != std::string_view::npos) return 1;
    if (line.find("[DATUM2]") != std::string_view::npos) return 2;
    if (line.find("[DATUM3]") != std::string_view::npos) return 3;
    return 0;
}

void CDatumLib::Load() {
    // Reload has emptied the list by now, so an old index could come to point at a different
    // system.
    m_current = -1;
    const std::filesystem::path path = m_folders.ReadPath(kDatumLibFileName);
    std::string why;
    const std::optional<std::string> bytes = ReadLibraryFile(path, &why);
    if (!bytes) {
        // A missing file asks for a system; one that is there but no file to
        // read (a folder, a FIFO) is named with the reason instead.
        if (why.empty())
            ShowMessageBox(kNoDatumText, 1, false, false);
        else
            ReportUnreadLibrary(path, why);
        m_keepAside = m_folders.SaveReplaces(path);  // unreadable: a save must not replace it unseen
        return;
    }
    const std::vector<std::string> lines = SplitLibraryLines(*bytes);
    size_t next = 0;
    while (next < lines.size() && GetRecordKind(lines[next]) == 0) ++next;
    // One record takes every record of the file in turn: a short kind keeps
    // the fields it lacks from the record before it.
    TORVIN_DATUM datum;
    while (next < lines.size()) {
        const int kind = GetRecordKind(lines[next]);
        if (kind == 0) break;  // "[END]" or anything else ends the library
        const size_t header = next++;
        if (!ReadDatumRecord(datum, lines, next, kind)) {
            ReportDamagedLibrary(path, header + 1, "坐标系统记录不完整");
            m_keepAside = m_folders.SaveReplaces(path);
            return;
        }
        // A system no ellipsoid or projection can be is left out, and kept
        // in the old file set aside at the next save.
        if (const std::string fault = DatumValueFault(datum); !fault.empty()) {
            ReportDamagedLibrary(path, header + 1, fault + "，该坐标系未读入");
            m_keepAside = m_folders.SaveReplaces(path);
            continue;
        }
        // Plain Add, since reading must neither mark the library as changed nor write the file. It
        // stores a copy, which lets datum be reused for the next record.
        Add(datum);
    }
    for (size_t i = next; i < lines.size(); ++i) {
        if (GetRecordKind(lines[i]) != 0) {  // records after the end would be lost by a save
            ReportDamagedLibrary(path, next + 1, "此行之后的坐标系统未读入");
            m_keepAside = m_folders.SaveReplaces(path);
            return;
        }
    }
}

bool CDatumLib::Save() {
    const std::filesystem::path path = m_folders.SavePath(kDatumLibFileName);
    // The old file is set aside before anything is written over it; if that fails, nothing is
    // written and m_modified keeps its value.
    if (m_keepAside && !KeepAsideBeforeSave(path)) {
        ReportLibraryWriteFailure(path, "the unread copy could not be kept aside");
        return false;
    }
    std::string text;
    for (const TORVIN_DATUM& d : m_records) WriteDatumRecord(d, text);
    text += "[END]";
    std::string error;
    if (!SaveLibraryFile(path, text, &error)) {
        ReportLibraryWriteFailure(path, error);
        return false;
    }
    ReportLibraryWriteSuccess(path);
    // Cleared only after a successful write, so a save that failed sets the file aside again on
    // the next try.
    m_keepAside = false;
    m_modified = 0;
    return true;
}

void CDatumLib::Reload() {
    // Load appends, so without this each reload would add the file's records a second time.
    RemoveAll();
    Load();
}

// m_current and m_cursor are left alone; GetCurrent and GetNext compare them with the list size
// before use.
void CDatumLib::RemoveAll() { m_records.clear(); }

int CDatumLib::Add(const TORVIN_DATUM& datum) {
    m_records.push_back(datum);
    return static_cast<int>(m_records.size()) - 1;
}

void CDatumLib::AddAndSave(const TORVIN_DATUM& datum) {
    // Set before saving, so a failed Save leaves it for the destructor. Names are not compared: a
    // second record of the same name is stored, but FindIndex keeps returning the first.
    m_modified = 1;
    Add(datum);
    Save();
}

bool CDatumLib::Update(const TORVIN_DATUM& datum) {
    int index = -1;
    if (!FindIndex(datum.name.c_str(), index)) return false;
    m_modified = 1;
    // Replaced in place, so indices, m_current included, stay valid. The result is true even when
    // the save fails; IsModified tells the difference.
    m_records[static_cast<size_t>(index)] = datum;
    Save();
    return true;
}

bool CDatumLib::FindIndex(std::string_view name, int& index) const {
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (platform::CompareMultibyte(m_records[i].name.c_str(), name) == 0) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool CDatumLib::GetDatum(const TORVIN_DATUM& query, TORVIN_DATUM& out) const {
    int index = -1;
    if (!FindIndex(query.name.c_str(), index)) return false;
    out = m_records[static_cast<size_t>(index)];
    return true;
}

bool CDatumLib::GetFirst(TORVIN_DATUM& out) {
    m_cursor = 0;
    if (m_records.empty()) return false;
    out = m_records.front();
    return true;
}

bool CDatumLib::GetNext(TORVIN_DATUM& out) {
    // Steps first, then checks: with two records GetFirst gives index 0, GetNext gives 1, and the
    // next call returns false with out untouched. Without GetFirst before it, the first record is
    // skipped.
    ++m_cursor;
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_records.size()) return false;
    out = m_records[static_cast<size_t>(m_cursor)];
    return true;
}

bool CDatumLib::SetCurrent(const TORVIN_DATUM& query) {
    // Stored before the lookup, so the setting takes the name even when the library lacks it; no
    // record is current then.
    platform::UserSettings().WriteString(kRegistryKey, "NameOfDatum", query.name.c_str());
    m_current = -1;
    int index = -1;
    if (!FindIndex(query.name.c_str(), index)) return false;
    m_current = index;
    return true;
}

bool CDatumLib::GetCurrent(TORVIN_DATUM& out) const {
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_records.size()) return false;
    out = m_records[static_cast<size_t>(m_current)];
    return true;
}
