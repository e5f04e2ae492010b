// The filter's ionosphere estimates taken into the satellites: the
// acceptance of searched integers compares them with the ionosphere the
// fixed carriers imply, and a satellite whose estimate is large stays out
// of the search until the delay settles.
#include "engine/RtkEngine.h"

#include "SatIndex.h"
#include "engine/LaneCheck.h"
#include "engine/RtkKalman.h"

#include <cmath>

namespace kinra {
namespace {

// An ionosphere estimate beyond this (m) marks the satellite.
constexpr double kIonoMarkLimitM = 0.4;
constexpr int32_t kIonoMark = 3;

}  // namespace

void CRtkEngine::SyncIonoStates(double t, CRtkKalman* filter)
{
    // The ionosphere states exist only while the long-baseline flag turns
    // them on.
    if (m_longBaseline != 1 || filter == nullptr)
        return;
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = GetSatByIndex(i);
        if (s == nullptr || !lane::InDD(*s))
            continue;
        const int j = filter->FindIonoState(s->satId);
        if (j < 0) {
            s->kalmanIono = 0.0;
            continue;
        }
        s->kalmanIono = filter->GetIonoEstimate(t, j);
        if (std::fabs(s->kalmanIono) > kIonoMarkLimitM && IsSatIndex(s->satId))
            m_holdCounter[s->satId] = kIonoMark;
    }
}

}  // namespace kinra
