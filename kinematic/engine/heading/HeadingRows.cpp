// The heading engine's rows of one system: the reference check, the
// rounded integers of the rounding checks as fixed double differences,
// the slip test of the fixed satellites and the builder's code and
// carrier rows.
#include "engine/heading/HeadingEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kinra {
namespace {

constexpr int kLineLevel = 64;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr double kCodeRowLimit = 30.0;
constexpr double kCarrierRowLimit = 40.0;
constexpr double kSlipLimitM = 0.05;
constexpr double kGlonassSlipLimitM = 0.1;
// On a short float baseline a code difference this large (m) shows bad
// code, not geometry.
constexpr double kShortBaseM = 2.0;
constexpr double kCodeMisfitM = 5.0;
constexpr double kShortKnownLengthM = 3.0;

bool Present(double v)
{
    return std::fabs(v) > 1e-20;
}

void EndLine(char* text)
{
    const size_t used = strnlen(text, CSystemDDBuilder::kTextCapacity - 1);
    std::snprintf(text + used, CSystemDDBuilder::kTextCapacity - used, "\n");
}

}  // namespace

bool CHeadingEngine::CheckRefObs(CSystemDDBuilder* /*builder*/, RtkSatState* ref, double t, double* range,
                                 double lineOfSight[4])
{
    double modelRange = 0.0, term = 0.0;
    if (ref == nullptr || !ref->timed.Get(t, modelRange, term, lineOfSight))
        return false;
    const Vec3 v = m_referencePosition.Minus(m_basePos);
    *range = v.x * lineOfSight[0] + v.y * lineOfSight[1] + v.z * lineOfSight[2];
    lineOfSight[3] = 0.0;
    AddPdopSat(ref->satId);
    ref->ambL1 = 0.0;
    ref->ambWL = 0.0;
    ref->ionoL1 = 0.0;
    ref->residualMilli[0] = ref->residualMilli[1] = 0;
    const bool a = ref->hasFreq[0] != 0 && Present(ref->carrier[0]);
    const bool b = ref->hasFreq[1] != 0 && Present(ref->carrier[1]);
    if (!a && !b) {
        ref->l1AmbValid = ref->wlAmbValid = 0;
        m_log.Printf(kLineLevel, "Ref. Obs is invalid. t = %9.2lf, id = %d\n", t, ref->satId);
        return false;
    }
    if (a && b) {
        // The reference is the datum of its system.
        ref->l1AmbValid = 1;
        ref->wlAmbValid = 1;
    } else {
        ref->l1AmbValid = a ? 1 : 0;
        ref->wlAmbValid = 0;
    }
    return true;
}

void CHeadingEngine::TakeRoundedL1(RtkSatState* ref, RtkSatState* sat)
{
    const int s = sat->satId, r = ref->satId;
    if (m_l1CheckedCount > 0 && IsL1Rounded(s) && IsL1Rounded(r) && sat->l1AmbValid == 0) {
        sat->ambL1 = m_l1RoundedInt[s] - m_l1RoundedInt[r];
        sat->l1AmbValid = 1;
    }
}

void CHeadingEngine::TakeRoundedAmbs(RtkSatState* ref, RtkSatState* sat)
{
    const int s = sat->satId, r = ref->satId;
    if (m_checkedCount <= 0 || !IsWideRounded(s) || !IsWideRounded(r))
        return;
    if (sat->wlAmbValid == 0) {
        sat->ambWL = m_wideRoundedInt[s] - m_wideRoundedInt[r];
        sat->wlAmbValid = 1;
    }
    if (IsL1Rounded(s) && IsL1Rounded(r) && sat->l1AmbValid == 0) {
        sat->ambL1 = m_l1RoundedInt[s] - m_l1RoundedInt[r];
        sat->l1AmbValid = 1;
    }
}

