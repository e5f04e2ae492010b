// The project document: owns the open project (configuration, observation
// files, vectors, baselines, stations, processing settings, the undo list
// and the per-project settings of reports, exports and the network
// adjustment), stores it in the project file and is the hub through which
// the rest of the program reaches the project's objects. It is headless;
// the windows that show it listen through DocumentListener.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <string>
#include <vector>

#include "document/MapExtentFit.h"
#include "model/KinematicContext.h"
#include "model/MyLine.h"
#include "model/MyObjectSet.h"
#include "model/ProjectGeodesy.h"
#include "obsio/ObsFileServices.h"
#include "processing/BlProcessConfig.h"
#include "processing/Cycle.h"
#include "processing/RouteViewSettings.h"
#include "processing/TrajectoryOutputSettings.h"
#include "reports/ReportSource.h"

class CBaseline;
class ProjectGeodesy;
class CDatumLib;
class AdjustmentRunView;
class CGeodetic;
class CMyLine;
class CObsFile;
class CProjectTemplate;
class CRecord;
class DocumentProgress;
class CStation;
struct TORVIN_DATUM;
class CVector;
class CVestrelConfig;
class CWorkerHandOver;
class DocumentListener;

namespace platform {
class Archive;
}

// One object taken out of its set; undo puts the last group back.
struct CRemoved {
    int32_t index = 0;            // the position the object had in its set
    CMyObject* object = nullptr;  // owned while the record is in the list
    int32_t group = 0;            // the undo step the record belongs to
};

// An output-pane line: 0 information, 1 warning, 2 error.
struct NamedValue {
    int32_t kind = 0;
    std::string text;
};

// The project file's version this program writes; newer ones are refused.
inline constexpr int32_t kProjectFileVersion = 1004;

// Import file types of the import dialog's formats.
inline constexpr int kImportRaw = 1;
inline constexpr int kImportRinex = 2;
inline constexpr int kImportRtcm3 = 5;
inline constexpr int kImportSingleDifference = 14;

// Output-pane texts of the import: a navigation file that gave nothing (its
// path and the reason follow), and a file left without a position (after
// its path).
inline constexpr const char* kNavFileNotReadText = "星历文件未能读取: ";
inline constexpr const char* kNoPositionText =
    "文件中没有测站位置, 也无法单点定位 (没有可用的星历): 站点暂置于 0°N 0°E; "
    "请在\"星历管理\"中为该观测文件选择星历文件, 随即由单点定位求出位置";
// A file whose data carry no date (an RTCM 3 stream without ephemerides,
// or whose ephemerides cannot be current for its data or contradict each
// other; after its path), and the date its navigation files gave it (after
// its path, before its first epoch's time).
inline constexpr const char* kDateUnknownText =
    "文件中没有能确定观测日期的星历, 观测日期未知; 请在\"星历管理\"中为该观测文件选择同一天的星历文件, "
    "随即由星历确定日期";
inline constexpr const char* kDateFromNavigationText = "观测日期由星历文件确定: ";

// The document is the kinematic baselines' and epoch solutions' context
// (route display settings, kinematic threshold, geoid grid), the owner its
// observation files rebuild around after a rename, and the sink of the
// lines its processing changes.
class CVestrelDoc : public KinematicContext, public ObsFileDocument, public LineChangeSink, public ReportSource {
public:
    // One distinct loop of the last loop report.
    struct ClosureRecord {
        int32_t type = 0;
        std::vector<int32_t> vectorIndexes;
    };

    CVestrelDoc();
    ~CVestrelDoc();
    CVestrelDoc(const CVestrelDoc&) = delete;
    CVestrelDoc& operator=(const CVestrelDoc&) = delete;

    // ---- what kinematic baselines and epoch solutions read ----
    const RouteDisplay* GetRouteDisplay() const override;
    double GetKinematicThreshold() const override;
    // The installed "geoid" folder and the project datum's geoid model;
    // empty when the datum names none ("0"). The file need not exist.
    std::string GetGeoidFilePath() const override;

    // ---- the windows ----
    void SetListener(DocumentListener* listener) { m_listener = listener; }
    void UpdateAllViews(int hint, CMyObject* object = nullptr) override;
    // Makes this the active project and has the main frame rebuild its panes.
    void RefreshMainFrame();

