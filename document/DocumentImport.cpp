// Importing observation files: a worker opens each chosen file apart from
// the project and hands it over; the user-interface thread adds it with its
// station and, at the end, builds the lines between all loaded files. The
// progress dialog shows where it is and closing it stops the import.
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/Angle.h"
#include "core/CoordSys.h"
#include "core/MessageBox.h"
#include "core/Utilities.h"
#include "document/DatumLib.h"
#include "document/DocumentListener.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "document/WorkerHandOver.h"
#include "model/Station.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"
#include "processing/StaticSolverWrapper.h"

namespace {

constexpr const char* kImportText = "导入数据";
constexpr const char* kLargeFileText = "数据较大，请等待......";
constexpr const char* kStationsText = "生成站点...";
constexpr const char* kManyFilesText = "导入文件数量超过100个,需要更多的时间创建基线和站点,请等待...... ";
constexpr const char* kLinesText = "生成基线...";
constexpr const char* kImportDoneText = "文件导入完成！";
constexpr const char* kFilesFailedText =
    "%d 个观测文件加载失败,或许因为如下原因:\r\n1. 文件已经加载;\r\n2. 错误/损坏 格式;\r\n请检查数据重新加载文件";
constexpr const char* kImportStoppedText = "用户停止了导入, %d 个观测文件未读取";
constexpr const char* kNoEphemerisText = ". 缺少星历文件，请选择导入.....";
constexpr const char* kSinglePointText = "单点定位";
constexpr const char* kObsFileErrorText = "观测文件错误,请检查该观测文件或联系相关人员!";
constexpr const char* kSatellitesText = "读取卫星信息.";
constexpr const char* kPositionFoundText = "单点定位求出测站位置: ";
constexpr const char* kPreciseOrbitQuestion = "检测到精密星历，是否对全部观测数据生效?";
constexpr const char* kSelectObsFileText = "请选择观测文件.";
constexpr const char* kDatumOfferText = "导入文件坐标与当前坐标系的中央子午线(%s)偏差较大，确定要修改吗？";
constexpr const char* kDatumProposalText = "\n将改为数据所在3度带的中央子午线: %s (仅本项目)";
constexpr const char* kDatumChangedText = "项目坐标系的中央子午线已由 %s 改为 %s (仅本项目, 坐标系库不变)";

constexpr std::uintmax_t kLargeFileBytes = 500000000;
// The most the project's files keep of their parsed epochs between the
// import and the first processing of their lines: a few dozen day-long
// files at 30 s, or a few hours at 1 s; files beyond it are read again.
constexpr size_t kParsedEpochBudgetBytes = size_t{64} << 20;
constexpr int kNoEphemeris = -10;
constexpr int kPositionToCompute = 2;
// A path that is no regular file never reaches a reader: it cannot be opened.
constexpr int kCannotOpen = -1;

// The processing settings as the observation files' solver runs take them.
class SettingsOfDocument final : public SolveSettings {
public:
    explicit SettingsOfDocument(const CBlProcessConfig& config) : m_config(config) {}
    void FillSolveInfo(tagSOLVEINFO* info, int kind) const override { m_config.FillSolveInfo(*info, kind == 1); }

private:
    const CBlProcessConfig& m_config;
};

// The central meridian (radians) of the 3-degree zone of a longitude
// (radians). Zone n spans 3n - 1.5 to 3n + 1.5 degrees east; a longitude on a
// boundary goes to the zone east of it, west of Greenwich as east of it
// (7.5 W lies in the zone of 6 W, as 352.5 E lies in that of 354 E).
double ThreeDegreeZoneMeridian(double longitude) {
    const double degrees = longitude * 180.0 / kPi;
    return std::floor(degrees / 3.0 + 0.5) * 3.0 * kPi / 180.0;
}

std::string OpenErrorText(int code) {
    switch (code) {
    case -1: case -2: case -3: case -4: case -8: case -9: case -11:
        return platform::Format("E%03d:", 2000 - code) + kObsFileErrorText;
    default: return {};
    }
}

}  // namespace

void CVestrelDoc::StartImport(int importKind, bool kinematic, DocumentProgress* progress) {
    // One worker at a time: a running one refuses (the export reads the
    // baselines the import adds to), a finished one is joined.
    if (IsWorking()) {
        ShowMessageBox(BusyText(), 1, false, false);
        return;
    }
    WaitForImport();
    // The sets the worker's files go into exist before it starts.
    CreateEmptyContents();
    if (m_objects.geodetic) SetCoordinateSystem(m_objects.geodetic->GetWgs84CoordSys());
    m_progress = progress;
    m_importKind = importKind;
    m_importKinematic = kinematic ? 1 : 0;
    m_importRunning = true;
    m_import = std::thread([this] {
        ImportWorker();
        m_importRunning = false;
    });
}

