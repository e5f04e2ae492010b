// Files holding a recorded RTCM 3 message stream (".RTCM", ".RTCM3"):
// station facts and time span, broadcast ephemerides, and epochs
// assembled from MSM messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "obsio/FileGNSS.h"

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

    // The number of records decoded, refused ones included.
    int ScanEphemerides(std::FILE* file, std::vector<tag_ServerEphemeris>* ephemerides,
                        std::vector<tag_TeshGloEphemeris>* glonass);
    // True when an epoch is complete; the reference week and second follow
    // the valid GPS and BDS ephemerides met on the way.
    bool ReadEpochFromStream(std::FILE* stream, CEpoch* epoch, int& referenceWeek, int& referenceSecond);

    // The week of an epoch at `secondOfWeek` near the reference time.
    static int EpochWeek(int referenceWeek, int referenceSecond, double secondOfWeek);

private:
    bool ReadEpochAndWeek(CEpoch* epoch);
    void CloseStream();
    // The full GPS week of the file's first BDS or Galileo ephemeris, else
    // the carrier table's reference week, else 0: the 10-bit week of a GPS
    // ephemeris is resolved near it. (GLONASS ephemerides often omit their
    // four-year interval and cannot serve.)
    int GpsWeekHint();

    std::FILE* m_stream = nullptr;
    int m_headerCode = 0;
    int m_referenceWeek = 0;
    int m_referenceSecond = 0;
    std::optional<int> m_fileWeek;
};
