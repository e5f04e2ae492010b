#include "processing/RouteSolveController.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>

#include "core/Satellites.h"
#include "model/Baseline.h"
#include "model/Vector.h"
#include "platform/Text.h"
#include "processing/LineEphemerides.h"
#include "processing/SolverNotify.h"

namespace {

constexpr const char* kSolving = "正在解算";
constexpr const char* kSolved = "解算完成";
constexpr const char* kAllLinesDone = "所有基线已经被处理！";
// How many of the run's lines were refused (a file of theirs could not be
// read): the closing line and the dialog's last text both say it, after
// their own words.
constexpr const char* kRefusedLines = "其中 %d 条基线被拒绝解算";
// The dialog's last text, and a stopped run's closing line, put the count
// after a comma.
constexpr const char* kCountSeparator = "，";
constexpr const char* kStoppedByUser = "用户停止了解算";
constexpr const char* kStoppedInLine = "解算中被用户停止，未解算";
constexpr const char* kStoppedKeptEarlier = "解算中被用户停止，保留原有解算结果";
constexpr const char* kNotReached = "用户停止了解算，未处理";
constexpr const char* kLongGap = "E1001: 数据太多不连续,L2数据可能很不好.";
constexpr int kLongGapCode = -1001;

// Why a vector has no solution, by the code of the solver's step that ended
// its solve before any result; null for the codes that name no step.
const char* StepEndText(int code) {
    switch (code) {
    case -1001: return "有效历元或弧段太少，无法解算";   // arc screening
    case -1002: return "宽巷模糊度未能固定，无法解算";   // wide-lane pass
    case -1003: return "浮动解未能求出，无法解算";       // final pass
    default: return nullptr;
    }
}

constexpr int kWeekS = 604800;
constexpr int kHalfWeekS = 302400;

const char* TextOf(intptr_t lParam) { return reinterpret_cast<const char*>(lParam); }

}  // namespace

RouteSolveController::RouteSolveController(RouteSolveView& view, RouteSolveDocument& document)
    : m_view(view), m_document(document), m_info(std::make_unique<tagSOLVEINFO>()) {
    std::memset(m_info.get(), 0, sizeof *m_info);
}

RouteSolveController::~RouteSolveController() {
    // A run left behind stops at its next message (the window's target
    // answers no more by now); the worker uses this object's record until
    // it has ended.
    std::atomic_ref<int32_t>(m_info->cancelWord).store(1);
    JoinWorker();
    for (std::thread& t : m_lingering) t.join();
    if (m_handle) notify_targets::Unregister(m_handle);
}

void RouteSolveController::SetMessageTarget(platform::MessageTarget* target) {
    if (m_handle) notify_targets::Unregister(m_handle);
    m_target = target;
    m_handle = target ? notify_targets::Register(target) : 0;
}

void RouteSolveController::Start() {
    m_finished = false;
    m_refused = 0;
    std::atomic_ref<int32_t>(m_info->cancelWord).store(0);
    m_view.EnableCloseButton(false);
    m_view.EnableStopButton(true);
    m_index = 0;
    if (m_lines.empty()) return;
    m_current = m_lines.front();
    StartLine(m_current);
}

void RouteSolveController::StartLine(CMyLine* line) {
    m_info->hNotifyWindow = m_handle;
    m_info->leapSeconds = SatFrequencyTable::Instance().LeapSeconds();
    m_view.SetProgressRange(line->GetDuration() / 60);
    m_view.SetProgressPos(0);
    const std::string pair = line->GetMarkerPair();
    m_view.SetLineText(platform::Format("[ %d/%d ] : ", m_index + 1, static_cast<int>(m_lines.size())) + pair);
    m_view.AddOutputMessage("---------- " + pair + " ----------", 0);
    AskForLargeResult(line);
    // The worker only reads the files' ephemerides: they load here.
    LoadLineEphemerides(*line);
    m_work = line->MakeWorkCopy();
    m_worker = std::thread([this, copy = m_work.get()] { SolveWorker(copy); });
}

void RouteSolveController::AskForLargeResult(CMyLine* line) {
    auto* baseline = dynamic_cast<CBaseline*>(line);
    auto* road = dynamic_cast<KinematicSolveRoad*>(m_document.GetStaticRoad());
    if (baseline == nullptr || road == nullptr) return;
    // The run's interval as the kinematic settings will give it.
    auto record = std::make_unique<tagSOLVEINFO>();
    std::memset(record.get(), 0, sizeof *record);
    road->FillKinematicSolveInfo(*record);
    baseline->SetExportPath(baseline->NeedsExportFile(record->sampleIntervalMs) ? m_view.AskLargeResultFile()
                                                                                 : std::string());
}

void RouteSolveController::SolveWorker(CMyLine* copy) {
    try {
        copy->Solve(m_document.GetStaticRoad(), m_document.GetDocument(), m_info.get());
    } catch (int) {
        // The drivers report their own failures; whatever escapes them must
        // not keep the dialog from its next line.
    } catch (const std::exception&) {
    }
    if (m_target) m_target->Post(kWmSolverNotify, kNotifyWorkerDone, 0);
}

void RouteSolveController::JoinWorker() {
    if (!m_worker.joinable()) return;
    // A handler that runs on the worker itself (a direct target) cannot
    // wait for it; that worker ends right after its post.
    if (m_worker.get_id() == std::this_thread::get_id()) {
        m_lingering.push_back(std::move(m_worker));
        return;
    }
    // The worker's last act is its completion post: it sends nothing more,
    // so waiting for it cannot block on this thread. No next line may start
    // while it still uses the record.
    m_worker.join();
}

