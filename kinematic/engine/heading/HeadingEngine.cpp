/*
 * Keeps a seeded and an averaged offset in metres for each satellite system, and judges a new fix
 * against the previous solution type. A count above zero marks an offset as in use. SeedOffsets
 * holds on to the first value it gets, while AverageOffsets goes on blending in new ones;
 * ApplyClockJump shifts both tables so that they follow the receiver clock. JudgeShift changes no
 * state and only turns search figures and check counts into a code.
 */
#include "engine/heading/HeadingEngine.h"

#include "CarrierMath.h"

#include <cmath>

namespace kinra {
namespace {

// The receiver counts clock jumps in units of 1/25 000 000 s.
constexpr double kClockJumpUnitM = kSpeedOfLight / 25000000.0;
constexpr double kBaseMoveM = 0.001;
// An averaged offset that jumps this far (m) starts again.
constexpr double kOffsetRestartM = 0.3;
// Reached after 999 values. From then on the mean forgets old values slowly instead of becoming
// ever stiffer.
constexpr double kMinAverageWeight = 0.001;
constexpr int kGlonass = 4;
// Past this fix confidence a confirmed fix is not judged again.
constexpr int kConfirmedConfidence = 50;
// Satellites that passed this epoch's rounding checks vouch for a new fix.
constexpr int kCheckedVouch = 5;

// Zero means no value here, so an offset of exactly zero is neither seeded nor averaged.
bool IsPresent(double v)
{
    return std::fabs(v) > 1e-20;
}

}  // namespace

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

// Any other value leaves the code as it was. The length condition for 4 is tested only at this
// call.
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

double CHeadingEngine::GetSeededOffset(int system) const
{
    return (system >= 0 && system < kSystemCount) ? m_seededOffset[system] : 0.0;
}

double CHeadingEngine::GetAveragedOffset(int system) const
{
    return (system >= 0 && system < kSystemCount) ? m_averagedOffset[system] : 0.0;
}

void CHeadingEngine::ApplyClockJump(int8_t jump)
{
    if (jump == 0)
        return;
    // One unit is about 11.99 m. Unshifted, a seeded offset would stay wrong, since SeedOffsets
    // does not replace it, and the next average would restart at the 0.3 m limit.
    const double shiftM = jump * kClockJumpUnitM;
    for (int s = 0; s < kSystemCount; ++s) {
        if (m_averagedCount[s] > 0)
            m_averagedOffset[s] += shiftM;
        if (m_seededCount[s] > 0)
            m_seededOffset[s] += shiftM;
    }
}

bool CHeadingEngine::BaseMoved(double x, double y, double z) const
{
    return Vec3{x, y, z}.Minus(m_basePos).Norm() > kBaseMoveM;
}

void CHeadingEngine::SeedOffsets(const double values[kSystemCount])
{
    for (int s = 0; s < kSystemCount; ++s) {
        if (IsPresent(values[s]) && m_seededCount[s] <= 0) {
            m_seededCount[s] = 1;
            m_seededOffset[s] = values[s];
        }
    }
}

void CHeadingEngine::AverageOffsets(const double values[kSystemCount])
{
    for (int s = 0; s < kSystemCount; ++s) {
        const double v = values[s];
        if (!IsPresent(v))
            continue;
        // GLONASS offsets differ by channel: only the latest one holds.
        if (m_averagedCount[s] <= 0 || s == kGlonass || std::fabs(m_averagedOffset[s] - v) >= kOffsetRestartM) {
            m_averagedCount[s] = 1;
            m_averagedOffset[s] = v;
            continue;
        }
        // With 3 values averaged to 1.00 m, a new 1.08 m gets weight 1/4 and moves the mean to
        // 1.02 m.
        double w = 1.0 / (m_averagedCount[s] + 1);
        if (w < kMinAverageWeight)
            w = kMinAverageWeight;
        m_averagedOffset[s] = (1.0 - w) * m_averagedOffset[s] + w * v;
        ++m_averagedCount[s];
    }
}

int CHeadingEngine::JudgeShift(const AmbSearchResult& search, int previousType, double shiftLimit) const
{
    if (m_solutionType == 4 && m_iCheck > kConfirmedConfidence)
        return 0;
    switch (previousType) {
    case 2:
        return search.scaledShift > shiftLimit ? -7 : 0;
    case 3:
        return search.scaledShift > 0.3 ? -1 : 0;
    case 5:
        // Either count is enough, and it skips all the tests below, including the shift limit.
        if (m_l1CheckedCount >= kCheckedVouch || m_checkedCount >= kCheckedVouch)
            return 0;
        if (search.rdop > 30.0)
            return -3;
        // The ratio matters only when otherCount is 0; otherwise the shift alone decides.
        if (search.otherCount == 0 && search.ratio < 3.0)
            return -5;
        return search.scaledShift > shiftLimit ? -6 : 0;
    default:
        return search.scaledShift > shiftLimit ? -7 : 0;
    }
}

}  // namespace kinra
