// The checks of a builder's reference satellite, its candidates, and the
// re-basing of the fixed integers when the reference changes.
#include "engine/SystemDDBuilder.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "engine/RtkEngine.h"
#include "engine/RtkSatState.h"

#include <cmath>
#include <cstdlib>

namespace kinra {
namespace {

// Magnitude below which a code value counts as missing; CheckReference compares with it instead of
// testing for exact zero.
constexpr double kPresent = 1e-20;
// A reference below this elevation, or with a larger ionosphere
// variation, is weak.
constexpr int kRefElevationDeg = 18;
constexpr int kRefIonoVariationMm = 50;
// Geometry-free code difference that marks a satellite as disagreeing
// with the reference.
constexpr double kCodeDisagreeM = 15.0;
constexpr int kFixSolution = 4;
constexpr int kWideFixSolution = 3;
// Satellite numbers from here up are passed over before any state lookup.
constexpr int kCandidateIndexLimit = 199;
// Check results.
constexpr int kKeep = 0;
constexpr int kChange = 1;
constexpr int kNoState = 2;
constexpr int kLockChanged = 3;
constexpr int kOneFrequency = 5;
constexpr int kNoCode = 7;
constexpr int kWeak = 10;
// Has to differ from every final result of CheckRefPresence, including the -1 for a reference
// without a state, because the callers return anything else unchanged.
constexpr int kGoOn = -2;   // the presence checks leave the decision to the caller

bool Usable(const RtkSatState& s, int f)
{
    return s.hasFreq[f] != 0;
}

bool LockUnchanged(const RtkSatState& s)
{
    return s.obs.L1Changed() == 0 && s.obs.L2Changed() == 0;
}

// Makes the current lock counters of all three frequencies the previous ones, so later comparisons
// start from this epoch.
void SaveLock(RtkSatState& s)
{
    for (int f = 0; f < 3; ++f)
        s.obs.prevLock[f] = s.obs.lock[f];
}

bool Listed(int sat, int n, const uint8_t* list)
{
    return CSystemDDBuilder::FindInList(sat, n, list) > 0;
}

}  // namespace

// Settles the cases that need no quality test. refOut is written only together with kGoOn, so
// callers must not use it after any other result. Several exits also clear m_ref, which leaves the
// builder without a reference until a new one is chosen.
int CSystemDDBuilder::CheckRefPresence(CRtkEngine* engine, int hint, RtkSatState** refOut)
{
    if (m_ref <= 0)
        return kChange;
    if (hint >= 1) {
        m_ref = 0;
        return kChange;
    }
    RtkSatState* ref = engine->FindSatState(m_ref);
    // With fewer than two satellites no difference can be formed, so a reference in use is kept
    // without looking at its elevation, lock or codes.
    if (m_count < 2) {
        // Unlike the null case further down, m_ref stays set here.
        if (ref == nullptr)
            return -1;
        if (!ref->inUse) {
            m_ref = 0;
            return kChange;
        }
        return kKeep;
    }
    if (ref == nullptr) {
        m_ref = 0;
        return kNoState;
    }
    *refOut = ref;
    return kGoOn;
}

// Later findings overwrite earlier ones in r: not listed, then lock changed, then one frequency.
// Weakness is collected separately and counts at the end only if nothing else was found.
int CSystemDDBuilder::CheckReference(CRtkEngine* engine, int solutionType, int hint, int n, const uint8_t* list,
                                     double x)
{
    RtkSatState* ref = nullptr;
    const int early = CheckRefPresence(engine, hint, &ref);
    if (early != kGoOn)
        return early;
    const RtkSatRowState& rs = engine->RowStateOf(m_ref);
    // A list of one satellite or none says nothing about the reference and is ignored.
    int r = (n > 1 && !Listed(m_ref, n, list)) ? kChange : kKeep;
    // Both limits are strict: a variation of exactly 50 mm or an elevation of exactly 18 degrees
    // still passes.
    bool weak = rs.ionoVariationMm > kRefIonoVariationMm || ref->elevationDeg < kRefElevationDeg;
    if (solutionType == kFixSolution)
        weak = weak || !ref->l1AmbValid || !ref->wlAmbValid;
    else if (solutionType == kWideFixSolution)
        weak = weak || !ref->wlAmbValid;

    const bool ok1 = Usable(*ref, 0) && std::fabs(ref->code[0]) >= kPresent;
    const bool ok2 = Usable(*ref, 1) && std::fabs(ref->code[1]) >= kPresent;
    // A changed lock matters only on a frequency that also has a code; on the other one it is
    // ignored.
    if ((ok1 && ref->obs.L1Changed()) || (ok2 && ref->obs.L2Changed()))
        r = kLockChanged;
    if (!ok1 && !ok2) {
        // The two-frequency tests are skipped while either shortage is set, since a reference with
        // one frequency must then be acceptable.
        r = kLockChanged;
    } else if (m_l1Shortage == 0 && m_dualShortage == 0) {
        if (ok1 && ok2) {
            // The geometry-free code difference of each satellite against
            // the reference shows a reference whose codes disagree.
            int good = 0;
            int bad = 0;
            for (int i = 0; i < m_count; ++i) {
                const RtkSatState* s = engine->FindSatState(m_sats[i]);
                if (s == nullptr || s->code[0] == 0.0 || s->code[1] == 0.0)
                    continue;
                // Range and clock parts are common to both codes and cancel. With code differences
                // to the reference of 120 m on the first and 100 m on the second frequency, d is
                // 20 m and the satellite counts as bad.
                const double d = (s->code[0] - ref->code[0]) - (s->code[1] - ref->code[1]);
                if (std::fabs(d) >= kCodeDisagreeM)
                    ++bad;
                else
                    ++good;
            }
            // Three good against four bad makes the reference weak; four good never do, however
            // many are bad. The residual test, with x scaled by 1000 to match the stored
            // thousandths, runs only if the codes raised no objection.
            if (good < 4 && good < m_count && bad > 2)
                weak = true;
            else if (m_count > 3 && (std::abs(ref->residualMilli[0]) > x * 1000.0 ||
                                     std::abs(ref->residualMilli[1]) > x * 1000.0))
                weak = true;
        } else {
            // Replaces an earlier kChange or kLockChanged as well.
            r = kOneFrequency;
        }
    }
    return (weak && r == kKeep) ? kWeak : r;
}

// The single-frequency counterpart of CheckReference: it asks nothing of the second carrier, the
// wide lane or the ionosphere.
int CSystemDDBuilder::CheckReferenceL1(CRtkEngine* engine, int l1Only, int solutionType, int hint, int n,
                                       const uint8_t* list)
{
    RtkSatState* ref = nullptr;
    const int early = CheckRefPresence(engine, hint, &ref);
    if (early != kGoOn)
        return early;
    const bool notListed = n >= 2 && !Listed(m_ref, n, list);
    bool weak = ref->elevationDeg < kRefElevationDeg;
    if (solutionType == kFixSolution)
        weak = weak || !ref->l1AmbValid;
    int r = (!Usable(*ref, 0) || ref->carrier[0] == 0.0) ? kLockChanged : (notListed ? kChange : kKeep);
    if (ref->obs.L1Changed())
        r = kLockChanged;
    // Assigned last, so a missing code outranks a changed lock or an unlisted reference; with
    // l1Only set the code is not needed.
    if (l1Only == 0 && ref->code[0] == 0.0)
        r = kNoCode;
    return (weak && r == kKeep) ? kWeak : r;
}

// Collects the satellites with a usable first frequency, narrows them to the best-founded group
// and copies at most count of them to out, in the order of m_sats. out needs room for that many.
int CSystemDDBuilder::ListCandidates(uint8_t dual, CRtkEngine* engine, int solutionType, int count,
                                     uint8_t* out) const
{
    RtkSatState* cand[kMaxEpochSats];
    int m = 0;
    int nWL = 0;
    int nBoth = 0;
    int nL1 = 0;
    for (int i = 0; i < m_count && m < kMaxEpochSats; ++i) {
        const int sat = m_sats[i];
        RtkSatState* s = sat < kCandidateIndexLimit ? engine->FindSatState(sat) : nullptr;
        if (s == nullptr || !Usable(*s, 0))
            continue;
        cand[m++] = s;
        // nWL grows only in a Wide-Fix, nBoth and nL1 only outside it, so a count left at 0 also
        // switches off its narrowing below.
        if (solutionType == kWideFixSolution) {
            if (s->wlAmbValid && Usable(*s, 1))
                ++nWL;
        } else if (s->l1AmbValid) {
            if (dual && s->wlAmbValid && Usable(*s, 1))
                ++nBoth;
            else
                ++nL1;
        }
    }
    // The first narrowing that keeps at least one satellite wins.
    auto narrowed = [&](auto keep) {
        // Compacts in place: k never passes i, so no unread entry is overwritten. If no satellite
        // qualifies, nothing has been written and the full list stands for the next attempt.
        int k = 0;
        for (int i = 0; i < m; ++i) {
            if (keep(*cand[i]))
                cand[k++] = cand[i];
        }
        if (k > 0)
            m = k;
        return k > 0;
    };
    const auto bothFixed = [&](const RtkSatState& s) {
        const RtkSatRowState& rs = engine->RowStateOf(s.satId);
        return s.l1AmbValid && s.wlAmbValid && !rs.fixSuspect[0] && !rs.fixSuspect[1] && s.elevationDeg != 0;
    };
    const auto l1Held = [](const RtkSatState& s) { return s.l1AmbValid && s.obs.L1Changed() == 0; };
    const auto l1Fast = [](const RtkSatState& s) { return s.fastFixMarker[2] != 0; };
    const auto wlFast = [](const RtkSatState& s) { return s.fastFixMarker[1] != 0; };
    const auto wlHeld = [](const RtkSatState& s) { return s.wlAmbValid && LockUnchanged(s); };
    if (solutionType == kFixSolution) {
        // The narrowing runs inside the condition, so the order of the operands matters. If every
        // doubly fixed satellite is suspect, the L1 group is tried; if that fails too, all
        // candidates remain.
        if (!(nBoth > 0 && narrowed(bothFixed)) && nL1 > 0)
            narrowed(l1Held);
    } else if (!(engine->FastFixCountL1() > 0 && narrowed(l1Fast)) &&
               !(engine->FastFixCountWL() > 0 && narrowed(wlFast)) && nWL > 0) {
        narrowed(wlHeld);
    }
    const int n = m < count ? m : count;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(cand[i]->satId);
    return n;
}

// By channel, the smallest magnitude of the settings word wins and a tie keeps the earlier entry:
// words -4, 1, -1 give the second satellite. Returns -1 for an empty list.
int CSystemDDBuilder::PickGloRef(const CRtkContext* context, uint8_t byChannel, int n, const uint8_t* list)
{
    if (n <= 0 || list == nullptr)
        return -1;
    if (!byChannel || context == nullptr)
        return list[0];
    int best = list[0];
    int bestMagnitude = std::abs(context->Settings().GetWordAt(list[0]));
    for (int i = 1; i < n; ++i) {
        const int magnitude = std::abs(context->Settings().GetWordAt(list[i]));
        if (magnitude < bestMagnitude) {
            best = list[i];
            bestMagnitude = magnitude;
        }
    }
    return best;
}

// Expects m_ref to name the new reference already, while the integers still refer to the old one.
// With 5 for the new reference, a satellite at 12 moves to 7 and one at 0 to -5.
void CSystemDDBuilder::OnRefChanged(CRtkEngine* engine)
{
    RtkSatState* p = engine->FindSatState(m_ref);
    if (p == nullptr)
        return;
    const bool l1 = p->l1AmbValid != 0;
    const bool wl = p->wlAmbValid != 0;
    for (int i = 0; i < m_count; ++i) {
        RtkSatState* q = engine->FindSatState(m_sats[i]);
        // The reference is left out because its integers are subtracted from all the others; they
        // may be zeroed only after the loop.
        if (q == nullptr || q == p)
            continue;
        if (l1 && wl) {
            // Both integers of the new reference are known: every fixed
            // integer moves onto it.
            if (q->l1AmbValid)
                q->ambL1 -= p->ambL1;
            if (q->wlAmbValid)
                q->ambWL -= p->ambWL;
            // The extra-wide integer can move only if both satellites have one; otherwise it would
            // still refer to the old reference.
            if (q->ewAmbValid && p->ewAmbValid) {
                q->ambEWL -= p->ambEWL;
            } else {
                q->ambEWL = 0;
                q->ewAmbValid = 0;
            }
        } else if (wl) {
            // Without an L1 integer of the new reference the satellite's own cannot be re-based,
            // so its fix is given up while the wide lane moves on.
            q->l1AmbValid = 0;
            q->ewAmbValid = 0;
            if (q->wlAmbValid)
                q->ambWL -= p->ambWL;
        } else if (l1) {
            q->wlAmbValid = 0;
            q->ewAmbValid = 0;
            if (q->l1AmbValid)
                q->ambL1 -= p->ambL1;
        } else {
            q->l1AmbValid = q->wlAmbValid = q->ewAmbValid = 0;
            q->ambL1 = 0.0;
            q->ambEWL = 0;
        }
    }
    // The reference is the datum: its own integers become 0, and a fix it
    // lacks cannot hold for the others.
    if (l1 && wl)
        SaveLock(*p);
    if (!l1)
        p->l1AmbValid = 0;
    if (!wl)
        p->wlAmbValid = 0;
    if (!(l1 && wl))
        p->ewAmbValid = 0;
    p->ambL1 = 0.0;
    p->ambWL = 0.0;
    p->ambEWL = 0;
}

// Works from the widest lane to L1, and each lane needs the marker on both satellites. A missing
// wide-lane fast fix ends the call, so L1 is never taken without one.
void CSystemDDBuilder::TakeFastFixValues(const CRtkEngine* engine, const RtkSatState* ref, RtkSatState* sat)
{
    // Markers and values in the order extra wide lane, wide lane, L1.
    auto both = [&](int k) { return sat->fastFixMarker[k] != 0 && ref->fastFixMarker[k] != 0; };
    auto diff = [&](int k) { return sat->carrierOffset[k] - ref->carrierOffset[k]; };
    if (both(0)) {
        sat->ambEWL = diff(0);
        sat->ewAmbValid = 1;
    }
    if (engine->FastFixCountWL() <= 0 || !both(1))
        return;
    if (!sat->wlAmbValid) {
        sat->ambWL = diff(1);
        // A held integer is compared, not overwritten: 7 against 6.8 rounds to no difference and
        // stays, 7 against 5.9 differs by one cycle and is dropped. L1 falls with the wide lane,
        // but the step below may set it again from the fast fix.
        sat->wlAmbValid = 1;
    } else if (RoundToInt(sat->ambWL - diff(1)) != 0) {
        sat->l1AmbValid = 0;
        sat->wlAmbValid = 0;
    }
    if (engine->FastFixCountL1() <= 0 || !both(2))
        return;
    if (!sat->l1AmbValid) {
        sat->ambL1 = diff(2);
        sat->l1AmbValid = 1;
    } else if (RoundToInt(sat->ambL1 - diff(2)) != 0) {
        sat->l1AmbValid = 0;
    }
}

}  // namespace kinra
