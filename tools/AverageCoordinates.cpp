#include "tools/AverageCoordinates.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "obsio/ObsFile.h"
#include "platform/AsideFile.h"
#include "platform/Text.h"
#include "reports/ReportText.h"

namespace fs = std::filesystem;

namespace {

// Written beside the target under the program's aside name (shortened
// where the target's name leaves no room for it) and renamed into place
// when whole, so a failed export leaves the earlier file as it was.
bool WriteWhole(const fs::path& path, const std::string& text, std::string& error) {
    platform::AsideFile out(path);
    if (out.IsOpen()) out.Stream() << text;
    if (!out.Commit()) {
        error = path.string() + "  Fail!";
        return false;
    }
    return true;
}

}  // namespace

CAverageCoordinates::~CAverageCoordinates() {
    m_stopped = true;
    Wait();
}

bool CAverageCoordinates::Start(CObsFile& file, const SolveSettings& settings, StaticSolverPort* solver,
                                platform::MessageTarget& page) {
    if (m_running) return false;
    Wait();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_epochs.clear();
    }
    m_progress = 0;
    m_stopped = false;
    m_running = true;
    // The worker only reads the file's ephemerides: they load here, on the
    // dialog's thread.
    file.LoadEphemerides(false, nullptr);
    try {
        m_worker = std::thread([this, &file, &settings, solver, &page] {
            try {
                file.ComputeSinglePointPositions(settings, solver, this);
            } catch (const std::exception&) {
                // A text thrown by the positioning ends the run like a stop.
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_plotReady = true;
            }
            m_stopped = true;
            m_running = false;
            page.Send(kMsgAverageDone);
        });
    } catch (const std::system_error&) {
        m_stopped = true;
        m_running = false;
        return false;
    }
    return true;
}

void CAverageCoordinates::Wait() {
    if (m_worker.joinable()) m_worker.join();
}

AverageSnapshot CAverageCoordinates::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    AverageSnapshot s;
    s.epochs = m_epochs;
    s.mean = m_mean;
    s.antennaHeightM = m_antennaHeight;
    s.progress = m_progress;
    s.running = m_running;
    s.plotReady = m_plotReady;
    return s;
}

void CAverageCoordinates::AddEpoch(const AveragedEpoch& epoch) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_epochs.push_back(epoch);
}

void CAverageCoordinates::SetResult(const XYZ& meanXyz, double antennaHeightM) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mean = meanXyz;
    m_antennaHeight = antennaHeightM;
}

bool CAverageCoordinates::ExportEpochs(const std::string& path, std::string& error) const {
    if (m_running) {
        error = "正在计算，请稍后导出";
        return false;
    }
    const AverageSnapshot s = Snapshot();
    const bool gga = platform::EqualsNoCase(fs::path(path).extension().string(), ".gga");
    return WriteWhole(path, gga ? GgaText(s) : CsvText(s), error);
}

std::string CAverageCoordinates::KmlPath(const std::string& projectFolder, const std::string& projectName,
                                         const std::string& markerName) {
    // The marker name comes from the file: the name stays one component.
    return (fs::path(projectFolder) / (ToFileComponent(projectName + "-" + markerName + "-Single") + ".kml")).string();
}

std::string CAverageCoordinates::ExportKml(const std::string& projectFolder, const std::string& projectName,
                                           const std::string& markerName, std::string& error) const {
    if (m_running) {
        error = "正在计算，请稍后导出";
        return {};
    }
    const std::string path = KmlPath(projectFolder, projectName, markerName);
    if (!WriteWhole(path, KmlText(Snapshot()), error)) {
        error = "无法创建!";
        return {};
    }
    return path;
}
