// What the two tools that read an observation file say of its epochs, read
// as a user reads them: the program's import (its output pane) and
// obsforge's conversion (the RINEX observation file it writes and its
// report on stderr). The time-line tests hold the two against each other.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/ObsFile.h"
#include "rinexconv/tests/Str2strSupport.h"

namespace bothtools {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline constexpr std::chrono::sys_days kGpsStart{std::chrono::year{1980} / 1 / 6};

// GPS time (ms since 1980-01-06) of a civil date and time, as a RINEX epoch
// line gives it.
inline int64_t GpsMsOf(int year, int month, int day, int hour, int minute, double second) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / month / day};
    return (date - kGpsStart).count() * 86400000LL + (hour * 3600LL + minute * 60LL) * 1000 +
           std::llround(second * 1000.0);
}
// The civil date and time of a GPS time in whole seconds.
struct Civil {
    int year, month, day, hour, minute, second;
};
inline Civil CivilOfGpsS(int64_t gpsS) {
    using namespace std::chrono;
    const sys_seconds t = kGpsStart + seconds(gpsS);
    const sys_days day = floor<days>(t);
    const year_month_day date(day);
    const hh_mm_ss clock(t - day);
    return {int(date.year()),           int(unsigned(date.month())),     int(unsigned(date.day())),
            int(clock.hours().count()), int(clock.minutes().count()), int(clock.seconds().count())};
}
inline int64_t WholeSecondsOf(int64_t gpsMs) { return gpsMs >= 0 ? gpsMs / 1000 : -((-gpsMs + 999) / 1000); }
// The file list's form of a time, whole seconds.
inline std::string ListTime(int64_t gpsMs) {
    const Civil c = CivilOfGpsS(WholeSecondsOf(gpsMs));
    char text[64];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

// A GPS time as its week, day of the week and time of day, to the
// millisecond: how the tests of streams around the week's turn name a time.
inline std::string WeekTimeText(int64_t gpsMs) {
    constexpr int64_t kWeekMs = 7 * 86400000LL;
    const int64_t sow = (gpsMs % kWeekMs + kWeekMs) % kWeekMs;
    char text[64];
    std::snprintf(text, sizeof text, "week %lld day %lld %02lld:%02lld:%06.3f", static_cast<long long>(gpsMs / kWeekMs),
                  static_cast<long long>(sow / 86400000), static_cast<long long>(sow % 86400000 / 3600000),
                  static_cast<long long>(sow % 3600000 / 60000), static_cast<double>(sow % 60000) / 1000.0);
    return text;
}

// How many epochs of the file at `path` the import's output pane says were
// dropped off its time line; 0 where it says nothing.
inline int DroppedInOutputPane(const doctest::RecordingListener& listener, const std::string& path) {
    int dropped = 0;
    for (const auto& [kind, text] : listener.lines) {
        const size_t note = text.find(kOutOfOrderEpochsText);
        if (text.rfind(path + ": ", 0) != 0 || note == std::string::npos) continue;
        const size_t digits = text.find_last_not_of("0123456789", note - 1) + 1;
        dropped = std::stoi(text.substr(digits, note - digits));
    }
    return dropped;
}

// The system letter of the program's satellite index.
inline char SystemOf(int satIndex) {
    return satIndex <= 37 ? 'G' : satIndex <= 70 ? 'R' : satIndex <= 140 ? 'E' : 'C';
}

// What the program shows and reads of one imported file.
struct ProgramRead {
    bool imported = false;                        // the file list holds it
    int count = -1;                               // the file list's epoch count
    std::string start, end;                       // the file list's span
    std::vector<int64_t> times;                   // the epochs its walk reads, in order
    std::vector<std::map<char, int>> satellites;  // of each epoch, by system
    int dropped = 0;                              // as the output pane says; 0 where it says nothing
};

// Imports `paths` (`importKind`: kImportRaw, kImportRinex, kImportRtcm3) into
// the open project of `doc`, whose listener is `listener`, as the import
// command does, and reads each back: the file list, the walk the solvers
// read and the output pane.
inline std::vector<ProgramRead> ImportAndRead(CVestrelDoc& doc, const doctest::RecordingListener& listener,
                                              const std::vector<std::string>& paths, int importKind) {
    doctest::RecordingProgress progress;
    doc.SetImportFiles(paths);
    doc.StartImport(importKind, false, &progress);
    EXPECT_TRUE(doc.WaitForImport());
    std::vector<ProgramRead> read(paths.size());
    for (int f = 0; f < doc.GetObsFileCount(); ++f) {
        CObsFile& file = *doc.GetObsFile(f);
        size_t i = 0;
        while (i < paths.size() && fs::path(paths[i]).filename() != file.GetFileName()) ++i;
        if (i == paths.size()) continue;
        ProgramRead& r = read[i];
        r.imported = true;
        r.count = file.GetEpochCount();
        r.start = file.GetStartTimeText();
        r.end = file.GetEndTimeText();
        CEpoch epoch;
        for (bool more = file.ReadFirstEpoch(&epoch); more; more = file.ReadNextEpoch(&epoch)) {
            r.times.push_back(CObsFile::GetEpochTimeMs(epoch));
            r.satellites.emplace_back();
            for (int s = 0; s < epoch.Record().satCount; ++s) ++r.satellites.back()[SystemOf(epoch.Record().satIndex[s])];
        }
    }
    for (size_t i = 0; i < paths.size(); ++i) read[i].dropped = DroppedInOutputPane(listener, paths[i]);
    return read;
}

// What obsforge wrote of one input file.
struct ObsforgeRun {
    std::vector<int64_t> times;                   // its epochs, in order
    std::vector<std::map<char, int>> satellites;  // of each epoch, by system
    std::string yearInName;                       // of the observation file's name: two digits
    int dropped = 0;                              // as its report says; 0 where it says nothing
    std::string report;                           // all it said on stderr
};

// Converts `input` as the conversion tool runs obsforge (`fileType` 1: RTCM 3,
// 2: the receiver's raw log) to RINEX 3.02 beside it; its exit status must
// be `exitStatus`.
inline ObsforgeRun RunObsforge(const fs::path& input, int fileType, int exitStatus = 0) {
    const fs::path err = fs::path(input).replace_extension(".stderr.txt");
    const std::string command = std::string("'") + OBSFORGE_PATH + "' --filename '" + input.string() +
                                "' --VER 5 --A 1 --Interval 0 --SEPNAV 1 --FileTYPE " + std::to_string(fileType) +
                                " >/dev/null 2>'" + err.string() + "'";
    EXPECT_EQ(str2str_test::RunCommand(command), exitStatus) << input;
    ObsforgeRun run;
    const std::string stem = input.stem().string() + ".";
    for (const auto& entry : fs::directory_iterator(input.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() != stem.size() + 3 || name.rfind(stem, 0) != 0 || name.back() != 'O') continue;
        run.yearInName = name.substr(stem.size(), 2);
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0;
            double s = 0.0;
            if (line.rfind("> ", 0) == 0 && std::istringstream(line.substr(1)) >> y >> mo >> d >> h >> mi >> s) {
                run.times.push_back(GpsMsOf(y, mo, d, h, mi, s));
                run.satellites.emplace_back();
            } else if (!run.satellites.empty() && !line.empty() &&
                       std::string("GREC").find(line[0]) != std::string::npos) {
                ++run.satellites.back()[line[0]];
            }
        }
    }
    run.report = ReadText(err);
    const std::string& report = run.report;
    const std::string said = " of " + input.string() + " dropped: ";
    if (const size_t at = report.find(said); at != std::string::npos)
        run.dropped = std::stoi(report.substr(report.rfind("obsforge: ", at) + 10));
    return run;
}

}  // namespace bothtools
