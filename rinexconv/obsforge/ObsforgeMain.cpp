// obsforge: converts one raw receiver file to RINEX through Obsmill and says
// what it wrote.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Obsmill.h"
#include "InputFile.h"
#include "NavMerge.h"
#include "ObsforgeArgs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitInput = 2;
constexpr int kExitFailed = 3;
constexpr int kKindRaw = 1;
constexpr int kKindRtcm = 2;

// An RTCM 3 stream dates its observations by the ephemerides in it. A GPS
// ephemeris counts its week modulo 1024: without Galileo or BDS ephemerides
// (whose weeks are whole) and without --DATE, the library takes that week
// within the 1024 weeks up to today. The first day of that span.
std::string FirstDayOfAssumedRtcmSpan() {
    constexpr std::time_t kGpsOriginUnixS = 315964800;   // 1980-01-06
    constexpr std::time_t kWeekS = 604800;
    const std::time_t now = std::time(nullptr);
    const std::time_t first = kGpsOriginUnixS + ((now - kGpsOriginUnixS) / kWeekS - 1023) * kWeekS;
    std::tm t{};
    gmtime_r(&first, &t);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return text;
}

// False, naming the value, when the library refuses the position or the
// antenna height for the RINEX header.
bool ApplyOptions(CObsmill& mill, const ObsforgeOptions& o) {
    mill.SetRawVrxFilePath(o.fileName);
    mill.SetRinexVersion(VersionCodeOfIndex(o.versionIndex));
    if (!o.program.empty()) mill.SetSoftwareName(o.program);
    if (!o.runBy.empty()) mill.SetCompanyName(o.runBy);
    if (!o.receiverType.empty()) mill.SetRecType(o.receiverType);
    if (!o.receiverNumber.empty()) mill.SetRecRec(o.receiverNumber);
    if (!mill.SetApproxPosXyz(o.approxXyz[0], o.approxXyz[1], o.approxXyz[2])) {
        std::fprintf(stderr, "obsforge: the approximate position %g, %g, %g m (--apppos0..2) cannot be written "
                     "in the RINEX header; nothing converted\n", o.approxXyz[0], o.approxXyz[1], o.approxXyz[2]);
        return false;
    }
    if (!mill.SetAntDelteHEN(o.antennaHeight, 0.0, 0.0)) {
        std::fprintf(stderr, "obsforge: the antenna height %g m (--antdel0) cannot be written in the RINEX header; "
                     "nothing converted\n", o.antennaHeight);
        return false;
    }
    mill.SetOutPutL2C(true);
    mill.SetOutPutGPS(o.all || o.gps);
    mill.SetOutPutGLO(o.all || o.glonass);
    mill.SetOutPutBDS(o.all || o.bds);
    mill.SetOutPutGAL(o.all || o.galileo);
    mill.SetOutPutObsSingleP(true);
    mill.SetOutPutObsSingleL(true);
    mill.SetOutPutObsSingleS(true);
    mill.SetOutPutObsSingleD(true);
    mill.SetOutPutSampleRate(o.intervalS);
    return true;
}

// Without --SEPNAV 1 a RINEX 3 run leaves one mixed navigation file
// (<base>.<yy>P) in place of the per-system ones; RINEX 2 defines no mixed
// file for these systems, so its files stay separate.
bool MergeNavigation(std::vector<fs::path>& written, int versionCode) {
    static const char kOrder[] = {'N', 'G', 'L', 'C'};   // GPS, GLONASS, Galileo, BDS
    std::vector<fs::path> parts;
    for (char letter : kOrder)
        for (const fs::path& p : written)
            if (p.extension().string().back() == letter) parts.push_back(p);
    if (parts.empty()) return true;
    if (versionCode < 2) {
        std::printf("obsforge: RINEX 2 has no mixed navigation file; navigation files stay per system\n");
        return true;
    }
    fs::path mixed = parts.front();
    std::string ext = mixed.extension().string();
    ext.back() = 'P';
    mixed.replace_extension(ext);
    std::string error;
    if (!MergeNavigationFiles(parts, mixed, error)) {
        std::fprintf(stderr, "obsforge: %s\n", error.c_str());
        return false;
    }
    // The per-system files go only once the mixed one is complete in place.
    std::error_code ec;
    for (const fs::path& p : parts) fs::remove(p, ec);
    std::vector<fs::path> kept;
    for (const fs::path& p : written)
        if (std::find(parts.begin(), parts.end(), p) == parts.end()) kept.push_back(p);
    kept.push_back(mixed);
    written = kept;
    return true;
}

