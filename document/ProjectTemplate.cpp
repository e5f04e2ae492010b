/*
 * Holds named template records in memory and mirrors them in one file made of an 8-byte header and
 * 272-byte records. The constructor loads that file whole or not at all, and an edit changes
 * m_items first and then rewrites the complete file through SaveChange. A refused file can set
 * m_keepAside, which makes the next Save put the old file aside before writing. The field getters
 * go through Current, so their answer depends on the last GetFirstName, GetNextName or Select.
 * Names are compared as stored, after cutting to 63 bytes.
 */
#include "document/ProjectTemplate.h"

#include <cstring>
#include <ctime>

#include "core/EnumTexts.h"
#include "core/GnssTime.h"
#include "core/MessageBox.h"
#include "platform/Archive.h"
#include "platform/ByteCursor.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "platform/ui/PropertyGrid.h"

namespace {

using Item = CProjectTemplate::TemplateItem;
// Must equal the size of the text arrays in TemplateItem, because the helpers below take
// references to arrays of exactly this length.
constexpr size_t kTextBytes = 64;

// At most 63 bytes and the zero, cut before a character rather than inside
// one, so the text stays UTF-8 (a broken tail would make the next reading
// take the whole text for code page 936).
void StoreText(char (&dst)[kTextBytes], std::string_view src) {
    // A 70-byte text with a three-byte character at bytes 62 to 64 starts at n = 63, finds a
    // continuation byte there, steps back to 62 and stores 62 bytes. A text of 63 bytes or fewer
    // is kept whole, and the n < src.size() test stops src[n] from being read past its end.
    size_t n = std::min(src.size(), kTextBytes - 1);
    while (n > 0 && n < src.size() && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
    // Clearing the full field supplies the terminating zero and removes the tail of a longer
    // earlier text, which WriteText would otherwise put into the file.
    std::memset(dst, 0, kTextBytes);
    std::memcpy(dst, src.data(), n);
}

// The length is bounded by the array, so a field without a zero gives 64 bytes instead of reading
// into the next field.
std::string TextOf(const char (&text)[kTextBytes]) { return std::string(text, strnlen(text, kTextBytes)); }

// Takes the full 64 bytes from the cursor however short the text is, so the next field starts in
// the right place. Conversion can lengthen a text: 30 Chinese characters in code page 936 are 60
// bytes but 90 in UTF-8, and StoreText then keeps 21 of them, 63 bytes.
void ReadText(platform::ByteCursor& in, char (&dst)[kTextBytes]) {
    const auto bytes = in.GetBytes(kTextBytes);
    const char* raw = reinterpret_cast<const char*>(bytes.data());
    StoreText(dst, platform::LegacyToUtf8(std::string_view(raw, strnlen(raw, kTextBytes))));
}

void WriteText(platform::Archive& out, const char (&text)[kTextBytes]) {
    out.WriteBytes({reinterpret_cast<const uint8_t*>(text), kTextBytes});
}

void AddRow(platform::PropertyGrid& grid, const char* label, std::string value) {
    platform::GridProperty row;
    row.name = label;
    row.value = std::move(value);
    grid.AddProperty(platform::PropertyGrid::kNone, row);
}

}  // namespace

// Load needs m_folders, which is already in place because member initializers run before the
// constructor body.
CProjectTemplate::CProjectTemplate(LibraryFolders folders) : m_folders(std::move(folders)) { Load(); }

CProjectTemplate::~CProjectTemplate() {
    if (m_modified) Save();
}

// A missing file leaves the store empty and is not created: an empty copy
// among the user's files would hide the installed templates for good.
void CProjectTemplate::Load() {
    const std::filesystem::path path = m_folders.ReadPath(kProjectTemplateFileName);
    std::string why;
    const std::optional<std::string> bytes = ReadLibraryFile(path, &why);
    if (!bytes) {  // unreadable: a save must not replace it unseen
        ReportUnreadLibrary(path, why);
        // m_items gets nothing from this file, so a later save would write a file without its
        // templates. Save checks this flag before it writes.
        m_keepAside = m_folders.SaveReplaces(path);
        return;
    }
    // Zero bytes count as no templates rather than as damage: there is no message and m_keepAside
    // stays as it was.
    if (bytes->empty()) return;
    platform::ByteCursor in({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()});
    // Stays -1 when the file is too short for a header, so the test below refuses it without
    // reading the count.
    int32_t count = -1;
    if (bytes->size() >= kHeaderBytes) {
        in.Skip(4);  // the version, written 1 and not read
        count = in.Get<int32_t>();
    }
    // The size must match exactly: 3 templates need 8 + 272 * 3 = 824 bytes. This also guarantees
    // that the decoding loop cannot run out of bytes, and that a wild count is refused before
    // anything is allocated for it. The 64-bit product cannot wrap for an int32_t count.
    if (count < 0 || bytes->size() != kHeaderBytes + kItemBytes * static_cast<uint64_t>(count)) {
        RefuseDamagedFile(path, bytes->size() < kHeaderBytes
                                    ? platform::Format("文件只有 %zu 字节，不足文件头的 8 字节", bytes->size())
                                    : platform::Format("文件长 %zu 字节，与其中记载的模板数 %d 不符", bytes->size(), count));
        return;
    }
    // Records are gathered apart and moved into m_items after the last one passes, so a refusal
    // halfway leaves the store unchanged.
    std::vector<std::unique_ptr<Item>> items;
    for (int32_t i = 0; i < count; ++i) {
        items.push_back(std::make_unique<Item>(DecodeItem(in)));
        // The name is a template's key: one without it cannot be chosen.
        if (items.back()->name[0] == '\0') {
            RefuseDamagedFile(path, platform::Format("第 %d 个模板没有名称", i + 1));
            return;
        }
    }
    m_items = std::move(items);
}

void CProjectTemplate::RefuseDamagedFile(const std::filesystem::path& path, const std::string& why) {
    ShowMessageBox(std::string("Project Template Data Error!\n") + UnreadLibraryText(path, why), 0, false, false);
    m_keepAside = m_folders.SaveReplaces(path);
}

bool CProjectTemplate::Save() {
    const std::filesystem::path path = m_folders.SavePath(kProjectTemplateFileName);
    // This comes before the write, which would otherwise replace the refused file. If it fails,
    // nothing is written and both flags stay set, so a later save tries again.
    if (m_keepAside && !KeepAsideBeforeSave(path)) {
        ReportLibraryWriteFailure(path, "the unread copy could not be kept aside");
        return false;
    }
    platform::Archive out;
    // Version, then count: the same order and widths that Load reads back.
    out << int32_t{1} << static_cast<int32_t>(m_items.size());
    for (const auto& item : m_items) EncodeItem(*item, out);
    const auto& bytes = out.Bytes();
    std::string error;
    if (!SaveLibraryFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error)) {
        ReportLibraryWriteFailure(path, error);
        return false;
    }
    ReportLibraryWriteSuccess(path);
    // Both flags are cleared after a successful write and not before; a failed one leaves
    // m_modified set for the next change or the destructor.
    m_keepAside = false;
    m_modified = 0;
    return true;
}

