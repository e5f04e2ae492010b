// The observation file's record in the project file, its entries in the
// properties pane and its row in the observation list. Newer schemas added
// items at the front, so an older record is a suffix of the newest one.
#include <cstring>
#include <span>

#include "core/Angle.h"
#include "core/EnumTexts.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileServices.h"
#include "obsio/ReaderFactory.h"
#include "platform/Archive.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/ui/ListRows.h"
#include "platform/ui/PropertyGrid.h"
#include "model/ArchiveFields.h"

namespace {

// Stores are written with this schema, and loads accept 1 up to it. A new schema needs its items
// put in front, as a new first branch in SerializeLeadingFields. The error text in Serialize
// spells the range out as 1-6 and does not follow this constant.
constexpr int kNewestSchema = 6;
const char* const kStaticText = "静态";
const char* const kKinematicText = "动态";

using modelarchive::Value;

// A reserved item: written as given, read and dropped.
template <class T>
void Reserved(platform::Archive& ar, T written) {
    // The by-value parameter doubles as the landing place on a load, so what was read ends with
    // the call.
    Value(ar, written);
}

void ReservedText(platform::Archive& ar) {
    std::string empty;
    Value(ar, empty);
}

// An int kept in memory, stored as the unsigned word of the format.
void Word(platform::Archive& ar, int& v) {
    // The round trip is the same code for both directions: on a store the copy back changes
    // nothing. A negative value survives it, as -1 goes out as 4294967295 and comes back as -1.
    uint32_t w = static_cast<uint32_t>(v);
    Value(ar, w);
    v = static_cast<int>(w);
}

// An array of fixed-size records, stored as they are in memory.
template <class Record>
void Records(platform::Archive& ar, std::vector<Record>& records) {
    if (ar.IsStoring()) {
        ar.WriteCount(records.size());
        // The bytes are the memory image, so Record must be trivially copyable. A change to its
        // fields, their order or its padding changes the file format even though the schema number
        // stays the same.
        const auto* bytes = reinterpret_cast<const uint8_t*>(records.data());
        ar.WriteBytes(std::span<const uint8_t>(bytes, records.size() * sizeof(Record)));
        return;
    }
    // The vector must have its final size before ReadBytes, which fills the span in place and
    // cannot grow it. Earlier contents are replaced, and a count of 0 leaves an empty list.
    records.assign(ar.ReadCount(sizeof(Record)), Record{});
    ar.ReadBytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(records.data()), records.size() * sizeof(Record)));
}

// Builds one row of the pane. The rows given id 0 in FillPropertyGrid are the read-only ones; an
// editable row carries the id that ApplyTextProperty switches on.
platform::GridProperty Entry(const std::string& name, const std::string& value, const std::string& description,
                             uint32_t id, bool editable, std::vector<std::string> options = {}) {
    platform::GridProperty p;
    p.name = name;
    p.value = value;
    p.description = description;
    p.dataId = id;
    p.editable = editable;
    p.options = std::move(options);
    return p;
}

std::string LatitudeText(double radians) {
    LATITUDE latitude;
    latitude.SetValue(radians);
    return latitude.Format(5);
}

std::string LongitudeText(double radians) {
    LONGITUDE longitude;
    longitude.SetValue(radians);
    return longitude.Format(5);
}

// Edited numbers pass through float before they are held as double, so a typed 0.1 is kept as
// about 0.10000000149.
double ToFloatPrecision(double v) { return static_cast<float>(v); }

}  // namespace

// ---- archive ----

void CObsFile::Serialize(platform::Archive& ar) {
    // A store takes the newest schema whatever the object was loaded from; a load goes by the
    // record's own number. The range check comes before the first item is touched, so a refused
    // record leaves the members as they were.
    const int schema = ar.IsStoring() ? kNewestSchema : ar.GetObjectSchema();
    if (schema < 1 || schema > kNewestSchema)
        throw platform::ArchiveError(platform::ArchiveError::Cause::BadSchema,
                                     "CObsFile: schema " + std::to_string(schema) + " is not one of 1-6");
    // The leading items come first in the record and the body is the same for all schemas, so
    // these two calls cannot be swapped.
    SerializeLeadingFields(ar, schema);
    SerializeBody(ar);
    // A first second above the last one, such as 604000 and 300, means the observations run over
    // the end of the GPS week. The test needs the times and the satellites that SerializeBody has
    // just read.
    if (m_firstSecond > m_lastSecond) m_satellites.SetWeekCrossingAll();
    // The stored ephemerides of its navigation files date a file that
    // cannot date itself (its stored first day already holds that date).
    if (ar.IsLoading() && m_reader && EphemeridesAreGiven()) m_reader->DateFromEphemerides(m_ephemerides);
}

