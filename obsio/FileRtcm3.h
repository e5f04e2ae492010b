// Files holding a recorded RTCM 3 message stream (".RTCM", ".RTCM3"):
// station facts and time span, broadcast ephemerides, and epochs
// assembled from MSM messages. Each file keeps its own time line: its
// week is decided once from the ephemerides in it, every epoch takes the
// week that puts it next to the epoch before it in the file, and only the
// epochs on the file's time line are read (EpochTimeLine); the header
// counts the same epochs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "obsio/EpochTimeLine.h"
#include "obsio/FileGNSS.h"
#include "obsio/GpsWeekTime.h"

inline constexpr int kRtcmHeaderCode = 1000;
inline constexpr size_t kRtcmBlockBytes = 5000;

// Calls `onFrame` with every frame whose CRC matches (preamble to the end
// of the message) from the stream's position on, in blocks of at most 5000
// bytes. When `onFrame` returns false the scan stops with the stream
// positioned just after that frame. A frame that fails its CRC is passed
// by one byte only, so that a corrupted length cannot swallow good frames.
void ScanRtcmFrames(std::FILE* stream, const std::function<bool(std::span<const uint8_t>)>& onFrame);

class CFileRTCM : public CFileGNSS {
public:
    explicit CFileRTCM(std::string path);
    ~CFileRTCM() override;

    int ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                       double* antennaHeightM, double* geoidUndulationM, BLH* position, int* brand,
                       std::string* receiverId, std::string* antennaType, std::string* markerName,
                       CollectPointLog* points) override;
    int ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                        std::vector<tag_TeshGloEphemeris>* glonass) override;
    int ReadPreciseOrbits(COrbit*) override { return 0; }
    bool ReadFirstEpoch(int headerCode, CEpoch* epoch) override;
    bool ReadNextEpoch(CEpoch* epoch) override;
    int GetFileType() const override { return kReaderRtcm; }
    bool CanConvertToRinex() const override { return true; }
    int GetConvertKind() const override { return 2; }

    // The file's own ephemerides date it; a file without any takes its
    // date from the ephemerides given (those of its navigation files).
    bool DateFromEphemerides(const std::vector<tag_ServerEphemeris>& ephemerides) override;

    // The number of records decoded, refused ones included.
    int ScanEphemerides(std::FILE* file, std::vector<tag_ServerEphemeris>* ephemerides,
                        std::vector<tag_TeshGloEphemeris>* glonass);

private:
    // The next epoch of the stream, whatever its time; false at its end.
    bool ReadEpochFromStream(CEpoch* epoch);
    void CloseStream();
    // Finds, once, the time of the file's first observation message and the
    // week its own ephemerides give it.
    void ScanOwnDate();
    // The GPS time of the file's first observation message; week 0 while
    // nothing dates the file.
    GpsWeekTime StartTime();

    std::FILE* m_stream = nullptr;
    int m_headerCode = 0;
    bool m_dateScanned = false;
    double m_firstDataSecond = 0.0;
    std::optional<int> m_ownWeek;
    std::optional<int> m_givenWeek;
    // The time of the epoch last read, next to which the next one is dated
    // and whose date gives the leap seconds of its GLONASS messages.
    GpsWeekTime m_lastReadTime{0, 0.0};
    // The walk over the stream's epochs that stops at those on its time line.
    std::optional<TimeLineWalk> m_walk;
};