    // ---- contents ----
    // Creates each project object that does not exist yet.
    void CreateEmptyContents();
    // Deletes the project objects and the undo list; the processing
    // settings, loops and closure records survive.
    void DeleteContents();
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    // ---- accessors; a missing set counts as empty ----
    CVestrelConfig* GetConfig() const { return m_objects.config.get(); }
    CGeodetic* GetGeodetic() const override { return m_objects.geodetic.get(); }
    CBlProcessConfig* GetBlProcessConfig() const override { return m_processConfig.get(); }
    RouteViewSettings& GetRouteViewSettings() { return m_stored.routeView; }
    CObsFileSet* GetObsFileSet() const { return m_objects.obsFiles.get(); }
    CVectorSet* GetVectorSet() const { return m_objects.vectors.get(); }
    CBaselineSet* GetBaselineSet() const { return m_objects.baselines.get(); }
    CStationSet* GetStationSet() const { return m_objects.stations.get(); }
    int GetObsFileCount() const { return CountOf(m_objects.obsFiles.get()); }
    CObsFile* GetObsFile(int i) const;
    int GetVectorCount() const override { return CountOf(m_objects.vectors.get()); }
    CVector* GetVector(int i) const override;
    int GetBaselineCount() const { return CountOf(m_objects.baselines.get()); }
    // Baselines are lines; the kinematic baseline class refines the type.
    CMyLine* GetBaseline(int i) const;
    int GetStationCount() const override { return CountOf(m_objects.stations.get()); }
    CStation* GetStation(int i) const override;

    std::string GetProjectName() const override { return m_projectName; }
    void SetProjectName(const std::string& name) { m_projectName = name; }
    // The project folder and name without extension: the base of report names.
    std::string GetProjectPathName() const;
    std::string GetLogPath() const { return m_logPath; }
    void SetLogPath(const std::string& path) { m_logPath = path; }
    int32_t GetFileVersion() const { return m_fileVersion; }

    int32_t GetOutputMode() const { return m_stored.trajectoryOutput.outputMode; }
    // The one set of trajectory output choices the reports and exports read.
    const TrajectoryOutputSettings& GetTrajectoryOutputSettings() const { return m_stored.trajectoryOutput; }
    uint32_t GetAdjustReportOption() const override { return m_stored.adjustReportOptions; }
    bool IsConstrained3DOn() const override { return m_stored.constrained3DOn != 0; }
    bool IsConstrained2DOn() const override { return m_stored.constrained2DOn != 0; }
    bool IsHeightFitOn() const override { return m_stored.heightFitOn != 0; }
    int32_t GetConfidenceLevel() const override { return m_stored.confidenceLevel; }
    // "不输出 X 检验 和 T 检验的结果": the report leaves the test tables out.
    bool IsTestOutputSuppressed() const override { return m_suppressTestOutput != 0; }
    // Standard deviations shown or reported are multiplied by this.
    double GetConfidenceFactor() const { return 0.5 * (m_stored.confidenceLevel + 1); }
    void GetRinexOptions(int32_t& version, int32_t& interval, uint32_t& signalMask) const;
    void SetRinexOptions(int32_t version, int32_t interval, uint32_t signalMask);
    // The trajectory export's worker sets the path the Google Earth command reads.
    std::string GetLastKmlPath() const;
    void SetLastKmlPath(const std::string& path);
    // The leap seconds of the project's template in the store; 18 when the
    // store does not know it.
    int GetProjectLeapSeconds(CProjectTemplate& store) const;

    // ---- lookups ----
    // Exact (byte) comparison; -1 / null when none.
    int FindStationIndex(const std::string& name) const override;
    CStation* FindStationByName(const std::string& name) const;
    CMyLine* FindBaselineByName(const std::string& name) const;
    // File name and extension equal, folder and case ignored; null for an empty path.
    CObsFile* FindObsFileByName(const std::string& path) const;
    // Case ignored.
    bool StationNameExists(const std::string& name) const;
    // Name without folder and extension equal, case ignored.
    bool ObsFileNameExists(const std::string& path) const;

