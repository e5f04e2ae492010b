// One imported observation file of the project: the occupation of a marker
// by one receiver. It keeps the header facts of the file, the reader, the
// broadcast ephemerides and attached navigation files, the satellites with
// their tracks, the point collection, the quality-check statistics and the
// link to the station on its marker. Lines walk its epochs; the processing
// drivers feed its ephemerides and station facts to the static solver.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Basaltdll.h"
#include "core/CoordSys.h"
#include "core/Coordinates.h"
#include "model/CollectPointLog.h"
#include "model/LineEndFile.h"
#include "model/MyObject.h"
#include "model/SatelliteList.h"
#include "model/StationFile.h"
#include "model/Epoch.h"
#include "obsio/EpochMessages.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsNavFileSet.h"
#include "obsio/ParsedEpochs.h"

class AntennaHeightRule;
class AveragingPage;
class CFileNorvixSD;
class CStation;
class CVestrelConfig;
class ObsFileDocument;
class ProjectGeodesy;
class QualityCheckContext;
class SolveSettings;
class StaticSolverPort;

// Receiver brands (index into the brand-name list).
inline constexpr int kBrandUnknown = 0;

// Per-system statistics of the quality check, in this order.
inline constexpr int kQualityGps = 0;
inline constexpr int kQualityBds = 1;        // 141-203
inline constexpr int kQualityBdsSet2 = 2;    // 211-273
inline constexpr int kQualityBdsSet3 = 3;    // 281-343
inline constexpr int kQualityAbove400 = 4;
inline constexpr int kQualityGlonass = 5;
inline constexpr int kQualityGalileo = 6;
inline constexpr int kQualitySystems = 7;

// Answers of the pair walk.
inline constexpr int kPairBeforeCurrent = 0;
inline constexpr int kPairEndOfFile = 1;
inline constexpr int kPairFound = 2;

inline constexpr double kGeoidNotComputed = 99999.0;

// Property ids of the observation file's grid entries.
inline constexpr uint32_t kPropMarkerName = 60201;
inline constexpr uint32_t kPropNoChange = 60200;
inline constexpr uint32_t kPropAntennaType = 61003;
inline constexpr uint32_t kPropBrand = 61004;
inline constexpr uint32_t kPropGlonassBias = 61005;
inline constexpr uint32_t kPropKinematic = 61006;
inline constexpr uint32_t kPropAntennaHeight = 61007;
inline constexpr uint32_t kPropLatitude = 61011;
inline constexpr uint32_t kPropLongitude = 61012;
inline constexpr uint32_t kPropHeight = 61013;

// The notification code a marker rename leaves on the object.
inline constexpr int kNotifyMarkerRenamed = 53005;

class CObsFile : public CMyObject, public StationFile, public LineEndFile {
    VESTREL_DECLARE_SERIAL(CObsFile)

public:
    CObsFile();
    ~CObsFile() override;

    // ---- the project around the file (not owned; may stay null) ----
    // Gives GetXyz the project's WGS-84 system (plain WGS-84 without one).
    void SetProject(const ProjectGeodesy* project) { m_project = project; }
    // The configuration whose shown systems pick the shown satellites
    // (every satellite is shown without one).
    void SetDisplayConfig(const CVestrelConfig* config) { m_config = config; }
    void SetDocument(ObsFileDocument* document) { m_document = document; }

    // ---- opening and scanning ----
    // A status of the reader (0 position known, 2 position to compute,
    // -4 no reader or no epoch, -5, -10).
    int OpenFile(const std::string& path, int type, bool kinematic);
    // What the opening has to tell the user, empty when nothing: why the
    // reader refused the file, or what of it it left out.
    const std::string& GetOpenNote() const { return m_openNote; }
    // With keepBytes above 0 the scan also keeps the parsed epochs, when the
    // reader's reads can be replayed and they fit in that many bytes: the
    // walks that follow read them instead of the file, as long as the file
    // on disk and the reader's option stay as they were.
    // Returns the number of epochs read; a file that gives none has no
    // observation to solve (GetOpenNote then says so).
    int ScanEpochs(size_t keepBytes = 0);
    // The memory the kept epochs hold (0 without); any thread may ask.
    size_t ParsedEpochBytes() const { return m_parsedBytes.load(); }
    // Lets the kept epochs go: later walks read the file.
    void ReleaseParsedEpochs();

