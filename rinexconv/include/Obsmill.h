// Obsmill: converts one raw receiver file per call into RINEX observation,
// navigation (one file per system) and meteorological files. The only
// exported type is CObsmill; everything else stays inside the library
// (namespace obsmill, hidden visibility).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The library builds with hidden visibility; this marks what it exports.
#define OBSMILL_API __attribute__((visibility("default")))

namespace obsmill {
struct ConvertSettings;
}

// Progress of the first and of the second pass over the input, each 0..1.
// Called on the caller's thread, inside BeginConvert.
using ObsmillProgress = void (*)(double firstPass, double secondPass);

class OBSMILL_API CObsmill {
public:
    CObsmill();
    ~CObsmill();
    // One settings block per object: copies would free it twice.
    CObsmill(const CObsmill&) = delete;
    CObsmill& operator=(const CObsmill&) = delete;

    void SetRawVrxFilePath(const std::string& path);
    // Folder of every output file; a missing trailing '/' is added.
    void SetRinexOutPath(const std::string& folder);
    // 0 = RINEX 2.10, 1 = 2.11, 2 = 3.01, 3 = 3.02; other values are ignored.
    void SetRinexVersion(int code);

    // Header texts, cut to 19 bytes (never inside a UTF-8 character).
    void SetSoftwareName(const std::string& text);
    void SetCompanyName(const std::string& text);
    void SetRecRec(const std::string& text);
    void SetRecType(const std::string& text);
    void SetRecVers(const std::string& text);

    // ECEF metres; all three below 0.01 m means "find a position yourself".
    // Each value is written into a 14-column header field with 4 decimals:
    // a value that is not finite or does not fit (below -99999999.9999 m or
    // above 999999999.9999 m) is refused with false, and the values set
    // before stay in force.
    bool SetApproxPosXyz(double x, double y, double z);
    bool SetAntDelteHEN(double h, double e, double n);

    void SetOutPutL2C(bool on);
    void SetOutPutGPS(bool on);
    void SetOutPutGLO(bool on);
    void SetOutPutBDS(bool on);
    void SetOutPutGAL(bool on);
    void SetOutPutObsType(uint32_t mask);
    void SetOutPutObsSingleP(bool on);
    void SetOutPutObsSingleL(bool on);
    void SetOutPutObsSingleS(bool on);
    void SetOutPutObsSingleD(bool on);
    // 0 (every epoch), 1, 5, 10, 15, 30 or 60 seconds; other values are ignored.
    void SetOutPutSampleRate(int seconds);
    // The GPS week of an RTCM 3 stream's first epoch: the stream is written
    // in that week at the times of week its messages carry, whatever week
    // its ephemerides give. GLONASS messages that do not know their day and
    // that nothing else in the stream dates keep the day they were taken on.
    void SetGPSWeek(int week);
    // The day of an RTCM 3 stream's first epoch, in GPS days from
    // 1980-01-06. A stream's messages carry their time of week, so only the
    // day's week counts, but for GLONASS messages that do not know their
    // day and nothing else in the stream dates: they take the day itself.
    void SetGPSDay(int gpsDay);

    // kind 1: raw receiver file; kind 2: RTCM 3 file. True when the input
    // was read to its end and every output file is complete in its place.
    // The outputs are written aside and renamed into place at the end: on
    // false none of them was put in place and older files of those names
    // are as they were.
    bool BeginConvert(ObsmillProgress progress, int kind);
    // After a BeginConvert that could not write: the output file concerned
    // and the system's reason; empty otherwise.
    std::string GetWriteError() const;
    // The output files the last BeginConvert put in place.
    std::vector<std::string> GetOutputFiles() const;
    // The epochs the last BeginConvert dropped because they did not go
    // forward in time: each at or before the epoch kept before it (a log
    // joined to itself), or a record dated far from the records around it (a
    // damaged week).
    int GetOutOfOrderEpochs() const;
    // After an RTCM 3 conversion: the input's epochs that hold an MSM4
    // message, the observations the conversion reads, whether they were
    // written or not (an undated stream, epochs dropped for their time,
    // systems switched off).
    int GetMsm4Epochs() const;
    // After an RTCM 3 conversion that its ephemerides dated: true where a
    // Galileo or BDS ephemeris gave the whole week; false where a GPS
    // ephemeris' week, counted modulo 1024, was taken within the 1024 weeks
    // up to today.
    bool IsWeekFromWholeWeek() const;
    // After a raw conversion: the epochs on the file's time line that lie in
    // GPS week 0 (a receiver whose clock was never set), which give no
    // observation file: nothing dates them. 0 where any epoch is dated, as
    // the line then leaves the undated ones out.
    int GetUndatedEpochs() const;
    // After an RTCM 3 conversion: the frames of the input whose CRC holds
    // (0: no RTCM 3 data at all); the GPS day (from 1980-01-06) on which the
    // first epoch of the stream's time line was written, -1 where nothing
    // dated it; and the GPS week of that epoch as the stream's own
    // ephemerides give it, 0 where none does.
    int GetRtcmFrames() const;
    int GetFirstEpochGpsDay() const;
    int GetStreamOwnWeek() const;
    // After an RTCM 3 conversion that the stream's own ephemerides dated
    // though none of them is current for its data (within hours of them:
    // data moved in time, stale records): how many days before the data the
    // nearest ephemeris that dated them lies; -1 otherwise.
    double GetOwnDaysFromData() const;
    // After an RTCM 3 conversion: the input's epochs of MSM messages of any
    // kind (MSM1 to MSM7); those without an MSM4 message are not converted.
    int GetMsmEpochs() const;

private:
    obsmill::ConvertSettings* m_pSettings;
};