// What the library reads from each kind of input, for a run that found no
// observations: receivers also log observations and ephemerides in forms
// it does not convert (a raw file's uncompressed RANGEB logs, NovAtel's
// GPSEPHEMB), and the user must learn which logs to record.
const char* ReadMessagesNote(int fileType) {
    if (fileType == 1)
        return "obsforge: RTCM 3 observations are read from MSM4 messages (1074, 1084, 1094, 1124) only, "
               "navigation data from messages 1019, 1020, 1042, 63 and 1046\n";
    return "obsforge: raw observations are read from RANGECMPB logs (message 140) only, not from RANGEB "
           "(message 43) or other range logs; navigation data from messages 8, 41, 412, 723, 792 and 1122 "
           "only (not from GPSEPHEMB, message 7)\n";
}

// A raw log whose range epochs all lie in GPS week 0: they are there, in
// the logs obsforge reads, but nothing dates them (nor names their file).
void SayUndated(const std::string& fileName, int undatedEpochs) {
    std::fprintf(stderr,
                 "obsforge: %s holds %d range epochs, all in GPS week 0 (a receiver whose clock was not set): "
                 "nothing dates them; no observation file\n",
                 fileName.c_str(), undatedEpochs);
}

// A dated RTCM 3 stream whose MSM4 epochs gave no observation file.
void SayNoEpochWritten(const std::string& fileName, int msm4Epochs) {
    std::fprintf(stderr,
                 "obsforge: %s holds %d MSM4 epochs, none written as observations: none went forward in time, or "
                 "none holds a signal of the systems chosen (--A, --G, --R, --E, --C) at the interval chosen "
                 "(--Interval)\n",
                 fileName.c_str(), msm4Epochs);
}

// A stream given --DATE whose first epoch was written on another day: its
// messages carry their time of week, so only the date's week counted. The
// day written, and the week the stream's own ephemerides give where they
// give another: then it is said even where the day of the week is the
// one given (a date a whole week off the stream's own).
void SayDayMoved(const std::string& date, long long givenDay, int writtenDay, int ownWeek) {
    if (writtenDay < 0) return;
    const bool otherDay = writtenDay != givenDay;
    const bool otherWeek = ownWeek > 0 && ownWeek != writtenDay / 7;
    if (!otherDay && !otherWeek) return;
    std::string text = "obsforge: --DATE " + date + ": the stream's first epoch was written on " +
                       DateOfGpsDay(writtenDay);
    if (otherDay)
        text += ", in the week of the date given: the stream's messages give its time of week, so only the date's "
                "GPS week counts";
    if (otherWeek)
        text += std::string(otherDay ? ";" : ",") + " the stream's own ephemerides date that epoch on " +
                DateOfGpsDay(ownWeek * 7LL + writtenDay % 7) + " (GPS week " + std::to_string(ownWeek) +
                "), " + std::to_string(std::abs(writtenDay / 7 - ownWeek)) + " week" +
                (std::abs(writtenDay / 7 - ownWeek) == 1 ? "" : "s") + " from the date given";
    std::fputs((text + "\n").c_str(), stderr);
}