    // ---- epochs ----
    // False at the end, and always when the file has no reader.
    bool ReadFirstEpoch(CEpoch* epoch);
    bool ReadNextEpoch(CEpoch* epoch);
    // Single-difference files only: the rover epochs as decoded 919 records.
    bool ReadFirstEpoch(__M919MesTotal* record);
    bool ReadNextEpoch(__M919MesTotal* record);
    // 2: current <= target < next; 1: the file ended (current is the last
    // epoch); 0: the target precedes the current epoch.
    int StartPairWalk(int64_t targetMs, CEpoch* current, CEpoch* next);
    int ReadNextEpochs(int64_t targetMs, CEpoch* current, CEpoch* next);
    static int64_t GetEpochTimeMs(const CEpoch& epoch);
    static int64_t GetMsgTimeMs(const __M919MesTotal& record);

    // ---- times ----
    // False while nothing dates the file's epochs (an RTCM 3 stream without
    // ephemerides, before navigation files are given): its first day then
    // lies in GPS week 0, and the texts below say that the date is unknown.
    bool IsDateKnown() const { return m_firstDay >= 7; }
    std::tm GetStartTime() const;
    // The start and the span (GetDuration), however many weeks it holds.
    std::tm GetEndTime() const;
    std::string GetStartTimeText() const;
    std::string GetEndTimeText() const;
    // Seconds from the first epoch to the last, as the scan measured them;
    // a file not scanned since it was read from the project (whose record
    // has no place for the weeks) spans less than a week.
    int GetDuration() const;
    int GetFirstDay() const { return m_firstDay; }
    int GetFirstSecond() const { return m_firstSecond; }
    int GetLastSecond() const { return m_lastSecond; }
    int GetInterval() const { return m_intervalMs; }
    int GetEpochCount() const { return m_epochCount; }
    int GetFrequencyClass() const { return m_frequencyClass; }
    int GetHeaderCode() const { return m_headerCode; }
    int GetBandCount(int band) const { return m_bandCounts.at(static_cast<size_t>(band)); }

    // ---- header facts ----
    std::string GetMarkerName() const override { return m_markerName; }
    void SetMarkerName(const std::string& name) { m_markerName = name; }
    std::string GetReceiverId() const { return m_receiverId; }
    int GetReceiverBrand() const { return m_brand; }
    std::string GetAntennaType() const { return m_antennaType; }
    double GetAntennaHeight() const override { return m_antennaHeight; }
    double GetMeasuredAntennaHeight() const { return m_measuredAntennaHeight; }
    int GetAntennaHeightMethod() const { return m_antennaHeightMethod; }
    int GetFileType() const { return m_fileType; }
    std::string GetFileName() const { return m_fileName; }
    std::string GetFileTitle() const;
    std::string GetFolder() const { return m_folder; }
    std::string GetFilePath() const { return m_folder + m_fileName; }
    BLH GetPosition() const override { return m_position; }
    void SetPosition(const BLH& position) { m_position = position; }
    // False while the marker has no position: neither the file gave one
    // nor a single point position was found (it then stands at 0 N 0 E).
    bool HasPosition() const { return m_position.B != 0.0 || m_position.L != 0.0; }
    bool IsKinematic() const { return m_kinematic; }
    // Brand 0 the stored bias, else the brand's own (metres).
    float GetGlonassBias() const;
    float GetStoredGlonassBias() const { return m_glonassBias; }
    uint32_t GetGlobalEphemerisFlag() const { return m_globalEphemeris; }
    void SetGlobalEphemerisFlag(uint32_t flag) { m_globalEphemeris = flag; }
    int GetNotifyCode() const { return m_notifyCode; }
    std::string GetNotifyValue() const { return m_notifyValue; }

    // Keeps the antenna position: the marker height follows the new
    // antenna height. Without a library the measured height is taken.
    void SetAntenna(const std::string& antennaType, double measuredM, int method, const AntennaHeightRule* library);
    // ECEF of the marker and of the antenna on the project's WGS-84 system.
    XYZ GetXyz() const;
    XYZ GetAntennaXyz() const override;
    std::string GetPositionText() const;
    // Computed once from the built-in geoid grid, then cached.
    double GetGeoidUndulation();

