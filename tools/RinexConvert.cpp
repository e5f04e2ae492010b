/*
 * Converts observation files to RINEX by running a converter program once per file and judging
 * each run by its exit code and by what changed in the input's folder. CRinexConvert::Start gives
 * the list to one worker thread, which passes the files in turn to ConvertOneFile. That function
 * settles the day of an RTCM 3 file, builds the arguments, runs the program and words the result.
 * The worker changes m_state under m_mutex and then sends the dialog a message, upon which
 * Snapshot() can hand out a copy. The dialog must outlive the worker, which holds it by reference.
 */
#include "tools/RinexConvert.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

#include "model/CollectPointLog.h"
#include "obsio/FileGNSS.h"
#include "obsio/FileRtcm3.h"
#include "obsio/GpsDayTime.h"
#include "obsio/ObsFile.h"
#include "platform/Programs.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "rtcmstream/Frames.h"

namespace fs = std::filesystem;

namespace {

bool HasControlCharacter(const std::string& text) {
    // The cast matters for UTF-8: where char is signed, bytes from 0x80 up are negative and would
    // pass as below 0x20, so a Chinese file name would be refused.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// The files of a folder with their size and time, to tell which a run wrote.
using FolderState = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

// Looks at the folder itself, not at its subfolders. A folder that cannot be read gives an empty
// map instead of an exception, and an error on the way ends the walk with the entries read so far.
FolderState ReadFolder(const fs::path& folder) {
    FolderState state;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code for the entry, so that one unreadable file does not end the loop,
        // which stops on ec.
        std::error_code e;
        if (!it->is_regular_file(e)) continue;
        // Size and time are kept together: a file rewritten at the same length still shows by its
        // time.
        state[it->path().filename().string()] = {it->file_size(e), it->last_write_time(e)};
    }
    return state;
}

// A GPS day as the converter's --DATE takes it.
std::string DayText(const std::tm& t) {
    // std::tm counts years from 1900 and months from 0: tm_year 124, tm_mon 2, tm_mday 5 gives
    // "2024/03/05".
    return platform::Format("%04d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

bool IsObservationFile(const std::string& path) {
    // The last letter of the extension decides: "base.24O" and "base.24o" are observations,
    // "base.24N" is not, nor is a name without an extension.
    const std::string ext = fs::path(path).extension().string();
    return !ext.empty() && (ext.back() == 'O' || ext.back() == 'o');
}

// The day of the first epoch of a RINEX observation file the converter
// wrote, as its header gives it ("yyyy/mm/dd"); empty where it gives none.
std::string FirstObservationDay(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Stopping here keeps a long observation file from being read through when its header
        // lacks the record.
        if (line.find("END OF HEADER") != std::string::npos) break;
        // Only the three leading integers of the record are read; the time of day behind them is
        // ignored. A line where fewer than three can be read is passed over and the search goes
        // on.
        int year = 0, month = 0, day = 0;
        if (line.find("TIME OF FIRST OBS") != std::string::npos &&
            std::sscanf(line.c_str(), "%d %d %d", &year, &month, &day) == 3)
            return platform::Format("%04d/%02d/%02d", year, month, day);
    }
    return {};
}

}  // namespace

ConvertDay ChooseConvertDay(const std::string& ownDay, const std::string& projectDay, const ConvertOptions& o,
                            std::optional<double> ownDaysFromData) {
    // The distance in days describes the file's own ephemerides, so it travels with this source
    // alone; the others return it empty.
    if (!ownDay.empty()) return {ownDay, DaySource::OwnEphemerides, ownDaysFromData};
    if (!projectDay.empty()) return {projectDay, DaySource::NavigationFiles, std::nullopt};
    if (o.datePicked)
        return {platform::Format("%04d/%02d/%02d", o.year, o.month, o.day), DaySource::Picked, std::nullopt};
    // An empty day with DaySource::None, on which ConvertOneFile gives up before any program is
    // started.
    return {};
}

std::string DaySourceText(const ConvertDay& day, const std::string& writtenDay) {
    std::string source;
    switch (day.source) {
    case DaySource::OwnEphemerides:
        // The distance is set only when no ephemeris was current for the data; 2.5 then reads
        // "文件中早于观测数据 2.5 天的星历".
        source = day.daysFromData ? platform::Format(kDistantEphemeridesText, *day.daysFromData) : "文件中的星历";
        break;
    case DaySource::NavigationFiles: source = "项目的星历文件"; break;
    case DaySource::Picked: source = "选定的日期"; break;
    case DaySource::None: return kNotDatedText;
    }
    // One date is enough when nothing was written or both days agree. Given 2024/03/05 and
    // observations starting on 2024/03/07, the longer text below names both.
    if (writtenDay.empty() || writtenDay == day.day) return "日期 " + day.day + " 取自" + source;
    return "日期 " + writtenDay + ", 其GPS周取自" + source + " (" + day.day + ")";
}

std::string OwnDayOfRtcmFile(const std::string& path, std::optional<double>* daysFromData) {
    CFileRTCM reader(path);
    int headerCode = 0, firstDay = 0, firstSecond = 0, lastSecond = 0, epochs = 0, brand = 0;
    double antennaHeight = 0.0, undulation = 0.0;
    BLH position;
    std::string receiverId, antennaType, markerName;
    CollectPointLog points;
    if (reader.ReadHeaderInfo(&headerCode, &firstDay, &firstSecond, &lastSecond, &epochs, &antennaHeight, &undulation,
                              &position, &brand, &receiverId, &antennaType, &markerName, &points) == kHeaderCannotOpen)
        return {};
    // Day numbers of week 0: nothing dated the file.
    if (firstDay < 7) return {};
    // Reached only for a dated file: on the early returns above the caller's value stays as it
    // was, so it should be passed in empty.
    if (daysFromData) *daysFromData = reader.OwnDatingDaysFromData();
    return DayText(CalendarOfGpsDay(firstDay, firstSecond));
}

RtcmFileContent RtcmContentOf(const std::string& path) {
    RtcmFileContent content;
    // The deleter closes the file on every way out and is not called for a null pointer. A file
    // that cannot be opened yields zero counts.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularFile(path), &std::fclose);
    if (!file) return content;
    rtcmstream::ScanFrames(file.get(), [&content](const rtcmstream::Frame& f) {
        ++content.frames;
        // The MSM4 messages of GPS, GLONASS, Galileo and BeiDou, in this order. Other messages
        // count as frames only, which lets ConvertOneFile tell a stream without usable
        // observations from a file that is no RTCM 3 at all.
        if (f.number == 1074 || f.number == 1084 || f.number == 1094 || f.number == 1124) ++content.msm4Messages;
        return true;
    });
    return content;
}

int IntervalSeconds(int index) {
    static const int kSeconds[] = {0, 1, 5, 10, 15, 30, 60};
    // An index outside the table gives 0, the same as Auto; index 3 gives 10 s.
    return index >= 0 && index < 7 ? kSeconds[index] : 0;
}

bool LooksLikeRtcm(const std::string& path) {
    // Only the all-capital and the all-small spelling match, and a folder name counts as well:
    // "/data/rtcm/a.dat" is taken for RTCM 3.
    const size_t upper = path.find("RTCM", 1), lower = path.find("rtcm", 1);
    return upper != std::string::npos || lower != std::string::npos;
}

ConvertFileFacts FactsOf(const CObsFile& file) {
    ConvertFileFacts f;
    f.path = file.GetFilePath();
    f.marker = file.GetXyz();
    f.markerName = file.GetMarkerName();
    f.antennaType = file.GetAntennaType();
    f.antennaHeightM = file.GetAntennaHeight();
    f.receiverId = file.GetReceiverId();
    f.readerType = file.GetFileType();
    // The start time is used only when the project knows the date; otherwise the day stays empty
    // and ChooseConvertDay turns to the next source.
    f.projectDay = file.IsDateKnown() ? DayText(file.GetStartTime()) : std::string();
    return f;
}

ConvertFileFacts FactsOfOutsideFile(const std::string& path) {
    ConvertFileFacts f;
    f.path = path;
    // As the converter names it: the first four whole characters.
    f.markerName = platform::FirstUtf8Characters(fs::path(path).stem().string(), 4);
    f.antennaType = "Unknown";
    f.receiverId = "Unknown";
    f.readerType = LooksLikeRtcm(path) ? kReaderRtcm : kReaderRaw;
    return f;
}

bool BuildConvertArguments(const ConvertFileFacts& file, const ConvertOptions& o, std::vector<std::string>& args,
                           std::string& error) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"file name", &file.path},        {"software", &o.software},   {"company", &o.company},
        {"receiver", &o.receiver},        {"marker", &file.markerName}, {"antenna", &file.antennaType},
        {"receiver id", &file.receiverId}};
    // All texts are tested before args is touched, so a refusal leaves the caller's vector as it
    // was and names the offending field in the error.
    for (const auto& [what, text] : texts)
        if (HasControlCharacter(*text)) {
            error = std::string("control character in the ") + what + ": " + platform::Trim(*text);
            return false;
        }
    args = {"--filename", file.path,
            "--VER", platform::Format("%d", o.versionIndex),
            "--prog", o.software,
            "--runby", o.company,
            "--rec1", o.receiver,
            "--apppos0", platform::Format("%.4f", file.marker.X),
            "--apppos1", platform::Format("%.4f", file.marker.Y),
            "--apppos2", platform::Format("%.4f", file.marker.Z),
            "--marker", file.markerName,
            "--ant1", file.antennaType,
            "--antdel0", platform::Format("%.4f", file.antennaHeightM),
            "--rec1", file.receiverId};
    // With all systems chosen one option stands for them and the single choices are not passed.
    // Otherwise each of the five is passed explicitly, "0" for those left out.
    if (o.all) {
        args.insert(args.end(), {"--A", "1"});
    } else {
        for (const auto& [option, on] : {std::pair{"--G", o.gps}, {"--R", o.glonass}, {"--E", o.galileo},
                                         {"--C", o.bds}, {"--J", o.qzss}})
            args.insert(args.end(), {option, on ? "1" : "0"});
    }
    args.insert(args.end(), {"--Interval", platform::Format("%d", IntervalSeconds(o.intervalIndex))});
    args.insert(args.end(), {"--SEPNAV", o.separateNav ? "1" : "0"});
    // Other reader types get no --FileTYPE at all.
    if (file.readerType == kReaderRaw) {
        args.insert(args.end(), {"--FileTYPE", "2"});
    } else if (file.readerType == kReaderRtcm) {
        if (!file.day.empty()) args.insert(args.end(), {"--DATE", file.day});
        args.insert(args.end(), {"--FileTYPE", "1"});
    }
    return true;
}

