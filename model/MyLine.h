// The common base of the two kinds of line a project processes, the static
// vector and the kinematic baseline: the two observation files it joins,
// their common time window, the satellites both track, the residuals of the
// last solution, the walk over the common epochs that feeds every solver,
// the line's part of the solver settings record and its archive block.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Basaltdll.h"
#include "model/MyObject.h"

class CResidual;
class CStation;
class CVestrelConfig;
class LineEndFile;
class StaticSolveRoad;

namespace platform {
class Archive;
}

// How a line that was processed tells the document's views and the main
// frame's panes; the document implements it.
class LineChangeSink {
public:
    virtual ~LineChangeSink() = default;
    virtual void UpdateAllViews(int hint, CMyObject* object) = 0;
    virtual void OnObjectChanged(CMyObject* object, int select, int hint) = 0;
};

// The satellite-band word of a residual series: satellite index in the high
// byte, band code (106 L1, 107 L2, 108 L5, 109 ionosphere) in the low byte.
inline uint16_t SatelliteBandWord(int satIndex, int band) {
    return static_cast<uint16_t>(satIndex * 256 + band);
}

// The system-mask bits of the solver settings record.
inline constexpr uint32_t kMaskGps = 0x80000000u;
inline constexpr uint32_t kMaskBds = 0x00800000u;
inline constexpr uint32_t kMaskGlonass = 0x00008000u;
inline constexpr uint32_t kMaskGalileo = 0x00000080u;
inline constexpr uint32_t kMaskAllSystems = 0x80808080u;

class CMyLine : public CMyObject {
    VESTREL_DECLARE_DYNAMIC(CMyLine)

public:
    CMyLine();
    ~CMyLine() override;

    // The 32-bit handle value by which the solver settings record names
    // the line, and the line of a handle value (null when none is alive).
    uint32_t GetHandle() const { return m_handle; }
    static CMyLine* FromHandle(uint32_t handle);

    // ---- forming the line ----
    // Checks the two files against the limits and sets the common window;
    // false when the days lie more than 3 apart, the window is shorter than
    // the minimum minutes or the files lie further apart than the maximum.
    bool Create(LineEndFile* start, LineEndFile* end, int minMinutes, double maxLengthKm, CVestrelConfig* config);
    void SetEnds(LineEndFile* start, LineEndFile* end) { m_startFile = start; m_endFile = end; }
    // Exchanges the two ends with their paths and screen points.
    void ExchangeEnds();
    void SetConfig(CVestrelConfig* config) { m_config = config; }
    CVestrelConfig* GetConfig() const { return m_config; }
    // The start screen point from the station's; (0, 0) without one.
    void SetStartPoint(const CStation* station);
    void SetEndPoint(const CStation* station);
    void SetEndScreenPoint(int x, int y) { m_endX = x; m_endY = y; }
    void GetStartPoint(int& x, int& y) const { x = m_startX; y = m_startY; }
    void GetEndPoint(int& x, int& y) const { x = m_endX; y = m_endY; }

    // ---- the ends ----
    LineEndFile* GetStartFile() const { return m_startFile; }
    LineEndFile* GetEndFile() const { return m_endFile; }
    std::string GetStartFilePath() const { return m_startPath; }
    std::string GetEndFilePath() const { return m_endPath; }
    std::string GetStartFileTitle() const;
    std::string GetEndFileTitle() const;
    std::string GetStartMarkerName() const;
    std::string GetEndMarkerName() const;
    // "start title-end title"
    std::string GetFileTitlePair() const;
    // "start marker->end marker"
    std::string GetMarkerPair() const;
    std::string GetInvalidMessage() const;
    // The line's report file below the project folder.
    std::string GetReportPath(const std::string& projectFolder) const;

    // ---- the common window (seconds on the start file's week scale) ----
    int GetStartTime() const { return m_windowStart; }
    int GetEndTime() const { return m_windowEnd; }
    int GetDuration() const;
    int GetStartWeek() const;

