// The project's life: new, open, save, close and undo; the project
// template with its time system and display forms; the output lines that
// also go into the project log; the settings the dialogs write back.
#include <atomic>
#include <filesystem>

#include "core/MessageBox.h"
#include "core/Utilities.h"
#include "document/DocumentHints.h"
#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/AsideFile.h"
#include "platform/RegularFile.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"

namespace {

constexpr const char* kAppKey = "Software\\Keldgnss VX";
constexpr const char* kPathOfProject = "PathOfProject";
constexpr const char* kProjectExtension = ".vtj";

constexpr const char* kUnknownFileText = "未知文件, 请检查数据或联系相关工作人员 !";
constexpr const char* kNewerVersionText = "您打开的是新版本文件，请升级您的应用软件!";
constexpr const char* kUpgradeQuestion =
    "“%s”是旧项目文件，打开后会自动升级，以前版本的软件将无法打开此项目。\n\n确定要继续打开吗？";
constexpr const char* kLogStartText = "项目已启动，开始记录日志..........";
constexpr const char* kNewProjectText = "新建项目";
constexpr const char* kOpenProjectText = "打开项目";
constexpr const char* kObsFilePathText = "观测文件路径";
constexpr const char* kErrorText = "错误";
constexpr const char* kObsFilesMissingText = "没有找到工程所需的原始观测文件，请检查！";
constexpr const char* kSaveFailedText = "无法创建!";

// The adjustment settings' clear-previous-results switch lives with the program.
std::atomic<bool> g_clearPreviousResults{true};

std::string FolderWithSeparator(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (!text.empty() && text.back() != '/') text += '/';
    return text;
}

void RememberProjectFolder(const std::string& folder) {
    SetProjectFolder(folder);
    platform::UserSettings().WriteString(kAppKey, kPathOfProject, folder);
}

}  // namespace

bool CVestrelDoc::GetClearPreviousResults() { return g_clearPreviousResults.load(); }
void CVestrelDoc::SetClearPreviousResults(bool on) { g_clearPreviousResults.store(on); }

void CVestrelDoc::SetLibraries(CProjectTemplate* templates, CDatumLib* datums, const AntennaHeightRule* antennas) {
    m_templates = templates;
    m_datums = datums;
    m_antennas = antennas;
}

bool CVestrelDoc::CanImport() const { return !GetProjectFolder().empty(); }

void CVestrelDoc::AddOutputMessage(const std::string& text, int kind) {
    if (!m_logPath.empty()) WriteProjectLog(text, m_logPath, false);
    if (m_listener) m_listener->OnOutputLine(*this, text, kind);
}

void CVestrelDoc::OnObjectChanged(CMyObject* object, int select, int hint) {
    if (m_listener) m_listener->OnObjectChanged(*this, object, select, hint);
}

// ---- the framework's slots ----

bool CVestrelDoc::OnNewDocument() {
    // The workers use the sets: they are stopped before the sets go.
    FinishWorkers(true);
    DeleteContents();
    m_fileVersion = kProjectFileVersion;
    CreateEmptyContents();
    RefreshMainFrame();
    SetVectorAcceptance(m_processConfig->GetRatioThreshold(), m_processConfig->GetRmsThreshold());
    m_objects.config->ResetInfo();
    m_objects.geodetic->ResetToDefaults();
    m_stored = StoredSettings{};
    m_stored.routeView.SetDefaults();
    return true;
}

bool CVestrelDoc::OnOpenDocument(const std::string& path, bool creatingNew) {
    const std::filesystem::path file(path);
    // Byte comparison: ".VTJ" is refused too, as the format has always been.
    if (file.extension().string() != kProjectExtension) {
        ShowMessageBox(kUnknownFileText, 2, false, false);
        return false;
    }
    FinishWorkers(true);
    const std::string folder = FolderWithSeparator(std::filesystem::absolute(file).parent_path());
    RememberProjectFolder(folder);
    m_projectName = file.stem().string();
    const auto startLog = [this, &folder] {
        m_logPath = folder + m_projectName + ".log";
        CloseProjectLog();
        WriteProjectLog(kLogStartText, m_logPath, true);
        CloseProjectLog();
    };
    // A new project's log starts once its file stands: a project that cannot
    // be created leaves no log behind.
    if (creatingNew)
        m_logPath.clear();
    else
        startLog();
    // A project is one session of the grid-file warnings: each missing
    // national grid file is told once, as a warning, in this project's log.
    TakeWarnings();

    if (creatingNew) {
        if (!OnNewDocument()) return false;
        if (!OnSaveDocument(path)) return false;
        startLog();
        SetModifiedFlag();
        OnObjectChanged(nullptr, 0, 0);
        UpdateAllViews(kHintNewProject);
        AddOutputMessage(kNewProjectText);
        AddOutputMessage(path);
        return true;
    }

    // The open project stays as it was when the file is refused.
    if (!OpenProjectFile(path)) return false;
    m_pathName = path;
    // A run on this machine killed while it saved left its whole copy of the
    // project beside it; it would stay there, as large as the project, until
    // the next save.
    platform::RemoveLeftAsideFiles(file.parent_path());
    if (m_fileVersion > kProjectFileVersion) {
        ShowMessageBox(kNewerVersionText, 1, false, false);
        return false;
    }
    if (m_fileVersion < kProjectFileVersion &&
        ShowMessageBox(platform::Format(kUpgradeQuestion, m_projectName.c_str()), 1, true, false) != 1)
        return false;
    m_imported = 1;
    RefreshMainFrame();
    AddOutputMessage(kOpenProjectText);
    AddOutputMessage(path);
    if (!CheckObsFilesExist()) return false;
    // The load keeps the name of a navigation file it could not take (gone,
    // or a pipe now): each is named with the reason.
    for (int i = 0; i < GetObsFileCount(); ++i)
        if (const CObsFile* f = GetObsFile(i)) ReportUnreadNavFiles(*f);
    ApplyReaderFlags();
    return true;
}