// The tests run from the newest schema down because newer items stand further forward. A schema 3
// record therefore starts with the geoid undulation, followed by the reserved byte, and a schema 1
// record has nothing here. On a load, members whose item is not in the record keep the value they
// had.
void CObsFile::SerializeLeadingFields(platform::Archive& ar, int schema) {
    if (schema >= 6) {
        Records(ar, m_ephemerides);
        Records(ar, m_gloEphemerides);
        // Stored ephemerides serve until navigation files change, so a
        // project whose observation file has moved keeps them.
        if (ar.IsLoading()) m_ephemeridesLoaded = !m_ephemerides.empty() || !m_gloEphemerides.empty();
    }
    if (schema >= 5) Value(ar, m_globalEphemeris);
    if (schema >= 4) Value(ar, m_glonassBias);
    if (schema >= 3) Value(ar, m_geoidUndulation);
    if (schema >= 2) Reserved<uint8_t>(ar, 0);
}

// One sequence of calls serves both directions, so the order and width of the items are the
// format. Values whose stored form differs from the member go through locals: these are filled
// from the members first, and the loading block near the end copies them back.
void CObsFile::SerializeBody(platform::Archive& ar) {
    std::string name = GetName();
    Value(ar, name);
    Reserved<uint32_t>(ar, 0);
    Value(ar, m_receiverId);
    Value(ar, m_measuredAntennaHeight);
    // The interval is a double in the record and an int in memory. A load drops the fraction, so
    // 999.9 becomes 999.
    double intervalMs = m_intervalMs;
    Value(ar, intervalMs);
    Reserved<double>(ar, 0.0);
    Word(ar, m_antennaHeightMethod);
    Value(ar, m_antennaType);
    Reserved<uint32_t>(ar, 1);
    // Stored as 2 for kinematic and 1 for static. On a load any number other than 2 gives static.
    uint32_t kind = m_kinematic ? 2 : 1;
    Value(ar, kind);
    ReservedText(ar);
    // Written as 0, 1, 0, 1, 1 in turn; a load moves past five words whatever they hold.
    for (uint32_t v : {0u, 1u, 0u, 1u, 1u}) Reserved<uint32_t>(ar, v);
    Reserved<uint32_t>(ar, 0);
    ReservedText(ar);
    Word(ar, m_brand);
    Value(ar, m_epochCount);
    // No count precedes these values, so m_bandCounts must have the same size at store and load.
    // Another size would shift every item after it.
    for (int& count : m_bandCounts) Value(ar, count);
    for (int i = 0; i < 3; ++i) Reserved<double>(ar, 0.0);
    Word(ar, m_fileType);
    Reserved<uint32_t>(ar, 0);
    Reserved<uint32_t>(ar, 0);
    Word(ar, m_frequencyClass);
    ReservedText(ar);
    Reserved<uint32_t>(ar, 1);
    std::string path = GetFilePath();
    Value(ar, path);
    Word(ar, m_headerCode);
    Value(ar, m_markerName);
    ReservedText(ar);
    Value(ar, m_firstDay);
    Value(ar, m_firstSecond);
    Value(ar, m_lastSecond);
    Value(ar, m_position.B);
    Value(ar, m_position.L);
    Value(ar, m_position.H);
    Value(ar, m_antennaHeight);
    Reserved<uint16_t>(ar, 0);
    Reserved<uint16_t>(ar, 0);
    // The members are set only once all the plain items are in, because the reader needs both the
    // file type and the path.
    if (ar.IsLoading()) {
        SetName(name);
        m_intervalMs = static_cast<int>(intervalMs);
        m_antennaHeightMethod = NormalizeAntennaHeightRef(m_antennaHeightMethod);
        m_kinematic = kind == 2;
        m_brand = NormalizeCode1to9(m_brand);
        SplitPath(path);
        // A file that is no longer there leaves the object without a
        // reader: its epoch and ephemeris reads then answer as at the end.
        // Only a regular file is opened: a shared project may name a
        // device or a pipe, whose opening would hang the load.
        m_fileMissing = !platform::RegularFileProblem(path).empty();
        // The type is normalized only for the choice of reader; m_fileType keeps the number that
        // was stored.
        m_reader = m_fileMissing ? nullptr : CreateReaderByType(NormalizeObsFileType(m_fileType), path);
        ReleaseParsedEpochs();
    }
    // The three lists close the record in this order. They are read even when the observation file
    // is missing, since they come from the project and not from the reader.
    m_navFiles.Serialize(ar);
    m_satellites.Serialize(ar);
    m_points.Serialize(ar, true);
}