    // ---- satellites and residuals ----
    void CountSatellitesBySystem(int& gps, int& glonass, int& bds, int& galileo) const;
    bool ShareNavigationFiles();
    void BuildCommonSatellites(const LineEndFile& start, const LineEndFile& end);
    void BuildFileSatellites(const LineEndFile& file);
    void AddSatelliteBand(uint16_t word);
    void AddResidual(CResidual* residual);
    void ClearResiduals();
    void ClearSatelliteTracking();
    int GetSatelliteIds(uint16_t* ids, int capacity) const;
    const std::vector<uint16_t>& GetSatelliteBands() const { return m_bands; }
    const std::vector<CResidual*>& GetResiduals() const { return m_residuals; }
    int GetResultRecordCount() const { return m_resultRecordCount; }
    void SetResultRecordCount(int count) { m_resultRecordCount = count; }
    int GetChosenSolutionFlag() const { return m_chosenFlag; }
    void SetChosenSolutionFlag(int flag) { m_chosenFlag = flag; }
    int GetChosenSolutionType() const { return m_chosenType; }
    void SetChosenSolutionType(int type) { m_chosenType = type; }
    uint32_t GetSystemMask() const { return m_systemMask; }
    void SetSystemMask(uint32_t mask) { m_systemMask = mask; }
    // Limits the epoch walk to the seconds of week [first, last].
    void SetWindowFilter(bool on, int firstSecond, int lastSecond);

    // ---- solving ----
    // The line's part of the solver settings record after the processing
    // settings filled theirs; the report path names the line's report.
    bool FillSolveInfo(tagSOLVEINFO& info, const std::string& projectFolder);
    // The walk over the common epochs: the end file leads, the start file
    // follows. False when the walk has no (further) pair.
    bool FirstCommonEpoch(int intervalMs, tag_StaticEpoch& start, tag_StaticEpoch& end);
    bool NextCommonEpoch(tag_StaticEpoch& start, tag_StaticEpoch& end);
    // The start file's epoch after the end epoch of the last pair the walk
    // gave, filtered as that pair's start epoch was; null where that start
    // epoch is of the end's own instant or the start file holds no later
    // epoch.
    const tag_StaticEpoch* FollowingStartEpoch() const { return m_hasFollowing ? &m_startFollowing : nullptr; }
    // The start file's epoch after that following one, filtered as it is;
    // null without a following epoch or a later one.
    const tag_StaticEpoch* SecondFollowingStartEpoch();
    // Sets the index of every satellite the line does not use to 0, then
    // compacts the epoch through the file it came from.
    void FilterEpochSatellites(tag_StaticEpoch& epoch, uint32_t systemMask, const LineEndFile& file) const;
    // A run refuses the line it solves when a file it reads cannot be read,
    // or went away or changed while it was read: whatever that run left
    // stands for no file the surveyor has, and the line in the project
    // keeps the solution it had.
    void RefuseRun() { m_runRefused = true; }
    bool IsRunRefused() const { return m_runRefused; }
    // A run the user stopped before it finished (the drivers saw the cancel
    // word, or the solve's automatic retry was never run): what it left is
    // less than a solve of the line, and a line that holds a solution of an
    // earlier run keeps that one.
    void StopRun() { m_runStopped = true; }
    bool IsRunStopped() const { return m_runStopped; }
    // Whether this line takes the solution of its work copy's run: not when
    // that run was refused, nor when it was stopped while this line holds a
    // solution.
    bool TakesRunOf(const CMyLine& copy) const {
        return !copy.IsRunRefused() && !(copy.IsRunStopped() && HasSolution());
    }

    // ---- archive and property grid ----
    void SerializeCommon(platform::Archive& ar, int schema);
    int AddEndsToPropertyGrid(platform::PropertyGrid* grid) const;

    // ---- virtual operations of the base ----
    CSatellite* GetSatellite(int index) override;
    int GetSatelliteCount() const override;
    bool IsLine() const override;
    int NextShownSatellite(int position) override;
    int PrevShownSatellite(int position) override;
    int ListShownSatellites(std::vector<SatBandPair>& pairs, std::vector<int>& positions) override;

