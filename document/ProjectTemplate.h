// The program-wide project template store, "ProjectTemplate.dat": named sets
// of project defaults (device, coordinate system by datum-library name, time
// system, import rules, network grade, display formats). Every change is
// saved at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/LibraryFiles.h"

namespace platform {
class Archive;
class ByteCursor;
class PropertyGrid;
}  // namespace platform

inline constexpr const char* kProjectTemplateFileName = "ProjectTemplate.dat";

class CProjectTemplate {
public:
    // One template as the file holds it: 272 bytes, little-endian. Texts are
    // UTF-8, at most 63 bytes and a terminating zero.
    struct TemplateItem {
        char name[64];
        char device[64];
        int32_t year, month, day;        // local time of the last change; 0 when unknown
        int32_t hour, minute, second;    // -1 when unknown
        char datumName[64];              // a datum-library record
        int32_t timeSystem;              // 0 GPS, 1 UTC, 2 local
        int32_t timeZone;                // hundredths of an hour
        int32_t leapSeconds;
        int32_t samplingIntervalMs;
        int32_t minDurationMin;
        int32_t maxDistanceKm;
        int32_t stationDistanceM;        // import rule for stations of one name
        int32_t grade;                   // 0-38
        double fixedErrorMm;
        double scaleErrorPpm;
        int32_t timeFormat;
        int32_t angleFormat;
    };
    static constexpr size_t kItemBytes = 272;
    static constexpr size_t kHeaderBytes = 8;  // version, count

    explicit CProjectTemplate(LibraryFolders folders);
    // Saves a change whose save failed before.
    ~CProjectTemplate();

    CProjectTemplate(const CProjectTemplate&) = delete;
    CProjectTemplate& operator=(const CProjectTemplate&) = delete;

    void Load();
    bool Save();

    const TemplateItem* Find(std::string_view name, int* index = nullptr) const;
    bool Exists(std::string_view name) const { return Find(name) != nullptr; }
    bool GetFirstName(std::string& name);
    bool GetNextName(std::string& name);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool Select(std::string_view name);

    // Of the current template: the selected one after Select, the
    // enumeration's after GetFirstName/GetNextName, else the first.
    std::string GetDatumName() const;
    std::string GetDevice() const;
    int32_t GetTimeSystem() const;
    int32_t GetTimeZone() const;
    int32_t GetLeapSeconds() const;
    int32_t GetSamplingInterval() const;
    int32_t GetMinDuration() const;
    int32_t GetMaxDistance() const;
    int32_t GetStationDistance() const;
    int32_t GetGrade() const;
    int32_t GetTimeFormat() const;
    int32_t GetAngleFormat() const;
    double GetFixedError() const;
    double GetScaleError() const;

    // False when the name exists.
    bool Add(std::string_view name, std::string_view device, std::string_view datumName, int32_t timeSystem,
             int32_t timeZone, int32_t leapSeconds, int32_t samplingIntervalMs, int32_t minDurationMin,
             int32_t maxDistanceKm, int32_t stationDistanceM, int32_t grade, double fixedErrorMm,
             double scaleErrorPpm, int32_t timeFormat, int32_t angleFormat);
    // Rebuilds the named template (with a new time stamp); false when absent.
    bool Update(std::string_view name, std::string_view device, std::string_view datumName, int32_t timeSystem,
                int32_t timeZone, int32_t leapSeconds, int32_t samplingIntervalMs, int32_t minDurationMin,
                int32_t maxDistanceKm, int32_t stationDistanceM, int32_t grade, double fixedErrorMm,
                double scaleErrorPpm, int32_t timeFormat, int32_t angleFormat);
    void Remove(std::string_view name);
    bool SetDatumName(std::string_view name, std::string_view datumName);
    bool SetLeapSeconds(std::string_view name, int32_t leapSeconds);

    // The template's summary rows; nothing when the name is absent.
    void FormatSummary(platform::PropertyGrid& grid, std::string_view name) const;
    static std::string FormatCreated(const TemplateItem& item);

    bool IsModified() const { return m_modified != 0; }

    // A zeroed template stamped with the local time.
    static TemplateItem BuildItem(std::string_view name, std::string_view device, std::string_view datumName,
                                  int32_t timeSystem, int32_t timeZone, int32_t leapSeconds,
                                  int32_t samplingIntervalMs, int32_t minDurationMin, int32_t maxDistanceKm,
                                  int32_t stationDistanceM, int32_t grade, double fixedErrorMm,
                                  double scaleErrorPpm, int32_t timeFormat, int32_t angleFormat);
    // The file's bytes of one template and back.
    static void EncodeItem(const TemplateItem& item, platform::Archive& out);
    static TemplateItem DecodeItem(platform::ByteCursor& in);

private:
    const TemplateItem* Current() const;
    TemplateItem* FindMutable(std::string_view name);
    void SaveChange();
    // Tells the user which file was refused and why; its templates stay out,
    // and the file is kept aside at the next save.
    void RefuseDamagedFile(const std::filesystem::path& path, const std::string& why);

    std::vector<std::unique_ptr<TemplateItem>> m_items;
    LibraryFolders m_folders;
    int32_t m_modified = 0;
    int32_t m_selectMode = 0;  // 0 after GetFirstName, 1 enumerating, 2 after Select
    int32_t m_cursor = 0;
    int32_t m_selected = 0;
    bool m_keepAside = false;  // the user's file was refused
};

static_assert(sizeof(CProjectTemplate::TemplateItem) == CProjectTemplate::kItemBytes);
static_assert(offsetof(CProjectTemplate::TemplateItem, year) == 128);
static_assert(offsetof(CProjectTemplate::TemplateItem, datumName) == 152);
static_assert(offsetof(CProjectTemplate::TemplateItem, timeSystem) == 216);
static_assert(offsetof(CProjectTemplate::TemplateItem, grade) == 244);
static_assert(offsetof(CProjectTemplate::TemplateItem, fixedErrorMm) == 248);
static_assert(offsetof(CProjectTemplate::TemplateItem, timeFormat) == 264);
