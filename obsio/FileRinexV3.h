// RINEX 3.x observation and navigation files, and SP3 files.
#pragma once

#include <cstdint>

#include "obsio/FileRinex.h"

inline constexpr int kRinex3MaxTypes = 48;

// Signal code of a RINEX 3 observation code for the epoch's slots 0-2:
// 1 + kind in slot 0, 9 + kind in slot 1, 13 + kind in slot 2 (kind C 0,
// L 1, D 2, S 3); 0 for a code the epochs do not take.
int ObsCodeToSlot(int version, char system, std::string_view code);

class CFileRinexV3 : public CFileRinex {
public:
    explicit CFileRinexV3(std::string path) : CFileRinex(std::move(path)) {}

    bool ReadObsTypesLine(CRinexLineFile& file, int version, const std::string& line) override;
    int ScanEpochRecord(CRinexLineFile& file, int epochIndex, int* date, double* secondOfDay,
                        CollectPointLog* points) override;
    bool ReadEpochRecord(CRinexLineFile& file, bool dropLossOfLock, bool firstCall, CEpoch* epoch) override;
    int ReadMixedNavFile(CRinexLineFile& file, std::vector<tag_ServerEphemeris>* ephemerides,
                         std::vector<tag_TeshGloEphemeris>* glonass) override;
    bool ParseNavRecord(int version, char system, const std::array<std::string, 8>& lines,
                        tag_ServerEphemeris& eph) override;
    bool ParseGloNavRecord(int version, char system, const std::array<std::string, 4>& lines,
                           tag_TeshGloEphemeris& eph) override;

    // One satellite line of an epoch into the epoch at the position.
    void ReadObsLineV3(const std::string& line, int position, CEpoch* epoch);

protected:
    void BeginHeaderPass() override;

private:
    struct SystemTypes {
        int declared = 0;
        int filled = 0;
        uint8_t code[kRinex3MaxTypes] = {};
    };
    // GPS, BDS, GLONASS, Galileo.
    SystemTypes m_types[4];
};

// The nine values of a RINEX 3 epoch line.
struct Rinex3EpochLine {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
    int flag = 0;
    int count = 0;
};
// False unless every field reads with year 1980-2100, month 0-12, minute
// 0-59, second 0-60 and a count of at least 0.
bool ParseRinex3EpochLine(const std::string& line, Rinex3EpochLine& e);
