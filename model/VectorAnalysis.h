// The static baseline analysis without its dialog: the solver's reports of
// every analysed satellite pair in every common epoch of a vector become a
// CSV report per vector, log lines for code values off by whole
// milliseconds and phases near a half cycle, a list of pair epoch counts
// and, per vector, a statistics summary by satellite system. A worker runs
// each vector's solve road in analysis mode, one vector after another, on a
// copy of the vector whose solution the vector takes when the worker's end
// is handled.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Basaltdll.h"

class CMyLine;
class CMyObject;
class CVector;
class StaticSolveRoad;

namespace platform {
class MessageTarget;
}

// What the analysis needs of the project around it.
class VectorAnalysisHost {
public:
    virtual ~VectorAnalysisHost() = default;
    // The project folder, ending in a separator.
    virtual std::string GetProjectFolder() const = 0;
    // One line of the project log.
    virtual void WriteLog(const std::string& text) = 0;
    // An error the user must see (a report that cannot be replaced).
    virtual void ReportError(const std::string& text) = 0;
    // A vector was analysed: the project is modified and its views refresh.
    virtual void OnVectorAnalysed(CVector* vector) = 0;
    // Before a worker analyses the vector, on the analysis's own thread: the
    // worker only reads the vector's files, so what they still have to load
    // loads here.
    virtual void PrepareVector(CVector& vector) = 0;
};

// The statistics of one group of satellite systems.
struct AnalysisSystemStats {
    static constexpr int kSlots = 10;
    int32_t valueCount = 0;
    int32_t count[kSlots] = {};
    double sumSquares[kSlots] = {};
    double largest[kSlots] = {};
};

struct AnalysisPairCount {
    int32_t refSat = 0;
    int32_t sat = 0;
    int32_t epochs = 0;
};

// The text of a record's time in the log lines (week 0, its second of week).
std::string AnalysisTimeText(double secondOfWeek);

class CVectorAnalysis {
public:
    static constexpr int kBlocks = 7;

    explicit CVectorAnalysis(VectorAnalysisHost& host);
    // Waits for the worker: it writes into this object's solve record.
    ~CVectorAnalysis();
    CVectorAnalysis(const CVectorAnalysis&) = delete;
    CVectorAnalysis& operator=(const CVectorAnalysis&) = delete;

    void AddVector(CVector* vector) { m_vectors.push_back(vector); }
    int GetVectorCount() const { return static_cast<int>(m_vectors.size()); }

    // The block of a second satellite's index; -1 for indexes no block counts.
    static int BlockOfSatellite(int satIndex);

    // ---- the run ----
    // Starts the first vector with the road's solver; the window handle
    // (the notify target's) receives the worker's messages. False when a
    // run is going on (also while it stops), without vectors, or when the
    // first report cannot be replaced.
    bool Start(StaticSolveRoad& road, platform::MessageTarget* target, uint32_t notifyHandle);
    // The stop request: the vector under analysis ends early, no more follow.
    void RequestStop();
    bool IsIdle() const { return m_idle; }
    bool IsFinished() const { return m_finished; }
    bool WasCancelled() const { return m_cancelled; }
    // The worker messages: 50101 a vector ended, 50102 a pair record (or,
    // with null, the summary). Always 0.
    intptr_t OnNotify(int code, intptr_t lParam);

    // ---- one record and one summary (the message handlers' work) ----
    void AddPairRecord(const PairAnalysisRecord& record);
    std::string MakeSummary(const std::string& title) const;

    const std::string& GetReportText() const { return m_reportText; }
    const std::string& GetFolderText() const { return m_folderText; }
    const std::string& GetReportPath() const { return m_reportPath; }
    const std::vector<AnalysisPairCount>& GetPairs() const { return m_pairs; }
    const AnalysisSystemStats& GetStats(int block) const { return m_stats[block]; }
    int GetProgress() const { return m_progress; }
    // Sets the report file of a vector (for a record handled outside a run).
    void SetReportPath(const std::string& path) { m_reportPath = path; }

private:
    bool BeginVector();
    void StartWorker();
    void JoinWorker();

    VectorAnalysisHost& m_host;
    StaticSolveRoad* m_road = nullptr;
    std::vector<CVector*> m_vectors;
    int m_index = 0;
    CVector* m_current = nullptr;
    // What the worker analyses in place of m_current.
    std::unique_ptr<CMyLine> m_work;
    std::unique_ptr<tagSOLVEINFO> m_info;
    std::thread m_worker;
    platform::MessageTarget* m_target = nullptr;
    uint32_t m_handle = 0;
    bool m_idle = true;
    bool m_finished = false;
    bool m_cancelled = false;
    std::string m_folderText, m_reportText, m_reportPath, m_title;
    AnalysisSystemStats m_stats[kBlocks];
    std::vector<AnalysisPairCount> m_pairs;
    int m_progress = 0;
};
