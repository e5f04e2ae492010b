/*
 * Serves static and kinematic solves from one settings object and one solver, both kept by
 * reference, so they must outlive the road.
 */
#include "processing/ProcessingRoad.h"

#include "processing/BlProcessConfig.h"
#include "processing/KinematicDriver.h"
#include "processing/StaticSolverWrapper.h"

ProcessingRoad::ProcessingRoad(const CBlProcessConfig& settings, CStaticSolverWrapper& solver)
    : StaticProcessingRoad(settings, solver), m_kinematicSettings(settings), m_positioning(solver) {}

void ProcessingRoad::FillKinematicSolveInfo(tagSOLVEINFO& info) { m_kinematicSettings.FillSolveInfo(info, true); }

void ProcessingRoad::RunKinematic(CBaseline& line, tagSOLVEINFO& info, CVestrelDoc* doc) {
    // The driver lives for this one run and gets its context before Run.
    WOnTheFly driver(m_kinematicSettings, m_positioning);
    driver.SetContext(&info, doc);
    driver.Run(line);
}