// The user-interface thread alone starts and joins the worker.
bool CVestrelDoc::IsImporting() const { return m_importRunning; }

int CVestrelDoc::ImportWorker() {
    DocumentProgress* dlg = m_progress;
    AddOutputMessage(kImportText);
    const int n = static_cast<int>(m_importFiles.size());
    if (dlg) dlg->SetRange(0, n, true);
    // The longitude of this import's first file off the project's meridian:
    // the zone offered is that file's, never one of a file the project held
    // before.
    std::optional<double> offMeridian;
    int loaded = 0;
    int tried = 0;  // the files read, loaded or not
    for (; tried < n; ++tried) {
        // Asked to stop (the project closes): the files loaded so far stay,
        // with their lines, so that a save keeps a consistent project.
        if (m_stopWork) break;
        if (dlg && !dlg->IsVisible()) return 0;
        const std::string& path = m_importFiles[static_cast<size_t>(tried)];
        if (dlg) {
            dlg->SetRange(0, 3, false);
            dlg->SetPos(tried, true);
            dlg->SetText(std::string(kImportText) + ":\r\n" + path);
        }
        std::error_code ec;
        if (dlg && std::filesystem::file_size(path, ec) > kLargeFileBytes && !ec) dlg->SetText(kLargeFileText);
        std::unique_ptr<CObsFile> f(AddObsFile(path, m_importKind, m_importKinematic != 0, dlg));
        if (dlg) dlg->SetPos(3, false);
        if (!f) continue;
        f->SetReaderFlag(m_processConfig->GetLliWarning() != 0 ? 1 : 0);
        if (!offMeridian && !CheckCentralMeridian(f.get())) offMeridian = f->GetPosition().L;
        if (dlg) dlg->SetText(kStationsText);
        AddOutputMessage(kStationsText);
        m_handOver->Run([&] { AdoptImportedFile(f.release()); });
        ++loaded;
    }
    if (dlg) {
        dlg->SetPos(n, true);
        dlg->SetPos(1, false);
    }
    if (loaded > kManyFiles && dlg) dlg->SetText(kManyFilesText);
    if (loaded > 0) {
        if (dlg) dlg->SetText(kLinesText);
        AddOutputMessage(kLinesText);
        m_handOver->Run([this] { JoinImportedFiles(); });
        if (dlg) dlg->SetPos(2, false);
    }
    // Files the user's stop left unread did not fail: the two are told apart.
    std::vector<std::string> closing;
    if (tried > loaded) closing.push_back(platform::Format(kFilesFailedText, tried - loaded));
    if (n > tried) closing.push_back(platform::Format(kImportStoppedText, n - tried));
    if (closing.empty()) closing.push_back(kImportDoneText);
    if (dlg) {
        dlg->SetText(closing.back());
        dlg->SetPos(3, false);
    }
    for (const std::string& text : closing) AddOutputMessage(text);
    if (dlg) dlg->Close();
    if (m_stopWork) offMeridian.reset();
    m_handOver->Run([this, offMeridian] {
        if (offMeridian) OfferDatumChange(*offMeridian);
        ApplyTemplateTimeSystem();
    });
    return 1;
}

void CVestrelDoc::AdoptImportedFile(CObsFile* file) {
    AddObject(file);
    if (CStation* station = CreateStationFor(file)) AddObject(station);
}

void CVestrelDoc::JoinImportedFiles() {
    BuildLines();
    m_imported = 1;
    RequestMapRefit();
    RelinkObjects();
    SetModifiedFlag();
    if (m_listener) m_listener->OnModelChanged(*this);
}