intptr_t RouteSolveController::OnSolverNotify(int code, intptr_t lParam) {
    switch (code) {
    case kNotifyEpoch: SetProgress(lParam); break;
    case kNotifyRunStart: m_view.SetStatusText(kSolving); break;
    case kNotifyAnalysisDone:
    case kNotifyWorkerDone:
        JoinWorker();
        NextLine();
        break;
    case kNotifySolverError: AddTextLine(static_cast<int>(lParam), nullptr); break;
    case kNotifyIgnored: break;
    case kNotifyReportBlock:
        // Into the copy, which the worker does not touch while it waits in
        // this message: the report comes over with the rest of the solution.
        if (auto* vector = dynamic_cast<CVector*>(m_work.get()); vector && lParam)
            vector->SetReport(*reinterpret_cast<const tag_BaselineReport*>(lParam));
        break;
    default:
        // Warnings, the solver's and the drivers' text lines, and any other
        // code that carries a text.
        if (lParam) AddTextLine(0, TextOf(lParam));
        break;
    }
    return 0;
}

bool ProgressMinutes(intptr_t secondOfWeek, int lineStartSecond, int& minutes) {
    if (static_cast<uint32_t>(secondOfWeek) > static_cast<uint32_t>(kWeekS)) return false;
    int value = static_cast<int>(secondOfWeek) - lineStartSecond;
    if (value < -kHalfWeekS) value += kWeekS;
    minutes = value / 60;
    return true;
}

void RouteSolveController::SetProgress(intptr_t secondOfWeek) {
    int minutes = 0;
    if (m_current && ProgressMinutes(secondOfWeek, m_current->GetStartTime(), minutes)) m_view.SetProgressPos(minutes);
}

void RouteSolveController::AddTextLine(int value, const char* text) {
    if (value < 0) {
        // The line being solved is named, as its header line names it.
        if (const char* why = StepEndText(value); why && m_current) {
            m_view.AddOutputMessage(m_current->GetMarkerPair() + ": " + why, 2);
            return;
        }
        m_view.AddOutputMessage(value == kLongGapCode ? std::string(kLongGap) : platform::Format("E%04d", -value), 2);
        return;
    }
    m_view.AddOutputMessage(text ? text : "", 0);
}

void RouteSolveController::NextLine() {
    if (!m_current) return;
    // A refused run changed nothing: the line keeps its solution as it was.
    // So does a run the user stopped before it finished, where the line
    // has a solution to keep; one without takes what the run left (a
    // kinematic run's epochs before the stop).
    const bool refused = m_work && m_work->IsRunRefused();
    const bool taken = m_work && m_current->TakesRunOf(*m_work);
    const bool keptEarlier = m_work && !refused && !taken;
    if (taken) {
        m_document.SetModifiedFlag();
        m_current->TakeSolution(*m_work);
        m_current->OnSolved(&m_document);
    } else if (refused) {
        ++m_refused;
    }
    m_work.reset();
    m_current->SetSelected(0);
    if (std::atomic_ref<int32_t>(m_info->cancelWord).load()) {
        ReportStop(refused, keptEarlier);
        m_view.SetStatusText(m_refused > 0 ? std::string(kSolved) + kCountSeparator + RefusedCount()
                                           : std::string(kSolved));
        m_view.EndDialog(kIdCancel);
        return;
    }
    ++m_index;
    if (m_index < static_cast<int>(m_lines.size())) {
        m_current = m_lines[static_cast<size_t>(m_index)];
        StartLine(m_current);
        m_view.SetStatusText(kSolving);
        return;
    }
    const std::string count = m_refused > 0 ? RefusedCount() : std::string();
    m_view.AddOutputMessage(std::string(kAllLinesDone) + count, 0);
    m_view.EnableCloseButton(true);
    m_view.EnableStopButton(false);
    m_finished = true;
    m_view.SetStatusText(count.empty() ? std::string(kSolved) : std::string(kSolved) + kCountSeparator + count);
}

std::string RouteSolveController::RefusedCount() const { return platform::Format(kRefusedLines, m_refused); }

void RouteSolveController::ReportStop(bool currentRefused, bool currentKeptEarlier) {
    // The pane would otherwise end on the stopped line's header, and the
    // lines after it would stand without a word.
    m_view.AddOutputMessage(m_refused > 0 ? std::string(kStoppedByUser) + kCountSeparator + RefusedCount()
                                          : std::string(kStoppedByUser),
                            1);
    // A refused line has said why it has no new solution: the stop did not
    // leave it so.
    if (currentKeptEarlier)
        m_view.AddOutputMessage(m_current->GetMarkerPair() + ": " + kStoppedKeptEarlier, 1);
    else if (!currentRefused && !m_current->HasSolution())
        m_view.AddOutputMessage(m_current->GetMarkerPair() + ": " + kStoppedInLine, 1);
    for (size_t i = static_cast<size_t>(m_index) + 1; i < m_lines.size(); ++i)
        m_view.AddOutputMessage(m_lines[i]->GetMarkerPair() + ": " + kNotReached, 1);
}

void RouteSolveController::OnStop() {
    // The worker reads the word between its messages.
    std::atomic_ref<int32_t>(m_info->cancelWord).store(1);
    if (m_finished) m_view.EndDialog(kIdOk);
}

void RouteSolveController::OnClose() { m_view.EndDialog(kIdCancel); }