// ---- properties pane ----

int CObsFile::FillPropertyGrid(platform::PropertyGrid* grid) {
    using Id = platform::PropertyGrid::ItemId;
    // Fills four groups from the current members. Texts shown here come back through
    // OnPropertyChanged after an edit, so an editable row needs a matching case in
    // ApplyTextProperty.
    const Id general = grid->AddGroup("常规");
    grid->AddProperty(general, Entry("站点", m_markerName, "站点", kPropMarkerName, true));
    grid->AddProperty(general, Entry("路径", m_folder, "观测文件路径", 0, false));
    grid->AddProperty(general, Entry("文件", m_fileName, "观测文件名", 0, false));
    grid->AddProperty(general, Entry("时间", GetStartTimeText(), "GPS时间", 0, false));
    grid->AddProperty(general, Entry("采样率(ms)", platform::Format("%d", m_intervalMs), "采样率(ms)", 0, false));
    // The options are the same constants that the kPropKinematic case compares with, so the
    // display text is also the value that is parsed.
    grid->AddProperty(general, Entry("类型", m_kinematic ? kKinematicText : kStaticText, "静态或动态", kPropKinematic,
                                     true, {kStaticText, kKinematicText}));
    for (const std::string& navName : GetNavFileNames())
        grid->AddProperty(general, Entry("星历文件", navName, "", 0, false));

    const Id receiver = grid->AddGroup("接收机");
    grid->AddProperty(receiver,
                      Entry("接收机类型", GetReceiverMakerName(m_brand), "接收机类型", kPropBrand, true, BrandNames()));
    // The bias can be typed only while the brand is unknown, judged at the time of filling. The
    // item and the grid are remembered so that a later change of brand can rewrite the number
    // shown. The grid is not owned and must still exist when such an edit arrives.
    m_biasItem = grid->AddProperty(receiver, Entry("Glonass CPB", platform::Format("%0.2f", GetGlonassBias()),
                                                   "Glonass CPB", kPropGlonassBias, m_brand == kBrandUnknown));
    m_biasGrid = grid;

    const Id antenna = grid->AddGroup("天线");
    grid->AddProperty(antenna, Entry("天线相位中心高", platform::Format("%.4lf", m_antennaHeight), "天线相位中心高",
                                     kPropAntennaHeight, true));
    grid->AddProperty(antenna, Entry("天线类型", m_antennaType, "天线类型", kPropAntennaType, true));

    const Id position = grid->AddGroup("单点定位");
    grid->AddProperty(position, Entry("WGS84纬度", LatitudeText(m_position.B), "WGS84纬度", kPropLatitude, true));
    grid->AddProperty(position, Entry("WGS84经度", LongitudeText(m_position.L), "WGS84经度", kPropLongitude, true));
    grid->AddProperty(position, Entry("大地高", platform::Format("%.4lf", m_position.H), "大地高", kPropHeight, true));
    return 0;
}

// An edit marked as no change is reported as handled without touching anything. A value that does
// not hold a string is refused.
bool CObsFile::OnPropertyChanged(const platform::GridProperty& edited) {
    if (edited.dataId == kPropNoChange) return true;
    const std::string* text = std::get_if<std::string>(&edited.value);
    if (!text) return false;
    return ApplyTextProperty(edited.dataId, *text);
}

