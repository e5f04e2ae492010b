// The one road the processing dialog hands to every line's solve: static
// vectors go through the static solver as before, kinematic baselines take
// the processing settings' kinematic part and the kinematic driver. The
// program's static solver also serves the kinematic run's single point
// positions.
#pragma once

#include "model/Baseline.h"
#include "processing/StaticProcessingRoad.h"

class ProcessingRoad : public StaticProcessingRoad, public KinematicSolveRoad {
public:
    ProcessingRoad(const CBlProcessConfig& settings, CStaticSolverWrapper& solver);

    void FillKinematicSolveInfo(tagSOLVEINFO& info) override;
    void RunKinematic(CBaseline& line, tagSOLVEINFO& info, CVestrelDoc* doc) override;

private:
    const CBlProcessConfig& m_kinematicSettings;
    CStaticSolverWrapper& m_positioning;
};