    CStation* GetStation() const { return m_station; }
    void SetStation(CStation* station) override { m_station = station; }
    void SetReaderFlag(uint8_t flag);
    bool CanConvertToRinex() const;
    bool HasReader() const { return m_reader != nullptr; }
    // The stored path names no regular file (gone, or a device or pipe
    // that must not be opened): the file shows as missing and reads nothing.
    bool IsFileMissing() const { return m_fileMissing; }
    // Why the file's epochs cannot be read now (moved away, replaced by a
    // folder or a pipe, or rewritten with something that gives no epoch);
    // empty when its first epoch reads. Starts a new epoch walk.
    std::string WhyEpochsUnreadable();
    void ClearSatellitePhases() { m_satellites.ClearPhaseRecords(); }
    bool HasCollectPoints() const { return m_points.GetPointCount() > 0; }
    bool HasPointEndingAt(double second) const { return m_points.HasPointEndingAt(second); }
    int ImportPointTimeFile(const std::string& path) { return m_points.ReadPointTimeFile(path); }
    CollectPointLog& GetCollectPoints() { return m_points; }
    const CollectPointLog& GetCollectPoints() const override { return m_points; }
    SatelliteList& GetSatelliteList() { return m_satellites; }

    // Single-difference files only (null or -1 for other types).
    const tag_ServerEphemeris* GetSdLastEphemeris() const;
    const __M918MesTotal* GetSdLast918() const;
    const __M919MesTotal* GetSdLast919() const;
    const tag_TeshGloEphemeris* GetSdLastGloEphemeris() const;
    int ReadSdMessage();

    // ---- ephemerides and navigation files ----
    // The number of records held; with send they also go to the solver
    // (with the precise orbit blocks of attached SP3 files). The first load
    // after the navigation files changed reads them, the date they give a
    // file that cannot date itself and the files that gave nothing, which
    // the windows show: for a file of the project only the thread that owns
    // the project loads, before any worker runs on the file.
    int LoadEphemerides(bool send, StaticSolverPort* solver);
    // A worker's send: the records held and the precise orbit blocks go to
    // the solver and nothing of the file changes. The number of records
    // held; refusal (when given) says why an attached SP3 file was refused,
    // empty when it was taken or there is none.
    int SendEphemerides(StaticSolverPort* solver, std::string* refusal) const;
    bool GetFirstEphemeris(tag_ServerEphemeris* eph);
    bool GetNextEphemeris(tag_ServerEphemeris* eph);
    bool GetFirstGloEphemeris(tag_TeshGloEphemeris* eph);
    bool GetNextGloEphemeris(tag_TeshGloEphemeris* eph);
    int GetEphemerisCount() const { return static_cast<int>(m_ephemerides.size()); }
    int GetGloEphemerisCount() const { return static_cast<int>(m_gloEphemerides.size()); }
    bool AddNavigationFile(const std::string& path);
    void ClearNavigationFiles();
    // False, nothing changed, when the other file has no navigation file name.
    bool CopyNavigationFilesFrom(const CObsFile& other);
    // The attached navigation files; without any, the files of the
    // reader's own data set.
    bool GetFirstNavFileName(std::string* name);
    bool GetNextNavFileName(std::string* name);
    std::vector<std::string> GetNavFileNames() const;
    bool HasNavigationFile() const { return !GetNavFileNames().empty(); }
    // The navigation files that gave nothing: refused when attached, or
    // without a record at the last load; never this observation file.
    std::vector<std::string> GetUnreadNavFiles() const;
    bool HasPreciseOrbitFile() const;
    // After a load that sent the ephemerides: why the attached SP3 file was
    // refused (its name and the reason), the run then being on broadcast
    // orbits; empty when it was taken or there is none.
    const std::string& GetPreciseOrbitRefusal() const { return m_preciseOrbitRefusal; }

    // ---- solver runs ----
    void FillStationInfo(tag_SolveStation* station) const;
    // Opens a positioning run with this file's station facts and sends the
    // ephemerides the file holds (SendEphemerides); the number sent.
    int OpenSolverRun(const SolveSettings& settings, StaticSolverPort* solver) const;
    void CloseSolverRun(StaticSolverPort* solver);
    int PositionEpoch(CEpoch* epoch, tag_SinglePosition* result, XYZ& approx, StaticSolverPort* solver);
    // A single point position run: 1 a mean position, -1 no epoch solved,
    // 0 no ephemerides. Without a page (the import) it takes at most 20
    // good epochs and replaces a position that is unset or more than 100 m
    // off; with the averaged-coordinates page every epoch goes to the page
    // and the mean to its result.
    int ComputeSinglePointPositions(const SolveSettings& settings, StaticSolverPort* solver,
                                    AveragingPage* page = nullptr);
    // The first satellite that already has a track, else null after the
    // tracks were built.
    CSatellite* BuildSatelliteTracks(const SolveSettings& settings, StaticSolverPort* solver);