    // ---- the undo list ----
    const std::vector<CRemoved>& GetRemovedList() const { return m_removed; }
    // Deletes every object held and every record.
    void ClearRemovedList();

    // ---- the project file ----
    enum class ReadResult { Read, NewerVersion };
    // Writes the project (as version 1004) or reads one. A read of a
    // newer version shows the message and changes nothing; a damaged file
    // throws platform::ArchiveError and changes nothing either. A complete
    // read replaces the project objects and links them.
    ReadResult Serialize(platform::Archive& ar);
    // Saves through a temporary file beside the target that replaces it
    // only when complete; false (the old file intact) when it fails.
    bool SaveProjectFile(const std::string& path);
    // Why the last save failed, as the system says it ("Permission denied").
    const std::string& LastSaveError() const { return m_saveError; }
    // Reads the file; false when it is unreadable, damaged or refused, the
    // open project then unchanged.
    bool OpenProjectFile(const std::string& path);

    // ---- linking the model ----
    // Adds to the set of its type (kept ordered by name), empties the undo
    // list and marks the project modified. Other objects are ignored.
    void AddObject(CMyObject* object);
    // Observation files and stations find each other by marker name; lines
    // find their files by file name and receive the configuration; lines
    // whose files are missing go to the undo list.
    void RelinkObjects();
    // The missing lines between the loaded observation files (each pair
    // tried both ways, at most one vector a pair).
    void BuildLines();
    // A vector between two static files of different titles not yet joined;
    // null otherwise or when the files do not form a line within the limits
    // of the processing settings.
    CVector* CreateVectorFor(CObsFile* a, CObsFile* b);
    // A station named after the file's marker; a taken name is offered
    // made unique for confirmation (declined: null). The caller adds it.
    CStation* CreateStationFor(CObsFile* file);
    // The base name with "_1", "_2" ... appended until no station has it.
    std::string MakeUniqueStationName(const std::string& base) const;
    // A file goes with its lines and its station as one undo step.
    void RemoveObsFile(CObsFile* file);
    void RemoveObsFileOf(CStation* station);
    // Removes a file, line or station by the set holding it; false when none does.
    bool RemoveObject(CMyObject* object);
    // Puts the objects of the last undo step back where they were.
    void Undo();
    void ClearSelection();
    bool HasAcceptedVector() const;
    // Every file's loss-of-lock flag from the processing settings.
    void ApplyReaderFlags();
    // Takes every position holding the line out of its set into one undo step.
    void RemoveVector(CMyObject* vector);
    void RemoveBaseline(CMyObject* baseline);

    // ---- project lifecycle (the framework's slots) ----
    // A new project: every document setting at its default, empty sets.
    bool OnNewDocument();
    // Opens a ".vtj" project file (or, with creatingNew, builds a new
    // project at that path and writes it). False when refused, damaged,
    // declined or when its observation files are missing.
    bool OnOpenDocument(const std::string& path, bool creatingNew = false);
    // Writes the project to the path, which becomes the project folder.
    bool OnSaveDocument(const std::string& path);
    void OnCloseDocument();
    // The path the project was opened from or last saved to.
    std::string GetPathName() const { return m_pathName; }
    void OnUndo();
    bool CanUndo() const { return !m_removed.empty(); }
    // Import is possible once a project folder is known.
    bool CanImport() const;

    // ---- template and time system ----
    // Applies the named template: its datum (the library's first when the
    // template's has gone), time system and display forms; then saves the
    // project. False, nothing changed, when the template or every datum is missing.
    bool ApplyProjectTemplate(const std::string& name, CProjectTemplate& store, CDatumLib& datums);
    // A project just read from its file takes its own template again, but
    // keeps the central meridian it was saved with while it is still on the
    // template's coordinate system: the import's offer sets the meridian of
    // this project alone, and reopening must not take it back. Where the
    // project's file cannot be written the project opens all the same and
    // the output pane says so once.
    bool ApplyOwnTemplateOnOpen(CProjectTemplate& store, CDatumLib& datums);
    // The current leap seconds become the project template's; its time system is installed.
    void ApplyTemplateTimeSystem();
    // After the project properties dialog: the chosen template when another
    // was chosen, then the project's own again when templates were edited;
    // each marks the project modified.
    void ApplyProjectProperties(bool templateChanged, const std::string& chosen, bool templatesEdited);
    // The program-wide libraries the document's commands use (not owned).
    void SetLibraries(CProjectTemplate* templates, CDatumLib* datums, const AntennaHeightRule* antennas);
    // Whether angles and distances are judged with the English limits.
    void SetEnglishUi(bool english) { m_englishUi = english; }

