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
// Floor under the three-sigma test. With a sigma of 0.01 m the statistical limit is only 0.03 m,
// yet an ionosphere of 0.05 m still keeps its satellite.
constexpr double kMinOutlierM = 0.1;

}  // namespace

// Fills the list with one entry per usable non-reference satellite and returns their number. The
// caller's array must hold lane::kMaxEntries entries, and only the returned count of them is
// written. GLONASS satellites and those without both integers or both carriers are passed over.
int CRtkEngine::ListFixedIono(const Vec3& correction, FixedIonoEntry* list, int& inconsistent)
{
    m_log.Printf(kLogLevel, "## Check Iono:\n");
    int n = 0;
    inconsistent = 0;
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
        // The reference terms are worked out once per run of rows that share a reference. If they
        // fail, refOk stays false and the whole run is skipped.
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            refOk = lane::Present(ref->ambL1) &&
                    lane::FixedLaneTerms(*ref, m_epochTime, correction, lambda1, lambda2, aRef, bRef);
        }
        double a = 0.0;
        double b = 0.0;
        if (!refOk || !lane::FixedLaneTerms(*s, m_epochTime, correction, lambda1, lambda2, a, b))
            continue;
        const double la = (a - aRef) * lambda1;
        const double lb = (b - bRef) * lambda2;
        const double g = static_cast<double>(f1) / f2;
        // The first-order ionosphere grows with the inverse square of the frequency and shortens a
        // carrier range, so la = -I and lb = -g²I. With g² = 1.65, la = -0.20 and lb = -0.33 this
        // gives 0.13 / 0.65 = 0.20 m.
        const double iono = (la - lb) / (g * g - 1.0);
        uint8_t kind = 0;
        if (std::fabs(la) > kLargeLaneM && std::fabs(lb) > kLargeLaneM) {
            // Zero when both carriers show the same ionosphere, as in -0.20 and -0.33 above: kind
            // 2. For la = 0.20 and lb = -0.20 it is 0.53 m, far above half an L2 wavelength (about
            // 0.12 m for GPS), so kind 1. Kind 0 means that at least one lane is too small to
            // judge.
            const double v = std::fabs(g * g * la - lb);
            kind = v > kHalfL2WavelengthNumerator / f2 ? 1 : 2;
            inconsistent += kind == 1 ? 1 : 0;
        }
        list[n++] = FixedIonoEntry{s->satId, std::fabs(iono), kind};
        m_log.Printf(kLogLevel, "# %3d I:%6.3lf, I1:%6.3lf, I2:%6.3lf; II:%6.2lf, Coef:%6.2lf\n", s->satId, iono, la, lb,
                     std::fabs(la) > 0.0 ? lb / la : 0.0, g * g);
    }
    return n;
}

// Needs at least two entries because sigma divides by n - 1.
void CRtkEngine::DropIonoOutliers(const FixedIonoEntry* list, int n)
{
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += list[i].absIono;
    mean /= n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (list[i].absIono - mean) * (list[i].absIono - mean);
    const double sigma = std::sqrt(sum / (n - 1));
    for (int i = 0; i < n; ++i) {
        // Kind 2 is spared, however large, because its two carriers agree. The satellite loses
        // only its first frequency here; its integers stay.
        if (list[i].absIono > 3.0 * sigma && list[i].absIono > kMinOutlierM && list[i].kind != 2) {
            RtkSatState* s = FindSatState(list[i].sat);
            if (s != nullptr)
                s->hasFreq[0] = 0;
        }
    }
}

// Returns false only after a full reset, which ValidateFix takes as a failed fix. Dropped outliers
// alone do not fail the epoch.
bool CRtkEngine::CheckIono(const Vec3& correction)
{
    FixedIonoEntry list[lane::kMaxEntries];
    int inconsistent = 0;
    const int n = ListFixedIono(correction, list, inconsistent);
    const int rows = CountDDSats();
    int lastRef = -1;
    if (n < kMinTested)
        return true;
    if (inconsistent >= kResetInconsistent) {
        lastRef = -1;
        for (int i = 0; i < rows; ++i) {
            RtkSatState* s = nullptr;
            RtkSatState* ref = nullptr;
            if (!GetSatAtIndex(i, s, ref) || !lane::InDD(*s))
                continue;
            // The reset covers every row in the double differences, including satellites that
            // ListFixedIono passed over.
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
    DropIonoOutliers(list, n);
    return true;
}

}  // namespace kinra