    // ---- the observation quality check ----
    // Expected and observed signals per system (quality-system order) and
    // per satellite index. 0, or -1 when the file has no interval; 0 also
    // when cancelled, with the counts gathered so far.
    int AnalyseObservations(QualityCheckContext& context, const SolveSettings& settings, StaticSolverPort* solver,
                            float elevationMaskDeg);
    int GetExpectedCount(int system) const { return m_expectedBySystem.at(static_cast<size_t>(system)); }
    int GetObservedCount(int system) const { return m_observedBySystem.at(static_cast<size_t>(system)); }
    int GetExpectedBySatellite(int satIndex) const { return m_expectedBySatellite.at(static_cast<size_t>(satIndex)); }
    int GetObservedBySatellite(int satIndex) const { return m_observedBySatellite.at(static_cast<size_t>(satIndex)); }

    // ---- the project object's operations ----
    int GetObjectType() const override { return kObjectTypeObsFile; }
    CSatellite* GetSatellite(int index) override { return m_satellites.GetAt(index); }
    int GetSatelliteCount() const override { return m_satellites.GetCount(); }
    void Serialize(platform::Archive& ar) override;
    int FillPropertyGrid(platform::PropertyGrid* grid) override;
    bool OnPropertyChanged(const platform::GridProperty& edited) override;
    // The sheet "观测文件属性" (ObsFileSheet.cpp): 1 on OK.
    int EditProperties(CVestrelDoc* doc) override;
    void FillListRow(CVestrelDoc* doc, int row, platform::ListRows* list, bool rowExists) override;
    void DrawSkyPlot(platform::Canvas* dc, const platform::Rect& rect) override;
    void DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int satellitePosition,
                         double& pixelsPerSecond, int& startTime) override;
    int NextShownSatellite(int position) override;
    int PrevShownSatellite(int position) override;
    int ListShownSatellites(std::vector<SatBandPair>& pairs, std::vector<int>& positions) override;

    // ---- the end of a line (ObsFileLineEnd.cpp); the names, times,
    // position and receiver members above serve it as they stand ----
    const SatelliteList& GetSatelliteList() const override { return m_satellites; }
    int GetFirstEphemerisWeek() const override;
    void CopyNavigationFilesFrom(const LineEndFile& other) override;
    void FillStationInfo(tag_SolveStation& station) const override { FillStationInfo(&station); }
    bool ReadFirstEpoch(tag_StaticEpoch& epoch) override;
    bool ReadNextEpoch(tag_StaticEpoch& epoch) override;
    int StartPairWalk(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) override;
    int ReadNextEpochs(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) override;
    bool PeekEpochAfterPair(tag_StaticEpoch& epoch) override;
    void SubtractGlonassBias(tag_StaticEpoch& epoch) const override;
    void CompactEpoch(tag_StaticEpoch& epoch) const override;

    static const std::vector<std::string>& BrandNames();