ConvertFileStatus ConvertOneFile(const std::string& program, const ConvertFileFacts& file,
                                 const ConvertOptions& options) {
    ConvertFileStatus s;
    s.path = file.path;
    // A copy, because the day chosen below has to be added for BuildConvertArguments while the
    // caller's facts are const.
    ConvertFileFacts facts = file;
    ConvertDay day;
    if (facts.readerType == kReaderRtcm) {
        std::optional<double> daysFromData;
        // The file is read for its own day even when the project already has one, since the own
        // day takes precedence.
        const std::string ownDay = OwnDayOfRtcmFile(facts.path, &daysFromData);
        day = ChooseConvertDay(ownDay, facts.projectDay, options, daysFromData);
        if (day.source == DaySource::None) {
            // A date is asked for only where a date would make the file convert.
            const RtcmFileContent content = RtcmContentOf(facts.path);
            s.text = content.frames == 0 ? kNoRtcmFrameText : content.msm4Messages == 0 ? kNoMsm4Text : kNotDatedText;
            return s;
        }
        facts.day = day.day;
    }
    std::vector<std::string> args;
    std::string error;
    if (!BuildConvertArguments(facts, options, args, error)) {
        s.text = "拒绝转换: " + error;
        return s;
    }
    const fs::path folder = fs::path(file.path).parent_path();
    // Taken right before the run: the comparison afterwards is the only source of the list of
    // written files.
    const FolderState before = ReadFolder(folder);
    std::string said;
    const platform::ProgramRun run = platform::RunProgramKeepingErrors(program, args, said);
    if (!run.started) {
        s.text = "无法启动转换程序 " + program + ": " + run.error;
        return s;
    }
    // A file counts as written when it is new or its size or time changed; one that the run
    // deleted is not noticed. The map keeps the names sorted, and so is the list.
    for (const auto& [name, state] : ReadFolder(folder)) {
        const auto old = before.find(name);
        if (old == before.end() || old->second != state) s.written.push_back((folder / name).string());
    }
    // The iterator points into s.written, so the list must not change from here on.
    const auto observations = std::find_if(s.written.begin(), s.written.end(), IsObservationFile);
    // After the outcome, where an RTCM 3 stream's day came from, and the
    // day its observations were written on.
    const std::string dayNote =
        day.source == DaySource::None
            ? std::string()
            : "; " + DaySourceText(day, observations == s.written.end() ? std::string()
                                                                          : FirstObservationDay(*observations));
    // A bad exit code outweighs the files written. They stay in s.written, so ConvertRunStatusText
    // still counts them.
    if (run.exitCode != 0) {
        s.text = platform::Format("转换失败 (退出码 %d)", run.exitCode) + dayNote;
        if (!run.error.empty()) s.text += ": " + run.error;
        // The converter names the file and its reason on standard error.
        const std::string reason = platform::Trim(said);
        if (!reason.empty()) s.text += ": " + reason;
        return s;
    }
    if (s.written.empty()) {
        s.text = "转换程序未写出文件" + dayNote;
        return s;
    }
    std::string names;
    for (const std::string& w : s.written) names += " " + fs::path(w).filename().string();
    // A run that leaves only navigation files converted no observations (an
    // RTCM stream of message types the converter does not read): not a
    // finished conversion, and the converter says which messages to record.
    if (observations == s.written.end()) {
        s.text = "未写出观测文件, 只写出:" + names + dayNote;
        const std::string reason = platform::Trim(said);
        if (!reason.empty()) s.text += ": " + reason;
        return s;
    }
    // The only place that sets ok: the program ended with 0 and left at least one observation
    // file.
    s.ok = true;
    s.text = "转换完成:" + names + dayNote;
    return s;
}

