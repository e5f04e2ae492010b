// The held integers across a break, tested by the carriers' geometry-free
// combination: a receiver that loses epochs often slips a cycle in them
// without flagging it, and the step filter, which compares consecutive
// epochs, does not see over the break.
#include "engine/RtkEngine.h"

#include "engine/SatModel.h"
#include "engine/SystemDDBuilder.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

constexpr int kHeldGlonassSystem = 4;
constexpr int kHeldFixType = 4;
constexpr double kPresentCarrier = 1e-20;
// A satellite's geometry-free carriers, less its held integers, may move
// over the break by this much (m) more than the others' do: the double
// differences' ionosphere over ten minutes of a short baseline. A cycle
// slipped on the first carrier moves them 0.19 m, on the second 0.24 m;
// the same count on both only 0.054 m a cycle, which the fix residuals
// after the break judge.
constexpr double kGeometryFreeMoveM = 0.04;
// Without a position to check it, a geometry-free move is taken for whole
// cycles (up to two on each frequency) only this close (m) to them: the
// next combination lies 0.054 m off, at least 0.04 m from the move.
constexpr int kMaxRetakenCycles = 2;
constexpr double kGeometryFreeAloneM = 0.013;
// A first-frequency misfit at the confirmed step position is taken for
// whole cycles within this (m) of them.
constexpr double kRetakenMisfitM = 0.04;

// The geometry-free carriers (m) less the held integers of s; false
// without both carriers.
bool HeldGeometryFreeOf(const RtkSatState& s, double lambda1, double lambda2, double& value)
{
    if (!(std::fabs(s.carrier[0]) > kPresentCarrier) || !(std::fabs(s.carrier[1]) > kPresentCarrier) ||
        s.hasFreq[0] == 0 || s.hasFreq[1] == 0)
        return false;
    const double n2 = s.ambL1 - s.ambWL;
    value = (s.carrier[0] - s.ambL1) * lambda1 - (s.carrier[1] - n2) * lambda2;
    return true;
}

}  // namespace

void CRtkEngine::RememberHeldGeometryFree(double t)
{
    for (RtkSatState& s : m_slots) {
        CarrierWaves waves;
        double value = 0.0;
        if (s.satId > 0 && SatCarrierWaves(s.satId, &waves) &&
            HeldGeometryFreeOf(s, waves.lambda1, waves.lambda2, value)) {
            s.heldGeometryFreeM = value;
            s.heldGeometryFreeTime = t;
        } else {
            s.heldGeometryFreeTime = -1.0;
        }
    }
    for (int system = 0; system < kBuilders; ++system)
        m_heldBaseMs[system] = m_satModel != nullptr ? m_satModel->GetSystemTime(system) : 0;
}

void CRtkEngine::ReleaseHeldIntegers(RtkSatState& s, const char* why, double value)
{
    if (s.l1AmbValid == 0 && s.wlAmbValid == 0 && s.ewAmbValid == 0)
        return;
    s.l1AmbValid = s.wlAmbValid = s.ewAmbValid = 0;
    s.fastFixMarker[0] = s.fastFixMarker[1] = s.fastFixMarker[2] = 0;
    s.fixCount = 0;
    m_log.Printf(kEngineLogLevel, "Held integers of %3d dropped: %s %7.3lf\n", s.satId, why, value);
}

void CRtkEngine::RetakeSlippedIntegers(RtkSatState& s, double misfitM, double lambda1, double lambda2)
{
    if (s.slipMoveKnown == 0 || s.wlAmbValid == 0)
        return;
    const double l1Cycles = std::round(misfitM / lambda1);
    if (!(std::fabs(misfitM - l1Cycles * lambda1) <= kRetakenMisfitM))
        return;
    // The move is l1 cycles of the first wave less l2 of the second.
    const double l2Cycles = std::round((l1Cycles * lambda1 - s.slipMoveM) / lambda2);
    if (!(std::fabs(l1Cycles * lambda1 - l2Cycles * lambda2 - s.slipMoveM) <= kGeometryFreeMoveM))
        return;
    s.ambL1 += l1Cycles;
    s.ambWL += l1Cycles - l2Cycles;
    s.slipSuspect = 0;
    m_log.Printf(kEngineLogLevel, "Held integers of %3d taken anew after the break: %+.0lf, %+.0lf cycles\n", s.satId,
                 l1Cycles, l2Cycles);
}

bool CRtkEngine::GeometryFreeRulesOutSlip(const RtkSatState& s, double lambda1, double lambda2) const
{
    // No whole cycles but none, up to two on each frequency, move the
    // combination within kGeometryFreeMoveM of the satellite's move.
    if (s.slipMoveKnown == 0 || s.slipSuspect != 0 || !(std::fabs(s.slipMoveM) <= kGeometryFreeAloneM))
        return false;
    for (int k1 = -kMaxRetakenCycles; k1 <= kMaxRetakenCycles; ++k1)
        for (int k2 = -kMaxRetakenCycles; k2 <= kMaxRetakenCycles; ++k2)
            if ((k1 != 0 || k2 != 0) && std::fabs(k1 * lambda1 - k2 * lambda2 - s.slipMoveM) <= kGeometryFreeMoveM)
                return false;
    return true;
}

