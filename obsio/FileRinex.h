// The RINEX member of the reader family: header facts of RINEX 2 and 3
// observation files, their companion navigation files, the epoch scan
// (count, events, cut pieces), the epoch walk, and the broadcast
// ephemerides and precise orbits of navigation and SP3 files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/FileGNSS.h"
#include "obsio/RinexCutHeader.h"
#include "obsio/RinexText.h"

namespace platform {
class MessageTarget;
struct Message;
}  // namespace platform

// The error line a reader hands to the main window: code WM_USER + 110,
// wParam 85, lParam the address of this record, valid while Send runs.
// Sent in-process only; nothing outside the program can send it.
struct ReaderOutputLine {
    int kind = 2;  // 2 error
    std::string text;
};
inline constexpr uint32_t kMsgReaderOutput = 0x0400 + 110;
inline constexpr uintptr_t kReaderOutputSource = 85;
// The line a reader's message carries; null for any other message.
const ReaderOutputLine* ReaderOutputOf(const platform::Message& message);

// The error text for a line the scan cannot read ("bad RINEX file").
inline constexpr const char* kBadRinexText = "错误的RINEX文件";
// The read notes (CFileGNSS::GetReadNote), each followed by the line concerned.
inline constexpr const char* kBadTypeCountText = "观测类型数目无效: ";
inline constexpr const char* kCutEpochText = "文件在最后一个历元的记录中截断，该历元已舍弃: ";
// The note on a header position that cannot be a receiver's, after the
// label and the position as written.
inline constexpr const char* kNoReceiverPositionText = "不是地面附近的位置, 已舍弃, 改由单点定位求出测站位置";

inline constexpr int kRinexMaxSatellites = 60;
inline constexpr int kRinexMaxHeaderLines = 2000;

// ScanEpochRecord results.
inline constexpr int kScanEpoch = 1;
inline constexpr int kScanOther = -2;
inline constexpr int kScanEnd = -1;

class CFileRinex : public CFileGNSS {
public:
    explicit CFileRinex(std::string path);
    ~CFileRinex() override;

    int ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                       double* antennaHeightM, double* geoidUndulationM, BLH* position, int* brand,
                       std::string* receiverId, std::string* antennaType, std::string* markerName,
                       CollectPointLog* points) override;
    int ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                        std::vector<tag_TeshGloEphemeris>* glonass) override;
    int ReadPreciseOrbits(COrbit* orbit) override;
    bool ReadFirstEpoch(int headerCode, CEpoch* epoch) override;
    bool ReadNextEpoch(CEpoch* epoch) override;
    bool RepeatableEpochReads() const override { return true; }
    int GetFileType() const override { return kReaderRinex; }
    bool CanConvertToRinex() const override { return false; }
    int GetConvertKind() const override { return 0; }
    bool BuildFileList(const std::string& fileName, std::vector<std::string>* files) override;
    void WriteCutFile(const std::filesystem::path& pieceName) override;

    // Observation-types header line of the class's format; continuation
    // lines are read from the file.
    virtual bool ReadObsTypesLine(CRinexLineFile& file, int version, const std::string& line) = 0;
    // One epoch record read without decoding its observations, copied to
    // a running cut: kScanEpoch with its date (yymmdd or yyyymmdd) and
    // second of day, kScanOther, or kScanEnd.
    virtual int ScanEpochRecord(CRinexLineFile& file, int epochIndex, int* date, double* secondOfDay,
                                CollectPointLog* points) = 0;
    // The next epoch decoded into the record; false at the end of the data.
    virtual bool ReadEpochRecord(CRinexLineFile& file, bool dropLossOfLock, bool firstCall, CEpoch* epoch) = 0;
    // RINEX 3 mixed navigation files; the RINEX 2 reader reads nothing.
    virtual int ReadMixedNavFile(CRinexLineFile& file, std::vector<tag_ServerEphemeris>* ephemerides,
                                 std::vector<tag_TeshGloEphemeris>* glonass);
    virtual bool ParseNavRecord(int version, char system, const std::array<std::string, 8>& lines,
                                tag_ServerEphemeris& eph) = 0;
    virtual bool ParseGloNavRecord(int version, char system, const std::array<std::string, 4>& lines,
                                   tag_TeshGloEphemeris& eph) = 0;

    // The header up to "END OF HEADER": 0 when at least three lines were
    // recognised, else kHeaderInvalid.
    int ReadObsHeader(CRinexLineFile& file, int* version, std::string* markerName, XYZ* approxXyz,
                      double* antennaHeightM, int* brand, std::string* receiverType, std::string* antennaType);
    int ReadNavFile(CRinexLineFile& file, std::vector<tag_ServerEphemeris>* ephemerides);
    int ReadGloNavFile(CRinexLineFile& file, std::vector<tag_TeshGloEphemeris>* glonass);

    // Where unreadable lines of the scan are reported (the main window).
    void SetMessageTarget(platform::MessageTarget* target) { m_messages = target; }

    // The navigation files of the data set from which the last
    // ReadEphemerides read no record (not there, no file, or nothing in it).
    const std::vector<std::string>& GetUnreadNavFiles() const { return m_unreadNavFiles; }

    const std::string& HeaderText() const { return m_headerText; }
    const std::string& Extension() const { return m_extension; }