// Where the stream's own ephemerides dated it though none of them lies
// within hours of its data: how far the nearest that did lies.
std::string DistantEphemeridesNote(double daysFromData) {
    if (daysFromData < 0.0) return {};
    char text[200];
    std::snprintf(text, sizeof text,
                  "; none of those that dated them lies within hours of the data: the nearest lies %.1f days before "
                  "them (the data moved in time, or stale records)",
                  daysFromData);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ObsforgeOptions o;
    std::string error;
    if (!ParseObsforgeArgs(args, o, error)) {
        std::fprintf(stderr, "obsforge: %s\n(obsforge --help shows the command line)\n", error.c_str());
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(ObsforgeHelp().c_str(), stdout);
        return 0;
    }
    std::string why;
    switch (CheckInputFile(o.fileName, why)) {
    case InputState::Missing:
        std::fprintf(stderr, "obsforge: input file not found: %s\n", o.fileName.c_str());
        return kExitInput;
    case InputState::Unreadable:
        std::fprintf(stderr, "obsforge: input file cannot be read: %s (%s)\n", o.fileName.c_str(), why.c_str());
        return kExitInput;
    case InputState::Readable: break;
    }
    if (o.fileType != 1 && o.fileType != 2) {
        std::fprintf(stderr, "obsforge: no --FileTYPE: %s is not a raw receiver or RTCM 3 file; nothing converted\n",
                     o.fileName.c_str());
        return kExitFailed;
    }

    CObsmill mill;
    if (!ApplyOptions(mill, o)) return kExitUsage;
    long long givenDay = -1;
    if (o.fileType == 1 && GpsDayOfDate(o.date, givenDay)) mill.SetGPSDay(static_cast<int>(givenDay));
    std::printf("obsforge: converting %s to RINEX %s\n", o.fileName.c_str(),
                VersionTextOfCode(VersionCodeOfIndex(o.versionIndex)));
    if (!mill.BeginConvert(nullptr, o.fileType == 1 ? kKindRtcm : kKindRaw)) {
        const std::string why = mill.GetWriteError();
        if (!why.empty())
            std::fprintf(stderr, "obsforge: %s; nothing written, older files left as they were\n", why.c_str());
        else
            std::fprintf(stderr, "obsforge: conversion failed: %s\n", o.fileName.c_str());
        return kExitFailed;
    }
    if (const int dropped = mill.GetOutOfOrderEpochs(); dropped > 0)
        std::fprintf(stderr,
                     "obsforge: %d epoch%s of %s dropped: off the file's time line (a copy, dated back, ahead "
                     "of the epochs after it, or a week from the rest)\n",
                     dropped, dropped == 1 ? "" : "s", o.fileName.c_str());
    std::vector<fs::path> written;
    for (const std::string& p : mill.GetOutputFiles()) written.emplace_back(p);
    // An RTCM 3 stream's MSM4 epochs are there whether or not any was written.
    const int msm4Epochs = o.fileType == 1 ? mill.GetMsm4Epochs() : 0;
    if (written.empty()) {
        if (o.fileType == 1 && mill.GetRtcmFrames() == 0) {
            std::fprintf(stderr,
                         "obsforge: %s holds no RTCM 3 frame (no message whose check sum holds): it is no RTCM 3 "
                         "stream; nothing written\n",
                         o.fileName.c_str());
            return kExitFailed;
        }
        // MSM messages of other kinds are not converted: no date changes that.
        if (msm4Epochs == 0 && mill.GetMsmEpochs() > 0) {
            std::fprintf(stderr,
                         "obsforge: %s holds %d MSM epochs, none of them with MSM4 observations: only MSM4 "
                         "(1074, 1084, 1094, 1124) is converted, not MSM5, MSM7 or the others, whatever the date; "
                         "nothing written\n",
                         o.fileName.c_str(), mill.GetMsmEpochs());
            return kExitFailed;
        }
        if (msm4Epochs > 0 && o.date.empty()) {
            std::fprintf(stderr,
                         "obsforge: %s holds %d MSM4 epochs, but no ephemeris in the stream dates them: give --DATE "
                         "yyyy/mm/dd; nothing written\n",
                         o.fileName.c_str(), msm4Epochs);
            return kExitFailed;
        }
        if (msm4Epochs > 0) {
            SayNoEpochWritten(o.fileName, msm4Epochs);
            return kExitFailed;
        }
        if (mill.GetUndatedEpochs() > 0) {
            SayUndated(o.fileName, mill.GetUndatedEpochs());
            return kExitFailed;
        }
        std::fprintf(stderr, "obsforge: %s holds no convertible observations; nothing written\n", o.fileName.c_str());
        std::fputs(ReadMessagesNote(o.fileType), stderr);
        if (o.fileType == 1 && o.date.empty())
            std::fputs("obsforge: no ephemeris in the stream dates its observations: give --DATE yyyy/mm/dd\n",
                       stderr);
        return kExitFailed;
    }
    const bool observations = std::any_of(written.begin(), written.end(), [](const fs::path& p) {
        return p.extension().string().back() == 'O';
    });
    if (!observations && msm4Epochs > 0) {
        SayNoEpochWritten(o.fileName, msm4Epochs);
    } else if (!observations && mill.GetUndatedEpochs() > 0) {
        SayUndated(o.fileName, mill.GetUndatedEpochs());
    } else if (!observations) {
        std::fputs(o.fileType == 1 ? "obsforge: no MSM4 observations: navigation files only\n"
                                   : "obsforge: no RANGECMPB observations (message 140): no observation file\n",
                   stderr);
        std::fputs(ReadMessagesNote(o.fileType), stderr);
    }
    if (givenDay >= 0) SayDayMoved(o.date, givenDay, mill.GetFirstEpochGpsDay(), mill.GetStreamOwnWeek());
    const std::string distant = DistantEphemeridesNote(mill.GetOwnDaysFromData());
    if (o.fileType == 1 && o.date.empty() && mill.IsWeekFromWholeWeek())
        std::fprintf(stderr,
                     "obsforge: no --DATE: the data were dated by the ephemerides in the stream%s; a Galileo or BDS "
                     "ephemeris gave the whole week\n",
                     distant.c_str());
    else if (o.fileType == 1 && o.date.empty())
        std::fprintf(stderr,
                     "obsforge: no --DATE: the data were dated by the ephemerides in the stream%s; a GPS week "
                     "counted modulo 1024 was taken within the 1024 weeks since %s, as no Galileo or BDS "
                     "ephemeris gave the whole week; for older data give --DATE yyyy/mm/dd\n",
                     distant.c_str(), FirstDayOfAssumedRtcmSpan().c_str());
    if (!o.separateNav && !MergeNavigation(written, VersionCodeOfIndex(o.versionIndex))) return kExitFailed;
    for (const fs::path& p : written) std::printf("wrote %s\n", p.c_str());
    return 0;
}
