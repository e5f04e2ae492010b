// Whether a Fix or Wide-Fix epoch keeps its type, and the position and
// quality value it reports.
#include "engine/RtkEngine.h"

#include "RtkContext.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kMinFixedSats = 4;
// A first fix needs its integers this clearly ahead of the second best.
constexpr double kFirstFixRatio = 3.0;
constexpr double kFailedQuality = 0.999;
// A fixed position this far (m) from the code position is no fix.
constexpr double kCodeAgreementM = 30.0;

}  // namespace

// The acceptance rule: a first fix needs the integer search's ratio test,
// every fix at least four satellites whose fixed carriers fit their rows
// (the rows drop the ones that do not) and a position near the code one.
bool CRtkEngine::ValidateFix(CRtkContext* /*handle*/, double t, double /*stepRms*/, Vec3 /*previousPosition*/,
                             Vec3* position, Vec3* correction, double* fixQuality, tag_RtkResult& result)
{
    *correction = Vec3{};
    const bool firstFix = m_fixStreak == 0 && m_solutionType == kFixType;
    *position = (firstFix && m_fixCandidateValid != 0) ? m_fixCandidate : m_referencePosition;
    m_fixCandidateValid = 0;
    bool ok = CountFixedSats();
    if (ok && firstFix && !(m_search.ratio >= kFirstFixRatio))
        ok = false;
    if (ok && m_stepCount[1] > 0 && position->Minus(m_stepPosition).Norm() > kCodeAgreementM)
        ok = false;
    if (!ok) {
        *fixQuality = kFailedQuality;
        if (firstFix)
            ClearSatSlotMarks();
        ClearFixKind(0);
        m_solutionType = kFloatType;
        SetResultType(result, kFloatType);
        m_log.Printf(kEngineLogLevel, ">>> E0301: Fix solve fail. t = %10.1lf, rms = %7.3lf <<<\n", t,
                     m_search.checkRms);
        m_wideStreak = 0;
        m_fixStreak = 0;
        return false;
    }
    *fixQuality = m_resultSigma;
    if (m_solutionType == kFixType) {
        m_lastFixTime = static_cast<int32_t>(t);
        SetResultPosition(result, *position);
        if (m_fixStreak == 0) {
            SetResultType(result, kFixType);
            ClearShift();
            m_kalman.SetPositionStates(position->Minus(m_basePos));
        }
        m_referencePosition = *position;
        ++m_fixStreak;
        ++m_fixEpochs;
    } else if (m_solutionType == kWideFixType) {
        SetResultPosition(result, *position);
        ++m_wideStreak;
        ++m_fixEpochs;
    }
    return true;
}

bool CRtkEngine::CountFixedSats()
{
    int fixed = 0;
    for (int system = 0; system < kBuilders; ++system) {
        const CSystemDDBuilder& b = m_builders[system];
        for (int i = 0; i < b.GetSatCount(); ++i) {
            const RtkSatState* s = FindSatState(b.GetSatAt(i));
            if (s != nullptr && s->inUse != 0 && s->l1AmbValid != 0)
                ++fixed;
        }
    }
    return fixed >= kMinFixedSats;
}

}  // namespace kinra