protected:
    // Called before each header reading: observation-type tables start afresh.
    virtual void BeginHeaderPass() {}
    // Navigation records whose kind each record's first line tells (C, E,
    // G: eight lines; R: four); lines of other systems are passed over.
    int ReadRecordsByLineKind(CRinexLineFile& file, int version, char headerLetter,
                              std::vector<tag_ServerEphemeris>* ephemerides,
                              std::vector<tag_TeshGloEphemeris>* glonass);
    // Event records of the scan (flag 2-6): read past, entering new sites
    // and their ends into the point collection.
    int SkipEventRecords(CRinexLineFile& file, int count, int flag, int date, double secondOfDay,
                         CollectPointLog* points);
    // Flag 5: an external event becomes a point unless one ends there.
    void AddEventPoint(int date, double secondOfDay, CollectPointLog* points);
    void ReportBadLine(const std::string& text);
    // Appends one line of the record being scanned to a running cut.
    void CutLine(int epochIndex, const std::string& line);
    // Appends the epoch line that opens a record, whose time a piece's
    // header takes when the record is the piece's first or last.
    void CutEpochLine(int epochIndex, const std::string& line, const RinexRecordTime& time);
    void CloseCutFile() override;
    // A header line declaring fewer than one observation type: nothing can
    // be read of the epochs, so the header is refused with that line.
    void RefuseTypeCountLine(const std::string& line);
    // The file ends inside the record this epoch line opened: the scan and
    // the walk drop the record, and the import says so.
    void NoteCutEpoch(const std::string& epochLine);
    // True while ReadFirstEpoch reads the records ahead for their times
    // alone: a reader may then leave their observations unread.
    bool ReadingTimesOnly() const { return m_timesOnly; }

    std::string m_headerText;
    RinexCutHeader m_cutHeader;
    RinexRecordTime m_cutRecordTime;  // of the record being cut
    // Date and second of day of the last epoch record scanned: an event
    // record without a time of its own happened then.
    int m_lastScanDate = 0;
    double m_lastScanSecond = 0.0;

private:
    // The next record of the epoch stream, whatever its time; false at its end.
    bool ReadRecord(CEpoch* epoch);
    int ReadSiteRecords(CRinexLineFile& file, int count, int date, double secondOfDay, CollectPointLog* points);
    void EndSiteAtEvent(int date, double secondOfDay, CollectPointLog* points);

    std::string m_extension;
    CRinexLineFile m_epochStream;
    bool m_firstRecord = true;  // the stream's next record is its first
    bool m_timesOnly = false;   // see ReadingTimesOnly
    // The walk over the stream's records that stops at those on the file's
    // time line.
    std::optional<TimeLineWalk> m_walk;
    int m_headerCode = 0;
    platform::MessageTarget* m_messages = nullptr;
    std::string m_headerRefusal;  // the reason the last header reading failed
    std::string m_cutEpochNote;   // set by the scan
    std::string m_approxText;     // the header's approximate position as written
    std::vector<std::string> m_unreadNavFiles;

    // The site that a new-occupation record opened, until its end is known.
    struct PendingSite {
        std::string name;
        int startWeek = 0;
        double startSecond = 0.0;
        float antennaHeightM = 0.0f;
        bool open = false;
    } m_site;
};

// Reader for a RINEX file by its first line (version below 3.00: RINEX 2);
// every ".SP3" file gets the RINEX 3 reader unopened. Null when the file
// cannot be opened or is not RINEX.
std::unique_ptr<CFileRinex> CreateRinexReader(const std::string& path);

// GPS week and second of week of a scan date (yymmdd or yyyymmdd) and a
// second of day; false for an impossible date.
bool ScanDateToGpsTime(int date, double secondOfDay, int& week, double& secondOfWeek);
