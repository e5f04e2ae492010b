// Averaged single-point coordinates without their page: a worker runs the
// observation file's single point positioning over every epoch, keeps each
// solved epoch and the mean, and the epochs are exported as CSV or text,
// NMEA GGA sentences or KML. The page reads a locked snapshot, and its
// exports are refused while a run appends to the epochs.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Coordinates.h"
#include "obsio/ObsFileServices.h"
#include "platform/MessageTarget.h"

class CObsFile;

// The worker's message when the run ended (sent, no arguments): the page
// returns to stopped, shows the mean and enables its buttons.
inline constexpr uint32_t kMsgAverageDone = platform::kWmUser + 113;

struct AverageSnapshot {
    std::vector<AveragedEpoch> epochs;
    XYZ mean;
    double antennaHeightM = 0.0;
    int progress = 0;
    bool running = false;
    bool plotReady = false;
};

class CAverageCoordinates final : public AveragingPage {
public:
    CAverageCoordinates() = default;
    ~CAverageCoordinates() override;
    CAverageCoordinates(const CAverageCoordinates&) = delete;
    CAverageCoordinates& operator=(const CAverageCoordinates&) = delete;

    // Empties the epochs and starts the worker; false (nothing running)
    // when one runs or the thread cannot be made. The target, file,
    // settings and solver must outlive the worker.
    bool Start(CObsFile& file, const SolveSettings& settings, StaticSolverPort* solver,
               platform::MessageTarget& page);
    // The worker notices at its next epoch; the mean covers the epochs so far.
    void RequestStop() { m_stopped = true; }
    bool IsRunning() const { return m_running.load(); }
    void Wait();
    AverageSnapshot Snapshot() const;

    // CSV (any extension but ".GGA") or GGA sentences ("*.GGA", any case);
    // false with the reason when the file cannot be written or a run is on.
    bool ExportEpochs(const std::string& path, std::string& error) const;
    // "<project>-<marker>-Single.kml" as one file-name component inside the
    // project folder; its path, or empty with the reason.
    std::string ExportKml(const std::string& projectFolder, const std::string& projectName,
                          const std::string& markerName, std::string& error) const;
    static std::string KmlPath(const std::string& projectFolder, const std::string& projectName,
                               const std::string& markerName);

    // AveragingPage (the worker)
    bool IsCancelled() const override { return m_stopped.load(); }
    void SetProgress(int epochs) override { m_progress = epochs; }
    void AddEpoch(const AveragedEpoch& epoch) override;
    void SetResult(const XYZ& meanXyz, double antennaHeightM) override;

    // The texts of one export, from a snapshot (tests read them too).
    static std::string CsvText(const AverageSnapshot& s);
    static std::string GgaText(const AverageSnapshot& s);
    static std::string KmlText(const AverageSnapshot& s);

private:
    mutable std::mutex m_mutex;
    std::vector<AveragedEpoch> m_epochs;
    XYZ m_mean;
    double m_antennaHeight = 0.0;
    bool m_plotReady = false;
    std::atomic<int> m_progress{0};
    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_running{false};
    std::thread m_worker;
};