    // ---- output ----
    // An output-pane line (kind 0 information, 1 warning, 2 error); it also
    // goes into the project log.
    void AddOutputMessage(const std::string& text, int kind = 0);

    // ---- background work (the import and the trajectory export) ----
    // Called over and over on the user-interface thread while it waits for
    // a worker of the document: it handles what the worker asks of the
    // windows meanwhile, so that a worker waiting for a window never waits
    // for a thread that waits for it. Without one the thread sleeps.
    void SetWaitHandler(std::function<void()> handler) { m_waitHandler = std::move(handler); }
    // A worker builds its results apart (WorkerHandOver.h) and hands them to
    // the thread that made the document, which alone puts them into the
    // sets. That thread takes them while it waits for the worker, and
    // whenever the wake-up asks it to: a window schedules TakeHandOvers on
    // its event loop there (the wake-up runs on the worker's thread).
    void SetHandOverWakeUp(std::function<void()> wakeUp);
    // Applies the hand-overs waiting (on the document's thread); how many.
    size_t TakeHandOvers();
    // Whether the import or the trajectory export runs.
    bool IsWorking() const { return m_importRunning || m_trajectoryExportRunning; }
    // Waits until neither runs; with stop they are asked to end early first
    // (an import keeps the files it has loaded, with their stations and
    // lines; no question is asked on the way). The sets are consistent again
    // on return: a save, close or new project may follow.
    void FinishWorkers(bool stop);
    // A worker asked to end early: it asks the user nothing more.
    bool IsStopRequested() const { return m_stopWork; }
    // The warnings of this project (missing grid files) reach its output
    // pane and log; the project given up last hands them back to the one
    // that had them before, so they follow whichever project stays open.
    void TakeWarnings();
    void ReleaseWarnings();
    // The text that refuses a command while a worker of the project runs.
    static const char* BusyText();

    // ---- import ----
    void SetImportFiles(std::vector<std::string> paths) { m_importFiles = std::move(paths); }
    const std::vector<std::string>& GetImportFiles() const { return m_importFiles; }
    // Starts the import of the import file list on a worker; the progress
    // (may be null) is the dialog it reports to and that cancels it by closing.
    void StartImport(int importKind, bool kinematic, DocumentProgress* progress);
    // Waits for a running import to end (the wait handler runs meanwhile);
    // true when one ran.
    bool WaitForImport();
    bool IsImporting() const;
    // The map fits itself to the project again at its next paint: new
    // stations or trajectories lie outside the extent it shows.
    void RequestMapRefit() { m_mapRefit = true; }
    bool IsMapRefitRequested() const { return m_mapRefit; }
    // Clears the request; true when it was set.
    bool TakeMapRefitRequest() { return m_mapRefit.exchange(false); }
    // The import itself (the worker's body): 1 at its end, 0 when the
    // progress dialog was closed.
    int ImportWorker();
    // Opens one observation file apart from the project (the caller owns
    // it); null (with its message) when it cannot be, or silently when a
    // file of that name is loaded.
    CObsFile* AddObsFile(const std::string& path, int importKind, bool kinematic, DocumentProgress* progress);
    // On the document's thread: a file the import read joins the project
    // with its station; at the end the lines between all loaded files are
    // built and the windows told.
    void AdoptImportedFile(CObsFile* file);
    void JoinImportedFiles();
    // What the import may still spend on keeping the files' parsed epochs
    // for the first processing (bytes).
    size_t ParsedEpochRoom() const;

