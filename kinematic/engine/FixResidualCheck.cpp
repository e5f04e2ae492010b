// Residuals of a fixed solution, satellite by satellite: large carrier
// residuals mark slips, satellites fixed on both frequencies are kept, and
// the number kept moves the solution between Fix and Wide-Fix.
#include "engine/RtkEngine.h"

#include "SatIndex.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFirstWideKind = 10;
constexpr double kL1LimitM = 0.03;
constexpr double kWideLimitM = 0.1;
// Rows without a satellite (the pseudo-observations) may miss by this much
// (m) in a Fix, by the second in any other type.
constexpr double kFreeLimitFixM = 0.1;
constexpr double kFreeLimitOtherM = 0.4;
constexpr int kMinGoodWide = 4;
constexpr double kSmoothNew = 0.3;
constexpr int kResidualEventKind = 1;

}  // namespace

// Returns the number of satellites kept and packs them, with their flags, at the front of the
// caller's arrays. A return of 0 leaves sats as it was.
int CRtkEngine::CheckFixResiduals(int count, uint8_t* sats, const uint8_t* kinds, uint8_t* flags,
                                  const double* residuals, double /*reserved*/, tag_RtkResult& result)
{
    const int c = m_floatEpochs;
    int kept = 0;
    int goodWide = 0;
    double maxFree = 0.0;
    int perSystem[kSystemCount] = {};
    uint8_t keptSats[kMaxEpochSats];
    const RtkSatState* prev = nullptr;
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        const double r = std::fabs(residuals[i]);
        if (sats[i] == 0) {
            maxFree = r > maxFree ? r : maxFree;
            continue;
        }
        RtkSatState* s = FindSatState(sats[i]);
        if (s == nullptr)
            continue;
        if (kinds[i] < kFirstWideKind) {
            if (r > kL1LimitM) {
                // A bad L1 residual puts all three lanes in doubt. A good one clears only the L1
                // marks, since the wide mark is settled by the satellite's wide row.
                s->l1CheckDue = s->wlCheckDue = s->ewCheckDue = 1;
            } else {
                if (s->hasFreq[0] != 0 && s->hasFreq[1] != 0 && s->l1AmbValid != 0 && s->wlAmbValid != 0 &&
                    kept < kMaxEpochSats) {
                    // Packing flags in place is harmless to later rows: kept never exceeds i, so
                    // no unread entry is overwritten.
                    flags[kept] = flags[i];
                    keptSats[kept++] = sats[i];
                    const int sys = SatSystemOf(sats[i]);
                    if (sys >= 0 && sys < kSystemCount)
                        ++perSystem[sys];
                }
                s->l1CheckDue = 0;
                s->l1FixSuspect = 0;
            }
            // A gap of more than one epoch restarts the average from the new residual. Otherwise
            // 0.010 followed by 0.020 gives 0.3 * 0.020 + 0.7 * 0.010 = 0.013.
            s->smoothedFixResidual = (c - s->fixResidualEpochs > 1)
                                         ? residuals[i]
                                         : kSmoothNew * residuals[i] + (1.0 - kSmoothNew) * s->smoothedFixResidual;
            s->fixResidualEpochs = c;
            prev = s;
            AddEpochEvent(kResidualEventKind, sats[i], flags[i] != 0, residuals[i], '1', s->kalmanIono);
        } else {
            if (r > kWideLimitM) {
                s->wlCheckDue = 1;
            } else {
                s->wlCheckDue = 0;
                ++goodWide;
            }
            // A wide row that follows the L1 row of the same satellite adds no second event.
            if (s != prev)
                AddEpochEvent(kResidualEventKind, sats[i], flags[i] != 0, residuals[i], 'W', s->kalmanIono);
        }
    }
    int systems = 0;
    for (int n : perSystem) {
        if (n > 0)
            ++systems;
    }
    // The count needed grows with the systems kept. With two systems, six satellites make a
    // Wide-Fix a Fix, while five or fewer turn a Fix into a Wide-Fix, but only if four wide
    // residuals are good; otherwise the Fix stands.
    if (m_solutionType == kFixType && kept <= systems + 3 && goodWide >= kMinGoodWide) {
        m_solutionType = kWideFixType;
        SetResultType(result, kWideFixType);
    } else if (m_solutionType == kWideFixType && kept > systems + 3) {
        m_solutionType = kFixType;
        SetResultType(result, kFixType);
    }
    // Taken after the type may have changed: a pseudo-observation missing by 0.2 m fails a Fix but
    // passes in an epoch just lowered to Wide-Fix.
    const double limit = m_solutionType == kFixType ? kFreeLimitFixM : kFreeLimitOtherM;
    if (maxFree > limit)
        kept = 0;
    for (int k = 0; k < kept; ++k)
        sats[k] = keptSats[k];
    return kept;
}

}  // namespace kinra
