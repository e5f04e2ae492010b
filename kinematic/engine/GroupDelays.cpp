// Engine A's table of broadcast group delays by satellite index.
#include "engine/RtkEngine.h"

#include "SatIndex.h"

namespace kinra {
namespace {

constexpr double kSpeedOfLight = 299792458.0;
// Squared carrier ratios that carry a first-frequency delay to the second:
// GPS L1/L2 (1575.42 / 1227.60 MHz), Galileo E1/E5b (1575.42 / 1207.14 MHz).
constexpr double kL1Squared = 2.4819481764e18;
constexpr double kL2Squared = 1.50700176e18;
constexpr double kE5bSquared = 1.4571869796e18;

// Whole millimetres of a delay in metres; a value no int32 can hold (a
// corrupt record) is kept as 0 rather than converted out of range.
int32_t ToMillimetres(double metres)
{
    const double mm = metres * 1000.0;
    if (!(mm > -2147483647.0 && mm < 2147483647.0))
        return 0;
    return static_cast<int32_t>(mm);
}

}  // namespace

void CRtkEngine::SetGroupDelays(int index, double delay1, double delay2)
{
    if (!IsSatIndex(index))
        return;
    double second = 0.0;
    switch (SatSystemOf(index)) {
    case 0: second = delay1 * kSpeedOfLight * kL1Squared / kL2Squared; break;
    case 3: second = delay1 * kSpeedOfLight * kL1Squared / kE5bSquared; break;
    case 4: second = delay2 * kSpeedOfLight; break;
    // BDS-2 and BDS-3: the second carrier is B3I, which the broadcast clock
    // refers to; its code has no delay of its own (TGD2 is B2I's).
    default: break;
    }
    m_groupDelayMm[0][index] = ToMillimetres(delay1 * kSpeedOfLight);
    m_groupDelayMm[1][index] = ToMillimetres(second);
}

double CRtkEngine::GetSatTableValue(int kind, int index) const
{
    if (!IsSatIndex(index) || (kind != 0 && kind != 2))
        return 0.0;
    return m_groupDelayMm[kind / 2][index] / 1000.0;
}

}  // namespace kinra