private:
    CFileNorvixSD* SdReader() const;
    COORDSYS_PARAM ProjectWgs84() const;
    // A positioning run: the solver record from the settings and this
    // file, then the ephemerides sent (loaded first when they are not yet);
    // the number of records sent.
    struct RunOptions {
        int epochLimit = 0;
        const uint32_t* systemMask = nullptr;
        const double* elevationMaskRad = nullptr;
    };
    void OpenPositioning(const SolveSettings& settings, StaticSolverPort* solver, const RunOptions& options) const;
    int OpenRun(const SolveSettings& settings, StaticSolverPort* solver, const RunOptions& options);
    void AddEpochCounts(const CEpoch& epoch, const tag_SinglePosition& result);
    void DropExcludedSatellites(const QualityCheckContext& context);
    // The pair walk's steps on the pair itself; the callers copy it out
    // (StartPair names the record that goes out as the next epoch).
    int StartPair(int64_t targetMs, const CEpoch*& next);
    int AdvancePair(int64_t targetMs);
    // The walk's next read: the epoch read ahead first, where one is.
    bool ReadPairEpoch(CEpoch* epoch);
    // A file that its reader cannot date by itself takes its date from the
    // ephemerides held, those of its navigation files: its own ephemerides
    // (held where it has no navigation files) already had their say in its
    // reader's dating, which leaves undated a stream whose records cannot be
    // current for its data.
    void TakeDateFromEphemerides();
    bool EphemeridesAreGiven() const { return m_navFiles.GetFileCount() > 0; }
    // The span from the first and last seconds of week and the time between
    // the first and last epoch read (s).
    void MeasureSpan(double readSpanS);
    // True when the kept epochs still stand for the file (else drops them).
    bool ParsedEpochsCurrent();
    // The walk's next kept epoch; false past the last, as the reader's end.
    bool NextParsedEpoch(CEpoch* epoch);
    bool IsShown(const CSatellite& satellite) const;
    void SplitPath(const std::string& path);
    void SerializeLeadingFields(platform::Archive& ar, int schema);
    void SerializeBody(platform::Archive& ar);
    bool ApplyTextProperty(uint32_t id, const std::string& text);

    std::array<int, kQualitySystems> m_expectedBySystem{};
    std::array<int, kQualitySystems> m_observedBySystem{};
    std::vector<int> m_expectedBySatellite;
    std::vector<int> m_observedBySatellite;
    uint32_t m_globalEphemeris = 0;
    CollectPointLog m_points;
    SatelliteList m_satellites;
    BLH m_position;
    std::string m_antennaType = "Unknown";
    int m_antennaHeightMethod = 0;
    double m_measuredAntennaHeight = 0.0;
    double m_antennaHeight = 0.0;
    std::string m_receiverId = "Unknown";
    float m_glonassBias = -71.94f;
    double m_geoidUndulation = kGeoidNotComputed;
    bool m_kinematic = false;
    std::string m_markerName;
    std::string m_fileName;
    std::string m_folder;
    int m_fileType = 0;
    int m_headerCode = 0;
    int m_intervalMs = 0;
    int m_firstDay = 0;
    int m_firstSecond = 0;
    int m_lastSecond = 0;
    int m_spanS = -1;  // measured by the scan; -1: within a week
    int m_brand = kBrandUnknown;
    int m_epochCount = 0;
    std::array<int, 3> m_bandCounts{};
    int m_frequencyClass = 0;
    bool m_ephemeridesLoaded = false;
    std::string m_preciseOrbitRefusal;
    std::vector<std::string> m_unreadNavFiles;  // by the last load
    size_t m_ephemerisCursor = 0;
    size_t m_gloEphemerisCursor = 0;
    std::vector<tag_ServerEphemeris> m_ephemerides;
    std::vector<tag_TeshGloEphemeris> m_gloEphemerides;
    std::unique_ptr<CFileGNSS> m_reader;
    std::unique_ptr<ParsedEpochs> m_parsed;
    // What m_parsed holds, for the import's budget: the import worker asks
    // while another thread's walk may let the epochs go.
    std::atomic<size_t> m_parsedBytes{0};
    // The walk under way reads the kept epochs; the index of its next one.
    bool m_parsedWalk = false;
    size_t m_parsedCursor = 0;
    CObsNavFileSet m_navFiles;
    CEpoch m_pairCurrent;
    CEpoch m_pairNext;
    // The epochs after m_pairNext read ahead (PeekEpochAfterPair), and
    // whether the file ended behind them.
    std::deque<CEpoch> m_pairAhead;
    bool m_pairAheadEnded = false;
    CStation* m_station = nullptr;                  // not owned
    platform::PropertyGrid* m_biasGrid = nullptr;   // the grid that shows the bias entry
    int m_biasItem = 0;                             // its handle in that grid
    int m_notifyCode = 0;
    std::string m_notifyValue;
    const ProjectGeodesy* m_project = nullptr;
    bool m_fileMissing = false;
    std::string m_openNote;
    const CVestrelConfig* m_config = nullptr;
    ObsFileDocument* m_document = nullptr;
};

// Registers the observation file's archive class so that a project file can
// name it (the document calls it with the model's registration).
void RegisterObsFileClasses();
