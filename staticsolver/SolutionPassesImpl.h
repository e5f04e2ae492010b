// The solution steps after the arc steps, carried out by the solver's own
// trimming, phase repair, screening and fixing code.
#pragma once

#include "SolutionPasses.h"

namespace basalt {

class XVectorSolve;

class SolverPasses final : public SolutionPasses {
public:
    explicit SolverPasses(XVectorSolve& solver) : m_solver(solver) {}

    int TrimArcs(SatelliteGroup& group) override;
    void RepairPhaseByGeometry(int carrier) override;
    int ScreenArcs() override;
    int WideLaneFixPass(double& valueForFinal) override;
    int FinalFixPass(double value) override;

private:
    XVectorSolve& m_solver;
};

}  // namespace basalt