bool CVestrelDoc::OnSaveDocument(const std::string& path) {
    const std::string folder = FolderWithSeparator(std::filesystem::absolute(path).parent_path());
    RememberProjectFolder(folder);
    if (!SaveProjectFile(path)) {
        std::string text = path + " " + kSaveFailedText;
        if (!m_saveError.empty()) text += "\n" + m_saveError;
        AddOutputMessage(text, 2);
        ShowMessageBox(text, 2, false, true);
        return false;
    }
    m_pathName = path;
    m_projectName = std::filesystem::path(path).stem().string();
    m_logPath = folder + m_projectName + ".log";
    return true;
}

void CVestrelDoc::OnCloseDocument() {
    // The workers use the sets: they are asked to stop and end before the
    // sets go, their messages handled meanwhile.
    FinishWorkers(true);
    UpdateAllViews(kHintDocumentClosing);
    DeleteContents();
    CloseProjectLog();
    ReleaseWarnings();
    SetProjectFolder("");
    m_pathName.clear();
    if (m_listener) m_listener->OnDocumentClosed(*this);
}

void CVestrelDoc::OnUndo() {
    if (RefusedWhileWorking()) return;
    Undo();
    UpdateAllViews(kHintEverything);
}

bool CVestrelDoc::CheckObsFilesExist() {
    bool missing = false;
    for (int i = GetObsFileCount() - 1; i >= 0; --i) {
        const CObsFile* f = GetObsFile(i);
        if (!f) continue;
        // Only a regular file counts: a shared project can name a FIFO or
        // a device, whose open would wait for ever, or a folder.
        if (platform::RegularFileProblem(f->GetFilePath()).empty()) continue;
        AddOutputMessage(f->GetFilePath(), 2);
        missing = true;
    }
    if (!missing) return true;
    AddOutputMessage(std::string(kObsFilePathText) + kErrorText, 2);
    ShowMessageBox(kObsFilesMissingText, 2, false, false);
    return false;
}

// ---- settings the dialogs write ----

void CVestrelDoc::SetOutputMode(int32_t type) {
    m_stored.trajectoryOutput.outputMode = type;
    SetModifiedFlag();
}

void CVestrelDoc::SetReportFormat(int32_t format) {
    m_stored.trajectoryOutput.outputFormat = format;
    SetModifiedFlag();
}

void CVestrelDoc::SetReportColumns(uint32_t columns) {
    m_stored.trajectoryOutput.columnMask = columns;
    SetModifiedFlag();
}

void CVestrelDoc::SetReportHeightType(int32_t type) {
    m_stored.trajectoryOutput.heightType = type;
    SetModifiedFlag();
}

void CVestrelDoc::SetAdjustReportOption(uint32_t options) {
    m_stored.adjustReportOptions = options;
    SetModifiedFlag();
}

// The adjustment settings are project values: a change that did not mark
// the project would be lost without a save prompt.
void CVestrelDoc::SetAdjustmentSwitches(bool constrained3D, bool constrained2D, bool heightFit) {
    m_stored.constrained3DOn = constrained3D ? 1 : 0;
    m_stored.constrained2DOn = constrained2D ? 1 : 0;
    m_stored.heightFitOn = heightFit ? 1 : 0;
    SetModifiedFlag();
}

void CVestrelDoc::SetConfidenceLevel(int32_t level) {
    m_stored.confidenceLevel = level < 0 ? 0 : level > 2 ? 2 : level;
    SetModifiedFlag();
}

void CVestrelDoc::SetCovarianceScale(double scale) {
    m_stored.covarianceScale = scale;
    SetModifiedFlag();
}

void CVestrelDoc::SetFreeFixedPoint(int32_t station) {
    m_stored.freeFixedPoint = station;
    SetModifiedFlag();
}

void CVestrelDoc::OnRouteSettingsChanged() {
    SetModifiedFlag();
    UpdateAllViews(kHintRouteSettingsChanged);
}

void CVestrelDoc::SetProjectText(const std::string& name, const std::string& folder) {
    CreateEmptyContents();
    m_objects.config->SetProjectName(name);
    m_objects.config->SetProjectFolder(folder);
    SetModifiedFlag();
}

void CVestrelDoc::OnProcessSettingsChanged() {
    SetVectorAcceptance(m_processConfig->GetRatioThreshold(), m_processConfig->GetRmsThreshold());
    ApplyReaderFlags();
    SetModifiedFlag();
}