    // ---- the operations each kind of line implements ----
    virtual bool Attach(LineEndFile* start, LineEndFile* end, int minMinutes, double maxLengthKm,
                        CVestrelConfig* config) = 0;
    virtual void SetEndsAndConfig(LineEndFile* start, LineEndFile* end, CVestrelConfig* config) = 0;
    virtual void Solve(StaticSolveRoad* road, CVestrelDoc* doc, tagSOLVEINFO* info) = 0;
    virtual void OnSolved(LineChangeSink* sink) = 0;
    // A processing worker never solves a line of the project: it solves this
    // copy, a line of the same kind on the same files with the same
    // satellites, excluded spans and settings but no solution, which no set
    // holds and no window reads.
    virtual std::unique_ptr<CMyLine> MakeWorkCopy() const = 0;
    // On the user-interface thread, once the worker has ended: the copy's
    // solution (whatever the run left, nothing after a failure) replaces
    // this line's; the copy is left without one. A refused copy, or one
    // stopped while this line holds a solution, is not taken (TakesRunOf).
    virtual void TakeSolution(CMyLine& solved) = 0;
    virtual void ClearSolution() = 0;
    // The line holds a solution: a static vector a result row, a kinematic
    // baseline the epochs of a run.
    virtual bool HasSolution() const = 0;
    virtual bool FillSolveInfoFor(tagSOLVEINFO& info) = 0;
    // Chooses the start epoch that goes with the end epoch, sets the next
    // allowed time (ms), and answers whether the pair is used.
    virtual bool GetEpochPair(int intervalMs, const tag_StaticEpoch& end, const tag_StaticEpoch& startBefore,
                              const tag_StaticEpoch& startAfter, int64_t& nextAllowedMs,
                              tag_StaticEpoch& start) = 0;

protected:
    // 1 when the configuration shows the system of the word's satellite.
    bool IsWordShown(uint16_t word) const;
    // What a solve of the line starts from, onto a new line of its kind:
    // the ends with their paths, the name, the configuration, the common
    // window, the chosen solution and the satellites with the spans the user
    // excluded.
    void CopySolveStateTo(CMyLine& copy) const;
    // The residual series, their bands and count, and the satellites' usage
    // of the solved copy's run.
    void TakeLineSolution(CMyLine& solved);
    // The list-row columns every line shares: number, start and end file
    // names and duration; a new row gets this line as its data and the
    // image. Returns the row the remaining columns go to.
    int FillLineListColumns(int row, platform::ListRows* list, bool rowExists, int image);

private:
    void AddSatellite(CSatellite* satellite);
    void RebuildSatelliteMap();
    bool ReadNextEndEpoch();
    // True when the interval admits the end epoch at t: it lies within the
    // tolerance of an instant of the interval, and the end file's next
    // epoch does not lie nearer that instant (a file faster than 40 Hz has
    // several epochs that close to it).
    bool IsEndEpochOnInterval(int64_t t);
    // Brackets the time in the start file (its answers, LineEndFile); a
    // time before the file's first epoch or after its last is found there
    // when that epoch is the same instant, which then stands on both sides.
    int BracketInStartFile(int64_t timeMs);
    // Keeps the start file's epoch after the end's time (endMs) when the
    // pair's start epoch is an older one.
    void KeepFollowingStartEpoch(int64_t endMs, const tag_StaticEpoch& start);

    std::vector<uint16_t> m_bands;           // sorted, no duplicates
    std::vector<CResidual*> m_residuals;     // owned
    std::vector<CSatellite*> m_satellites;   // owned
    int32_t m_resultRecordCount = 0;
    int32_t m_windowStart = 0;
    int32_t m_windowEnd = 0;
    int32_t m_chosenFlag = 0;
    int32_t m_chosenType = -1;
    int32_t m_endX = 0;
    int32_t m_endY = 0;
    int32_t m_startX = 0;
    int32_t m_startY = 0;
    std::string m_startPath;
    std::string m_endPath;
    CVestrelConfig* m_config = nullptr;      // not owned
    uint32_t m_systemMask = kMaskAllSystems;
    int32_t m_windowFilterOn = 0;
    int32_t m_windowFirst = 0;
    int32_t m_windowLast = 0;
    LineEndFile* m_startFile = nullptr;      // not owned
    LineEndFile* m_endFile = nullptr;        // not owned
    int64_t m_nextAllowedMs = 0;
    int32_t m_intervalMs = 0;
    bool m_endHasData = false;
    tag_StaticEpoch m_endEpoch{};
    // The end file's epoch after m_endEpoch, once read ahead.
    bool m_endAheadRead = false;
    bool m_endAheadHasData = false;
    tag_StaticEpoch m_endAhead{};
    std::map<int, CSatellite*> m_satelliteMap;  // satellite index -> entry of m_satellites
    tag_StaticEpoch m_startCurrent{};        // the start file's pair during a walk
    tag_StaticEpoch m_startNext{};
    bool m_hasFollowing = false;
    tag_StaticEpoch m_startFollowing{};
    // The start file's epoch after m_startFollowing, once asked for.
    bool m_secondFollowingRead = false;
    bool m_hasSecondFollowing = false;
    tag_StaticEpoch m_startSecondFollowing{};
    uint32_t m_handle = 0;
    bool m_runRefused = false;
    bool m_runStopped = false;
};