void CRtkEngine::RetakeByGeometryFree(RtkSatState& s, double lambda1, double lambda2)
{
    if (s.slipMoveKnown == 0 || s.wlAmbValid == 0)
        return;
    int best1 = 0;
    int best2 = 0;
    double bestMiss = 1e9;
    for (int k1 = -kMaxRetakenCycles; k1 <= kMaxRetakenCycles; ++k1) {
        for (int k2 = -kMaxRetakenCycles; k2 <= kMaxRetakenCycles; ++k2) {
            const double miss = std::fabs(k1 * lambda1 - k2 * lambda2 - s.slipMoveM);
            if (miss < bestMiss) {
                bestMiss = miss;
                best1 = k1;
                best2 = k2;
            }
        }
    }
    if (!(bestMiss <= kGeometryFreeAloneM))
        return;
    s.ambL1 += best1;
    s.ambWL += best1 - best2;
    s.slipSuspect = 0;
    m_log.Printf(kEngineLogLevel, "Held integers of %3d taken anew by their geometry-free move: %+d, %+d cycles\n",
                 s.satId, best1, best2);
}

void CRtkEngine::ConfirmHeldIntegersAfterBreak(double t)
{
    if (m_solutionType != kHeldFixType)
        return;
    for (RtkSatState& s : m_slots) {
        s.slipSuspect = s.slipMoveKnown = 0;
        s.slipMoveM = 0.0;
    }
    ConfirmHeldGeometryFree();
    AnchorStepOnHeldIntegers(t);
    // A reference not confirmed leaves no double difference of its system
    // confirmed.
    for (RtkSatState& s : m_slots)
        if (s.satId > 0 && s.slipSuspect != 0 && s.l1AmbValid == 0)
            for (RtkSatState& other : m_slots)
                if (other.satId > 0 && SameBuilder(s, other))
                    other.slipSuspect = 1;
    for (RtkSatState& s : m_slots)
        if (s.slipSuspect != 0)
            ReleaseHeldIntegers(s, "not confirmed", s.slipMoveM);
}

bool CRtkEngine::SameBuilder(const RtkSatState& a, const RtkSatState& b)
{
    for (int system = 0; system < kBuilders; ++system) {
        const CSystemDDBuilder* builder = BuilderOfSystem(system);
        if (builder == nullptr)
            continue;
        bool hasA = builder->GetRefIndex() == a.satId;
        bool hasB = builder->GetRefIndex() == b.satId;
        for (int i = 0; i < builder->GetSatCount(); ++i) {
            hasA = hasA || builder->GetSatAt(i) == a.satId;
            hasB = hasB || builder->GetSatAt(i) == b.satId;
        }
        if (hasA || hasB)
            return hasA && hasB;
    }
    return false;
}

int CRtkEngine::HeldGeometryFreeMoves(int system, RtkSatState** sats, double* moves, double* since)
{
    const CSystemDDBuilder* builder = BuilderOfSystem(system);
    if (builder == nullptr)
        return 0;
    RtkSatState* ref = FindSatState(builder->GetRefIndex());
    // Each satellite's move since the last fixed epoch; those of that
    // epoch only, the reference's among them. The moves share the
    // receivers' own terms and a change of reference, which the median
    // takes out.
    int n = 0;
    double last = -1.0;
    for (int i = -1; i < builder->GetSatCount(); ++i) {
        const RtkSatState* s = i < 0 ? ref : FindSatState(builder->GetSatAt(i));
        if (s != nullptr && (s == ref || s->l1AmbValid != 0))
            last = std::max(last, s->heldGeometryFreeTime);
    }
    for (int i = -1; i < builder->GetSatCount() && n < kMaxEpochSats; ++i) {
        RtkSatState* s = i < 0 ? ref : FindSatState(builder->GetSatAt(i));
        CarrierWaves waves;
        double value = 0.0;
        if (s == nullptr || (i >= 0 && s == ref) || last < 0.0 || s->heldGeometryFreeTime != last ||
            (s != ref && (s->l1AmbValid == 0 || s->wlAmbValid == 0)) || !SatCarrierWaves(s->satId, &waves) ||
            !HeldGeometryFreeOf(*s, waves.lambda1, waves.lambda2, value))
            continue;
        sats[n] = s;
        moves[n++] = value - s->heldGeometryFreeM;
    }
    if (since != nullptr)
        *since = last;
    if (n < 3)
        return 0;
    double sorted[kMaxEpochSats];
    std::copy(moves, moves + n, sorted);
    std::sort(sorted, sorted + n);
    const double median = n % 2 != 0 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    for (int i = 0; i < n; ++i)
        moves[i] -= median;
    return n;
}

void CRtkEngine::ConfirmHeldGeometryFree()
{
    for (int system = 0; system < kBuilders; ++system) {
        if (system == kHeldGlonassSystem)
            continue;
        RtkSatState* sats[kMaxEpochSats];
        double moves[kMaxEpochSats];
        const int n = HeldGeometryFreeMoves(system, sats, moves);
        for (int i = 0; i < n; ++i) {
            const double move = moves[i];
            sats[i]->slipMoveKnown = 1;
            sats[i]->slipMoveM = move;
            m_log.Printf(kEngineLogLevel, "Geometry-free move over the break of %3d: %7.3lf\n", sats[i]->satId, move);
            if (std::fabs(move) <= kGeometryFreeMoveM)
                continue;
            // The reference's slip, in every double difference, is tried
            // by the anchor.
            sats[i]->slipSuspect = 1;
        }
    }
}

}  // namespace kinra
