// RINEX 2.x observation and navigation files.
#pragma once

#include <cstdint>

#include "obsio/FileRinex.h"

class CFileRinexV2 : public CFileRinex {
public:
    explicit CFileRinexV2(std::string path) : CFileRinex(std::move(path)) {}

    bool ReadObsTypesLine(CRinexLineFile& file, int version, const std::string& line) override;
    int ScanEpochRecord(CRinexLineFile& file, int epochIndex, int* date, double* secondOfDay,
                        CollectPointLog* points) override;
    bool ReadEpochRecord(CRinexLineFile& file, bool dropLossOfLock, bool firstCall, CEpoch* epoch) override;
    bool ParseNavRecord(int version, char system, const std::array<std::string, 8>& lines,
                        tag_ServerEphemeris& eph) override;
    bool ParseGloNavRecord(int version, char system, const std::array<std::string, 4>& lines,
                           tag_TeshGloEphemeris& eph) override;

private:
    // Positions (1-based, 0 absent) of the types the epochs take.
    enum TypeSlot { kC1, kP1, kP2, kL1, kL2, kC2, kTypeSlots };

    void ReadTypePositions(CRinexLineFile& file);
    // One satellite's observation lines; its bands 1 and 2 go to the slots
    // whose carriers they are for the satellite's system letter.
    bool DecodeSatellite(CRinexLineFile& file, int position, int satIndex, char system, bool dropLossOfLock,
                         CEpoch* epoch);

    int m_typeCount = 0;       // from the header reader
    int m_epochTypeCount = 0;  // from the epoch reader's own header pass
    uint8_t m_typePosition[kTypeSlots] = {};
};

// The eight values of a RINEX 2 epoch line.
struct Rinex2EpochLine {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
    int flag = 0;
    int count = 0;
};
// False unless every field reads, the count is 0-60 (a larger count would
// overrun the satellite arrays), year 0-99, month 0-12, minute 0-59 and
// second 0-60.
bool ParseRinex2EpochLine(const std::string& line, Rinex2EpochLine& e);

// Drop a carrier phase only when asked and the loss-of-lock indicator is an
// odd digit.
bool IsPhaseUsable(bool dropLossOfLock, char lli, char ssi);
