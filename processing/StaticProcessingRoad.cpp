#include "processing/StaticProcessingRoad.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "model/MyLine.h"
#include "processing/BlProcessConfig.h"
#include "processing/KeptSolveResults.h"
#include "processing/SolverNotify.h"
#include "processing/StaticBaselineRun.h"
#include "processing/StaticSolverWrapper.h"

namespace {

constexpr int kTypeFixed = 5;
constexpr int kNoRow = -1;
constexpr const char* kTryingFastStatic =
    "Ionosphere-Param方法(短时间)未得到固定解，自动组合改用快速静态方法(短基线)再解";
constexpr const char* kKeepingFirstFloat =
    "快速静态方法(短基线)也未得到固定解，基线保留Ionosphere-Param方法(短时间)的浮动解";

// The length the solver's automatic choice goes by: between the two
// stations' marks.
double MarkDistance(const tagSOLVEINFO& info) {
    const double* a = info.base.markerXyzM;
    const double* b = info.rover.markerXyzM;
    return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
}

// The window's times are stored as local date-times; only their time of
// day counts, as the user entered it.
int LocalSecondOfDay(int64_t secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

StaticProcessingRoad::StaticProcessingRoad(const CBlProcessConfig& settings, CStaticSolverWrapper& solver)
    : m_settings(settings), m_solver(solver) {}

StaticProcessingRoad::~StaticProcessingRoad() = default;

void StaticProcessingRoad::FillSolveInfo(tagSOLVEINFO& info) { m_settings.FillSolveInfo(info, false); }

ProcessingTimeWindow StaticProcessingRoad::GetTimeWindow() {
    ProcessingTimeWindow window;
    window.on = m_settings.timeWindowOn != 0;
    window.startSecondOfDay = LocalSecondOfDay(m_settings.windowStart);
    window.endSecondOfDay = LocalSecondOfDay(m_settings.windowEnd);
    return window;
}

bool StaticProcessingRoad::Open(tagSOLVEINFO& info) {
    m_kept.reset();
    return m_solver.OpenForSolve(&info, info.hNotifyWindow) == 1;
}

void StaticProcessingRoad::CreateSatArray(int count, const uint16_t* satIndexes) {
    m_satellites.assign(satIndexes, satIndexes + (count > 0 ? count : 0));
    m_solver.CreateSatArray(count, satIndexes);
}

void StaticProcessingRoad::Run(CMyLine& line, tagSOLVEINFO& info, int mode) {
    RunOnce(line, info, mode);
    if (mode != kModeSolve || m_settings.strategy != kStrategyAutomatic ||
        info.processingMode != kStrategyIonosphereParam || !IsFastStaticLength(MarkDistance(info)) ||
        line.IsRunStopped())
        return;
    // A run that formed no solution (too few epochs or arcs) is not tried again.
    const int type = LastRowType();
    if (type == kNoRow || type == kTypeFixed) return;
    // The automatic choice has not solved the line until its retry has run:
    // a stop that comes before it leaves the first method's float, which is
    // not what an earlier solve of the line may have fixed.
    if (std::atomic_ref<int32_t>(info.cancelWord).load() != 0) {
        line.StopRun();
        return;
    }
    TryFastStatic(line, info, mode);
}

void StaticProcessingRoad::RunOnce(CMyLine& line, tagSOLVEINFO& info, int mode) {
    CStaticBaselineRun run(m_solver);
    run.SetSolveInfo(&info);
    run.Run(line, mode);
}

int StaticProcessingRoad::LastRowType() const {
    tag_ServerResult row{};
    int rows = 0, type = kNoRow;
    while (m_solver.GetResult(rows, &row) == 1) {
        type = row.solutionType;
        ++rows;
    }
    return type;
}

void StaticProcessingRoad::TryFastStatic(CMyLine& line, tagSOLVEINFO& info, int mode) {
    auto first = std::make_unique<KeptSolveResults>(m_solver, m_satellites);
    SendSolverNotify(info, kNotifyText, reinterpret_cast<intptr_t>(kTryingFastStatic));
    m_solver.RemoveBaseline();
    info.processingMode = kStrategyFastStatic;
    if (m_solver.OpenForSolve(&info, info.hNotifyWindow) == 1) {
        m_solver.CreateSatArray(static_cast<int>(m_satellites.size()), m_satellites.data());
        RunOnce(line, info, mode);
        // A file gone meanwhile refuses the line, its first float too.
        if (LastRowType() == kTypeFixed || line.IsRunRefused()) return;
    }
    info.processingMode = kStrategyIonosphereParam;
    m_kept = std::move(first);
    if (std::atomic_ref<int32_t>(info.cancelWord).load() == 0)
        SendSolverNotify(info, kNotifyText, reinterpret_cast<intptr_t>(kKeepingFirstFloat));
    // The vector takes the report of the last message it was sent.
    SendSolverNotify(info, kNotifyReportBlock, reinterpret_cast<intptr_t>(m_kept->Report()));
}

void StaticProcessingRoad::RemoveBaseline() { m_solver.RemoveBaseline(); }

bool StaticProcessingRoad::GetResidual(int i, tag_ServerResidual& record) {
    return m_kept ? m_kept->GetResidual(i, record) : m_solver.GetResidual(i, &record) == 1;
}

bool StaticProcessingRoad::GetResult(int i, tag_ServerResult& row) {
    return m_kept ? m_kept->GetResult(i, row) : m_solver.GetResult(i, &row) == 1;
}

bool StaticProcessingRoad::GetPositionError(int i, tag_ServerPosition& row) {
    return m_kept ? m_kept->GetPositionError(i, row) : m_solver.GetPositionError(i, &row) == 1;
}

int StaticProcessingRoad::GetSatelliteUsedAbstract(int satIndex) {
    return m_kept ? m_kept->GetSatelliteUsedAbstract(satIndex) : m_solver.GetSatelliteUsedAbstract(satIndex);
}

void StaticProcessingRoad::GetSatelliteUsedMsg(int satIndex, uint16_t* codes, uint32_t* times) {
    if (m_kept)
        m_kept->GetSatelliteUsedMsg(satIndex, codes, times);
    else
        m_solver.GetSatelliteUsedMsg(satIndex, codes, times);
}