CObsFile* CVestrelDoc::AddObsFile(const std::string& path, int importKind, bool kinematic,
                                  DocumentProgress* progress) {
    // The name is compared without case; the path itself keeps its case,
    // as a Linux file system tells "A.05O" from "a.05o".
    if (ObsFileNameExists(path)) return nullptr;
    auto file = std::make_unique<CObsFile>();
    file->SetProject(GetProjectGeodesy());
    const std::string pathProblem = platform::RegularFileProblem(path);
    int r = pathProblem.empty() ? file->OpenFile(path, importKind, kinematic) : kCannotOpen;
    // Nothing can be positioned or solved from a file without ephemerides:
    // a RINEX file whose navigation files carry other names than its own
    // (the simulator's, a day's broadcast file) or cannot be read, a raw or
    // RTCM file without an ephemeris its reader decodes. The user is asked
    // for them as for a file that says it lacks them, and the file keeps
    // what it read.
    if (r >= 0 || r == kNoEphemeris) {
        const bool noEphemeris = file->LoadEphemerides(false, nullptr) == 0;
        ReportUnreadNavFiles(*file);
        if (noEphemeris && !ShareNavFilesFromOthers(file.get()) && !m_stopWork) {
            ShowMessageBox(file->GetFileTitle() + kNoEphemerisText, 1, false, false);
            bool applyToAll = false;
            if (m_listener && m_listener->EditEphemerisFiles(*this, *file, applyToAll)) {
                file->LoadEphemerides(false, nullptr);
                ReportUnreadNavFiles(*file);
                file->SetGlobalEphemerisFlag(applyToAll ? 1 : 0);
            }
        }
        if (r == kNoEphemeris) r = kPositionToCompute;
    }
    if (progress) progress->SetPos(1, false);
    SettingsOfDocument settings(*m_processConfig);
    if (r == kPositionToCompute) {
        if (progress) progress->SetText(kSinglePointText);
        file->ComputeSinglePointPositions(settings, &TheStaticSolver());
    }
    if (progress) progress->SetPos(2, false);
    if (r >= 0) {
        if (progress) progress->SetText(kSatellitesText);
        // Epochs the header counted but no read delivers are no observations
        // either: such a file would stand for a station without an epoch.
        if (file->ScanEpochs(ParsedEpochRoom()) == 0) r = kHeaderInvalid;
    }
    if (r < 0) {
        const std::string text = OpenErrorText(r);
        // The message names the file (several may fail in one import) and
        // what the reader found wrong with it.
        std::string shown = text.empty() ? text : text + "\r\n" + path;
        // A path that is no file to read (a folder, a pipe, a device, gone)
        // is named with the reason, in the words the navigation files get.
        if (!shown.empty() && !pathProblem.empty()) shown += " (" + pathProblem + ")";
        if (!shown.empty() && !file->GetOpenNote().empty()) shown += "\r\n" + file->GetOpenNote();
        if (!m_stopWork) ShowMessageBox(shown, 2, false, true);
        if (progress) {
            AddOutputMessage(shown, 2);
            progress->SetText(shown);
        }
        return nullptr;
    }
    // What the reader left out of a file it took (an epoch the file ends
    // inside, a header position that is none) is said in the output pane.
    if (!file->GetOpenNote().empty()) AddOutputMessage(path + ": " + file->GetOpenNote(), 1);
    if (!file->HasPosition()) AddOutputMessage(path + ": " + kNoPositionText, 2);
    if (!file->IsDateKnown()) AddOutputMessage(path + ": " + kDateUnknownText, 2);
    file->BuildSatelliteTracks(settings, &TheStaticSolver());
    file->SetDocument(this);
    file->SetDisplayConfig(m_objects.config.get());
    return file.release();
}

size_t CVestrelDoc::ParsedEpochRoom() const {
    size_t held = 0;
    for (int i = 0; i < GetObsFileCount(); ++i)
        if (const CObsFile* file = GetObsFile(i)) held += file->ParsedEpochBytes();
    return held < kParsedEpochBudgetBytes ? kParsedEpochBudgetBytes - held : 0;
}

void CVestrelDoc::ReportUnreadNavFiles(const CObsFile& file) {
    for (const std::string& nav : file.GetUnreadNavFiles())
        AddOutputMessage(kNavFileNotReadText + nav + " (" + NavFileProblem(nav) + ")", 2);
}

bool CVestrelDoc::CheckCentralMeridian(const CObsFile* file) const {
    // A file without a position stands at 0 E only until it gets one: it
    // tells nothing of the project's meridian.
    if (!file || !file->HasPosition() || !m_objects.geodetic) return true;
    LONGITUDE meridian;
    const double central = meridian.Parse(m_objects.geodetic->GetDatum().centralMeridianText.c_str());
    const double limit = m_englishUi ? 3.0 : 1.5;
    // Measured the short way round: data at 179.5 W lie half a degree from
    // a meridian of 180 E.
    return std::fabs(std::remainder(file->GetPosition().L * 180.0 / kPi - central * 180.0 / kPi, 360.0)) <= limit;
}

