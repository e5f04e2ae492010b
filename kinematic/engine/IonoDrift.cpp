#include "engine/IonoDrift.h"

#include "engine/WeekTime.h"

#include <cmath>

namespace kinra {
namespace {

// Steps longer than this (ms) break the carriers' continuity.
constexpr int kMaxStepMs = 5000;
// A geometry-free jump beyond this (m) is a slip, as the step filters take it.
constexpr double kSlipM = 0.05;
// The rate is smoothed over this long (ms): one step's change (1 s) carries
// millimetres of carrier noise, as much as the ionosphere's own change.
constexpr double kWindowMs = 10000.0;
// Steps a rate needs before it is used.
constexpr int kSettledSteps = 3;

bool IsSlot(int slot)
{
    return slot >= 0 && slot < kMaxEpochSats;
}

}  // namespace

void IonoDrift::Take(int slot, int sat, int timeMs, double ionoM, uint8_t lock1, uint8_t lock2)
{
    if (!IsSlot(slot))
        return;
    Track& k = m_track[slot];
    const int stepMs = FoldWeekMs(timeMs - k.timeMs);
    if (stepMs == 0 && k.sat == sat)
        return;
    const bool continuous = k.sat == sat && k.lock[0] == lock1 && k.lock[1] == lock2 && stepMs > 0 &&
                            stepMs <= kMaxStepMs && std::fabs(ionoM - k.ionoM) <= kSlipM;
    if (continuous) {
        const double rate = (ionoM - k.ionoM) * 1000.0 / stepMs;
        k.rateMs = k.steps == 0 ? rate : k.rateMs + std::fmin(stepMs / kWindowMs, 1.0) * (rate - k.rateMs);
        ++k.steps;
    } else {
        k.rateMs = 0.0;
        k.steps = 0;
    }
    k.sat = static_cast<uint8_t>(sat);
    k.lock[0] = lock1;
    k.lock[1] = lock2;
    k.timeMs = timeMs;
    k.ionoM = ionoM;
}

double IonoDrift::ChangeOver(int slot, int sat, int ageMs) const
{
    if (!IsSlot(slot) || ageMs <= 0)
        return 0.0;
    const Track& k = m_track[slot];
    if (k.sat != sat || k.steps < kSettledSteps)
        return 0.0;
    return k.rateMs * ageMs / 1000.0;
}

}  // namespace kinra
