// The maker's raw receiver files (".VRX", ".APG", ".gsd"): an optional
// 150-byte text header, then framed raw messages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "obsio/EpochTimeLine.h"
#include "obsio/FileGNSS.h"
#include "obsio/RawFrame.h"

inline constexpr int kRawTextHeaderLength = 150;
inline constexpr int kRawHeaderSearchLength = 256;  // the receiver and antenna keys may stand beyond the header
inline constexpr int kRawNoHeaderCode = 5500;

// Header facts of a raw file's first bytes.
struct RawTextHeader {
    bool present = false;      // "VESTREL COLLECTED DATA FILE" in the first 150 bytes
    bool hasVersion = false;
    int headerCode = kRawNoHeaderCode;
    std::string markerName;    // empty when the key is missing
    std::string receiverId;    // empty when the key is missing
    std::string antennaType;
    bool hasAntennaHeight = false;
    double antennaHeightM = 0.0;
};
// Reads the keys of the first bytes of a file; the searches never pass 150
// (header keys) or 256 (receiver, antenna) bytes, nor the first NUL byte.
RawTextHeader ParseRawTextHeader(std::span<const uint8_t> firstBytes);

class CFileNorvix : public CFileGNSS {
public:
    explicit CFileNorvix(std::string path);
    ~CFileNorvix() override;

    int ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                       double* antennaHeightM, double* geoidUndulationM, BLH* position, int* brand,
                       std::string* receiverId, std::string* antennaType, std::string* markerName,
                       CollectPointLog* points) override;
    int ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                        std::vector<tag_TeshGloEphemeris>* glonass) override;
    bool ReadFirstEpoch(int headerCode, CEpoch* epoch) override;
    bool ReadNextEpoch(CEpoch* epoch) override;
    int GetFileType() const override { return kReaderRaw; }
    bool CanConvertToRinex() const override { return true; }
    int GetConvertKind() const override { return 1; }
    void WriteCutFile(const std::filesystem::path& pieceName) override;

    bool IsMarkedMode() const { return m_marked != 0; }

private:
    void CloseWalk();

    std::FILE* m_walkFile = nullptr;
    std::unique_ptr<FileByteSource> m_walkSource;
    std::unique_ptr<CRawFrameReader> m_walkFrames;
    std::optional<TimeLineWalk> m_walk;
    int m_headerCode = 0;
    int m_marked = 0;
    std::array<uint8_t, kRawTextHeaderLength> m_textHeader{};
};
