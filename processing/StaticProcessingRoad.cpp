#include "processing/StaticProcessingRoad.h"

#include <ctime>

#include "processing/BlProcessConfig.h"
#include "processing/StaticBaselineRun.h"
#include "processing/StaticSolverWrapper.h"

namespace {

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

void StaticProcessingRoad::FillSolveInfo(tagSOLVEINFO& info) { m_settings.FillSolveInfo(info, false); }

ProcessingTimeWindow StaticProcessingRoad::GetTimeWindow() {
    ProcessingTimeWindow window;
    window.on = m_settings.timeWindowOn != 0;
    window.startSecondOfDay = LocalSecondOfDay(m_settings.windowStart);
    window.endSecondOfDay = LocalSecondOfDay(m_settings.windowEnd);
    return window;
}

bool StaticProcessingRoad::Open(tagSOLVEINFO& info) { return m_solver.OpenForSolve(&info, info.hNotifyWindow) == 1; }

void StaticProcessingRoad::CreateSatArray(int count, const uint16_t* satIndexes) {
    m_solver.CreateSatArray(count, satIndexes);
}

void StaticProcessingRoad::Run(CMyLine& line, tagSOLVEINFO& info, int mode) {
    CStaticBaselineRun run(m_solver);
    run.SetSolveInfo(&info);
    run.Run(line, mode);
}

void StaticProcessingRoad::RemoveBaseline() { m_solver.RemoveBaseline(); }

bool StaticProcessingRoad::GetResidual(int i, tag_ServerResidual& record) {
    return m_solver.GetResidual(i, &record) == 1;
}

bool StaticProcessingRoad::GetResult(int i, tag_ServerResult& row) { return m_solver.GetResult(i, &row) == 1; }

bool StaticProcessingRoad::GetPositionError(int i, tag_ServerPosition& row) {
    return m_solver.GetPositionError(i, &row) == 1;
}

int StaticProcessingRoad::GetSatelliteUsedAbstract(int satIndex) { return m_solver.GetSatelliteUsedAbstract(satIndex); }

void StaticProcessingRoad::GetSatelliteUsedMsg(int satIndex, uint16_t* codes, uint32_t* times) {
    m_solver.GetSatelliteUsedMsg(satIndex, codes, times);
}
