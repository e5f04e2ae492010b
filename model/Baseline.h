// The kinematic baseline: a line from a base occupation to a rover
// occupation solved epoch by epoch by the kinematic solver. Its result is a
// trajectory: the track of epoch solutions, the residual series of the line,
// counts by solution type and the rover's collected (stop-and-go) points
// with the epochs that belong to them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/CollectPointLog.h"
#include "model/KinematicEpochSolution.h"
#include "model/MyLine.h"
#include "model/RecordTrack.h"

class CRecord;
class KinematicContext;
struct RouteDisplay;

class CBaseline;

// What a kinematic baseline's solve needs of the processing layer, which
// sits above the model: the processing settings' kinematic part of the
// solve record, and the kinematic driver that walks the baseline's epochs
// through the kinematic solver and hands each solved epoch back to
// AddSolutionRecord. The program's processing road implements it beside
// the static one, so the one road the processing dialog hands to every
// line reaches both solvers.
class KinematicSolveRoad {
public:
    virtual ~KinematicSolveRoad() = default;
    virtual void FillKinematicSolveInfo(tagSOLVEINFO& info) = 0;
    // Failures and cancels are reported to the progress window, never thrown.
    virtual void RunKinematic(CBaseline& line, tagSOLVEINFO& info, CVestrelDoc* doc) = 0;
};

// Baseline kinds.
inline constexpr int kBaselineTwoFiles = 0;
inline constexpr int kBaselineSingleFile = 1;
inline constexpr int kBaselineStopAndGo = 2;

class CBaseline : public CMyLine {
    VESTREL_DECLARE_SERIAL(CBaseline)

public:
    CBaseline();
    ~CBaseline() override;

    // ---- forming ----
    // A baseline on one file: both ends are that file.
    bool AttachFile(LineEndFile* file, int minMinutes, double maxLengthKm, CVestrelConfig* config);
    void UpdateScreenPoints(const CStation* station);

    // ---- results intake (the processing worker) ----
    // One solved epoch. An epoch at the time of the last record refills it.
    void AddSolutionRecord(XYZ base, const KinematicEpochSolution* solution, const KinematicContext* context);
    // The base position a post-processing run read from the start file's
    // messages: the start file's station takes it with the solution.
    void SetRunBasePosition(const BLH& position) { m_runBasePosition = position; }
    // Adds the values other than -32768 of count satellites to the residual
    // with the band code; the number added.
    int AddResidualValues(CResidual* residual, int count, const int16_t* satIds, int band, const int16_t* values);
    // The points take the track's epochs at their end times, interpolated
    // where no epoch falls on one (AttachTrackEpochs, the one rule of the
    // stop-and-go rover and the photo and camera event matching).
    void BuildCollectPoints(CollectPointLog* points);
    // Points copied from the rover file take every epoch within their span
    // whose RMS does not exceed maxRms.
    void AssignRecordsToPoints(double maxRms, CollectPointLog* points);
    void CopyEndFilePoints(CollectPointLog* points) const;
    bool EndFileHasPoints() const;
    // Completion with the processing context (threshold); sink may be null.
    void CompleteSolution(const KinematicContext* context, LineChangeSink* sink);

    // ---- large results ----
    // True when a run over the window at the interval (ms; 9999 and above
    // count as 1000) would give more than 100000 epochs: the caller then
    // asks, before the run, for a file to take them instead of the track.
    bool NeedsExportFile(int intervalMs) const;
    // The file the user chose, on the user-interface thread before the run,
    // for the epochs of a large run; empty when there is none.
    void SetExportPath(const std::string& path) { m_exportPath = path; }
    // The large-result decision at the start of a run: a file left open is
    // closed; a run of more epochs than the track should hold opens the
    // chosen file (the epochs stay in the track when there is none or it
    // cannot be created). The chosen path serves one run.
    void PrepareLargeExport(int intervalMs);
    // Opens the file for the epochs of the next run and writes its header
    // line; false (no file open) when it cannot be created.
    bool OpenExportFile(const std::string& path);
    bool IsExporting() const { return m_export != nullptr; }

    // ---- the track ----
    int GetRecordCount() const { return m_track.GetCount(1); }
    CRecord* GetRecord(int index) const { return m_track.GetRecord(1, index); }
    int GetRecordCountOf(int selector) const { return m_track.GetCount(selector); }
    CRecord* GetTrackRecord(int selector, int index) const { return m_track.GetRecord(selector, index); }
    int IndexOfRecord(const CRecord* record) const { return m_track.IndexOf(record); }
    // The record's former index, -1 when the track does not hold it.
    int DeleteRecord(CRecord* record);
    int BuildDisplayIndex(const KinematicContext& context);
    void ApplyTrackFilter(int filterType, double value) { m_track.ApplyFilter(filterType, value); }
    void RemoveTrackRecords(int selector, const std::vector<int>& indexes);
    void SetDisplayStyle(const RouteDisplay* settings) { m_display = settings; }
    const RouteDisplay* GetDisplayStyle() const { return m_display; }
    CollectPointLog& GetCollectPoints() { return m_points; }

