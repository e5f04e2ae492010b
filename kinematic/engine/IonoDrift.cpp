#include "engine/IonoDrift.h"

#include "engine/WeekTime.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

// Steps longer than this (ms) break the carriers' continuity: the longest
// interval the carrier steps span, with the receivers' milliseconds.
constexpr int kMaxStepMs = static_cast<int>((kMaxStepIntervalS + kEpochTagSlackS) * 1000.0);
// A change this far (m) off what the rate gives is a slip: one cycle on
// either carrier moves the first-carrier ionosphere by 0.29 m or more, the
// same cycle on both GPS carriers by 83 mm.
constexpr double kSlipM = 0.05;
// A jump off the rate is reported over steps of up to this long (ms): no
// ionosphere moves the carriers by half a cycle in a few seconds. Across a
// longer step (a rover's break) the break's own check judges the held
// integers.
constexpr int kJumpStepMs = 5000;
// A step without a rate to judge it by may hold this much ionosphere a
// second (m/s) besides: a base of coarser rate has no shorter step, and a
// fixed limit would refuse every step of a 30 s base under an ordinary
// ionosphere (3 mm/s), so that no rate ever settled.
constexpr double kUnjudgedRateMs = 0.005;
// The rate is smoothed over this long (ms): one step's change (1 s) carries
// millimetres of carrier noise, as much as the ionosphere's own change.
constexpr double kWindowMs = 10000.0;
// Continuous carriers over this long (ms) settle a rate: three steps of a
// 1 s base, one of a coarser one.
constexpr int kSettledMs = 3000;

bool IsSlot(int slot)
{
    return slot >= 0 && slot < kMaxEpochSats;
}

}  // namespace

double IonoDrift::Take(int slot, int sat, int timeMs, double ionoM, uint8_t lock1, uint8_t lock2)
{
    if (!IsSlot(slot))
        return 0.0;
    Track& k = m_track[slot];
    const int stepMs = FoldWeekMs(timeMs - k.timeMs);
    if (stepMs == 0 && k.sat == sat)
        return 0.0;
    const bool sameLock = k.sat == sat && k.lock[0] == lock1 && k.lock[1] == lock2;
    const bool inReach = stepMs > 0 && stepMs <= kMaxStepMs;
    const double change = ionoM - k.ionoM;
    const double judged = k.steps > 0 ? change - k.rateMs * stepMs / 1000.0 : change;
    const double allowed = kSlipM + (k.steps > 0 ? 0.0 : kUnjudgedRateMs * stepMs / 1000.0);
    const bool continuous = sameLock && inReach && std::fabs(judged) <= allowed;
    if (continuous) {
        const double rate = change * 1000.0 / stepMs;
        k.rateMs = k.steps == 0 ? rate : k.rateMs + std::fmin(stepMs / kWindowMs, 1.0) * (rate - k.rateMs);
        ++k.steps;
        k.spanMs = std::min(k.spanMs + stepMs, kSettledMs);
    } else {
        k.rateMs = 0.0;
        k.steps = 0;
        k.spanMs = 0;
    }
    k.sat = static_cast<uint8_t>(sat);
    k.lock[0] = lock1;
    k.lock[1] = lock2;
    k.timeMs = timeMs;
    k.ionoM = ionoM;
    return sameLock && !continuous && stepMs > 0 && stepMs <= kJumpStepMs ? judged : 0.0;
}

double IonoDrift::ChangeOver(int slot, int sat, int ageMs) const
{
    if (!IsSlot(slot) || ageMs <= 0)
        return 0.0;
    const Track& k = m_track[slot];
    if (k.sat != sat || k.spanMs < kSettledMs)
        return 0.0;
    return k.rateMs * ageMs / 1000.0;
}

}  // namespace kinra