void CVestrelDoc::OfferDatumChange(double dataLongitude) {
    if (!m_objects.geodetic) return;
    LONGITUDE proposed;
    proposed.SetValue(ThreeDegreeZoneMeridian(dataLongitude));
    TORVIN_DATUM datum = m_objects.geodetic->GetDatum();
    const std::string meridian = datum.centralMeridianText.Str();
    const std::string proposal = proposed.Format(5);
    if (ShowMessageBox(platform::Format(kDatumOfferText, meridian.c_str()) +
                           platform::Format(kDatumProposalText, proposal.c_str()),
                       1, true, false) != 1)
        return;
    // The project alone takes the new meridian: the library's system of
    // that name, from which new projects start, stays as it was.
    datum.centralMeridianText = proposal;
    m_objects.geodetic->SetDatum(datum);
    m_objects.geodetic->ApplyDatum();
    SetModifiedFlag();
    AddOutputMessage(platform::Format(kDatumChangedText, meridian.c_str(), proposal.c_str()));
}

bool CVestrelDoc::ShareNavFilesFromOthers(CObsFile* file) {
    if (!file) return false;
    for (int i = 0; i < GetObsFileCount(); ++i) {
        CObsFile* other = GetObsFile(i);
        if (!other || other == file || other->GetGlobalEphemerisFlag() == 0) continue;
        for (const std::string& name : other->GetNavFileNames()) file->AddNavigationFile(name);
        return true;
    }
    return false;
}

void CVestrelDoc::EditEphemerisFiles(CObsFile* file) {
    if (!file || !m_listener) return;
    bool applyToAll = file->GetGlobalEphemerisFlag() != 0;
    if (!m_listener->EditEphemerisFiles(*this, *file, applyToAll)) return;
    std::vector<CObsFile*> undated;
    for (int i = 0; i < GetObsFileCount(); ++i)
        if (CObsFile* f = GetObsFile(i); f && !f->IsDateKnown()) undated.push_back(f);
    // The file's navigation list is saved with the project, whether or not
    // it goes to the other files too.
    SetModifiedFlag();
    file->LoadEphemerides(false, nullptr);
    ReportUnreadNavFiles(*file);
    ApplyTemplateTimeSystem();
    file->SetGlobalEphemerisFlag(applyToAll ? 1 : 0);
    if (file->HasPreciseOrbitFile() && !applyToAll &&
        ShowMessageBox(kPreciseOrbitQuestion, 0, true, false) == 1) {
        applyToAll = true;
        file->SetGlobalEphemerisFlag(1);
    }
    if (applyToAll) {
        // The names keep their case: a Linux file system tells them apart.
        for (int i = 0; i < GetObsFileCount(); ++i) {
            CObsFile* other = GetObsFile(i);
            if (!other || other == file) continue;
            other->SetGlobalEphemerisFlag(0);
            other->ClearNavigationFiles();
            other->CopyNavigationFilesFrom(*file);
        }
    }
    DateFilesFromNavigation(undated);
    PositionFilesWithoutPosition();
}

void CVestrelDoc::DateFilesFromNavigation(const std::vector<CObsFile*>& undated) {
    // The import's worker owns the sets while it runs.
    if (IsWorking()) return;
    for (CObsFile* file : undated) {
        file->LoadEphemerides(false, nullptr);
        if (!file->IsDateKnown()) continue;
        AddOutputMessage(file->GetFilePath() + ": " + kDateFromNavigationText + file->GetStartTimeText());
        // Its lines to the files of that day can form now.
        RebuildForObsFile(file);
    }
}

void CVestrelDoc::PositionFilesWithoutPosition() {
    // Not while a worker runs: an import hands its files over one by one and
    // builds their lines at its end, and the export reads the lines.
    if (IsWorking()) return;
    SettingsOfDocument settings(*m_processConfig);
    for (int i = 0; i < GetObsFileCount(); ++i) {
        CObsFile* file = GetObsFile(i);
        if (!file || file->HasPosition()) continue;
        file->ComputeSinglePointPositions(settings, &TheStaticSolver());
        if (!file->HasPosition()) continue;
        AddOutputMessage(file->GetFilePath() + ": " + kPositionFoundText + file->GetPositionText());
        // Its station moves there, and lines to it can form.
        RebuildForObsFile(file);
    }
}

void CVestrelDoc::OnEditObsFileNavigation(int listKind) {
    if (!m_listener) return;
    const int row = m_listener->GetFocusedRow(listKind);
    if (row < 0) {
        ShowMessageBox(kSelectObsFileText, 0, false, false);
        return;
    }
    if (CObsFile* file = GetObsFile(row)) EditEphemerisFiles(file);
}
