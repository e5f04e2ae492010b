// Small engine operations that the solver's roads use around the engine's
// per-epoch pipeline.
#include "engine/RtkEngine.h"
#include "engine/SystemDDBuilder.h"

#include <cstdio>

namespace kinra {

namespace {
constexpr double kWeekS = 604800.0;
}  // namespace

void CRtkEngine::TakeCodeRoad(const tag_StepModel& step)
{
    TakeEpochValues(step);
    // The offset can reach back past the start of the week, so a negative reference is wrapped
    // once: an epoch at 2 s with an offset of 5 s gives 604797 s. ProcessEpoch measures its stream
    // time from this value.
    double reference = step.epochTimeS - step.codeTimeOffsetS;
    if (reference < 0.0)
        reference += kWeekS;
    m_codeRoadTimeRef = reference;
}

void CRtkEngine::ClearAllSatStates()
{
    for (RtkSatState& s : m_slots) {
        s.inUse = 0;
        for (int k = 0; k < 3; ++k) {
            s.hasFreq[k] = 0;
            s.snr[k] = 0;
        }
        s.quality = 0;
        s.updated = 0;
        s.Reset();
    }
}

int CRtkEngine::CountRows(int kind)
{
    int table = -1;
    switch (kind) {
    case 2: table = 0; break;
    case 3: table = 1; break;
    case 5: table = 2; break;
    case 6: table = 3; break;
    case 4: table = 4; break;    // the third frequency shares its counter
    case 14: table = 8; break;
    default: return 0;
    }
    // Kinds 4 and 14 leave out system 4 and sum only systems 0 to 3.
    const int lastSystem = (kind == 4 || kind == 14) ? 3 : 4;
    int rows = 0;
    for (int system = 0; system <= lastSystem; ++system) {
        const CSystemDDBuilder* builder = BuilderOfSystem(system);
        if (builder != nullptr)
            rows += builder->GetRowCount(table);
    }
    return rows;
}

void CRtkEngine::Difference4(double out[4], const double a[4], const double b[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] - b[i];
}

int CRtkEngine::AppendIonoValues(char* text, int size, double c, double b, double a)
{
    if (text == nullptr || size <= 0)
        return 0;
    const int n = std::snprintf(text, static_cast<size_t>(size), ", $IaIs: %6.3lf, %6.3lf, %6.3lf", c, b, a);
    if (n < 0) {
        text[0] = '\0';
        return 0;
    }
    // snprintf returns the length the full text would need, so a cut text reports size - 1, the
    // characters really stored: a 31-character line in a buffer of 20 returns 19.
    return n < size ? n : size - 1;
}

}  // namespace kinra