// The result of Save is not passed on. When the write fails, the edit remains in memory and
// callers such as Add still return true; Save itself tells the user.
void CProjectTemplate::SaveChange() {
    m_modified = 1;
    Save();
}

// The order here must match both DecodeItem and the struct. The sum is 128 for two texts, 24 for
// the time stamp, 64 for the datum name, 32 for eight integers, 16 for two doubles and 8 for the
// formats, which makes 272.
void CProjectTemplate::EncodeItem(const Item& item, platform::Archive& out) {
    WriteText(out, item.name);
    WriteText(out, item.device);
    out << item.year << item.month << item.day << item.hour << item.minute << item.second;
    WriteText(out, item.datumName);
    out << item.timeSystem << item.timeZone << item.leapSeconds << item.samplingIntervalMs << item.minDurationMin
        << item.maxDistanceKm << item.stationDistanceM << item.grade << item.fixedErrorMm << item.scaleErrorPpm
        << item.timeFormat << item.angleFormat;
}

// Needs 272 bytes left in the cursor, which Load has checked through the file size. The reads
// follow EncodeItem field by field, so a new field has to be added to both, and to kItemBytes.
Item CProjectTemplate::DecodeItem(platform::ByteCursor& in) {
    Item item{};
    ReadText(in, item.name);
    ReadText(in, item.device);
    for (int32_t* v : {&item.year, &item.month, &item.day, &item.hour, &item.minute, &item.second})
        *v = in.Get<int32_t>();
    ReadText(in, item.datumName);
    for (int32_t* v : {&item.timeSystem, &item.timeZone, &item.leapSeconds, &item.samplingIntervalMs,
                       &item.minDurationMin, &item.maxDistanceKm, &item.stationDistanceM, &item.grade})
        *v = in.Get<int32_t>();
    item.fixedErrorMm = in.Get<double>();
    item.scaleErrorPpm = in.Get<double>();
    item.timeFormat = in.Get<int32_t>();
    item.angleFormat = in.Get<int32_t>();
    return item;
}

