// Exporting a kinematic baseline's trajectory: a worker writes the epochs
// (or the stop-and-go points or events) in the format the project's
// trajectory output settings choose into the project's
// "Report/Dynamic Baseline" folder, reporting to the progress dialog.
#include <filesystem>

#include "core/MessageBox.h"
#include "core/Satellites.h"
#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "obsio/ObsFile.h"
#include "platform/Canvas.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"
#include "reports/TrajectoryExport.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSelectBaselineText = "请先选择基线.";
constexpr const char* kExportingText = "导出数据,请稍等......";
constexpr const char* kNoPpkText = "未检测到PPK数据!";
constexpr const char* kDoneText = "导出完成.\r\n路径:";
constexpr const char* kInvalidPathText = "无效路径.";
// The epochs of a kinematic baseline that the route display settings (the
// solution types shown, the RMS limit, the thinning filter) keep out of the
// epoch list stay out of its exports too; the surveyor is told how many.
constexpr const char* kLeftOutText = "按显示设置, %d 个历元未导出(该基线共 %d 个历元)";

// The writers' progress goes to the dialog's first bar.
class ExportProgress final : public ITrajectoryProgress {
public:
    explicit ExportProgress(DocumentProgress* dialog) : m_dialog(dialog) {}
    void SetRange(int lower, int upper) override {
        if (m_dialog) m_dialog->SetRange(lower, upper, false);
    }
    void SetPos(int position) override {
        if (m_dialog) m_dialog->SetPos(position, false);
    }

private:
    DocumentProgress* m_dialog;
};

// Empty without an open project folder: nothing is written then rather than
// beside wherever the program was started. A folder removed since the
// project was made is made again.
std::string TrajectoryFolder() {
    const std::string project = GetProjectFolder();
    if (project.empty()) return {};
    const fs::path folder = fs::path(project) / "Report" / "Dynamic Baseline";
    std::error_code error;
    fs::create_directories(folder, error);
    return folder.string() + std::string(1, fs::path::preferred_separator);
}

}  // namespace

void CVestrelDoc::SetTrajectoryOutputSettings(const TrajectoryOutputSettings& settings) {
    m_stored.trajectoryOutput = settings;
    SetModifiedFlag();
}

void CVestrelDoc::OnExportTrajectory(int listKind, DocumentProgress* progress) {
    const int row = m_listener ? m_listener->GetFocusedRow(listKind) : -1;
    if (row < 0) {
        ShowMessageBox(kSelectBaselineText, 0, false, false);
        return;
    }
    auto* baseline = dynamic_cast<CBaseline*>(GetBaseline(row));
    if (!baseline) return;
    StartTrajectoryExport(baseline, progress);
}

bool CVestrelDoc::StartTrajectoryExport(CBaseline* baseline, DocumentProgress* progress) {
    // One worker at a time: a running one refuses, a finished one is joined.
    if (!baseline) return false;
    if (IsWorking()) {
        ShowMessageBox(BusyText(), 1, false, false);
        return false;
    }
    WaitForTrajectoryExport();
    // The worker only reads the baseline: the display index it exports by
    // is built here, where the map that draws by it is painted.
    baseline->BuildDisplayIndex(*this);
    m_exportBaseline = baseline;
    m_exportProgress = progress;
    m_trajectoryExportRunning = true;
    m_trajectoryExport = std::thread([this] {
        TrajectoryExportWorker();
        m_trajectoryExportRunning = false;
    });
    return true;
}

