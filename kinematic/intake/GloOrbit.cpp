#include "intake/GloOrbit.h"

#include "intake/EphemerisSlot.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kMu = 3.9860044e14;              // PZ-90, m^3/s^2
constexpr double kEquatorRadius = 6378136.0;      // m
constexpr double kC20 = -1.0826257e-3;
constexpr double kTwiceEarthRate = 1.45842302934e-4;
constexpr double kEarthRateSquared = 5.3174943312731555e-9;
constexpr double kSpeedOfLight = 299792458.0;
constexpr double kDayS = 86400.0;
constexpr double kHalfDayS = 43200.0;
constexpr double kMaxStepS = 30.0;
constexpr double kFineStepLimitS = 60.0;
constexpr int kStates = 6;
constexpr int kMoscowOffsetS = 10800;

// Distance in time within one day, either way round the day.
double DayDistance(double a, double b)
{
    double d = std::fabs(a - b);
    if (d > kHalfDayS)
        d = std::fabs(d - kDayS);
    return d;
}

}  // namespace

bool GloDerivative(const double state[6], double rate[6], const double acc[3])
{
    const double x = state[0];
    const double y = state[1];
    const double z = state[2];
    const double r2 = x * x + y * y + z * z;
    const double r = std::sqrt(r2);
    if (r < 1e-20)
        return false;
    const double h = -kMu / (r2 * r);
    const double f = 1.5 * kMu * kEquatorRadius * kEquatorRadius * kC20 / (r2 * r2 * r2 * r);
    const double horizontal = h + (r2 - 5.0 * z * z) * f + kEarthRateSquared;
    rate[0] = state[3];
    rate[1] = state[4];
    rate[2] = state[5];
    rate[3] = horizontal * x + kTwiceEarthRate * state[4] + acc[0];
    rate[4] = horizontal * y - kTwiceEarthRate * state[3] + acc[1];
    rate[5] = (h + (3.0 * r2 - 5.0 * z * z) * f) * z + acc[2];
    return true;
}

int GloIntegrationSteps(double dt)
{
    const double span = std::fabs(dt);
    if (span <= kFineStepLimitS) {
        const int steps = static_cast<int>(span + 0.5);
        return steps == 0 ? 1 : steps;
    }
    return static_cast<int>(span / kMaxStepS) + 1;
}

bool GloIntegrate(double dt, const double state[6], const double acc[3], double result[6])
{
    if (!(std::fabs(dt) <= EphemerisSlot::kWindowS))
        return false;
    const int steps = GloIntegrationSteps(dt);
    const double h = dt / steps;
    double y[kStates];
    for (int k = 0; k < kStates; ++k)
        y[k] = state[k];
    for (int s = 0; s < steps; ++s) {
        double k1[kStates], k2[kStates], k3[kStates], k4[kStates], tmp[kStates];
        if (!GloDerivative(y, k1, acc))
            return false;
        for (int k = 0; k < kStates; ++k)
            tmp[k] = y[k] + 0.5 * h * k1[k];
        if (!GloDerivative(tmp, k2, acc))
            return false;
        for (int k = 0; k < kStates; ++k)
            tmp[k] = y[k] + 0.5 * h * k2[k];
        if (!GloDerivative(tmp, k3, acc))
            return false;
        for (int k = 0; k < kStates; ++k)
            tmp[k] = y[k] + h * k3[k];
        if (!GloDerivative(tmp, k4, acc))
            return false;
        for (int k = 0; k < kStates; ++k)
            y[k] += h * (k1[k] + 2.0 * k2[k] + 2.0 * k3[k] + k4[k]) / 6.0;
    }
    for (int k = 0; k < kStates; ++k)
        result[k] = y[k];
    return true;
}

double GloWorkRecord::ClockCorrection(double secondOfDay) const
{
    double x = secondOfDay - eph.tb;
    if (x > kHalfDayS)
        x -= kDayS;
    else if (x < -kHalfDayS)
        x += kDayS;
    return eph.tauN - eph.gammaN * x;
}

Vec3 GloWorkRecord::PositionAt(double secondOfDay)
{
    const double fromTb = DayDistance(secondOfDay, eph.tb);
    const double fromState = DayDistance(secondOfDay, stateTime);
    if (fromTb > EphemerisSlot::kWindowS)
        return Vec3{};
    if (fromState > fromTb || stateValid == 0) {
        stateValid = 1;
        startTime = stateTime = eph.tb;
        for (int k = 0; k < 3; ++k) {
            state[k] = eph.position[k];
            state[3 + k] = eph.velocity[k];
            acc[k] = eph.acceleration[k];
        }
    }
    double g = secondOfDay + ClockCorrection(secondOfDay);
    if (g - stateTime > kHalfDayS)
        g -= kDayS;
    else if (g - stateTime < -kHalfDayS)
        g += kDayS;
    double next[kStates] = {};
    if (!GloIntegrate(g - stateTime, state, acc, next))
        for (double& v : next)
            v = 0.0;
    stateValid = 1;
    stateTime = g;
    for (int k = 0; k < kStates; ++k)
        state[k] = next[k];
    return Vec3{state[0], state[1], state[2]};
}

bool GloWorkRecord::BuildOrbitTable(EphemerisSlot* slot, int leapSeconds)
{
    if (slot == nullptr || (slot->IsUsed() && slot->refTime == static_cast<int32_t>(eph.ephTime)))
        return false;
    // Every table integrates from its own ephemeris, never on from a state
    // another ephemeris left in the working record.
    stateValid = 0;
    // Wide arithmetic: tb comes from a message and may be any 32-bit value.
    const long long node = EphemerisSlot::kNodeSpacingS;
    const long long day = static_cast<long long>(kDayS);
    const long long base = (eph.tb / node) * node;
    long long start = base - EphemerisSlot::kHalfSpanS;
    if (start < 0)
        start += day;
    slot->used = 1;
    slot->satId = static_cast<uint8_t>(eph.satNumber & 0xFF);
    slot->refSecOfDay = static_cast<int32_t>(base);
    slot->iode = 0;
    slot->refTime = static_cast<int32_t>(eph.ephTime);
    slot->week = eph.week;
    slot->timeOffset = leapSeconds - kMoscowOffsetS;
    slot->aux[0] = eph.deltaTauN;
    for (int k = 1; k < 5; ++k)
        slot->aux[k] = 0.0;
    for (int k = 0; k < EphemerisSlot::kNodes; ++k) {
        long long second = start + node * k;
        if (second >= day)
            second -= day;
        const Vec3 pos = PositionAt(static_cast<double>(second));
        slot->nodeTime[k] = static_cast<int32_t>(second);
        slot->nodeX[k] = pos.x;
        slot->nodeY[k] = pos.y;
        slot->nodeZ[k] = pos.z;
        slot->nodeClock[k] = -kSpeedOfLight * ClockCorrection(static_cast<double>(second));
    }
    return true;
}

}  // namespace kinra