    // ---- trajectory export ----
    // Replaces the trajectory output choices (the report settings dialog's OK).
    void SetTrajectoryOutputSettings(const TrajectoryOutputSettings& settings);
    // Exports the trajectory of the baseline focused in the list of that
    // kind on a worker reporting to the progress (may be null); tells the
    // user to select one first when none is focused.
    void OnExportTrajectory(int listKind, DocumentProgress* progress);
    // Starts the export of that baseline on a worker; false when one runs
    // or there is no baseline.
    bool StartTrajectoryExport(CBaseline* baseline, DocumentProgress* progress);
    // Waits for a running export to end (the wait handler runs meanwhile);
    // true when one ran.
    bool WaitForTrajectoryExport();
    // The export itself (the worker's body); returns 1. The written file's
    // path, or empty after a failure, is kept for the caller.
    int TrajectoryExportWorker();
    std::string GetLastTrajectoryExportPath() const { return m_trajectoryExportPath; }

    // Whether the file lies within reach of the project's central meridian
    // (a file without a position always does).
    bool CheckCentralMeridian(const CObsFile* file) const;
    // Names in the output pane the file's navigation files that gave no
    // ephemeris at its last load, each with the reason.
    void ReportUnreadNavFiles(const CObsFile& file);
    // Offers the project the central meridian of the 3-degree zone of the
    // imported data at that longitude (radians).
    void OfferDatumChange(double dataLongitude);
    // More loaded files than this are announced as slow to build lines for.
    static constexpr int kManyFiles = 100;

    // ---- model management (the rest) ----
    CBaseline* CreateBaselineFor(CObsFile* a, CObsFile* b);
    CBaseline* CreateSingleBaseline(CObsFile* file);
    // The file's lines and station are rebuilt after its marker or kind changed.
    void RebuildForObsFile(CObsFile* file);
    void RemoveStation(CObsFile* file) override { RebuildForObsFile(file); }
    // An object's change notification (code 53005: the text is the old marker name).
    void OnObjectRenamed(CMyObject* object, const std::string& text, int code);
    void OnMarkerRenamed(CObsFile* file, const std::string& oldName);
    // A baseline's selected epoch: the record names its baseline.
    void UpdateBaselineRecord(CRecord* record);
    // The sheet of the station focused in the list of that kind (the outlook
    // bar's 站点约束); new known coordinates clear the adjustment results.
    void EditStationKnownCoords(int listKind);
    bool ShareNavFilesFromOthers(CObsFile* file);
    // The ephemeris dialog on the file; its files, when applied to all,
    // become every other file's. Files that had no position get their
    // single point position from them, and their stations and lines anew.
    void EditEphemerisFiles(CObsFile* file);
    void PositionFilesWithoutPosition();
    // Files of `undated` that their navigation files now date are said so,
    // with their stations and lines anew.
    void DateFilesFromNavigation(const std::vector<CObsFile*>& undated);
    // The same for the focused row of the list of that kind.
    void OnEditObsFileNavigation(int listKind);
    // Every observation file readable at its path; missing ones are logged
    // and announced (false).
    bool CheckObsFilesExist();
    // The antenna library's height rule the observation files use.
    const AntennaHeightRule* GetAntennaHeightRule() const { return m_antennas; }

    // ---- processing commands ----
    void OnProcessStatic();
    void ProcessSelectedVectors();
    void OnProcessKinematic();
    void ProcessSelectedBaselines();
    void OnClearSolutions();
    // After the processing settings were edited.
    void OnProcessSettingsChanged();
    bool CanProcessStatic() const { return GetVectorCount() > 0; }
    bool CanProcessKinematic() const { return GetBaselineCount() > 0; }
    bool CanAdjustNetwork() const { return HasAcceptedVector(); }
    void ShowBaselineEpochs(int listKind);
    // The baseline analysis of the valid (or the selected) vectors: the
    // analysis dialog when there is a window, else run here; the summary.
    void OnAnalyseVectors();
    std::string AnalyseSelectedVectors();

