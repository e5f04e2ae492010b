// The observation quality analysis without its window: one worker thread
// analyses the chosen observation files one after the other (the file's
// own analysis, then the statistics), appends each file's block to the
// result list and writes its HTML report. The dialog reads a snapshot of
// the run when the worker asks it to refresh, and can ask the run to stop.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "obsio/ObsFileServices.h"
#include "platform/MessageTarget.h"
#include "tools/quality/ObsQualityStats.h"
#include "tools/quality/QualityReport.h"

class CObsFile;

// The worker's messages, sent (the worker waits), no arguments: refresh the
// controls from Snapshot(); the run ended normally; the run was stopped
// (the dialog closes).
inline constexpr uint32_t kMsgAnalyseRefresh = platform::kWmUser + 108;
inline constexpr uint32_t kMsgAnalyseDone = platform::kWmUser + 109;
inline constexpr uint32_t kMsgAnalyseStopped = 0x0010;  // as a close of the window

// Satellite indexes of a text such as "G01,C05" (letters G R E C B Q, upper
// case only; texts of two characters or less exclude nothing).
std::vector<int> ParseExcludedSatellites(const std::string& text);

// What one run analyses and with what.
struct QualityRunOptions {
    std::vector<CObsFile*> files;  // in document order
    // The shown files get their satellite tracks rebuilt after the analysis
    // and their per-epoch observations released.
    bool rebuildTracks = false;
    float cutoffDeg = 10.0f;
    std::string excludedText;
    QualityLimits limits;
    std::string reportFolder;  // with its trailing separator
    std::string styleFile;
    const SolveSettings* settings = nullptr;
    StaticSolverPort* solver = nullptr;
};

using QualityListRow = std::array<std::string, 15>;

struct QualityRunState {
    std::string status;
    int progressRange = 999;
    int progressPosition = 0;
    std::vector<QualityListRow> rows;
    std::vector<std::string> reports;  // pages written, in file order
    bool running = false;
};

// Start answers.
inline constexpr int kAnalyseStarted = 0;
inline constexpr int kAnalyseLimitsRefused = 1;  // silently, as the limits stand
inline constexpr int kAnalyseNoThread = 2;       // status text 456

class CRinexAnalyse final : public QualityCheckContext {
public:
    CRinexAnalyse() = default;
    ~CRinexAnalyse() override;
    CRinexAnalyse(const CRinexAnalyse&) = delete;
    CRinexAnalyse& operator=(const CRinexAnalyse&) = delete;

    // The limits must lie strictly inside their ranges (MP1 and MP2 0.2-1,
    // completeness 60-99.999 %). The dialog target must outlive the worker.
    int Start(const QualityRunOptions& options, platform::MessageTarget& dialog);
    bool IsRunning() const { return !m_stop.load(); }
    // Beyond 40 % of the progress the user is asked before the run stops.
    bool StopNeedsQuestion() const;
    // The worker notices at its next check and sends kMsgAnalyseStopped.
    void RequestStop();
    // Joins the worker; the caller's thread must keep handling messages.
    void Wait();
    QualityRunState Snapshot() const;

    // One file, as the worker runs it (also callable on its own): false
    // when the run was stopped before its end.
    bool AnalyseFile(CObsFile& file, int n, int count);
    const ObsQualityStats& Stats() const { return m_stats; }

    // QualityCheckContext
    bool IsCancelled() const override { return m_stop.load(); }
    void SetProgress(int epochs) override;
    bool IsExcluded(int satIndex) const override;

private:
    void Run(platform::MessageTarget& dialog);
    void SetStatus(const std::string& text);
    void SetPosition(int position);
    void FillResultList(const CObsFile& file);

    QualityRunOptions m_options;
    std::vector<int> m_excluded;
    ObsQualityStats m_stats;
    std::atomic<bool> m_stop{true};
    platform::MessageTarget* m_dialog = nullptr;
    mutable std::mutex m_mutex;  // guards m_state against the dialog's reads
    QualityRunState m_state;
    std::thread m_worker;
};