// Returns true when the edit was taken. Each path that returns false does so before a member is
// written, so a refused text leaves the object unchanged.
bool CObsFile::ApplyTextProperty(uint32_t id, const std::string& text) {
    switch (id) {
    case kPropMarkerName:
        if (text.empty() || text == m_markerName) return false;
        // The notification keeps the old name, so it must be saved before m_markerName is
        // overwritten. The document is called last, when the object already has its new name.
        m_notifyCode = kNotifyMarkerRenamed;
        m_notifyValue = m_markerName;
        m_markerName = text;
        if (m_document) m_document->RemoveStation(this);
        return true;
    case kPropAntennaType:
        if (text.empty()) return false;
        m_antennaType = text;
        return true;
    case kPropBrand: {
        const std::vector<std::string>& names = BrandNames();
        // The unknown brand is matched first and so bypasses NormalizeCode1to9, which the other
        // indices go through. A text that equals no name leaves the brand as it was.
        if (text == names[kBrandUnknown]) {
            m_brand = kBrandUnknown;
        } else {
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] != text) continue;
                m_brand = NormalizeCode1to9(static_cast<int>(i));
                break;
            }
        }
        // Runs after the brand is set, so the bias is asked for with the new brand in place. The
        // pointer is tested because an edit may come before a pane was filled.
        if (m_biasGrid) m_biasGrid->SetValue(m_biasItem, platform::Format("%0.2f", GetGlonassBias()));
        return true;
    }
    case kPropGlonassBias:
        if (text.empty()) return false;
        m_glonassBias = static_cast<float>(platform::TextToDouble(text));
        return true;
    case kPropKinematic: {
        // Any text other than the static one counts as kinematic. Choosing the current kind again
        // returns false and leaves the document alone.
        const bool kinematic = text != kStaticText;
        if (kinematic == m_kinematic) return false;
        m_kinematic = kinematic;
        if (m_document) m_document->RemoveStation(this);
        return true;
    }
    case kPropAntennaHeight:
        if (text.empty()) return false;
        m_antennaHeight = ToFloatPrecision(platform::TextToDouble(text));
        return true;
    case kPropLatitude: {
        LATITUDE latitude;
        // The angle is parsed into a local first, so a text that fails to parse cannot disturb the
        // position.
        if (text.empty() || !latitude.TryParse(text.c_str())) return false;
        m_position.B = ToFloatPrecision(latitude.Value());
        return true;
    }
    case kPropLongitude: {
        LONGITUDE longitude;
        if (text.empty() || !longitude.TryParse(text.c_str())) return false;
        m_position.L = ToFloatPrecision(longitude.Value());
        return true;
    }
    case kPropHeight:
        if (text.empty()) return false;
        m_position.H = ToFloatPrecision(platform::TextToDouble(text));
        return true;
    default: return false;
    }
}

// ---- observation list ----

void CObsFile::FillListRow(CVestrelDoc*, int row, platform::ListRows* list, bool) {
    const std::string number = platform::Format("%d", row + 1);
    // A row outside the list asks for an insertion: a negative one goes to the end, one past the
    // end is handed to InsertRow as it is. A row that exists has its texts overwritten and keeps
    // its row data.
    if (row < 0 || row >= list->RowCount()) {
        row = list->InsertRow(row < 0 ? list->RowCount() : row, number);
        // A negative result means no row was made, so there is nothing to fill.
        if (row < 0) return;
        list->SetRowData(row, this);
    } else {
        list->SetText(row, 0, number);
    }
    list->SetText(row, 1, GetName());
    list->SetText(row, 2, GetStartTimeText());
    list->SetText(row, 3, GetEndTimeText());
    list->SetText(row, 4, m_epochCount < 1 ? std::string() : platform::Format("%6d", m_epochCount));
    // The code holds hundredths: 304 is shown as 3.04.
    list->SetText(row, 5, platform::Format("%.2f", m_headerCode / 100.0));
    list->SetText(row, 6, LatitudeText(m_position.B));
    list->SetText(row, 7, LongitudeText(m_position.L));
    list->SetText(row, 8, platform::Format("%.4f", m_position.H));
    list->SetText(row, 9, m_receiverId);
    list->SetText(row, 10, platform::Format("%.4f", m_antennaHeight));
    list->SetText(row, 11, m_antennaType);
}