    // ---- settings the dialogs write; each marks the project modified ----
    void SetOutputMode(int32_t type);
    int32_t GetReportFormat() const { return m_stored.trajectoryOutput.outputFormat; }
    void SetReportFormat(int32_t format);
    uint32_t GetReportColumns() const { return m_stored.trajectoryOutput.columnMask; }
    void SetReportColumns(uint32_t columns);
    int32_t GetReportHeightType() const { return m_stored.trajectoryOutput.heightType; }
    void SetReportHeightType(int32_t type);
    void SetAdjustReportOption(uint32_t options);
    void SetAdjustmentSwitches(bool constrained3D, bool constrained2D, bool heightFit);
    void SetConfidenceLevel(int32_t level);
    // The free adjustment's scale of every vector's covariance and held station (0 none).
    double GetCovarianceScale() const override { return m_stored.covarianceScale; }
    void SetCovarianceScale(double scale);
    int32_t GetFreeFixedPoint() const { return m_stored.freeFixedPoint; }
    void SetFreeFixedPoint(int32_t station);
    // The process-wide switch of the adjustment settings: clear old results first.
    static bool GetClearPreviousResults();
    static void SetClearPreviousResults(bool on);
    // The route view settings were edited (hint 50060).
    void OnRouteSettingsChanged();
    // "不输出 X 检验 和 T 检验的结果" of the free adjustment page.
    void SetTestOutputSuppressed(bool on);
    // The project datum's central meridian (radians): its text is rewritten,
    // the datum applied and the library record of its name updated.
    void SetCentralMeridian(double radians);
    // The 2D adjustment's and the height fitting's surface model.
    void SetAdjustmentModels(int32_t model2D, int32_t heightModel);
    // The route view settings dialog's OK: its filter is applied to every
    // kinematic baseline's track and the views hear hint 50060.
    void SetRouteViewSettings(const RouteViewSettings& settings);
    // The trajectory report settings dialog's OK: the output choices and the
    // coordinate kind (kept in the route view settings); hint 50060.
    void SetTrajectoryReportSettings(const TrajectoryOutputSettings& settings, int32_t coordinateKind);
    // The configuration's project texts (name, folder, notes) were edited.
    void SetProjectText(const std::string& name, const std::string& folder);

    // ---- exports (files beside the project; each tells the user its path) ----
    // The project's geodesy as the stations and files read it.
    const ProjectGeodesy* GetProjectGeodesy() const;
    bool OnExportCsv();
    bool OnExportKml();
    bool OnExportTxt();
    bool OnExportCrm();
    bool OnExportDxf();
    // The configured KML viewer ("GoogleEarthPath" of the user's settings,
    // read without creating anything); empty for the desktop's default.
    std::string GetGoogleEarthPath() const;
    // Stores a viewer: an absolute path of an executable file, or empty for
    // the desktop's default. False, nothing changed, for anything else.
    bool SetGoogleEarthPath(const std::string& path);
    // Opens a ".kml" file (any case) in the configured viewer or the
    // desktop's default application; false with the reason otherwise.
    bool OpenKmlInViewer(const std::string& path, std::string* error = nullptr) const;

    // ---- HTML reports (written below the open project's "Report/" folder,
    // shown in the report view; the style sheet is "ReportStyle.dat" of the
    // program folder) ----
    // The network adjustment report; false when it could not be written.
    bool OnAdjustmentReport(const std::string& programFolder);
    // The static baseline report of the vector focused in the list of that
    // kind; without one the user is asked to select it first.
    bool ShowFocusedVectorReport(int listKind, const std::string& programFolder);

    // ---- listings (shown in the report view once written) ----
    bool OnBriefResults();
    bool OnDetailedResults();
    bool OnCheckObsFiles();
    std::string BriefResultsPath() const;
    std::string DetailedResultsPath() const;
    std::string ObsFileCheckPath() const;
    // The header every listing starts with (the loop-closure text uses it
    // too), LF line ends; and one rule line.
    std::string MakeListingHeader(const std::string& title) const;
    static std::string ListingRule();
    // The clock of the header's time; the system clock when empty.
    void SetListingClock(std::function<std::time_t()> clock);

    // ---- the network map ----
    // Fits the map extent to the objects and the window (mode 0 fit, 1 keep
    // the scale and re-centre, other pad only); a window without width or
    // height leaves it as it was.
    void FitMapExtent(int left, int top, int right, int bottom, int mode);
    void UpdateScreenPositions(MapDrawFlags flags);
    const ProjectMapExtent& GetMapExtent() const { return m_mapExtent; }
    void SetMapExtent(const ProjectMapExtent& extent) { m_mapExtent = extent; }

