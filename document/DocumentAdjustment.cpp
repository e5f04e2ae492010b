// The network adjustment command of the project: the question, the run of
// the four stages through the geodetic object in their fixed order, the
// line of a stage that did not run, and the error texts of a failed run.
#include <string>

#include "core/MessageBox.h"
#include "document/DocumentHints.h"
#include "document/LibraryFiles.h"
#include "document/VestrelDoc.h"
#include "model/Station.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"

namespace {

constexpr const char* kNote = "注释:使用最小二乘法进行网平差.\n\n";
constexpr const char* kFree = "WGS-84下3D无约束网平差.";
constexpr const char* kConstrained3D = "3D约束网平差.";
constexpr const char* kConstrained2D = "2D约束网平差.";
constexpr const char* kHeights = "高程拟合.";
constexpr const char* kOldResultsCleared = "\n注意:旧的的网平差结果将被清除!";
constexpr const char* kStart = "开始解算";
constexpr const char* kFinished = "解算完成";
// A stage that wrote nothing of its own says so and why, in place of the
// finished line.
constexpr const char* kNotRun = "未解算: ";
constexpr const char* kNoStation = "没有参与网平差的站点";
constexpr const char* kFreeAbandoned = "用户取消了自由网平差";
constexpr const char* kNoKnown3D = "在3D网平差里没有3D已知站点";
constexpr const char* kNoKnown2D = "在2D网平差里没有2D已知站点";
constexpr const char* kNoConnection = "没有建立连接，不能进行网平差";
constexpr const char* kAdjustmentFailed = "网平差失败";
constexpr const char* kCannotAdjust = "不能经行网平差";

// The free adjustment found nothing to adjust; no connection between stations.
constexpr int kFreeFailed = 5001;
constexpr int kNotConnected = 5003;

// The run's output lines (pane and project log, through the document) and
// its progress bar.
class RunLog {
public:
    RunLog(CVestrelDoc& doc, AdjustmentRunView* view) : m_doc(doc), m_view(view) {}
    void Info(const std::string& text) { Add(text, 0); }
    void Add(const std::string& text, int kind) { m_doc.AddOutputMessage(text, kind); }
    void Begin() {
        if (m_view) m_view->BeginRun("Initialize network adjustment...", 10);
        m_running = m_view != nullptr;
    }
    void End() {
        if (m_running) m_view->EndRun();
        m_running = false;
    }

private:
    CVestrelDoc& m_doc;
    AdjustmentRunView* m_view;
    bool m_running = false;
};

// Why a stage did not run; null when it ran.
const char* NotRunReason(AdjustmentEnd end, const char* noKnownStation) {
    switch (end) {
    case AdjustmentEnd::kRan: return nullptr;
    case AdjustmentEnd::kNoStation: return kNoStation;
    case AdjustmentEnd::kFreeAbandoned: return kFreeAbandoned;
    case AdjustmentEnd::kNoKnownStation: return noKnownStation;
    }
    return nullptr;
}

std::string ErrorText(int code) {
    if (code == kNotConnected) return platform::Format("E%04d: %s", code, kNoConnection);
    return platform::Format("E%04d: %s!", code, kAdjustmentFailed);
}

}  // namespace

void CVestrelDoc::OnClearAdjustment() {
    if (CGeodetic* g = GetGeodetic()) g->ClearAdjustmentResults();
    for (int i = 0; i < GetStationCount(); ++i) {
        if (CStation* s = GetStation(i)) {
            const BLH a = s->GetApproxPosition();
            s->SetKnown(a.B, a.L, a.H);
        }
    }
    UpdateAllViews(kHintAdjustmentCleared);
}

void CVestrelDoc::OnNetworkAdjustment(AdjustmentRunView* view) {
    CGeodetic* geodetic = GetGeodetic();
    if (!geodetic || !GetStationSet() || !GetVectorSet()) return;
    std::string question = std::string(kNote) + kFree + "\n";
    if (IsConstrained3DOn()) question += std::string(kConstrained3D) + "\n";
    if (IsConstrained2DOn()) question += std::string(kConstrained2D) + "\n";
    if (IsHeightFitOn()) question += std::string(kHeights) + "\n";
    question += kOldResultsCleared;
    if (ShowMessageBox(question, 0, true, false) != 1) return;

    RunLog log(*this, view);
    log.Begin();
    log.Info(kOldResultsCleared);
    AdjustmentProject project;
    project.stations = GetStationSet();
    project.vectors = GetVectorSet();
    project.config = GetConfig();
    project.covarianceScale = GetCovarianceScale();
    project.fixedPoint = GetFreeFixedPoint();
    project.confidenceLevel = GetConfidenceLevel();
    project.geoidFolder = ProgramLibraryFolders().defaults / "geoid";
    project.progress = view;
    project.warn = [&log](const std::string& text) { log.Add(text, 1); };

    // `run` answers why its stage wrote nothing of its own, or null.
    auto stage = [&](const char* name, int mode, auto run) {
        log.Info(std::string(kStart) + name);
        geodetic->PrepareAdjustment(project, mode);
        const char* notRun = run();
        geodetic->EndAdjustment();
        if (notRun)
            log.Add(std::string(name) + kNotRun + notRun, 1);
        else
            log.Info(std::string(name) + kFinished);
    };
    std::string failure;
    try {
        OnClearAdjustment();
        stage(kFree, 0, [&]() -> const char* {
            if (!geodetic->AdjustFree3D(project)) throw kFreeFailed;
            return nullptr;
        });
        if (IsConstrained3DOn())
            stage(kConstrained3D, 1, [&] { return NotRunReason(geodetic->AdjustConstrained3D(project), kNoKnown3D); });
        if (IsConstrained2DOn())
            stage(kConstrained2D, 2, [&] { return NotRunReason(geodetic->AdjustConstrained2D(project), kNoKnown2D); });
        if (IsHeightFitOn())
            stage(kHeights, 3, [&] { return NotRunReason(geodetic->FitHeights(project), nullptr); });
    } catch (int code) {
        failure = ErrorText(code);
    } catch (...) {
        failure = platform::Format("E5000: %s!", kCannotAdjust);
    }
    if (!failure.empty()) {
        log.End();
        log.Add(failure, 2);
        ShowMessageBox(failure, 2, false, false);
        geodetic->EndAdjustment();
    }
    log.End();
    // The results are the project's now: closing must offer to save them.
    SetModifiedFlag(true);
    UpdateAllViews(kHintAdjustmentDone);
    log.Info(kFinished);
}

void CVestrelDoc::OnVectorUseChanged(CMyObject* vector) {
    if (m_objects.geodetic) m_objects.geodetic->freeDone = 0;
    SetModifiedFlag();
    UpdateAllViews(kHintVectorUseChanged, vector);
}
