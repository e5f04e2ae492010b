/*
 * Puts a step filter back to its starting state for a given context and epoch record. Engine A's
 * reset clears its velocity filter, then the shared step filter inside it, then its own offset,
 * position and averaging state. A restart request only raises a flag and clears its counters,
 * leaving the other state as it is.
 */
#include "step/StepFilter.h"

#include <cstring>

namespace kinra {

void CStepFilter::Reset(CRtkContext* context, RtkEpochRecord* record)
{
    m_context = context;
    m_record = record;
    m_referenceNoise = 10.0;
    m_threshold = 999.999;
    for (double& v : m_smallValues)
        v = 0.01;
    RestartStepSolution();
    std::memset(m_satTable, 0, sizeof m_satTable);
    m_log.Init();
    InitJitter();
    // Filling with 0xFF bytes makes each int8_t entry -1, meaning no jitter record; zero would
    // link every satellite to record 0.
    std::memset(m_jitterMap, -1, sizeof m_jitterMap);
    std::memset(m_cycleSum, 0, sizeof m_cycleSum);
    InitStepState(true);
    m_smoothedAccel = 0.0;
    for (double& v : m_keptVelocity)
        v = 0.0;
    ClearResultFlags();
    m_stepValid = 0;
    m_stepType = 0;
    m_resultFixLevel = 0;
    m_resultRatioTenths = 0;
    m_resultCheckWords[0] = m_resultCheckWords[1] = 0;
    m_acceptedSteps = 0;
    m_smoothCount = 0;
    m_holdCounter = 0;
    m_lastStepTime = 0.0;
    m_resultDistance = 999.999;
    m_lastResultTime = 0.0;
    for (double& v : m_resultCovariance)
        v = 0.0;
}

void CStepFilter::RestartStepSolution()
{
    m_restart = 1;
    for (int32_t& c : m_restartCounter)
        c = 0;
}

void CStepFilterA::Reset(CRtkContext* context, RtkEpochRecord* record)
{
    m_velocity.Reset();
    m_step.Reset(context, record);
    m_stepModelMode = 3;
    m_offset = Vec3{};
    m_stepPosition = Vec3{};
    m_avgType = 0;
    m_avgCount = 0;
    m_avgSecond = 0;
    m_avgSum = Vec3{};
}

}  // namespace kinra
