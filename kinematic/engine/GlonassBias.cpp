// GLONASS code biases: each satellite transmits on its own frequency, so
// the receiver's code bias differs per satellite. Fixed epochs measure it
// against a GPS clock; a slow per-satellite filter keeps it.
#include "engine/RtkEngine.h"

#include "SatIndex.h"
#include "engine/StepFields.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kFirstGlonass = 38;
constexpr int kLastGlonass = 61;
// A value further than this (m) from the filtered one restarts the filter.
constexpr double kRestartJumpM = 10.0;
constexpr double kKeepWeight = 0.99;

constexpr int kFixType = 4;
constexpr double kMaxRoverMoveSquaredM2 = 10000.0;   // 100 m from the step position
constexpr int kMinClockSnr = 35;
constexpr double kClockOutlierSlackM = 10.0;
constexpr int kMinClockSats = 5;
constexpr double kMaxClockSpreadM = 9.0;

bool IsGlonassIndex(int index)
{
    return index >= kFirstGlonass && index <= kLastGlonass;
}

}  // namespace

double CRtkEngine::SmoothGlonassBias(int frequency, int index, double x)
{
    if (!IsGlonassIndex(index))
        return 0.0;
    const int f = frequency == 1 ? 0 : 1;
    // The first value of a frequency is its reference: the filter keeps
    // the differences between satellites, the common part is the clock's.
    if (m_gloBiasFlags[f] == 0) {
        m_gloBiasFlags[f] = 1;
        m_gloBiasValues[f] = x;
    }
    x -= m_gloBiasValues[f];
    double& b = m_gloBiasSmoothing[f][index - kFirstGlonass];
    b = (std::fabs(b) < 1e-20 || std::fabs(b - x) > kRestartJumpM) ? x : kKeepWeight * b + (1.0 - kKeepWeight) * x;
    return b;
}

double CRtkEngine::GetGlonassBias(int frequency, int index) const
{
    if (!IsGlonassIndex(index))
        return 0.0;
    return m_gloBiasSmoothing[frequency == 1 ? 0 : 1][index - kFirstGlonass];
}

int CRtkEngine::EstimateGlonassCodeBias(const tag_StepModel& step, const Vec3& rover)
{
    if (m_solutionType != kFixType)
        return 0;
    const Vec3 d = rover.Minus(m_stepPosition);
    if (d.x * d.x + d.y * d.y + d.z * d.z > kMaxRoverMoveSquaredM2)
        return 0;

    // Code residual of an entry against the rover position; false when the
    // entry has no current state or geometry.
    auto predicted = [&](int i, double& value) -> bool {
        const int index = step.satIndex[i];
        const RtkSatState* s = FindSatState(index);
        if (s == nullptr || s->inUse == 0)
            return false;
        double range = 0.0;
        double term = 0.0;
        double los[4];
        if (!s->timed.Get(m_epochTime, range, term, los))
            return false;
        value = range + los[0] * d.x + los[1] * d.y + los[2] * d.z;
        return true;
    };

    const int n = step::SatCount(step);
    double sum = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    double limit = 0.0;
    int kept = 0;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        const int index = step.satIndex[i];
        if (SatSystemOf(index) != 0 || step::Snr(step, 0, i) < kMinClockSnr)
            continue;
        double p = 0.0;
        if (!predicted(i, p))
            continue;
        const double r = step::Code(step, 0, i) - p;
        if (first) {
            limit = std::fabs(r) + kClockOutlierSlackM;
            first = false;
        }
        if (!(std::fabs(r) < limit))
            continue;
        lo = kept == 0 ? r : (r < lo ? r : lo);
        hi = kept == 0 ? r : (r > hi ? r : hi);
        sum += r;
        ++kept;
    }
    if (kept < kMinClockSats || hi - lo > kMaxClockSpreadM)
        return 0;
    const double clock = sum / kept;

    for (int i = 0; i < n; ++i) {
        const int index = step.satIndex[i];
        double p = 0.0;
        if (!IsGlonassIndex(index) || !predicted(i, p))
            continue;
        const double code1 = step::Code(step, 0, i);
        const double code2 = step::Code(step, 1, i);
        if (std::fabs(code1) > 1e-20)
            SmoothGlonassBias(1, index, code1 - p - clock);
        if (std::fabs(code2) > 1e-20)
            SmoothGlonassBias(2, index, code2 - p - clock);
    }
    return 0;
}

}  // namespace kinra
