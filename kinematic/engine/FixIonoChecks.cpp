// The ionosphere that the fixed L1 and L2 ambiguities of a satellite imply:
// a wrong integer on one carrier shows as a large ionosphere that the two
// carriers do not agree on.
#include "engine/LaneCheck.h"

#include "SatIndex.h"
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kGlonass = 4;
constexpr double kLargeLaneM = 0.1;
constexpr double kHalfL2WavelengthNumerator = 149896229.0;
constexpr int kMinTested = 7;
constexpr int kResetInconsistent = 5;
constexpr double kMinOutlierM = 0.1;

// Cycles of the fixed L1 and L2 carriers less the computed range.
bool FixedLaneTerms(const RtkSatState& s, double t, const Vec3& correction, double lambda1, double lambda2,
                    double& a, double& b)
{
    double range = 0.0;
    double row[4] = {};
    if (!lane::Cache(s, t, range, row))
        return false;
    range += lane::Dot3(correction, row);
    a = s.carrier[0] - s.ambL1 - range / lambda1;
    b = s.carrier[1] - (s.ambL1 - s.ambWL) - range / lambda2;
    return true;
}

}  // namespace

bool CRtkEngine::CheckIono(const Vec3& correction)
{
    m_log.Printf(kLogLevel, "## Check Iono:\n");
    struct Tested {
        int sat;
        double absIono;
        uint8_t kind;   // 0 not tested, 1 inconsistent, 2 large but consistent
    };
    Tested list[lane::kMaxEntries];
    int n = 0;
    int inconsistent = 0;
    int lastRef = -1;
    bool refOk = false;
    double aRef = 0.0;
    double bRef = 0.0;
    const int rows = CountDDSats();
    for (int i = 0; i < rows && n < lane::kMaxEntries; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref)
            continue;
        if (!lane::InDD(*s) || !lane::Valid(*s, 0) || !lane::Valid(*s, 1) || !lane::Valid(*ref, 0) ||
            !lane::Valid(*ref, 1) || SatSystemOf(s->satId) == kGlonass || s->l1AmbValid == 0 || s->wlAmbValid == 0)
            continue;
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        if (f1 == 0 || f2 == 0 || f1 == f2)
            continue;
        const double lambda1 = kSpeedOfLight / f1;
        const double lambda2 = kSpeedOfLight / f2;
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            refOk = lane::Present(ref->ambL1) && FixedLaneTerms(*ref, m_epochTime, correction, lambda1, lambda2, aRef, bRef);
        }
        double a = 0.0;
        double b = 0.0;
        if (!refOk || !FixedLaneTerms(*s, m_epochTime, correction, lambda1, lambda2, a, b))
            continue;
        const double la = (a - aRef) * lambda1;
        const double lb = (b - bRef) * lambda2;
        const double g = static_cast<double>(f1) / f2;
        const double iono = (la - lb) / (g * g - 1.0);
        uint8_t kind = 0;
        if (std::fabs(la) > kLargeLaneM && std::fabs(lb) > kLargeLaneM) {
            const double v = std::fabs(g * g * la - lb);
            kind = v > kHalfL2WavelengthNumerator / f2 ? 1 : 2;
            inconsistent += kind == 1 ? 1 : 0;
        }
        list[n++] = Tested{s->satId, std::fabs(iono), kind};
        m_log.Printf(kLogLevel, "# %3d I:%6.3lf, I1:%6.3lf, I2:%6.3lf; II:%6.2lf, Coef:%6.2lf\n", s->satId, iono, la, lb,
                     std::fabs(la) > 0.0 ? lb / la : 0.0, g * g);
    }
    if (n < kMinTested)
        return true;
    if (inconsistent >= kResetInconsistent) {
        lastRef = -1;
        for (int i = 0; i < rows; ++i) {
            RtkSatState* s = nullptr;
            RtkSatState* ref = nullptr;
            if (!GetSatAtIndex(i, s, ref) || !lane::InDD(*s))
                continue;
            s->hasFreq[0] = s->hasFreq[1] = 0;
            s->l1AmbValid = s->wlAmbValid = 0;
            if (ref->satId != lastRef) {
                lastRef = ref->satId;
                ref->hasFreq[0] = ref->hasFreq[1] = 0;
                ref->l1AmbValid = ref->wlAmbValid = 0;
            }
        }
        m_log.Printf(kLogLevel, "Reset all ambs!!:\n");
        return false;
    }
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += list[i].absIono;
    mean /= n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (list[i].absIono - mean) * (list[i].absIono - mean);
    const double sigma = std::sqrt(sum / (n - 1));
    for (int i = 0; i < n; ++i) {
        if (list[i].absIono > 3.0 * sigma && list[i].absIono > kMinOutlierM && list[i].kind != 2) {
            RtkSatState* s = FindSatState(list[i].sat);
            if (s != nullptr)
                s->hasFreq[0] = 0;
        }
    }
    return true;
}

}  // namespace kinra
