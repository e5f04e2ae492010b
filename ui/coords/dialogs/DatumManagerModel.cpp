/*
 * Holds one edited coordinate system, m_datum, and applies it either to the datum library or to a
 * list of points. Adding and changing check the record first, write it and then list the library
 * again, so that the names and the selection follow its contents. Conversion parses each row's
 * typed texts, switches the current coordinate system between WGS-84 and the shown one, and leaves
 * grid values or an error in the row. Faults come back as message texts, with an empty string for
 * success.
 */
#include "ui/coords/dialogs/DatumManagerModel.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "coords/CurrentCoordSysGuard.h"
#include "core/Angle.h"
#include "core/CoordSys.h"
#include "core/Coordinates.h"
#include "document/DatumLib.h"
#include "document/DatumLimits.h"
#include "document/LibraryFiles.h"

namespace {

// The semi-major axis in metres and the inverse flattening; Convert stores the reciprocal of the
// latter, about 0.00335281.
constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84InverseFlattening = 298.257223563;

// Drops blanks and tabs only, so a carriage return survives. Text made up of blanks returns early,
// which keeps npos out of the substr arithmetic.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number as written in files, whatever the user's locale; empty reads as 0.
bool ReadNumber(const std::string& text, double& value) {
    const std::string t = Trimmed(text);
    if (t.empty()) {
        value = 0.0;
        return true;
    }
    const char* end = t.data() + t.size();
    // from_chars accepts a leading minus but no plus, so a plus is stepped over. The number must
    // use up the whole text: "12.5m" stops at the "m" and is refused.
    const auto [at, error] = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), end, value);
    return error == std::errc() && at == end;
}

std::string WriteNumber(double value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

// A field of a comma-separated line carries no separator or line end, and
// no blanks around it (the file's reader drops them).
std::string FieldText(std::string text) {
    // Replacing comes before trimming, so a separator at the end disappears altogether: "P1,"
    // becomes "P1".
    std::replace_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '\n' || c == '\r'; }, ' ');
    return Trimmed(text);
}

std::string Quoted(const std::string& name) { return "“" + name + "”"; }

}  // namespace

std::string CheckDatum(const TORVIN_DATUM& d) {
    if (Trimmed(d.name.Str()).empty()) return "坐标系名称不能为空!";
    // The limits the library reads systems with, so that a system typed
    // here is read back the next time.
    if (std::string fault = DatumValueFault(d); !fault.empty()) return fault;
    if (d.utmZone < 1 || d.utmZone > 60) return "UTM 投影带号应在 1 到 60 之间!";
    // The parsed angles are thrown away; only the form of the two texts is tested here.
    LATITUDE latitude;
    LONGITUDE longitude;
    if (!latitude.TryParse(d.originLatitudeText.c_str())) return "原点纬度格式错误!";
    if (!longitude.TryParse(d.centralMeridianText.c_str())) return "中央子午线格式错误!";
    return {};
}

CDatumManagerModel::CDatumManagerModel(DatumManagerMode mode, CDatumLib* library)
    : m_mode(mode), m_library(library) {}

// ---- manage mode ----

void CDatumManagerModel::ListNames(const std::string& select) {
    // Cleared before the library is tested, so without a library the list is empty and nothing is
    // selected.
    m_names.clear();
    m_selected = -1;
    if (!m_library) return;
    TORVIN_DATUM record;
    for (bool more = m_library->GetFirst(record); more; more = m_library->GetNext(record)) {
        // The size before push_back is the index this record is about to get. With a repeated name
        // the first entry stays selected.
        if (m_selected < 0 && record.name.Str() == select) m_selected = static_cast<int>(m_names.size());
        m_names.push_back(record.name.Str());
    }
}

void CDatumManagerModel::Initialise() { ListNames(m_datum.name.Str()); }

void CDatumManagerModel::Select(int index) {
    if (!m_library || index < 0 || index >= static_cast<int>(m_names.size())) return;
    TORVIN_DATUM query;
    query.name = m_names[index];
    // The selection moves only when the library still finds the record under the listed name.
    if (m_library->GetDatum(query, m_datum)) m_selected = index;
}

std::string CDatumManagerModel::AddDatum() {
    if (!m_library) return "坐标系库不可用!";
    if (std::string fault = CheckDatum(m_datum); !fault.empty()) return fault;
    int index = 0;
    // Records are looked up by name, so a second one of the same name is refused.
    if (m_library->FindIndex(m_datum.name.Str(), index)) return "坐标系" + Quoted(m_datum.name.Str()) + "已经存在!";
    m_library->AddAndSave(m_datum);
    ListNames(m_datum.name.Str());
    return {};
}

std::string CDatumManagerModel::ChangeDatum() {
    if (!m_library) return "坐标系库不可用!";
    if (std::string fault = CheckDatum(m_datum); !fault.empty()) return fault;
    if (!m_library->Update(m_datum)) return "坐标系" + Quoted(m_datum.name.Str()) + "不存在!";
    ListNames(m_datum.name.Str());
    return {};
}

std::string CDatumManagerModel::DeleteDatum() {
    if (!m_library) return "坐标系库不可用!";
    if (m_selected < 0 || m_selected >= static_cast<int>(m_names.size())) return "请先选择坐标系!";
    // Goes by the listed name and not by the shown record, whose name may have been edited since
    // it was selected.
    const std::string name = m_names[m_selected];
    // The library removes nothing by itself: it is rebuilt without the record.
    std::vector<TORVIN_DATUM> kept;
    TORVIN_DATUM record;
    bool removed = false;
    for (bool more = m_library->GetFirst(record); more; more = m_library->GetNext(record)) {
        // Leaves out only the first record of that name; the others are kept in their order.
        if (!removed && record.name.Str() == name)
            removed = true;
        else
            kept.push_back(record);
    }
    // Everything to be kept has been copied by now, since this empties what the loop above read
    // from.
    m_library->RemoveAll();
    for (const TORVIN_DATUM& d : kept) m_library->Add(d);
    if (!m_library->Save()) return "坐标系库文件无法保存!";
    // Only the list and the selection change; the shown record stays as it is.
    ListNames({});
    return {};
}

