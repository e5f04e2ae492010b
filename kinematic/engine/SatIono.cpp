// Double-difference ionosphere of the fixed satellites of an epoch: with
// both carriers and both ambiguities fixed, the geometry-free carrier
// combination is the ionosphere itself.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

constexpr int kGlonass = 4;
constexpr double kMaxSigmaM = 0.05;
constexpr double kLimitStreakM = 0.4;
constexpr double kLimitMode1M = 0.2;
constexpr double kLimitM = 0.1;
constexpr int kRmsElevationDeg = 20;
// The activity trend: residuals under these rms (m) count as quiet; a
// level moves after the counter has run this far one way.
constexpr double kTrendQuietHighM = 0.02;
constexpr double kTrendQuietM = 0.03;
constexpr int kTrendSteps = 100;

}  // namespace

int CRtkEngine::EstimateSatIono(uint8_t mode, double sigma, int timeMs, int count, const uint8_t* sats,
                                const uint8_t* excluded)
{
    if (sigma > kMaxSigmaM)
        return 0;
    const double limit = m_fixStreak > 0 ? kLimitStreakM : (mode == 1 ? kLimitMode1M : kLimitM);
    int outliers = 0;
    int systems = 0;
    int contributions = 0;
    double rmsSum = 0.0;
    for (int sys = 0; sys < kSystemCount; ++sys) {
        RtkSatState* taken[kMaxEpochSats];
        double value[kMaxEpochSats];
        int n = 0;
        int32_t f1 = 0;
        int32_t f2 = 0;
        for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
            if (SatSystemOf(sats[i]) != sys || (excluded != nullptr && excluded[i] != 0))
                continue;
            RtkSatState* s = FindSatState(sats[i]);
            if (s == nullptr || s->l1AmbValid == 0 || s->wlAmbValid == 0 || s->l1CheckDue != 0 ||
                s->wlCheckDue != 0 || s->elevationDeg < m_dynamicElevMaskDeg)
                continue;
            // GLONASS carriers differ per satellite; the others share one
            // pair per system.
            if (sys == kGlonass || n == 0)
                GetCarrierFreq(sats[i], &f1, &f2, nullptr);
            if (f1 == 0 || f2 == 0)
                continue;
            const double k = IonoFactor(f1, f2);
            value[n] = ((s->carrier[0] - s->ambL1) / f1 - (s->carrier[1] - s->ambL1 + s->ambWL) / f2) *
                       kSpeedOfLight * k;
            taken[n++] = s;
        }
        if (n < 2)
            continue;
        double mean = 0.0;
        for (int j = 0; j < n; ++j)
            mean += value[j];
        mean /= n;
        for (int j = 0; j < n; ++j) {
            value[j] -= mean;
            if (taken[j]->elevationDeg > kRmsElevationDeg) {
                rmsSum += value[j] * value[j];
                ++contributions;
            }
            if (std::fabs(value[j]) > limit) {
                taken[j]->l1CheckDue = taken[j]->wlCheckDue = 1;
                ++outliers;
            }
        }
        // While the fix run lasts, the values that fit go to the context's
        // correction table for the ionosphere constraint of later epochs.
        if (m_fixStreak > 0 && m_context != nullptr) {
            uint8_t kept[kMaxEpochSats];
            double keptValue[kMaxEpochSats];
            int k = 0;
            for (int j = 0; j < n; ++j) {
                if (std::fabs(value[j]) > limit)
                    continue;
                kept[k] = static_cast<uint8_t>(taken[j]->satId);
                keptValue[k++] = value[j];
            }
            m_context->SmoothSatCorrections(m_ionoActivity, timeMs, sys, k, kept, keptValue);
        }
        ++systems;
    }
    if (systems >= contributions)
        return outliers;
    const double rms = std::sqrt(rmsSum / (contributions - systems));
    if (m_satModel != nullptr)
        m_satModel->SetIonoA(rms);
    // The activity level of the correction smoothing follows this rms; its
    // ceiling grows with the baseline and the large-ionosphere flag.
    int maxLevel = 0;
    if (m_satModel != nullptr && m_satModel->ReachesThreshold(m_baseDistanceM))
        maxLevel = m_largeIono != 0 ? 2 : 1;
    UpdateIonoTrend(maxLevel, rms);
    return outliers;
}

int CRtkEngine::UpdateIonoTrend(int maxLevel, double value)
{
    if (m_ionoTrendCounter < -kTrendSteps || m_ionoTrendCounter > kTrendSteps) {
        m_ionoActivity = maxLevel;
        m_ionoTrendCounter = 0;
    }
    const double threshold = maxLevel > 0 ? kTrendQuietHighM : kTrendQuietM;
    if (value < threshold) {
        if (m_ionoTrendCounter > -kTrendSteps) {
            --m_ionoTrendCounter;
        } else {
            m_ionoActivity = std::max(0, m_ionoActivity - 1);
            m_ionoTrendCounter = kTrendSteps;
        }
    } else if (m_ionoTrendCounter < kTrendSteps) {
        ++m_ionoTrendCounter;
    } else {
        m_ionoActivity = std::min(maxLevel, m_ionoActivity + 1);
        m_ionoTrendCounter = -kTrendSteps;
    }
    return m_ionoActivity;
}

}  // namespace kinra
