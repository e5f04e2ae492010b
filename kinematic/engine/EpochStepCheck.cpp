// The carrier-step check of a fixed epoch: each listed satellite's carrier
// change since the previous fixed epoch against its modelled range change,
// one receiver clock change per system. A carrier whose step misses by the
// limit or more has slipped: its held ambiguities are tested again. The
// step residuals of the epoch go to the context's quality list.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/SatQualityList.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kStepLimitM = 6.0;
// Steps further apart than this (s) are not one epoch's.
constexpr double kMaxStepGapS = 60.0;

int16_t StepDecimetres(double residual)
{
    const double dm = residual * 10.0;
    if (!std::isfinite(dm))
        return 0;
    return static_cast<int16_t>(dm > 32767.0 ? 32767.0 : (dm < -32768.0 ? -32768.0 : dm));
}

}  // namespace

int CRtkEngine::CheckEpochStep(int* count, const uint8_t* sats)
{
    const int n = (count == nullptr || *count < 0) ? 0 : (*count > kMaxEpochSats ? kMaxEpochSats : *count);
    const double gap = m_epochTime - m_stepCheckTime;
    const bool continued = gap > 0.0 && gap <= kMaxStepGapS;
    double residuals[kMaxEpochSats][3] = {};
    for (int f = 0; f < 3; ++f) {
        uint8_t list[kMaxEpochSats];
        double observed[kMaxEpochSats];
        double computed[kMaxEpochSats];
        int index[kMaxEpochSats];
        int m = 0;
        for (int i = 0; i < n && continued; ++i) {
            const RtkSatState* s = FindSatState(sats[i]);
            const int sat = sats[i];
            if (s == nullptr || !IsSatIndex(sat) || s->hasFreq[f] == 0 || m_stepCarrier[sat][f] == 0.0 ||
                m_stepRangeTime[sat] != m_stepCheckTime)
                continue;
            int32_t freq[3] = {};
            GetCarrierFreq(sat, &freq[0], &freq[1], &freq[2]);
            double range = 0.0;
            double term = 0.0;
            if (freq[f] == 0 || !s->timed.Get(m_epochTime, range, term, nullptr))
                continue;
            list[m] = static_cast<uint8_t>(sat);
            observed[m] = (s->carrier[f] - m_stepCarrier[sat][f]) * kSpeedOfLight / freq[f];
            computed[m] = range - m_stepRange[sat];
            index[m++] = i;
        }
        CCheckSolver solver;
        if (SolveClockOnly(m, list, observed, computed, kStepLimitM, solver) <= 0)
            continue;
        for (int k = 0; k < solver.GetObsCount(); ++k) {
            int sat = 0;
            double r = 0.0;
            solver.GetObsInfo(k, &sat, nullptr, nullptr, &r);
            for (int j = 0; j < m; ++j) {
                if (list[j] == sat)
                    residuals[index[j]][f] = r;
            }
            RtkSatState* s = FindSatState(sat);
            if (s == nullptr || std::fabs(r) < kStepLimitM)
                continue;
            // A slip: the lanes of this frequency are tested again.
            if (f == 0)
                s->l1CheckDue = s->wlCheckDue = 1;
            else if (f == 1)
                s->wlCheckDue = s->ewCheckDue = 1;
            else
                s->ewCheckDue = 1;
        }
    }

    // The carriers and ranges of this epoch for the next step.
    for (int i = 0; i < n; ++i) {
        const RtkSatState* s = FindSatState(sats[i]);
        const int sat = sats[i];
        double range = 0.0;
        double term = 0.0;
        if (s == nullptr || !IsSatIndex(sat) || !s->timed.Get(m_epochTime, range, term, nullptr))
            continue;
        for (int f = 0; f < 3; ++f)
            m_stepCarrier[sat][f] = s->hasFreq[f] != 0 ? s->carrier[f] : 0.0;
        m_stepRange[sat] = range;
        m_stepRangeTime[sat] = m_epochTime;
    }
    m_stepCheckTime = m_epochTime;

    if (m_context != nullptr) {
        CSatQualityList& quality = m_context->QualityList();
        quality.Clear();
        for (int i = 0; i < n; ++i) {
            if (FindSatState(sats[i]) != nullptr)
                quality.Push(sats[i], StepDecimetres(residuals[i][0]), StepDecimetres(residuals[i][1]),
                             StepDecimetres(residuals[i][2]));
        }
    }
    return 0;
}

}  // namespace kinra