std::string CDatumManagerModel::EndEditing() {
    if (std::string fault = CheckDatum(m_datum); !fault.empty()) return fault;
    int index = 0;
    // FindIndex is asked first so that a name the library lacks counts as no fault: such a record
    // is used without being stored.
    if (m_library && m_library->FindIndex(m_datum.name.Str(), index) && !m_library->Update(m_datum))
        return "坐标系库文件无法保存!";
    return {};
}

// ---- convert mode ----

void CDatumManagerModel::InsertRow(int at, ConvertRow row) {
    row.name = FieldText(row.name);
    row.latitude = FieldText(row.latitude);
    row.longitude = FieldText(row.longitude);
    row.height = FieldText(row.height);
    row.converted = false;
    row.error.clear();
    const int size = static_cast<int>(m_rows.size());
    // Positions outside the list are pulled to its ends: with three rows, -1 inserts at the front
    // and 9 appends.
    m_rows.insert(m_rows.begin() + std::clamp(at, 0, size), std::move(row));
}

void CDatumManagerModel::DeleteRow(int at) {
    if (at >= 0 && at < static_cast<int>(m_rows.size())) m_rows.erase(m_rows.begin() + at);
}

void CDatumManagerModel::Convert() {
    // Declared before the first SetCoordinateSystem, as it has to hold the caller's system while
    // the loop switches it for each row.
    const CurrentCoordSysGuard restore;
    const COORDSYS_PARAM local = DatumToCoordSysParam(m_datum);
    // The points are WGS-84 results: to Cartesian there, through the
    // system's seven parameters, then onto its ellipsoid and grid.
    COORDSYS_PARAM wgs84 = local;
    // Only the ellipsoid is replaced; the other parameters remain those of the shown system.
    wgs84.a = wgs84.projectionA = kWgs84A;
    wgs84.f = 1 / kWgs84InverseFlattening;
    for (ConvertRow& row : m_rows) {
        // Reset first so that a row that fails now does not pass for converted. Its old grid
        // numbers remain, and only this flag tells whether they count.
        row.converted = false;
        LATITUDE latitude;
        LONGITUDE longitude;
        double height = 0.0;
        // The first bad field decides the message. An empty height is accepted and counts as 0.
        if (!latitude.TryParse(row.latitude.c_str()))
            row.error = "纬度格式错误";
        else if (!longitude.TryParse(row.longitude.c_str()))
            row.error = "经度格式错误";
        else if (!ReadNumber(row.height, height))
            row.error = "高程格式错误";
        else
            row.error.clear();
        // A bad row is passed over and the remaining rows are still converted.
        if (!row.error.empty()) continue;
        // The conversion calls are given no ellipsoid, so the current system has to be right
        // before each: WGS-84 for FromBLH, then the shown system for the way back to latitude and
        // longitude and on to the grid.
        SetCoordinateSystem(wgs84);
        XYZ cartesian;
        cartesian.FromBLH(BLH(latitude.Value(), longitude.Value(), height));
        SetCoordinateSystem(local);
        cartesian.SevenParamTransform(m_datum);
        const BLH geodetic(cartesian);
        NEH grid;
        grid.GeodeticToGrid(geodetic.B, geodetic.L, geodetic.H);
        row.northing = grid.N;
        row.easting = grid.E;
        row.gridHeight = grid.H;
        row.converted = true;
    }
}

std::string CDatumManagerModel::OpenFile(const std::string& path) {
    const std::optional<std::string> text = ReadLibraryFile(path);
    if (!text) return "无法读取文件: " + path;
    // Rows are gathered apart and moved in at the end, so a bad line halfway through does not
    // leave half a list.
    std::vector<ConvertRow> rows;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // getline cuts at the line feed only, and Trimmed would not remove the carriage return of
        // a Windows line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Trimmed(line).empty() || Trimmed(line)[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');) fields.push_back(Trimmed(field));
        if (fields.size() < 3) return "文件格式错误: " + path;
        // Pads a line without a height, such as "A,30.5,114.3", with an empty field. Fields after
        // the fourth are ignored, so a file saved with results opens again as unconverted rows.
        fields.resize(std::max<size_t>(fields.size(), 4));
        ConvertRow row;
        row.name = fields[0];
        row.latitude = fields[1];
        row.longitude = fields[2];
        row.height = fields[3];
        rows.push_back(std::move(row));
    }
    m_rows = std::move(rows);
    return {};
}

std::string CDatumManagerModel::SaveFile(const std::string& path) const {
    // The leading "#" makes OpenFile skip this heading.
    std::string text = "# name,latitude,longitude,height,northing,easting,grid height\n";
    for (const ConvertRow& row : m_rows) {
        text += row.name + "," + row.latitude + "," + row.longitude + "," + row.height;
        // A converted row is written with seven fields, an unconverted one with four, so stale
        // grid numbers stay out of the file.
        if (row.converted)
            text += "," + WriteNumber(row.northing) + "," + WriteNumber(row.easting) + "," + WriteNumber(row.gridHeight);
        text += "\n";
    }
    std::string reason;
    if (!SaveLibraryFile(path, text, &reason)) return "无法写入文件 " + path + ": " + reason;
    return {};
}
