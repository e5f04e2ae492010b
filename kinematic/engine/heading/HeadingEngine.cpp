#include "engine/heading/HeadingEngine.h"

namespace kinra {

void CHeadingEngine::ResetHeading(CRtkContext* context, double* kalmanScratch)
{
    Reset(context, 1, nullptr, kalmanScratch);
    m_lastCodeRms = 99.0;
    m_baseGeodetic = Blh{};
    m_searchToggle = 0;
    m_singleFrequency = 0;
    m_clockJumpCounter = 0;
    m_prevClockJumpCounter = 0;
    ClearSystemOffsets();
    m_elevationRangeDeg = 30;
    m_setupCode = 1;
}

void CHeadingEngine::ClearSystemOffsets()
{
    for (int s = 0; s < kSystemCount; ++s) {
        m_seededCount[s] = 0;
        m_seededOffset[s] = 0.0;
        m_averagedCount[s] = 0;
        m_averagedOffset[s] = 0.0;
    }
}

void CHeadingEngine::SetSetupCode(int value)
{
    if (value >= 1 && value <= 3)
        m_setupCode = value;
    else if (value == 4 && GetKnownLength() > 0.05 && GetKnownLength() < 0.5)
        m_setupCode = 4;
}

int CHeadingEngine::GetSeededCount(int system) const
{
    return (system >= 0 && system < kSystemCount) ? m_seededCount[system] : 0;
}

int CHeadingEngine::GetAveragedCount(int system) const
{
    return (system >= 0 && system < kSystemCount) ? m_averagedCount[system] : 0;
}

}  // namespace kinra