int CVestrelDoc::TrajectoryExportWorker() {
    DocumentProgress* dlg = m_exportProgress;
    CBaseline* baseline = m_exportBaseline;
    m_trajectoryExportPath.clear();
    AddOutputMessage(kExportingText);
    if (dlg) dlg->SetText(kExportingText);
    const auto finish = [&](const std::string& text, int kind) {
        AddOutputMessage(text, kind);
        if (dlg) dlg->Close();
        return 1;
    };
    if (!baseline) return finish(kInvalidPathText, 1);

    const TrajectoryOutputSettings& settings = m_stored.trajectoryOutput;
    if (settings.outputMode != kOutputEpochs && baseline->GetCollectPoints().GetPointCount() == 0) {
        if (!m_stopWork) ShowMessageBox(kNoPpkText, 1, false, false);
        return finish(kNoPpkText, 1);
    }

    TrajectoryJob job;
    job.source = MakeTrajectorySource(*baseline, GetProjectGeodesy());
    job.settings = settings;
    job.kind = m_stored.routeView.coordinateFormat;
    job.leapSeconds = SatFrequencyTable::Instance().LeapSeconds();
    job.folder = TrajectoryFolder();
    job.baselineName = baseline->GetName();
    job.projectName = GetProjectName();
    if (m_objects.geodetic) job.datum = m_objects.geodetic->GetDatum();
    job.processing = m_processConfig.get();
    job.startFile = MakeTrajectoryFileFacts(dynamic_cast<const CObsFile*>(baseline->GetStartFile()));
    job.endFile = MakeTrajectoryFileFacts(dynamic_cast<const CObsFile*>(baseline->GetEndFile()));
    job.trackRecordCount = baseline->GetRecordCount();
    job.storedEpochCount = baseline->GetRecordCount();
    job.fixedCount = baseline->GetFixedCount();
    // The report's quality picture is the baseline's own quality plot.
    job.drawQuality = [baseline](platform::Canvas* dc, int width, int height) {
        double pixelsPerSecond = 0.0;
        int startTime = 0;
        baseline->DrawQualityPlot(dc, {0, 0, width, height}, 0, pixelsPerSecond, startTime);
    };
    job.opener = [this](const std::string& page) {
        if (m_listener && !m_stopWork) m_listener->ShowReport(page);
    };

    ExportProgress progress(dlg);
    std::string path;
    if (!job.folder.empty()) {
        switch (settings.outputMode) {
        case kOutputEpochs: path = TrajectoryExporter::ExportTrajectory(progress, job); break;
        case kOutputStopAndGo: path = TrajectoryExporter::ExportPpkPoints(progress, job); break;
        case kOutputEvents: path = TrajectoryExporter::ExportEvents(progress, job); break;
        default: break;  // a mode no writer knows writes nothing
        }
    }
    if (path.empty()) {
        // Name the file that could not be written where there is one.
        std::string failed = kInvalidPathText;
        if (!job.folder.empty() && settings.outputMode >= kOutputEpochs && settings.outputMode <= kOutputEvents) {
            const int format = settings.outputMode == kOutputEvents ? kFormatCsv : settings.outputFormat;
            const std::string target =
                TrajectoryExporter::ComposeExportPath(job.folder, job.baselineName, settings.outputMode, job.kind, format);
            if (!target.empty()) failed += "\r\n" + target;
        }
        if (!m_stopWork) ShowMessageBox(failed, 1, false, true);
        return finish(failed, 1);
    }
    m_trajectoryExportPath = path;
    if (settings.outputMode == kOutputEpochs) {
        const int leftOut = job.trackRecordCount - static_cast<int>(job.source.records.size());
        if (leftOut > 0) AddOutputMessage(platform::Format(kLeftOutText, leftOut, job.trackRecordCount));
    }
    // Only a KML file is a track for the viewer, whatever the folder or the
    // baseline is called; the Google Earth command opens the last one.
    const bool kml = platform::EqualsNoCase(fs::path(path).extension().string(), ".kml");
    if (kml) SetLastKmlPath(path);
    const std::string done = kDoneText + path;
    // A project that is closing asks nothing and starts no other program.
    if (!m_stopWork) ShowMessageBox(done, 0, false, true);
    // Only with the program's windows: the folder is shown, and a KML track
    // opens in the viewer chosen under "Google Earth Setting".
    if (m_listener && !m_stopWork) {
        platform::OpenWithDefaultApp(job.folder);
        std::string error;
        if (kml && !OpenKmlInViewer(path, &error)) AddOutputMessage(error, 2);
    }
    return finish(done, 0);
}