    // ---- LineChangeSink: what processing tells the views ----
    void OnObjectChanged(CMyObject* object, int select, int hint) override;
    // ---- the network adjustment (DocumentAdjustment.cpp) ----
    // Asks, then runs the free adjustment and the switched-on constrained
    // 3D, constrained 2D and height-fitting stages, storing the results in
    // the stations, vectors and the geodetic object. Failures are logged
    // and shown ("E%04d: ..."); a singular network changes no position.
    // view: progress, cursor and output pane; null in batch runs.
    void OnNetworkAdjustment(AdjustmentRunView* view);
    // Clears the done values and puts every station back at its approximate position.
    void OnClearAdjustment();
    // A vector's sheet changed its use or its chosen solution (from any
    // view): the free adjustment made with the old one no longer holds.
    void OnVectorUseChanged(CMyObject* vector);

    // ---- loop report results ----
    const std::vector<std::unique_ptr<ClosureRecord>>& GetClosureRecords() const { return m_closureRecords; }
    void AddClosureRecord(std::unique_ptr<ClosureRecord> record);
    void FreeClosureRecords() { m_closureRecords.clear(); }

    // ---- loop closures ----
    // The loops of the last search, in the order found; null outside.
    int GetCycleCount() const { return static_cast<int>(m_cycles.size()); }
    CCycle* GetCycle(int index) const;
    // Names a loop the search keeps after the markers it joins and keeps
    // it while a search runs; outside one the loop is dropped.
    void AddCycle(std::unique_ptr<CCycle> cycle);
    void FreeCycles() { m_cycles.clear(); }
    // The loop search over the vectors selected (argument: see
    // GRAPH::SearchLoops) with its text report; false when the report
    // could not be written.
    bool SearchAndReportLoops(int32_t argument);
    // Drops the loops, selects every vector, searches and tells the views
    // (hint 131).
    void SearchAllLoops();
    // The loop report in the format of the loop settings: the ".isc" text
    // in the report view, or the HTML report in Report/Closure.
    bool ShowClosureReport();
    // Deletes the ".isc" text and the loops and tells the views.
    void ClearLoops();
    std::string LoopReportPath() const { return GetProjectPathName() + ".isc"; }
    const LoopCounters& GetLoopCounters() const { return m_loopCounters; }

private:
    static int CountOf(const CMyObjectSet* set) { return set ? set->GetCount() : 0; }

    // Applies a template; with the project's own datum, the meridian it took
    // keeps. Opening, a save that fails is told in the output pane only.
    bool ApplyTemplate(const std::string& name, CProjectTemplate& store, CDatumLib& datums, const TORVIN_DATUM* own,
                       bool opening);

    // The document's own values that the project file carries, read into
    // a copy first so a damaged file leaves the open project as it was.
    struct StoredSettings {
        RouteViewSettings routeView;
        TrajectoryOutputSettings trajectoryOutput;
        uint32_t adjustReportOptions = 0x7F9F;
        int32_t rinexVersionChoice = 3;
        int32_t rinexIntervalChoice = 0;
        uint32_t rinexSignalMask = 0xFFF;
        int32_t confidenceLevel = 1;
        int32_t constrained3DOn = 1;
        int32_t constrained2DOn = 1;
        int32_t heightFitOn = 1;
        double covarianceScale = 1.0;
        int32_t freeFixedPoint = 0;
    };
    // The project objects that the file carries.
    struct StoredObjects {
        std::unique_ptr<CVestrelConfig> config;
        std::unique_ptr<CGeodetic> geodetic;
        std::unique_ptr<CObsFileSet> obsFiles;
        std::unique_ptr<CVectorSet> vectors;
        std::unique_ptr<CBaselineSet> baselines;
        std::unique_ptr<CStationSet> stations;
        StoredObjects() = default;
        StoredObjects(StoredObjects&&) = default;
        StoredObjects& operator=(StoredObjects&&) = default;
        ~StoredObjects();
    };