std::string ConvertRunStatusText(const std::vector<ConvertFileStatus>& files) {
    int failed = 0, observations = 0, navigationOnly = 0, nothing = 0;
    for (const ConvertFileStatus& f : files) {
        // Failure and files written are counted apart: a run that wrote observations and then
        // failed raises both failed and observations. The three file counters together always make
        // up the number of files.
        failed += f.ok ? 0 : 1;
        if (std::any_of(f.written.begin(), f.written.end(), IsObservationFile))
            ++observations;
        else if (!f.written.empty())
            ++navigationOnly;
        else
            ++nothing;
    }
    // A failed file is never reported as a finished conversion; nor is a run
    // whose files left navigation files alone reported as one that wrote
    // nothing.
    if (failed == 0) return "解算完成";
    return platform::Format("转换失败: %d / %d (写出观测文件 %d, 只写出星历文件 %d, 未写出文件 %d)", failed,
                            static_cast<int>(files.size()), observations, navigationOnly, nothing);
}

bool CRinexConvert::Start(const std::string& program, std::vector<ConvertFileFacts> files,
                          const ConvertOptions& options, platform::MessageTarget& dialog) {
    if (m_running) return false;
    // The worker of a finished run is still joinable, and assigning a new std::thread over a
    // joinable one would terminate the program.
    Wait();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = ConvertRunState{};
        m_state.running = true;
    }
    // Set before the thread exists, because the worker clears it: set afterwards, it could stay
    // true for good after a very short run.
    m_running = true;
    try {
        // The worker owns its copies of the program path, the files and the options, so the caller
        // may change its own during the run.
        m_worker = std::thread([this, program, files = std::move(files), options, &dialog] {
            const int count = static_cast<int>(files.size());
            for (int n = 0; n < count; ++n) {
                const ConvertFileFacts& f = files[static_cast<size_t>(n)];
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_state.status = platform::Format("%d / %d   ", n + 1, count) + "观测文件路径:\r\n" +
                                     fs::path(f.path).parent_path().string() + "/";
                }
                dialog.Send(kMsgConvertRefresh);
                // Runs without the lock, so Snapshot() is not held up for the length of a
                // conversion. The lock below covers only the storing of the result.
                ConvertFileStatus status = ConvertOneFile(program, f, options);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_state.files.push_back(std::move(status));
                // Truncated to whole percent: three files give 33, 66 and 100.
                m_state.progress = static_cast<int>(static_cast<double>(n + 1) / count * 100);
            }
            {
                // The final text and the end of the run change under one lock, so no snapshot
                // shows one without the other.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_state.running = false;
                m_state.status = ConvertRunStatusText(m_state.files);
            }
            // Cleared before the messages go out, so that a dialog handling them finds IsRunning()
            // false.
            m_running = false;
            dialog.Send(kMsgConvertRefresh);
            dialog.Send(kMsgConvertDone);
        });
    } catch (const std::system_error& e) {
        // The thread was not created, so nobody else would clear the flag, and every later Start
        // would be refused.
        m_running = false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.running = false;
        m_state.status = std::string("无法启动转换: ") + e.what();
        return false;
    }
    return true;
}

void CRinexConvert::Wait() {
    // Does nothing when no run was started or the worker was already joined, so repeated calls do
    // no harm, as when the destructor follows an explicit Wait().
    if (m_worker.joinable()) m_worker.join();
}

ConvertRunState CRinexConvert::Snapshot() const {
    // The copy is made under the lock and belongs to the caller, who can read it while the worker
    // goes on.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}