int CHeadingEngine::AddSystemRows(CSystemDDBuilder* builder, double t)
{
    RtkSatState* ref = FindSatState(builder->GetRefIndex());
    if (ref == nullptr)
        return -2;
    const int system = builder->GetSystem();
    if (system >= 0 && system < kBuilders)
        m_refSats[system] = static_cast<uint8_t>(ref->satId);
    const bool secondRow = m_fixStreak > 2 && m_solutionType == kFixType;
    double refRange = 0.0;
    double refLos[4] = {};
    if (!CheckRefObs(builder, ref, t, &refRange, refLos)) {
        ref->inUse = 0;
        return -2;
    }
    m_log.Printf(kLineLevel, "> REF: id = %3d, sn1 = %2d, sn2 = %2d, tb = %13.3lf\n", ref->satId, ref->snr[0],
                 ref->snr[1], t);
    int32_t f1 = 0, f2 = 0, f3 = 0;
    GetCarrierFreq(ref->satId, &f1, &f2, &f3);
    if (f1 == 0 || f2 == 0)
        return -2;
    const double lambda1 = kSpeedOfLight / f1;
    const double lambda2 = kSpeedOfLight / f2;
    const Vec3 v = m_referencePosition.Minus(m_basePos);
    const Vec3 c = m_stepPosition.Minus(m_referencePosition);

    int fixed = 0;
    for (int i = 0; i < builder->GetSatCount(); ++i) {
        RtkSatState* s = FindSatState(builder->GetSatAt(i));
        if (s == nullptr || s == ref)
            continue;
        const int index = s->satId;
        s->prevState = ref;
        m_log.Printf(kLineLevel, "%3d,%d; ", index, GetHoldCounter(index));
        double range = 0.0, term = 0.0, los[4] = {};
        if (!s->timed.Get(t, range, term, los))
            continue;
        const double r = v.x * los[0] + v.y * los[1] + v.z * los[2] - refRange;
        const Vec3 u{los[0] - refLos[0], los[1] - refLos[1], los[2] - refLos[2]};
        const double k = c.x * u.x + c.y * u.y + c.z * u.z;
        double dP1 = 0.0, dP2 = 0.0, dP3 = 0.0, dL1 = 0.0, dL2 = 0.0, dL3 = 0.0;
        const int q = builder->DiffWithRef3(0, this, s, &dP1, &dP2, &dP3, &dL1, &dL2, &dL3);
        if (q <= 0) {
            m_log.Printf(kLineLevel, "%3d, Data quality can't pass check!\n", index);
            continue;
        }
        TakeRoundedL1(ref, s);
        AddPdopSat(index);
        const bool dual = s->hasFreq[0] != 0 && s->hasFreq[1] != 0;
        if (s->l1AmbValid != 0 && s->wlAmbValid != 0 && dual) {
            const double e = (dL1 - s->ambL1) * lambda1 - (dL2 - s->ambL1 + s->ambWL) * lambda2;
            if (std::fabs(e) > kSlipLimitM) {
                s->l1CheckDue = s->wlCheckDue = 1;
                s->elevationDeg = 0;
                m_log.Printf(kLineLevel, "Slip be found! Clear the prn!");
            }
        }
        s->fixResidualEpochs = 0;
        if (m_solutionType == kFloatType && m_baseDistanceM <= kShortBaseM &&
            (std::fabs(dP1 - r - k) > kCodeMisfitM || std::fabs(dP2 - r - k) > kCodeMisfitM))
            continue;
        s->CheckCarrierSlip(dL1, dL2, dL3, f1, f2, f3, r + k, 0.0);
        char text[CSystemDDBuilder::kTextCapacity] = {};
        double resid = 0.0;
        if (s->hasFreq[0] != 0) {
            if (Present(dP1))
                builder->CodeRowL1(text, &m_kalman, s, t, dP1, r, k, 0.0, kCodeRowLimit, &resid);
            builder->CarrierRowL1(text, secondRow ? 1 : 0, &m_kalman, s, kCarrierRowLimit, t, 0.0, dL1, lambda1, r, k,
                                  -1, 0.0, q);
        }
        if (s->hasFreq[1] != 0) {
            if (Present(dP2))
                builder->CodeRowL2(text, &m_kalman, s, t, dP2, r, k, 0.0, kCodeRowLimit, &resid);
            builder->CarrierRowL2(text, secondRow ? 1 : 0, &m_kalman, s, kCarrierRowLimit, t, 0.0, dL2, lambda2, r, k,
                                  -1, 0.0, q);
        }
        m_kalman.SetSatMark(index, s->wlAmbValid);
        if (s->l1AmbValid != 0)
            ++fixed;
        EndLine(text);
        m_log.Printf(kLineLevel, "%s", text);
    }
    if (system >= 0 && system < kSystemCount)
        m_fixedCount[system] = fixed;
    return 0;
}