    void StoreProject(platform::Archive& ar);
    // Fills the copies from a file of that version (at most 1004).
    static void LoadProject(platform::Archive& ar, int32_t version, StoredSettings& settings,
                            StoredObjects& objects, CBlProcessConfig& processConfig);
    // The document's values, which follow the version in a file of that version.
    static void LoadSettings(platform::Archive& ar, int32_t version, StoredSettings& settings);
    // What the start of a file says of it: every project starts with its
    // version, the document's values of that version and the class tag of
    // its configuration, the first object of every project.
    enum class FileStart { Project, Newer, NotAProject };
    static FileStart JudgeFileStart(std::span<const uint8_t> bytes);
    // The undo group the next removal starts.
    int NextRemovedGroup() const;
    // Takes every position of the set holding the object out into the undo list.
    void TakeOut(CMyObjectSet* set, CMyObject* object, int group);
    // Takes the objects over, deleting the ones held before.
    void AdoptObjects(StoredObjects& objects);

    void RunImportThread();
    // Runs the wait handler (or sleeps a moment) until the flag falls.
    void WaitWhile(const std::atomic<bool>& running);
    // Waits so for a worker and joins it; true when one ran.
    bool JoinWorker(std::thread& worker, const std::atomic<bool>& running);
    // Tells the user while a worker runs beside the caller (true: the
    // command is refused).
    bool RefusedWhileWorking() const;
    // Runs the lines through the processing dialog (or headless), then lets
    // their files' parsed epochs go.
    void RunProcessing(const std::vector<CMyLine*>& lines);
    void RunProcessingHere(const std::vector<CMyLine*>& lines);
    int MarkValidLines(CMyObjectSet* set, bool logInvalid);
    bool WriteResultsListing(bool detailed);

    StoredSettings m_stored;
    std::string m_pathName;
    std::vector<std::string> m_importFiles;
    int32_t m_importKind = kImportRinex;
    int32_t m_importKinematic = 0;
    DocumentProgress* m_progress = nullptr;  // not owned
    std::thread m_import;
    std::atomic<bool> m_importRunning{false};
    std::atomic<bool> m_mapRefit{false};
    std::string m_saveError;
    std::thread m_trajectoryExport;
    std::atomic<bool> m_trajectoryExportRunning{false};
    std::atomic<bool> m_stopWork{false};
    std::function<void()> m_waitHandler;
    std::unique_ptr<CWorkerHandOver> m_handOver;
    CBaseline* m_exportBaseline = nullptr;               // not owned
    DocumentProgress* m_exportProgress = nullptr;        // not owned
    std::string m_trajectoryExportPath;
    CProjectTemplate* m_templates = nullptr;  // not owned
    CDatumLib* m_datums = nullptr;            // not owned
    const AntennaHeightRule* m_antennas = nullptr;  // not owned
    bool m_englishUi = false;
    std::unique_ptr<ProjectGeodesy> m_geodesy;
    std::function<std::time_t()> m_listingClock;
    ProjectMapExtent m_mapExtent;
    std::string m_logPath;
    int32_t m_suppressTestOutput = 0;
    int32_t m_imported = 0;
    LoopCounters m_loopCounters;  // of the last loop search
    std::vector<CRemoved> m_removed;
    int32_t m_fileVersion = kProjectFileVersion;
    std::string m_googleEarthPath;
    mutable std::mutex m_lastKmlMutex;  // guards m_lastKmlPath
    std::string m_lastKmlPath;
    int32_t m_keepFoundLoops = 0;
    std::vector<std::unique_ptr<ClosureRecord>> m_closureRecords;
    // Not stored in the project file: every search builds them again. They
    // refer to vectors of the vector set and go whenever a vector does.
    std::vector<std::unique_ptr<CCycle>> m_cycles;
    StoredObjects m_objects;
    std::unique_ptr<CBlProcessConfig> m_processConfig;
    // The route display handed out by GetRouteDisplay, refreshed from the
    // route view settings on every call.
    mutable RouteDisplay m_routeDisplay;
    std::string m_projectName;

    bool m_modified = false;
    DocumentListener* m_listener = nullptr;  // not owned
};
