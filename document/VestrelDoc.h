// The project document: owns the open project (configuration, observation
// files, vectors, baselines, stations, processing settings, the undo list
// and the per-project settings of reports, exports and the network
// adjustment), stores it in the project file and is the hub through which
// the rest of the program reaches the project's objects. It is headless;
// the windows that show it listen through DocumentListener.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/MyObjectSet.h"
#include "processing/BlProcessConfig.h"
#include "model/KinematicContext.h"
#include "processing/RouteViewSettings.h"
#include "processing/TrajectoryOutputSettings.h"

class AdjustmentRunView;
class CGeodetic;
class CMyLine;
class CObsFile;
class CProjectTemplate;
class CStation;
class CVector;
class CVestrelConfig;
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

// The document is the kinematic baselines' and epoch solutions' context:
// its route display settings, kinematic threshold and geoid grid.
class CVestrelDoc : public KinematicContext {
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
    void UpdateAllViews(int hint, CMyObject* object = nullptr);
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
    CGeodetic* GetGeodetic() const { return m_objects.geodetic.get(); }
    CBlProcessConfig* GetBlProcessConfig() const { return m_processConfig.get(); }
    RouteViewSettings& GetRouteViewSettings() { return m_stored.routeView; }
    CObsFileSet* GetObsFileSet() const { return m_objects.obsFiles.get(); }
    CVectorSet* GetVectorSet() const { return m_objects.vectors.get(); }
    CBaselineSet* GetBaselineSet() const { return m_objects.baselines.get(); }
    CStationSet* GetStationSet() const { return m_objects.stations.get(); }
    int GetObsFileCount() const { return CountOf(m_objects.obsFiles.get()); }
    CObsFile* GetObsFile(int i) const;
    int GetVectorCount() const { return CountOf(m_objects.vectors.get()); }
    CVector* GetVector(int i) const;
    int GetBaselineCount() const { return CountOf(m_objects.baselines.get()); }
    // Baselines are lines; the kinematic baseline class refines the type.
    CMyLine* GetBaseline(int i) const;
    int GetStationCount() const { return CountOf(m_objects.stations.get()); }
    CStation* GetStation(int i) const;

    std::string GetProjectName() const { return m_projectName; }
    void SetProjectName(const std::string& name) { m_projectName = name; }
    // The project folder and name without extension: the base of report names.
    std::string GetProjectPathName() const;
    std::string GetLogPath() const { return m_logPath; }
    void SetLogPath(const std::string& path) { m_logPath = path; }
    int32_t GetFileVersion() const { return m_fileVersion; }

    int32_t GetOutputMode() const { return m_stored.trajectoryOutput.outputMode; }
    // The one set of trajectory output choices the reports and exports read.
    const TrajectoryOutputSettings& GetTrajectoryOutputSettings() const { return m_stored.trajectoryOutput; }
    uint32_t GetAdjustReportOption() const { return m_stored.adjustReportOptions; }
    bool IsConstrained3DOn() const { return m_stored.constrained3DOn != 0; }
    bool IsConstrained2DOn() const { return m_stored.constrained2DOn != 0; }
    bool IsHeightFitOn() const { return m_stored.heightFitOn != 0; }
    int32_t GetConfidenceLevel() const { return m_stored.confidenceLevel; }
    // The free adjustment's scale of every vector's covariance and held station (0 none).
    double GetCovarianceScale() const { return m_stored.covarianceScale; }
    int32_t GetFreeFixedPoint() const { return m_stored.freeFixedPoint; }
    // "不输出 X 检验 和 T 检验的结果": the report leaves the test tables out.
    bool IsTestOutputSuppressed() const { return m_suppressTestOutput != 0; }
    // Standard deviations shown or reported are multiplied by this.
    double GetConfidenceFactor() const { return 0.5 * (m_stored.confidenceLevel + 1); }
    void GetRinexOptions(int32_t& version, int32_t& interval, uint32_t& signalMask) const;
    void SetRinexOptions(int32_t version, int32_t interval, uint32_t signalMask);
    std::string GetLastKmlPath() const { return m_lastKmlPath; }
    void SetLastKmlPath(const std::string& path) { m_lastKmlPath = path; }
    // The leap seconds of the project's template in the store; 18 when the
    // store does not know it.
    int GetProjectLeapSeconds(CProjectTemplate& store) const;

    // ---- lookups ----
    // Exact (byte) comparison; -1 / null when none.
    int FindStationIndex(const std::string& name) const;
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

    // ---- the network adjustment (DocumentAdjustment.cpp) ----
    // Asks, then runs the free adjustment and the switched-on constrained
    // 3D, constrained 2D and height-fitting stages, storing the results in
    // the stations, vectors and the geodetic object. Failures are logged
    // and shown ("E%04d: ..."); a singular network changes no position.
    // view: progress, cursor and output pane; null in batch runs.
    void OnNetworkAdjustment(AdjustmentRunView* view);
    // Clears the done values and puts every station back at its approximate position.
    void OnClearAdjustment();

    // ---- loop report results ----
    const std::vector<std::unique_ptr<ClosureRecord>>& GetClosureRecords() const { return m_closureRecords; }
    void AddClosureRecord(std::unique_ptr<ClosureRecord> record);
    void FreeClosureRecords() { m_closureRecords.clear(); }

private:
    static int CountOf(const CMyObjectSet* set) { return set ? set->GetCount() : 0; }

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
    // The undo group the next removal starts.
    int NextRemovedGroup() const;
    // Takes every position of the set holding the object out into the undo list.
    void TakeOut(CMyObjectSet* set, CMyObject* object, int group);
    // Takes the objects over, deleting the ones held before.
    void AdoptObjects(StoredObjects& objects);

    StoredSettings m_stored;
    std::string m_logPath;
    int32_t m_suppressTestOutput = 0;
    int32_t m_imported = 0;
    int32_t m_largestLoop = 0;
    int32_t m_loopsReported = 0;
    int32_t m_loopsPassed = 0;
    int32_t m_loopsFailed = 0;
    std::vector<CRemoved> m_removed;
    int32_t m_fileVersion = kProjectFileVersion;
    std::string m_googleEarthPath;
    std::string m_lastKmlPath;
    int32_t m_keepFoundLoops = 0;
    std::vector<std::unique_ptr<ClosureRecord>> m_closureRecords;
    StoredObjects m_objects;
    std::unique_ptr<CBlProcessConfig> m_processConfig;
    // The route display handed out by GetRouteDisplay, refreshed from the
    // route view settings on every call.
    mutable RouteDisplay m_routeDisplay;
    std::string m_projectName;

    bool m_modified = false;
    DocumentListener* m_listener = nullptr;  // not owned
};