Item CProjectTemplate::BuildItem(std::string_view name, std::string_view device, std::string_view datumName,
                                 int32_t timeSystem, int32_t timeZone, int32_t leapSeconds,
                                 int32_t samplingIntervalMs, int32_t minDurationMin, int32_t maxDistanceKm,
                                 int32_t stationDistanceM, int32_t grade, double fixedErrorMm, double scaleErrorPpm,
                                 int32_t timeFormat, int32_t angleFormat) {
    Item item{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now != static_cast<std::time_t>(-1) && localtime_r(&now, &local)) {
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become January 2024.
        item.year = local.tm_year + 1900;
        item.month = local.tm_mon + 1;
        item.day = local.tm_mday;
        item.hour = local.tm_hour;
        item.minute = local.tm_min;
        item.second = std::min(local.tm_sec, 59);  // a leap second shows as :59
    } else {
        // Midnight is a real time, so zeros could not mark an unknown one; the date keeps the
        // zeros from the initialization above.
        item.hour = item.minute = item.second = -1;
    }
    StoreText(item.name, name);
    StoreText(item.device, device);
    StoreText(item.datumName, datumName);
    item.timeSystem = timeSystem;
    item.timeZone = timeZone;
    item.leapSeconds = leapSeconds;
    item.samplingIntervalMs = samplingIntervalMs;
    item.minDurationMin = minDurationMin;
    item.maxDistanceKm = maxDistanceKm;
    item.stationDistanceM = stationDistanceM;
    item.grade = grade;
    item.fixedErrorMm = fixedErrorMm;
    item.scaleErrorPpm = scaleErrorPpm;
    item.timeFormat = timeFormat;
    item.angleFormat = angleFormat;
    return item;
}

// The whole stored name must match, so a name longer than 63 bytes finds nothing unless the caller
// cuts it first. index is written on a match alone. The pointer stays valid while other items are
// added, since the vector holds unique_ptrs, but it dies when its item is removed or Load replaces
// the list.
const Item* CProjectTemplate::Find(std::string_view name, int* index) const {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (TextOf(m_items[i]->name) == name) {
            if (index) *index = static_cast<int>(i);
            return m_items[i].get();
        }
    }
    return nullptr;
}

// Casting const away is sound because the items are owned as non-const objects and this method is
// itself non-const.
Item* CProjectTemplate::FindMutable(std::string_view name) { return const_cast<Item*>(Find(name)); }

