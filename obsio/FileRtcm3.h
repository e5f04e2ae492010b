// Files holding a recorded RTCM 3 message stream (".RTCM", ".RTCM3"):
// station facts and time span, broadcast ephemerides, and epochs
// assembled from MSM messages as the converter library assembles them
// (rtcmstream/): the messages of one instant make one epoch. Each file
// keeps its own time line: its week is decided once from the ephemerides
// in it, every epoch takes the week that puts it next to the epoch before
// it in the file, and only the epochs on the file's time line are read
// (EpochTimeLine); the header counts the same epochs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "obsio/EpochTimeLine.h"
#include "obsio/FileGNSS.h"
#include "rtcmstream/MsmEpochAssembly.h"

inline constexpr int kRtcmHeaderCode = 1000;
// The read note of a stream that no ephemeris current for its data dated
// (its data moved in time, or its records stale): how far before the data
// the nearest record that dated it lies (days), and the GPS week.
inline constexpr const char* kDatedByDistantEphemeridesText = "日期取自文件中早于观测数据 %.1f 天的星历 (GPS周 %d)";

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

    // Where the file's own ephemerides dated it though none is current for
    // its data: how many days before the data the nearest one that did lies.
    std::optional<double> OwnDatingDaysFromData();

    // The number of records decoded, refused ones included.
    int ScanEphemerides(std::FILE* file, std::vector<tag_ServerEphemeris>* ephemerides,
                        std::vector<tag_TeshGloEphemeris>* glonass);

private:
    // The next epoch of the stream holding a message the reader decodes,
    // whatever its time; false at its end.
    bool ReadEpochFromStream(CEpoch* epoch);
    void CloseStream();
    // Finds, once, the second of the first epoch of the file's time line,
    // the week its own ephemerides give it and its time scales.
    void ScanOwnDate();
    // The GPS time of the first epoch of the file's time line; week 0 while
    // nothing dates the file.
    rtcmstream::StreamTime StartTime();

    std::FILE* m_stream = nullptr;
    int m_headerCode = 0;
    bool m_dateScanned = false;
    double m_firstDataSecond = 0.0;
    std::optional<int> m_ownWeek;
    std::optional<double> m_ownDaysFromData;
    std::optional<int> m_givenWeek;
    // What the whole stream showed of its time scales, that every pass
    // after the first starts from.
    rtcmstream::StreamScales m_scales;
    // The first epoch's day is a guess that nothing in the stream told
    // (GLONASS messages alone that do not know their day).
    bool m_dayGuessed = false;
    // The epochs of the stream as the walk reads them: which message
    // belongs to which epoch, and each epoch's time.
    std::optional<rtcmstream::MsmEpochAssembly> m_assembly;
    // The message that closed the epoch last read: the first of the next.
    std::vector<uint8_t> m_nextEpochStart;
    // The walk over the stream's epochs that stops at those on its time line.
    std::optional<TimeLineWalk> m_walk;
};
