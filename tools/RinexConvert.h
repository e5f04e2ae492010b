// The RINEX conversion without its dialog: for every chosen observation
// file our converter program obsforge is started with an argument vector
// (never a shell line) and waited for; each file's status comes from the
// start, the exit status and the files the run wrote beside the input.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Coordinates.h"
#include "platform/MessageTarget.h"

class CObsFile;

// The worker's messages (sent, no arguments): refresh from Snapshot(); the
// run ended (the dialog enables its buttons again).
inline constexpr uint32_t kMsgConvertRefresh = platform::kWmUser + 112;
inline constexpr uint32_t kMsgConvertDone = platform::kWmUser + 114;

// The dialog's choices.
struct ConvertOptions {
    int versionIndex = 5;   // 0 "2.10" .. 8 "3.05"
    int intervalIndex = 0;  // 0 Auto, 1 s, 5, 10, 15, 30, 60 s
    std::string receiver = "Receiver";
    std::string company = "Company";
    std::string software = "GNSS Software";
    bool all = true, gps = true, bds = true, glonass = true, galileo = true, qzss = true;
    bool separateNav = false;
    int year = 0, month = 0, day = 0;  // the picked date (RTCM 3 files)
    // The user changed the picked date: it dates the RTCM 3 files that
    // nothing else dates. Untouched, the picker's day (the first file's own
    // day, or today's) dates no file.
    bool datePicked = false;
};

// What the command line takes of one observation file.
struct ConvertFileFacts {
    std::string path;
    XYZ marker;
    std::string markerName;
    std::string antennaType;
    double antennaHeightM = 0.0;
    std::string receiverId;
    int readerType = 0;  // 1 raw receiver file, 5 RTCM 3, others no file type
    // RTCM 3 files of the project: the GPS day of the first epoch as the
    // project dates it, by the file's own ephemerides or by the navigation
    // files given it, "yyyy/mm/dd"; empty when nothing dates it or the file
    // is not in the project.
    std::string projectDay;
    // RTCM 3 files: the day passed to the converter (--DATE), as
    // ChooseConvertDay gave it; none is passed while it is empty.
    std::string day;
};

// Where the day that dates an RTCM 3 file's conversion comes from.
enum class DaySource { None, OwnEphemerides, NavigationFiles, Picked };
struct ConvertDay {
    std::string day;   // "yyyy/mm/dd"; empty with DaySource::None
    DaySource source = DaySource::None;
    // DaySource::OwnEphemerides where none of them is current for the data:
    // how many days before the data the nearest that dated them lies.
    std::optional<double> daysFromData = std::nullopt;
};
// A file keeps the day its own ephemerides give it (ownDay), else the day
// the project's navigation files give it (projectDay), whatever the user
// picked; the picked day dates only a file that nothing else dates, and
// only once the user changed the picker: the picker's preset is nobody's
// word on such a file.
ConvertDay ChooseConvertDay(const std::string& ownDay, const std::string& projectDay, const ConvertOptions& options,
                            std::optional<double> ownDaysFromData = std::nullopt);
// What the file list says of a conversion's day: the day the observation
// file starts on (writtenDay, "yyyy/mm/dd"; empty before or without one)
// and where it came from. The day the converter is given dates the GPS
// week; the data's second of the week gives the day within it, which may
// be another: the text then names the day written and that its week came
// from the day given.
std::string DaySourceText(const ConvertDay& day, const std::string& writtenDay = {});
// What the file list says of an RTCM 3 file that nothing dates while the
// picker is untouched: it is not converted.
inline constexpr const char* kNotDatedText =
    "未转换: 文件中没有能确定观测日期的星历; 请在日期框中选定其观测日期后再转换";
// ... and of one that a date cannot make convertible: it holds no RTCM 3
// frame (an empty file, another format), or no MSM4 observations (the
// converter reads no others).
inline constexpr const char* kNoRtcmFrameText =
    "未转换: 文件中没有RTCM 3数据帧 (没有一条校验正确的电文), 不是RTCM 3数据流";
inline constexpr const char* kNoMsm4Text = "未转换: 没有MSM4观测电文 (不转换MSM5、MSM7等), 选定日期也无法转换";
// The source of a day that the file's own ephemerides gave though none of
// them lies within hours of its data: how far before the data the nearest
// that dated it lies, in days.
inline constexpr const char* kDistantEphemeridesText = "文件中早于观测数据 %.1f 天的星历";

ConvertFileFacts FactsOf(const CObsFile& file);
// A receiver or RTCM 3 file that is not in the project: what the file
// itself carries is all there is (RTCM 3 when its name says so, else the
// receiver's raw log); the marker name is the first four characters of the
// file's name, as the converter names it.
ConvertFileFacts FactsOfOutsideFile(const std::string& path);
int IntervalSeconds(int intervalIndex);
// The day an RTCM 3 file's own ephemerides give the first epoch of its
// time line, as the import reads it ("yyyy/mm/dd"); empty when nothing in
// it dates it or it cannot be read. `daysFromData`, where given, learns
// how far before the data the nearest ephemeris that dated them lies where
// none of them is current for them.
std::string OwnDayOfRtcmFile(const std::string& path, std::optional<double>* daysFromData = nullptr);
// What an RTCM 3 file holds for the converter: frames whose check sum holds,
// and MSM4 messages among them.
struct RtcmFileContent {
    int frames = 0;
    int msm4Messages = 0;
};
RtcmFileContent RtcmContentOf(const std::string& path);
// "RTCM" or "rtcm" anywhere after the first character of the path.
bool LooksLikeRtcm(const std::string& path);

// The arguments of one run, option and value each an element of their own.
// False with the reason when a value holds a NUL or another control
// character (a file name or receiver text must not smuggle options in).
bool BuildConvertArguments(const ConvertFileFacts& file, const ConvertOptions& options,
                           std::vector<std::string>& args, std::string& error);

struct ConvertFileStatus {
    std::string path;
    bool ok = false;
    std::string text;                 // what the dialog shows for the file
    std::vector<std::string> written; // files the run created or replaced
};

// Runs the converter for one file and waits for it. An RTCM 3 file is
// dated first (ChooseConvertDay); one that nothing dates is not converted,
// and its text says so. The text of a dated one names its day's source.
ConvertFileStatus ConvertOneFile(const std::string& program, const ConvertFileFacts& file,
                                 const ConvertOptions& options);

// The run's last status: "解算完成" when every file converted, else how
// many of the files failed and what they wrote: observation files, only
// navigation files, nothing ("转换失败: 4 / 4 (写出观测文件 0, 只写出星历文件
// 2, 未写出文件 2)").
std::string ConvertRunStatusText(const std::vector<ConvertFileStatus>& files);

struct ConvertRunState {
    std::string status;
    int progress = 0;  // 0-100
    bool running = false;
    std::vector<ConvertFileStatus> files;
};

class CRinexConvert {
public:
    CRinexConvert() = default;
    ~CRinexConvert() { Wait(); }
    CRinexConvert(const CRinexConvert&) = delete;
    CRinexConvert& operator=(const CRinexConvert&) = delete;

    // False (nothing started, state unchanged but for the status text) when
    // a run is on or the worker cannot be made; the dialog then enables its
    // buttons and shows the error.
    bool Start(const std::string& program, std::vector<ConvertFileFacts> files, const ConvertOptions& options,
               platform::MessageTarget& dialog);
    void Wait();
    bool IsRunning() const { return m_running.load(); }
    ConvertRunState Snapshot() const;

private:
    mutable std::mutex m_mutex;
    ConvertRunState m_state;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
};