// Restarts the enumeration and ends the effect of an earlier Select, even when the store is empty.
bool CProjectTemplate::GetFirstName(std::string& name) {
    m_selectMode = 0;
    m_cursor = 0;
    if (m_items.empty()) return false;
    name = TextOf(m_items.front()->name);
    return true;
}

// Moves on from m_cursor, not from a selected item. With two templates the cursor goes 0, 1, 2; at
// 2 this returns false and name keeps its last value, while Current gives null until the
// enumeration restarts or Select succeeds.
bool CProjectTemplate::GetNextName(std::string& name) {
    m_selectMode = 1;
    ++m_cursor;
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_items.size()) return false;
    name = TextOf(m_items[static_cast<size_t>(m_cursor)]->name);
    return true;
}

// An unknown name leaves the mode and the previous selection untouched. The position is remembered
// rather than the name, so select again after Remove has shifted the items.
bool CProjectTemplate::Select(std::string_view name) {
    int index = -1;
    if (!Find(name, &index)) return false;
    m_selectMode = 2;
    m_selected = index;
    return true;
}

// The first two modes share m_cursor. The range check covers an empty store and a cursor that has
// run past the end.
const Item* CProjectTemplate::Current() const {
    const int32_t index = m_selectMode == 2 ? m_selected : m_cursor;
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

std::string CProjectTemplate::GetDatumName() const { return Current() ? TextOf(Current()->datumName) : ""; }
std::string CProjectTemplate::GetDevice() const { return Current() ? TextOf(Current()->device) : ""; }
// Zero from the numeric getters can be a stored value or mean that there is no current template.
int32_t CProjectTemplate::GetTimeSystem() const { return Current() ? Current()->timeSystem : 0; }
int32_t CProjectTemplate::GetTimeZone() const { return Current() ? Current()->timeZone : 0; }
int32_t CProjectTemplate::GetLeapSeconds() const { return Current() ? Current()->leapSeconds : 0; }
int32_t CProjectTemplate::GetSamplingInterval() const { return Current() ? Current()->samplingIntervalMs : 0; }
int32_t CProjectTemplate::GetMinDuration() const { return Current() ? Current()->minDurationMin : 0; }
int32_t CProjectTemplate::GetMaxDistance() const { return Current() ? Current()->maxDistanceKm : 0; }
int32_t CProjectTemplate::GetStationDistance() const { return Current() ? Current()->stationDistanceM : 0; }
int32_t CProjectTemplate::GetGrade() const { return Current() ? Current()->grade : 0; }
int32_t CProjectTemplate::GetTimeFormat() const { return Current() ? Current()->timeFormat : 0; }
int32_t CProjectTemplate::GetAngleFormat() const { return Current() ? Current()->angleFormat : 0; }
double CProjectTemplate::GetFixedError() const { return Current() ? Current()->fixedErrorMm : 0.0; }
double CProjectTemplate::GetScaleError() const { return Current() ? Current()->scaleErrorPpm : 0.0; }

bool CProjectTemplate::Add(std::string_view name, std::string_view device, std::string_view datumName,
                           int32_t timeSystem, int32_t timeZone, int32_t leapSeconds, int32_t samplingIntervalMs,
                           int32_t minDurationMin, int32_t maxDistanceKm, int32_t stationDistanceM, int32_t grade,
                           double fixedErrorMm, double scaleErrorPpm, int32_t timeFormat, int32_t angleFormat) {
    // Building the item first yields the name as it will be stored. Two 70-byte ASCII names alike
    // in their first 63 bytes therefore share one key, and the second is turned down.
    const Item item = BuildItem(name, device, datumName, timeSystem, timeZone, leapSeconds, samplingIntervalMs,
                                minDurationMin, maxDistanceKm, stationDistanceM, grade, fixedErrorMm,
                                scaleErrorPpm, timeFormat, angleFormat);
    // The stored (possibly cut) name is the key.
    if (Exists(TextOf(item.name))) return false;
    m_items.push_back(std::make_unique<Item>(item));
    SaveChange();
    return true;
}

bool CProjectTemplate::Update(std::string_view name, std::string_view device, std::string_view datumName,
                              int32_t timeSystem, int32_t timeZone, int32_t leapSeconds,
                              int32_t samplingIntervalMs, int32_t minDurationMin, int32_t maxDistanceKm,
                              int32_t stationDistanceM, int32_t grade, double fixedErrorMm, double scaleErrorPpm,
                              int32_t timeFormat, int32_t angleFormat) {
    // The record is overwritten in place, so its position in the list and its address do not
    // change. Everything in it comes from the arguments, so callers must pass the fields they want
    // to keep as well.
    Item* stored = FindMutable(name);
    if (!stored) return false;
    *stored = BuildItem(name, device, datumName, timeSystem, timeZone, leapSeconds, samplingIntervalMs,
                        minDurationMin, maxDistanceKm, stationDistanceM, grade, fixedErrorMm, scaleErrorPpm,
                        timeFormat, angleFormat);
    SaveChange();
    return true;
}

void CProjectTemplate::Remove(std::string_view name) {
    int index = -1;
    if (!Find(name, &index)) return;
    m_items.erase(m_items.begin() + index);
    SaveChange();
}

bool CProjectTemplate::SetDatumName(std::string_view name, std::string_view datumName) {
    Item* stored = FindMutable(name);
    if (!stored) return false;
    // Changes this one field; the time stamp is set by BuildItem and stays as it was.
    StoreText(stored->datumName, datumName);
    SaveChange();
    return true;
}

bool CProjectTemplate::SetLeapSeconds(std::string_view name, int32_t leapSeconds) {
    Item* stored = FindMutable(name);
    if (!stored) return false;
    stored->leapSeconds = leapSeconds;
    SaveChange();
    return true;
}

// The date is not padded but the time is: 2024-3-5  09:07:02. An unknown time stamp reads 0-0-0
// -1:-1:-1.
std::string CProjectTemplate::FormatCreated(const Item& item) {
    return platform::Format("%d-%d-%d  %02d:%02d:%02d", item.year, item.month, item.day, item.hour, item.minute,
                            item.second);
}

void CProjectTemplate::FormatSummary(platform::PropertyGrid& grid, std::string_view name) const {
    const Item* item = Find(name);
    // Leaving before Clear keeps the rows the grid already shows. The lookup uses Find, so the
    // store's selection and enumeration are not disturbed.
    if (!item) return;
    grid.Clear();
    AddRow(grid, "模板名称", TextOf(item->name));
    AddRow(grid, "创建日期", FormatCreated(*item));
    AddRow(grid, "采集设备", TextOf(item->device));
    AddRow(grid, "坐标系统名称", TextOf(item->datumName));
    AddRow(grid, "时间显示类型", GetTimeSystemName(item->timeSystem));
    // Dividing by 100.0 keeps the fraction: 575 becomes 5.75 hours. The zone has a meaning for
    // local time alone, so the other time systems show the fixed text.
    AddRow(grid, "时区设置", item->timeSystem == kTimeSystemLocal ? FormatHours(item->timeZone / 100.0) : "无效");
    AddRow(grid, "闰秒", platform::Format("%d", item->leapSeconds));
    AddRow(grid, "同名站点距离阀值", platform::Format("%d", item->stationDistanceM));
    AddRow(grid, "控制网等级", GetSurveySpecName(item->grade));
    AddRow(grid, "固定误差(mm)", platform::Format("%0.2f", item->fixedErrorMm));
    AddRow(grid, "比例误差系数(ppm)", platform::Format("%0.2f", item->scaleErrorPpm));
    AddRow(grid, "时间格式", GetTimeFormatName(item->timeFormat));
}