    // ---- state ----
    int GetKind() const { return m_kind; }
    bool IsSolved() const { return m_solved != 0; }
    int GetExportedCount() const { return m_exportedCount; }
    int GetTotalCount() const { return m_total; }
    int GetFixedCount() const { return m_fixed; }
    int GetWideLaneCount() const { return m_wideLane; }
    int GetExtraWideLaneCount() const { return m_extraWideLane; }
    int GetFloatCount() const { return m_float; }
    int GetOtherCount() const { return m_other; }
    // The file of the run's raw-message copy: "<start title>-<end
    // title>.bin" in the project folder, the name one path component. None
    // when the titles cannot make a safe name inside the folder.
    std::optional<std::filesystem::path> GetDiffFileName(const std::string& projectFolder) const;
    // The next message of the start file's single-difference reader: its
    // id, -1 at the end and for files of any other type.
    int ReadStartSdMessage();

    // ---- virtual operations ----
    void Serialize(platform::Archive& ar) override;
    int FillPropertyGrid(platform::PropertyGrid* grid) override;
    int GetObjectType() const override;
    // The RMS of the fixed epochs over the window; nothing in a rectangle
    // under 61 pixels high.
    void DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int option, double& pixelsPerSecond,
                         int& startTime) override;
    bool GetMapExtent(int flags, MapExtent* extent) override;
    void UpdateScreenPos(MapTransform transform) override;
    // Nothing before the baseline is solved; then the arrow from the base,
    // the trajectory as the display settings ask and the collected points.
    void DrawOnMap(platform::Canvas* dc, MapDrawFlags flags, bool highlight, CVestrelDoc* doc) override;
    void FillListRow(CVestrelDoc* doc, int row, platform::ListRows* list, bool rowExists) override;
    int IsDrawnFor(MapDrawFlags flags) const override;
    bool Attach(LineEndFile* start, LineEndFile* end, int minMinutes, double maxLengthKm,
                CVestrelConfig* config) override;
    void SetEndsAndConfig(LineEndFile* start, LineEndFile* end, CVestrelConfig* config) override;
    void Solve(StaticSolveRoad* road, CVestrelDoc* doc, tagSOLVEINFO* info) override;
    // The completion with the context of the document the run was solved
    // for; without one the threshold is 3.0 m.
    void OnSolved(LineChangeSink* sink) override;
    // The copy takes the file chosen for a large run's epochs.
    std::unique_ptr<CMyLine> MakeWorkCopy() const override;
    // Also the track, the counts, a large run's open file and the base
    // position of a post-processing run; the points start anew from the
    // rover file's, as a solve starts them.
    void TakeSolution(CMyLine& solved) override;
    void ClearSolution() override;
    // Epochs of a completed run, in memory or written to a large run's file.
    bool HasSolution() const override { return m_solved != 0 && (GetRecordCount() > 0 || m_exportedCount > 0); }
    bool FillSolveInfoFor(tagSOLVEINFO& info) override;
    bool GetEpochPair(int intervalMs, const tag_StaticEpoch& end, const tag_StaticEpoch& startBefore,
                      const tag_StaticEpoch& startAfter, int64_t& nextAllowedMs, tag_StaticEpoch& start) override;

private:
    BLH StartStationPosition(bool* has) const;
    void DrawBaseArrow(platform::Canvas* dc) const;
    void CountExported(const CRecord& record);
    void WriteExportRow(const CRecord& record, double rmsLimit);
    void CloseExportFile();
    void GiveRecord(CCollectPoint& point, CRecord* record) const;
    // Epochs the track deletes leave the collected points first.
    void ForgetInPoints(const CRecord* record);
    void ForgetAllPointRecords();

    int32_t m_exportedCount = 0;
    int32_t m_total = 0;
    int32_t m_fixed = 0;
    int32_t m_wideLane = 0;
    int32_t m_extraWideLane = 0;
    int32_t m_float = 0;
    int32_t m_other = 0;
    CollectPointLog m_points;
    std::FILE* m_export = nullptr;  // owned; open while a large result is written
    int32_t m_solved = 0;
    int32_t m_kind = kBaselineTwoFiles;
    RecordTrack m_track;
    const RouteDisplay* m_display = nullptr;  // not owned
    std::string m_exportPath;                 // chosen for the next large run
    // The document's context of the running solve, for its completion.
    const KinematicContext* m_runContext = nullptr;
    std::optional<BLH> m_runBasePosition;
};
