/*
 * Merges one system's new per-satellite corrections into a table kept between epochs. The stored
 * values of that system are first levelled around zero, the new ones are centred in whole
 * millimetres, and the mean difference over the satellites both sets share is taken out before
 * blending. When the sets do not fit together, the new one either replaces the system or is left
 * out. The table struct holds pointers, so passing it by value still changes the caller's arrays,
 * and the levelling and the system time stay even when the new values are refused.
 */
#include "engine/SatCorrectionSmoothing.h"

#include "CarrierMath.h"
#include "KinraTypes.h"
#include "SatIndex.h"
#include "engine/WeekTime.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kCurrentMs = 600000;
constexpr int kMaxSpreadMm = 400;
constexpr int kMaxOffsetSpreadMm = 100;
constexpr int kRestartAgeMs = 5000;
constexpr double kReplaceStepMm = 30.0;

double TimeConstantMs(int activityLevel)
{
    switch (activityLevel) {
    case 1: return 180000.0;
    case 2: return 60000.0;
    default: return 600000.0;
    }
}

bool IsCurrent(const SatCorrectionTable& t, int index, int nowMs)
{
    // Time 0 is the empty mark, so a value stored at exactly 0 ms of week reads as absent.
    return t.timeMs[index] != 0 && FoldWeekMs(nowMs - t.timeMs[index]) < kCurrentMs;
}

void ClearSystem(SatCorrectionTable& t, int system)
{
    for (int index = 0; index < kSatTableSize; ++index) {
        if (SatSystemOf(index) == system) {
            t.timeMs[index] = 0;
            t.valueMm[index] = 0.0f;
        }
    }
}

// Levels the system's current values to zero mean when they agree within
// 400 mm; clears the system otherwise. Returns how many were current.
int LevelOldValues(SatCorrectionTable& t, int system, int nowMs)
{
    double lo = 0.0, hi = 0.0, sum = 0.0;
    int n = 0;
    for (int index = 0; index < kSatTableSize; ++index) {
        if (SatSystemOf(index) != system || !IsCurrent(t, index, nowMs))
            continue;
        const double v = t.valueMm[index];
        lo = n == 0 ? v : (v < lo ? v : lo);
        hi = n == 0 ? v : (v > hi ? v : hi);
        sum += v;
        ++n;
    }
    // A single current value has spread 0 and so takes the clearing path below.
    if (n > 0 && hi - lo > 0.0 && hi - lo < kMaxSpreadMm) {
        const double mean = sum / n;
        for (int index = 0; index < kSatTableSize; ++index) {
            if (SatSystemOf(index) != system)
                continue;
            if (IsCurrent(t, index, nowMs))
                t.valueMm[index] = static_cast<float>(t.valueMm[index] - mean);
            else
                t.valueMm[index] = 0.0f;
        }
        return n;
    }
    ClearSystem(t, system);
    return 0;
}

}  // namespace

int SmoothSatCorrections(SatCorrectionTable table, int activityLevel, int timeMs, int system, int count,
                         const uint8_t* sats, const double* valuesM)
{
    if (system < 0 || system >= kSystemCount || count <= 0)
        return 0;
    if (count > kMaxEpochSats)
        count = kMaxEpochSats;
    table.systemTimeMs[system] = timeMs;
    const double tau = TimeConstantMs(activityLevel);
    const int n = LevelOldValues(table, system, timeMs);

    int mm[kMaxEpochSats];
    int lo = 0, hi = 0;
    for (int i = 0; i < count; ++i) {
        mm[i] = TruncToInt(valuesM[i] * 1000.0);
        lo = i == 0 ? mm[i] : (mm[i] < lo ? mm[i] : lo);
        hi = i == 0 ? mm[i] : (mm[i] > hi ? mm[i] : hi);
    }
    if (hi - lo >= kMaxSpreadMm)
        return -1;
    // Centres on the midrange, not the mean: -50 and 150 give 50, leaving -100 and 100.
    const int mid = (hi + lo) / 2;
    for (int i = 0; i < count; ++i)
        mm[i] -= mid;

    int dLo = 0, dHi = 0, dSum = 0, k = 0, m = 0;
    for (int i = 0; i < count; ++i) {
        const int index = sats[i];
        if (!IsSatIndex(index) || !IsCurrent(table, index, timeMs)) {
            ++m;
            continue;
        }
        const int d = mm[i] - static_cast<int>(table.valueMm[index]);
        dLo = k == 0 ? d : (d < dLo ? d : dLo);
        dHi = k == 0 ? d : (d > dHi ? d : dHi);
        dSum += d;
        ++k;
    }
    // One shared satellite has spread 0 by itself and proves no agreement, hence at least two.
    // With old values 10 and -10 and new ones 25 and 3, the differences are 15 and 13, the offset
    // is 14 and the new values become 11 and -11.
    if (k > 1 && dHi - dLo >= 0 && dHi - dLo < kMaxOffsetSpreadMm) {
        const int offset = dSum / k;
        for (int i = 0; i < count; ++i) {
            const int index = sats[i];
            if (!IsSatIndex(index) || table.timeMs[index] == timeMs)
                continue;
            const double v = mm[i] - offset;
            const int age = FoldWeekMs(timeMs - table.timeMs[index]);
            const double old = table.valueMm[index];
            if (age >= kRestartAgeMs || std::fabs(old - v) >= kReplaceStepMm) {
                table.valueMm[index] = static_cast<float>(v);
            } else {
                // At level 2 an age of 1000 ms gives h = 1000 / 60000, about 0.017, so old 10 and
                // new 20 store about 10.17.
                const double h = age / tau;
                table.valueMm[index] = static_cast<float>((1.0 - h) * old + h * v);
            }
            table.timeMs[index] = timeMs;
        }
        return count;
    }
    // n counts the stored current values, 0 if they were cleared; m counts only the new satellites
    // without a current value.
    if (n < m) {
        ClearSystem(table, system);
        for (int i = 0; i < count; ++i) {
            const int index = sats[i];
            if (!IsSatIndex(index))
                continue;
            table.valueMm[index] = static_cast<float>(mm[i]);
            table.timeMs[index] = timeMs;
        }
        return count;
    }
    return 0;
}

}  // namespace kinra
