// Diagnostics of the fixed ambiguities: tables in the engine log that show
// how the fixed carriers of each satellite fit together. No epoch step runs
// them; they are there for whoever investigates a fix.
#include "engine/LaneCheck.h"

#include "SatIndex.h"
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kGlonass = 4;
// The ionosphere check judges no spread over this few satellites.
constexpr int kMaxUnjudged = 4;
// Signals at or below this (dB-Hz) are too weak for the tables.
constexpr int kMinSignal = 27;
constexpr double kNoSecondInteger = 1e-5;

// The fixed carriers of a satellite as ranges in cycles: the first
// frequency's and the second's.
double FixedL1(const RtkSatState& s)
{
    return s.carrier[0] - s.ambL1;
}
double FixedL2(const RtkSatState& s)
{
    return s.carrier[1] - (s.ambL1 - s.ambWL);
}
double SecondInteger(const RtkSatState& s)
{
    return s.ambL1 - s.ambWL;
}

}  // namespace

bool CRtkEngine::CheckIonoRms()
{
    FixedIonoEntry list[lane::kMaxEntries];
    int inconsistent = 0;
    const int n = ListFixedIono(Vec3{}, list, inconsistent);
    if (n <= kMaxUnjudged)
        return true;
    // Without a position correction nothing tells a large consistent
    // ionosphere from a wrong integer: every class is judged alike.
    for (int i = 0; i < n; ++i)
        list[i].kind = 0;
    DropIonoOutliers(list, n);
    return true;
}

bool CRtkEngine::CheckN1N2Fit()
{
    m_log.Printf(kLogLevel, "## Check N1N2 fit:\n");
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref || !lane::InDD(*s))
            continue;
        if (s->l1AmbValid == 0 || s->wlAmbValid == 0 || s->snr[0] <= kMinSignal || s->snr[1] <= kMinSignal ||
            !lane::Valid(*s, 0) || !lane::Valid(*s, 1) || SatSystemOf(s->satId) == kGlonass)
            continue;
        if (!lane::Present(ref->ambL1) || !lane::Present(SecondInteger(*ref)))
            continue;
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        if (f1 == 0 || f2 == 0)
            continue;
        const double lambda1 = kSpeedOfLight / f1;
        const double lambda2 = kSpeedOfLight / f2;
        const double d1 = (FixedL1(*s) - FixedL1(*ref)) * lambda1;
        const double d2 = (FixedL2(*s) - FixedL2(*ref)) * lambda2;
        m_log.Printf(kLogLevel, "# %3d%12.3lf%12.3lf; %6.3lf %6.3lf\n", s->satId, d1, d2, d2 - d1, lambda2 - lambda1);
    }
    return true;
}

bool CRtkEngine::CheckN1Residual()
{
    const Vec3 correction{kResidualTestPoint[0] - m_stepPosition.x, kResidualTestPoint[1] - m_stepPosition.y,
                          kResidualTestPoint[2] - m_stepPosition.z};
    m_log.Printf(kLogLevel, "## Check N1 residual:\n");
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref || !lane::InDD(*s))
            continue;
        if (s->l1AmbValid == 0 || s->snr[0] <= kMinSignal || SatSystemOf(s->satId) == kGlonass ||
            !lane::Present(ref->ambL1))
            continue;
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        if (f1 == 0 || f2 == 0 || f1 == f2)
            continue;
        double range = 0.0;
        double row[4] = {};
        double refRange = 0.0;
        double refRow[4] = {};
        if (!lane::Cache(*s, m_epochTime, range, row) || !lane::Cache(*ref, m_epochTime, refRange, refRow))
            continue;
        const double e = range + lane::Dot3(correction, row);
        const double eRef = refRange + lane::Dot3(correction, refRow);
        const double lambda1 = kSpeedOfLight / f1;
        const double lambda2 = kSpeedOfLight / f2;
        const double lambdaW = kSpeedOfLight / (static_cast<double>(f1) - f2);
        const double l1 = (FixedL1(*s) - e / lambda1) - (FixedL1(*ref) - eRef / lambda1);
        const bool second = std::fabs(SecondInteger(*s)) >= kNoSecondInteger &&
                            std::fabs(SecondInteger(*ref)) >= kNoSecondInteger;
        const double l2 = second ? (FixedL2(*s) - e / lambda2) - (FixedL2(*ref) - eRef / lambda2) : 0.0;
        const double lw = second ? (FixedL1(*s) - FixedL2(*s) - e / lambdaW) -
                                       (FixedL1(*ref) - FixedL2(*ref) - eRef / lambdaW)
                                 : 0.0;
        const double p1 = (s->code[0] - e) - (ref->code[0] - eRef);
        const double p2 = (s->code[1] - e) - (ref->code[1] - eRef);
        const int n1 = RoundToInt(l1);
        const int n2 = RoundToInt(l2);
        const int nw = RoundToInt(lw);
        const double g = static_cast<double>(f1) / f2;
        const double iono = ((l1 - n1) * lambda1 - (l2 - n2) * lambda2) / (g * g - 1.0);
        m_log.Printf(kLogLevel,
                     "# %3d L1:%10.3lf%8.3lf; L2:%10.3lf%8.3lf; LW:%10.3lf%8.3lf; I:%6.3lf; P1:%10.3lf; P2:%10.3lf\n",
                     s->satId, l1, (l1 - n1) * lambda1, l2, (l2 - n2) * lambda2, lw, (lw - nw) * lambdaW, iono, p1,
                     p2);
    }
    return true;
}

}  // namespace kinra