int CHeadingEngine::AddGlonassRows(int mode, CSystemDDBuilder* builder, double t)
{
    RtkSatState* ref = FindSatState(builder->GetRefIndex());
    if (ref == nullptr)
        return -2;
    const int system = builder->GetSystem();
    if (system >= 0 && system < kBuilders)
        m_refSats[system] = static_cast<uint8_t>(ref->satId);
    double refRange = 0.0;
    double refLos[4] = {};
    if (!CheckRefObs(builder, ref, t, &refRange, refLos)) {
        ref->inUse = 0;
        return -2;
    }
    m_log.Printf(kLineLevel, "> REF: id = %3d, sn1 = %2d, sn2 = %2d, tb = %13.3lf\n", ref->satId, ref->snr[0],
                 ref->snr[1], t);
    const Vec3 v = m_referencePosition.Minus(m_basePos);
    const Vec3 c = m_stepPosition.Minus(m_referencePosition);
    int fixed = 0;
    for (int i = 0; i < builder->GetSatCount(); ++i) {
        RtkSatState* s = FindSatState(builder->GetSatAt(i));
        if (s == nullptr || s == ref)
            continue;
        const int index = s->satId;
        s->prevState = ref;
        m_log.Printf(kLineLevel, "%3d,%d; ", index, GetHoldCounter(index));
        int32_t f1 = 0, f2 = 0, f3 = 0;
        GetCarrierFreq(index, &f1, &f2, &f3);
        double range = 0.0, term = 0.0, los[4] = {};
        if (f1 == 0 || f2 == 0 || !s->timed.Get(t, range, term, los))
            continue;
        // Each GLONASS satellite has its own wavelengths.
        const double lambda1 = kSpeedOfLight / f1;
        const double lambda2 = kSpeedOfLight / f2;
        const double r = v.x * los[0] + v.y * los[1] + v.z * los[2] - refRange;
        const Vec3 u{los[0] - refLos[0], los[1] - refLos[1], los[2] - refLos[2]};
        const double k = c.x * u.x + c.y * u.y + c.z * u.z;
        // The GLONASS preparation engine A uses: two frequencies, carriers
        // only against a reference with codes, the fixes kept when a carrier
        // drops out; the mode decides whether the channel difference and the
        // code biases of the pair are taken.
        double dP1 = 0.0, dP2 = 0.0, dL1 = 0.0, dL2 = 0.0;
        const double dL3 = 0.0;
        const int q = builder->DiffWithRef(m_context, static_cast<uint8_t>(mode), this, s, &dP1, &dP2, &dL1, &dL2);
        if (q <= 0) {
            m_log.Printf(kLineLevel, "%3d, Data quality can't pass check!\n", index);
            continue;
        }
        TakeRoundedAmbs(ref, s);
        AddPdopSat(index);
        const bool dual = s->hasFreq[0] != 0 && s->hasFreq[1] != 0;
        if (s->l1AmbValid != 0 && dual) {
            const double e = (dL1 - s->ambL1) * lambda1 - (dL2 - s->ambL1 + s->ambWL) * lambda2;
            if (std::fabs(e) > kGlonassSlipLimitM) {
                s->l1AmbValid = s->wlAmbValid = 0;
                m_log.Printf(kLineLevel, "Slip be found! Clear the prn!");
            }
        }
        s->CheckCarrierSlip(dL1, dL2, dL3, f1, f2, f3, r + k, 0.0);
        if (m_solutionType == kFloatType && m_baseDistanceM <= kShortBaseM &&
            (std::fabs(dP1 - r - k) > kCodeMisfitM || std::fabs(dP2 - r - k) > kCodeMisfitM))
            continue;
        if (m_knownLengthOn != 0 && m_knownLength < kShortKnownLengthM)
            dP1 = dP2 = 0.0;
        char text[CSystemDDBuilder::kTextCapacity] = {};
        double resid = 0.0;
        if (s->hasFreq[0] != 0) {
            if (Present(dP1))
                builder->CodeRowL1(text, &m_kalman, s, t, dP1, r, k, 0.0, kCodeRowLimit, &resid);
            builder->CarrierRowL1Glo(text, 0, &m_kalman, s, kCarrierRowLimit, t, 0.0, dL1, lambda1, r, k, -1, 0.0, q);
        }
        if (s->hasFreq[1] != 0) {
            if (Present(dP2))
                builder->CodeRowL2(text, &m_kalman, s, t, dP2, r, k, 0.0, kCodeRowLimit, &resid);
            builder->CarrierRowL2Glo(text, 0, &m_kalman, s, kCarrierRowLimit, t, 0.0, dL2, lambda2, r, k, -1, 0.0, q);
        }
        m_kalman.SetSatMark(index, s->wlAmbValid);
        if (s->l1AmbValid != 0)
            ++fixed;
        EndLine(text);
        m_log.Printf(kLineLevel, "%s", text);
    }
    if (system >= 0 && system < kSystemCount)
        m_fixedCount[system] = fixed;
    return 0;
}

}  // namespace kinra
