// The abstract reader of one observation or navigation file, with what all
// readers share: the data-set file list, the cut writer, the sorted
// insertion of broadcast ephemerides and the choice of reader type by
// file extension.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Basaltdll.h"
#include "model/Epoch.h"

struct BLH;
class COrbit;
class CollectPointLog;

// Reader types.
inline constexpr int kReaderNone = 0;
inline constexpr int kReaderRaw = 1;
inline constexpr int kReaderRinex = 2;
inline constexpr int kReaderRtcm = 5;
inline constexpr int kReaderSingleDifference = 14;

// Status codes of ReadHeaderInfo.
inline constexpr int kHeaderPositionKnown = 0;
inline constexpr int kHeaderNeedsPosition = 2;
inline constexpr int kHeaderInvalid = -4;
inline constexpr int kHeaderCannotOpen = -5;
inline constexpr int kHeaderNoNavigation = -10;

inline constexpr int kDefaultEpochsPerPiece = 3600;

// What a running cut needs of the dialog that started it: the file being
// cut (its pieces are named after it) and a progress bar.
class FileCutProgress {
public:
    virtual ~FileCutProgress() = default;
    virtual std::filesystem::path InputFile() const = 0;
    virtual void SetPosition(int epochIndex) = 0;
    // The epoch count of the file, before the first position.
    virtual void SetRange(int /*epochs*/) {}
};

class CFileGNSS {
public:
    explicit CFileGNSS(std::string fileName);
    virtual ~CFileGNSS();
    CFileGNSS(const CFileGNSS&) = delete;
    CFileGNSS& operator=(const CFileGNSS&) = delete;

    // Reads the header and scans the file once; returns a status code above.
    virtual int ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                               double* antennaHeightM, double* geoidUndulationM, BLH* position, int* brand,
                               std::string* receiverId, std::string* antennaType, std::string* markerName,
                               CollectPointLog* points) = 0;
    // Every broadcast ephemeris into the arrays, sorted; the number read.
    virtual int ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                                std::vector<tag_TeshGloEphemeris>* glonass) = 0;
    virtual int ReadPreciseOrbits(COrbit* orbit);
    // A file whose epochs carry no week of their own and nothing else to
    // date them by takes its date from the ephemerides given: true when
    // that changed the dates its epochs are read with.
    virtual bool DateFromEphemerides(const std::vector<tag_ServerEphemeris>& /*ephemerides*/) { return false; }
    virtual bool ReadFirstEpoch(int headerCode, CEpoch* epoch) = 0;
    virtual bool ReadNextEpoch(CEpoch* epoch) = 0;
    // True when every epoch read starts from a cleared record and depends
    // only on the file and the option, so that the reads can be kept and
    // replayed in their place.
    virtual bool RepeatableEpochReads() const { return false; }
    virtual int GetFileType() const = 0;
    virtual bool CanConvertToRinex() const = 0;
    virtual int GetConvertKind() const = 0;
    // Appends the files of this file's data set; the file itself by default.
    virtual bool BuildFileList(const std::string& fileName, std::vector<std::string>* files);
    // Opens a cut piece and writes the header of the file being cut into
    // it; readers that cannot be cut leave it alone.
    virtual void WriteCutFile(const std::filesystem::path& pieceName);

    std::string GetFileName() const { return m_fileName; }
    bool GetFirstDataFile(std::string* file);
    bool GetNextDataFile(std::string* file);
    void SetOption(uint8_t option) { m_option = option; }
    uint8_t GetOption() const { return m_option; }

    // A cut of fewer than one epoch per piece is not started.
    void BeginCut(FileCutProgress* progress, int epochsPerPiece);
    // Called for every record passed while the header is read, with the
    // number of epochs counted so far.
    void WriteCutRecord(int epochIndex, const void* bytes, int length);
    void EndCut();
    bool IsCutting() const { return m_cutting != 0; }
    // What the last ReadHeaderInfo has to tell the user about the file,
    // empty when nothing: why it refused the file, or what of it was left out.
    const std::string& GetReadNote() const { return m_readNote; }

protected:
    // Closes the open piece of a running cut; a reader that must complete a
    // piece before it closes does so first.
    virtual void CloseCutFile();

    std::vector<std::string> m_dataSetFiles;
    std::string m_readNote;
    std::FILE* m_cutOutput = nullptr;  // opened by WriteCutFile

private:
    int m_cutting = 0;
    FileCutProgress* m_cutProgress = nullptr;
    int m_currentPiece = -1;
    int m_epochsPerPiece = kDefaultEpochsPerPiece;
    std::string m_fileName;
    size_t m_fileCursor = 0;
    uint8_t m_option = 1;
};

// Reader type by file extension (compared without case): ".RTCM", ".RTCM3"
// RTCM 3; ".VRX", ".APG", ".gsd" raw; ".BIN" single-difference; RINEX
// navigation names (fourth character N, C, G, L, P or R in upper case),
// ".NAV", ".rnx" and ".SP3" RINEX; anything else none.
int ReaderTypeForExtension(const std::filesystem::path& file);

// Sorted by satellite, then week and time of ephemeris; a duplicate time is
// not inserted. Unhealthy, invalid or satellite-0 records are refused.
bool InsertEphemerisSorted(const tag_ServerEphemeris& eph, std::vector<tag_ServerEphemeris>& list);
// As above on satellite, week and reference time, without the health test;
// a duplicate passes a non-zero health word on to the stored record.
bool InsertGloEphemerisSorted(const tag_TeshGloEphemeris& eph, std::vector<tag_TeshGloEphemeris>& list);
