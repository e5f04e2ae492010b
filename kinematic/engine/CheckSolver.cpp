#include "engine/CheckSolver.h"

namespace kinra {

CCheckSolver::CCheckSolver()
{
    Reset(0, 1, 0.0, 0.0, 0.01, 0.02, 0.0);
}

void CCheckSolver::Reset(int unknowns, int minExtra, double grossLimit, double outlierThreshold,
                         double sigmaFloor, double rmsLimit, double residualLimit)
{
    m_count = 0;
    m_unknowns = unknowns;
    m_minExtra = minExtra;
    m_grossLimit = grossLimit;
    m_outlierThreshold = outlierThreshold;
    m_sigmaFloor = sigmaFloor;
    m_rmsLimit = rmsLimit;
    m_residualLimit = residualLimit;
    m_varianceFactor = 0.0;
    for (int32_t& index : m_clockIndex)
        index = -1;
}

int CCheckSolver::GetClockIndex(int system) const
{
    return (system >= 0 && system < kSystems) ? m_clockIndex[system] : -1;
}

}  // namespace kinra
