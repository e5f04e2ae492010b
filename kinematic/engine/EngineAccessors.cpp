// Small engine operations that the solver's roads use around the engine's
// per-epoch pipeline.
#include "engine/RtkEngine.h"

namespace kinra {

namespace {
constexpr double kWeekS = 604800.0;
}  // namespace

void CRtkEngine::TakeCodeRoad(const tag_StepModel& step)
{
    TakeEpochValues(step);
    double reference = step.epochTimeS - step.codeTimeOffsetS;
    if (reference < 0.0)
        reference += kWeekS;
    m_codeRoadTimeRef = reference;
}

}  // namespace kinra
