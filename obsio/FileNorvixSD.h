// Single-difference files (".BIN"): the raw messages the message recorder
// copied while a kinematic baseline was processed (carrier plan, GPS and
// GLONASS ephemerides, base epochs 918, rover epochs 919).
#pragma once

#include <memory>

#include "obsio/EpochMessages.h"
#include "obsio/FileGNSS.h"
#include "obsio/RawFrame.h"

class CFileNorvixSD : public CFileGNSS {
public:
    explicit CFileNorvixSD(std::string path);
    ~CFileNorvixSD() override;

    // Header facts and ephemerides are those a raw receiver file reader
    // finds in the same bytes.
    int ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                       double* antennaHeightM, double* geoidUndulationM, BLH* position, int* brand,
                       std::string* receiverId, std::string* antennaType, std::string* markerName,
                       CollectPointLog* points) override;
    int ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                        std::vector<tag_TeshGloEphemeris>* glonass) override;
    bool ReadFirstEpoch(int headerCode, CEpoch* epoch) override;
    bool ReadNextEpoch(CEpoch* epoch) override;
    int GetFileType() const override { return kReaderSingleDifference; }
    bool CanConvertToRinex() const override { return false; }
    int GetConvertKind() const override { return 0; }

    // The rover epochs as decoded 919 records (version word 0, week and
    // seconds from the frame header); false at the end.
    bool ReadFirstRecord(__M919MesTotal* record);
    bool ReadNextRecord(__M919MesTotal* record);

    // The next message: 71 for an ephemeris (41, 71, 1122), 723, 918 or 919
    // with the record filled; 0 for any other good frame; -1 at the end or
    // when the file cannot be opened.
    int ReadNextMessage();

    const tag_ServerEphemeris* GetLastEphemeris() const { return &m_lastEphemeris; }
    const __M918MesTotal* GetLast918() const { return m_last918.get(); }
    const __M919MesTotal* GetLast919() const { return m_last919.get(); }
    const tag_TeshGloEphemeris* GetLastGloEphemeris() const { return &m_lastGlo; }

private:
    bool OpenWalk();
    void CloseWalk();
    // The next 919 message that decodes, into the last-919 record.
    bool NextRoverEpoch();

    std::FILE* m_file = nullptr;
    std::unique_ptr<FileByteSource> m_source;
    std::unique_ptr<CRawFrameReader> m_frames;
    std::unique_ptr<__M919MesTotal> m_last919;
    std::unique_ptr<__M918MesTotal> m_last918;
    tag_ServerEphemeris m_lastEphemeris{};
    tag_TeshGloEphemeris m_lastGlo{};
};
