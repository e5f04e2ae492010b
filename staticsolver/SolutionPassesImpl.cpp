#include "SolutionPassesImpl.h"

#include "XVectorSolve.h"

namespace basalt {

int SolverPasses::TrimArcs(SatelliteGroup& group)
{
    return group.TrimArcs(m_solver.settings.processingMode, m_solver.settings.minEpochs);
}

void SolverPasses::RepairPhaseByGeometry(int carrier) { m_solver.RepairPhaseByGeometry(carrier); }

int SolverPasses::ScreenArcs() { return m_solver.ScreenArcs(); }

int SolverPasses::WideLaneFixPass(double& valueForFinal)
{
    int wideLaneDone = 0;
    const int result = m_solver.WideLaneFixPass(&wideLaneDone);
    valueForFinal = wideLaneDone;
    return result;
}

int SolverPasses::FinalFixPass(double value) { return m_solver.FinalFixPass(value != 0.0 ? 1 : 0); }

}  // namespace basalt
