// The reference satellite of each system: the engine's candidate filters,
// the builders' choice of a new reference when the current one fails its
// check, and the per-epoch driver over the enabled systems.
#include "engine/SystemDDBuilder.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/RtkEngine.h"
#include "engine/RtkSatState.h"
#include "engine/WeekTime.h"
#include "intake/EphemerisStore.h"

#include <cmath>
#include <cstdlib>

namespace kinra {
namespace {

constexpr int kFixType = 4;
constexpr int kWideFixType = 3;
constexpr int kWeak = 10;
// Lies far enough back to pass the age filters at once: at epoch time 0 the age is 0 + 600 = 600
// s, well above the 3 s and 10 s asked for.
constexpr int kLongAgoS = -600;
constexpr int kRefElevationDeg = 18;
constexpr int kGoodThirdSignal = 35;
// Applies to products of two signal strengths, not to a single strength. With a best of 45 * 42 =
// 1890, a runner-up of 44 * 41 = 1804 is within the slack (above 1785) and one of 43 * 41 = 1763
// is not.
constexpr int kSecondBestSlack = 105;
// The references are looked at afresh this often (s) outside a fix.
constexpr int kRefreshS = 10;
constexpr int kGlonass = 4;
constexpr double kConsistentLimitM = 0.2;

// Keeps the listed satellites that pass; none passing keeps the list.
template <typename Pass>
int KeepPassing(int n, uint8_t* list, Pass pass)
{
    uint8_t kept[kMaxEpochSats];
    int k = 0;
    for (int i = 0; i < n && i < kMaxEpochSats; ++i) {
        if (pass(list[i]))
            kept[k++] = list[i];
    }
    // An empty outcome counts as a filter that does not apply, so a chain of filters cannot empty
    // a list that had entries. From {5, 9, 12} with only 9 passing, {9} remains with count 1; if 9
    // then fails the next filter, {9} still goes on. The order is kept, which matters where the
    // first entry is taken.
    if (k == 0)
        return n;
    for (int i = 0; i < k; ++i)
        list[i] = kept[i];
    return k;
}

void SaveLock(RtkSatState& s)
{
    for (int f = 0; f < 3; ++f)
        s.obs.prevLock[f] = s.obs.lock[f];
}

void ClearFixes(RtkSatState& s)
{
    s.l1AmbValid = 0;
    s.wlAmbValid = 0;
    s.ewAmbValid = 0;
}

// Whether satellite sat's signals (the product of its first two signal
// strengths) beat those of the reference state.
bool IsStronger(CRtkEngine* engine, int sat, const RtkSatState& reference)
{
    // A missing satellite, such as a pick of -1, is never stronger, and equal products do not
    // count either, so a tie leaves the reference where it is.
    const RtkSatState* s = sat > 0 ? engine->FindSatState(sat) : nullptr;
    return s != nullptr && s->snr[0] * s->snr[1] > reference.snr[0] * reference.snr[1];
}

}  // namespace

int CRtkEngine::KeepRefAged(int n, uint8_t* list, int now, int seconds)
{
    // Holds back a satellite that took the role moments ago, so that two satellites do not hand it
    // back and forth. The time is stamped when a satellite is taken as reference.
    return KeepPassing(n, list, [&](int index) { return now - RowStateOf(index).refTimeS > seconds; });
}

int CRtkEngine::KeepElevation(int n, uint8_t* list, int degrees)
{
    return KeepPassing(n, list, [&](int index) {
        const RtkSatState* s = FindSatState(index);
        return s != nullptr && s->elevationDeg >= degrees;
    });
}

int CRtkEngine::KeepSmallResidual(int n, uint8_t* list, int limit)
{
    return KeepPassing(n, list, [&](int index) {
        const RtkSatState* s = FindSatState(index);
        return s != nullptr && std::abs(s->codeResDeci[0]) < limit && std::abs(s->codeResDeci[1]) < limit;
    });
}

int CRtkEngine::KeepConsistent(int n, uint8_t* list)
{
    if (m_satModel == nullptr)
        return n;
    return KeepPassing(n, list, [&](int index) {
        const RtkSatState* s = FindSatState(index);
        return s != nullptr && std::fabs(s->timed.rangeTerm - m_satModel->GetSlotModelDelay(SlotOfSat(index))) <
                                   kConsistentLimitM;
    });
}

int CRtkEngine::KeepSmallPhaseResidual(int n, uint8_t* list, double x)
{
    // The residuals are stored in thousandths of the unit of x, so the default of 0.5 becomes 500:
    // a residual of 499 passes and one of 500 does not.
    const double limit = x * 1000.0;
    return KeepPassing(n, list, [&](int index) {
        const RtkSatState* s = FindSatState(index);
        return s != nullptr && std::abs(s->residualMilli[0]) < limit && std::abs(s->residualMilli[1]) < limit;
    });
}

int CRtkEngine::KeepLowRate(int n, uint8_t* list) const
{
    if (m_satModel == nullptr || m_satModel->Store() == nullptr)
        return n;
    return m_satModel->Store()->KeepLowRateSats(n, list);
}

// Makes pick the reference and returns it. Returns 0 when pick is not among the builder's
// satellites, which the caller treats as a failed search, and -1 when it has no state, which ends
// the choice. Both exits come before anything is changed.
int CSystemDDBuilder::TakeNewReference(CRtkContext* context, CRtkEngine* engine, int pick, bool dual)
{
    const int i = IndexOfSat(pick, m_count);
    if (pick <= 0 || i < 0)
        return 0;
    RtkSatState* s = engine->FindSatState(pick);
    if (s == nullptr)
        return -1;
    engine->RowStateOf(pick).refTimeS = static_cast<int>(engine->GetEpochTime());
    if (dual) {
        SaveLock(*s);
        if (engine->GetSolutionType() == kFixType && s->l1AmbValid == 0)
            engine->LogSink().Printf(CRtkEngine::kEngineLogLevel, "Ref. #%3d be NOT fixed!\n", pick);
    } else {
        s->obs.prevLock[0] = s->obs.lock[0];
    }
    // The reference is not differenced with itself, so it leaves the list; the index i is good
    // only until this call. The filter's ambiguities are relative to the reference, hence the
    // reset that follows.
    RemoveSatAt(i);
    engine->GetKalman().ResetStates(context, m_system, 0);
    return pick;
}

void CSystemDDBuilder::DropSystemFixes(CRtkEngine* engine, RtkSatState* old, bool dual)
{
    // Needed when a reference is given up without a successor: the fixed integers are differences
    // against it and mean nothing once it is gone. It is handled apart from the loop because
    // m_sats does not hold the satellite in the role.
    if (old != nullptr) {
        old->l1AmbValid = 0;
        old->wlAmbValid = 0;
        if (dual)
            old->ewAmbValid = 0;
    }
    for (int k = 0; k < m_count; ++k) {
        if (RtkSatState* q = engine->FindSatState(m_sats[k])) {
            if (dual)
                ClearFixes(*q);
            else
                q->l1AmbValid = 0;
        }
        // Lifts the age bar, so that each listed satellite may be chosen at the next attempt, even
        // one that was the reference seconds ago.
        engine->RowStateOf(m_sats[k]).refTimeS = kLongAgoS;
    }
}

int CSystemDDBuilder::ChooseReference(CRtkContext* context, CRtkEngine* engine, int solutionType, int status, int n,
                                      uint8_t force, const uint8_t* list)
{
    return Choose(context, engine, solutionType, status, n, force, list, true);
}

int CSystemDDBuilder::ChooseReferenceL1(CRtkContext* context, CRtkEngine* engine, int solutionType, int status,
                                        int n, uint8_t force, const uint8_t* list)
{
    return Choose(context, engine, solutionType, status, n, force, list, false);
}

// Shared body of the two-frequency and first-frequency choices. It goes in steps: a satellite set
// by the user, then a steady listed reference, then the check of the current one, and a search
// only if that check gives a positive value. Returns the reference, 0 when the system is left
// without one, and -1 when the chosen satellite has no state.
int CSystemDDBuilder::Choose(CRtkContext* context, CRtkEngine* engine, int solutionType, int status, int n,
                             uint8_t force, const uint8_t* list, bool dual)
{
    if (context != nullptr) {
        const int user = context->Settings().GetSystemByte(m_system);
        if (user > 0 && engine->FindSatState(user) != nullptr) {
            m_ref = user;
            return user;
        }
    }
    const int now = static_cast<int>(engine->GetEpochTime());
    const double x = context != nullptr ? context->Settings().GetRefResidualLimit() : 0.5;
    uint8_t listed[kMaxEpochSats];
    int listedCount = 0;
    bool systems[kSystemCount] = {};
    for (int i = 0; i < n && i < kMaxEpochSats; ++i) {
        const int system = SatSystemOf(list[i]);
        if (system < 0)
            continue;
        systems[system] = true;
        if (system == m_system && listedCount < m_capacity)
            listed[listedCount++] = list[i];
    }
    int systemCount = 0;
    for (bool b : systems)
        systemCount += b ? 1 : 0;
    int preferred = 0;
    // The two-frequency bound grows with the number of systems, since each gives up one satellite
    // as its reference: a list spanning 3 systems needs 3 + 5 = 8 satellites. The first-frequency
    // bound is a flat 9.
    const bool steady = dual ? (status > 1 && n >= systemCount + 5) : (status == 3 && n > 8);
    if (steady && listedCount >= 2) {
        // In the steady case the current reference stays unchecked while it is on the list. If it
        // is not, the first listed satellite becomes the favourite, and as a candidate it is taken
        // past the filters.
        if (FindInList(m_ref, listedCount, listed) > 0)
            return m_ref;
        preferred = listed[0];
    }

    RtkSatState* old = m_ref > 0 ? engine->FindSatState(m_ref) : nullptr;
    const int oldRef = m_ref;
    int v = dual ? CheckReference(engine, solutionType, preferred, listedCount, listed, x)
                 : CheckReferenceL1(engine, context != nullptr ? context->Settings().GetValue912() : 0, solutionType,
                                    preferred, listedCount, listed);
    // A refresh (every 10 s while the engine is not fixed) chooses the
    // dual-frequency reference again as if it had weakened: a stronger
    // satellite takes over, and the old one stays when no candidate is
    // found. A change restarts the system's float ambiguities, so a sound
    // reference gives way only to a satellite of stronger signals. The
    // first-frequency choice has no such refresh: its candidates are taken
    // in list order, and a refresh would hand the reference on every ten
    // seconds.
    const bool refreshOnly = force != 0 && dual && v == 0 && old != nullptr;
    if (force && dual)
        v = kWeak;
    if (refreshOnly && m_count < 2)
        return m_ref;
    const bool keep = v == kWeak;
    // A reference that failed counts as none until a search succeeds. With fewer than two other
    // satellites the search is skipped and the system ends with 0.
    int ref = v > 0 ? 0 : m_ref;
    if (v > 0 && m_count >= 2) {
        uint8_t cand[kMaxEpochSats];
        int m = ListCandidates(dual ? 1 : 0, engine, solutionType, kMaxEpochSats, cand);
        int pick = (preferred > 0 && FindInList(preferred, m, cand) > 0) ? preferred : -1;
        if (pick < 0) {
            // The order of the filters is their rank: each works on what the earlier ones left,
            // and one that nobody passes is skipped. Age and elevation therefore outweigh the code
            // residuals, and these the model and rate filters.
            m = engine->KeepRefAged(m, cand, now, dual ? 3 : 10);
            m = engine->KeepElevation(m, cand, kRefElevationDeg);
            m = engine->KeepSmallResidual(m, cand, dual ? 20 : 10);
            if (dual) {
                m = engine->KeepConsistent(m, cand);
                m = engine->KeepLowRate(m, cand);
            }
            if (keep)
                m = engine->KeepSmallPhaseResidual(m, cand, x);
            if (!dual) {
                pick = m > 0 ? cand[0] : -1;
            } else {
                int best = -1, second = -1, bestScore = -1, secondScore = -1;
                for (int i = 0; i < m; ++i) {
                    const RtkSatState* s = engine->FindSatState(cand[i]);
                    if (s == nullptr)
                        continue;
                    const int score = s->snr[0] * s->snr[1];
                    if (score > bestScore) {
                        second = best;
                        secondScore = bestScore;
                        best = cand[i];
                        bestScore = score;
                    } else if (score > secondScore) {
                        second = cand[i];
                        secondScore = score;
                    }
                }
                auto good = [&](int sat) {
                    const RtkSatState* s = engine->FindSatState(sat);
                    return s != nullptr && s->hasFreq[2] != 0 && s->snr[2] >= kGoodThirdSignal;
                };
                // A good third signal decides between the top two: the best is taken if it has
                // one, otherwise the runner-up if it has one and its score is within the slack. If
                // neither qualifies, the best is taken all the same.
                if (best > 0 && good(best))
                    pick = best;
                else if (second > 0 && secondScore > bestScore - kSecondBestSlack && good(second))
                    pick = second;
                else
                    pick = best;
            }
        }
        // Leaves before TakeNewReference, so a refresh that finds nothing stronger touches neither
        // the satellite list nor the filter states.
        if (refreshOnly && !IsStronger(engine, pick, *old))
            return m_ref;
        const int taken = TakeNewReference(context, engine, pick, dual);
        if (taken < 0)
            return -1;
        if (taken > 0) {
            ref = taken;
        } else if (m_count > 0) {
            engine->LogSink().Printf(CRtkEngine::kEngineLogLevel, "SYS: %d, t = %.1lf, Find ref. fail!\n", m_system,
                                     engine->GetEpochTime());
            // The search failed. A weakened two-frequency reference stays in service; otherwise
            // ref remains 0 and the system's fixes go with the old reference.
            if (old != nullptr && keep && dual)
                ref = oldRef;
            else if (old != nullptr)
                DropSystemFixes(engine, old, dual);
        }
    }
    if (old != nullptr) {
        if (ref != oldRef) {
            if (!dual)
                old->l1AmbValid = 0;
            // The old reference becomes an ordinary satellite again. It was held outside the list
            // while in the role and has to be put back, or the system would lose it.
            AddSat(oldRef);
        } else if (dual && (m_l1Shortage > 0 || m_dualShortage > 0)) {
            SaveLock(*old);
        }
    }
    m_ref = ref;
    if (ref > 0 && engine->FindSatState(ref) == nullptr)
        m_ref = ref = -1;
    return ref;
}

// Follows the steps of Choose, but without a user's satellite, a listed favourite or a refresh.
// The code residual bound is wider at 50, the age bar is 10 s in both modes, and PickGloRef makes
// the final pick among the survivors.
int CSystemDDBuilder::ChooseGloReference(CRtkContext* context, CRtkEngine* engine, int solutionType, bool dual)
{
    const int now = static_cast<int>(engine->GetEpochTime());
    const double x = context != nullptr ? context->Settings().GetRefResidualLimit() : 0.5;
    RtkSatState* old = m_ref > 0 ? engine->FindSatState(m_ref) : nullptr;
    const int oldRef = m_ref;
    const int v = dual ? CheckReference(engine, solutionType, -1, 0, nullptr, x)
                       : CheckReferenceL1(engine, context != nullptr ? context->Settings().GetValue912() : 0,
                                          solutionType, -1, 0, nullptr);
    const bool keep = v == kWeak;
    int ref = v > 0 ? 0 : m_ref;
    if (v > 0 && m_count >= 2) {
        uint8_t cand[kMaxEpochSats];
        int m = ListCandidates(dual ? 1 : 0, engine, solutionType, kMaxEpochSats, cand);
        m = engine->KeepRefAged(m, cand, now, 10);
        m = engine->KeepElevation(m, cand, kRefElevationDeg);
        m = engine->KeepSmallResidual(m, cand, 50);
        if (dual) {
            m = engine->KeepConsistent(m, cand);
            m = engine->KeepLowRate(m, cand);
        }
        if (keep)
            m = engine->KeepSmallPhaseResidual(m, cand, x);
        const int pick = PickGloRef(context, 1, m, cand);
        const int i = IndexOfSat(pick, m_count);
        if (pick > 0 && i >= 0) {
            RtkSatState* s = engine->FindSatState(pick);
            if (s == nullptr)
                return -1;
            engine->RowStateOf(pick).refTimeS = now;
            SaveLock(*s);
            RemoveSatAt(i);
            engine->GetKalman().ResetStates(context, m_system, 0);
            ref = pick;
        } else if (m_count > 0) {
            engine->LogSink().Printf(CRtkEngine::kEngineLogLevel, "SYS: %d, t = %.1lf, Find ref. fail!\n", m_system,
                                     engine->GetEpochTime());
            if (old != nullptr && keep && dual)
                ref = oldRef;
            else if (old != nullptr)
                DropSystemFixes(engine, old, dual);
        }
    }
    if (old != nullptr && ref != oldRef) {
        if (!dual)
            old->l1AmbValid = 0;
        AddSat(oldRef);
    }
    m_ref = ref;
    if (ref > 0 && engine->FindSatState(ref) == nullptr)
        m_ref = ref = -1;
    return ref;
}

void CRtkEngine::SelectReferences(int solutionType, int level, int checkCount, const uint8_t* checkSats,
                                  double sum)
{
    const int now = static_cast<int>(m_epochTime);
    // A fix of either kind, or the very first call, restarts the refresh clock, so a refresh falls
    // due only after more than 10 s outside a fix.
    if (solutionType == kFixType || solutionType == kWideFixType || m_refTime == -1) {
        m_refRefresh = 0;
        m_refTime = now;
    } else {
        int d = now - m_refTime;
        // Times are seconds of the week and fall back at its end. From 604795 to 6 the raw
        // difference is -604789; adding 604800 gives 11 s, which is past the refresh interval.
        if (d < -static_cast<int>(kHalfWeekS))
            d += static_cast<int>(kWeekS);
        if (d > kRefreshS) {
            m_refRefresh = 1;
            m_refTime = now;
        }
    }
    const uint32_t mask = m_context != nullptr ? m_context->Settings().GetSystemMask() : 0xFFFFFFFFu;
    struct Order {
        int system;
        uint32_t bit;
    };
    static constexpr Order kOrder[] = {{0, 0x80000000u}, {1, 0x800000u}, {2, 0x800000u}, {3, 0x80u}, {4, 0x8000u}};
    for (const Order& o : kOrder) {
        if ((mask & o.bit) == 0)
            continue;
        CSystemDDBuilder* b = BuilderOfSystem(o.system);
        const int before = b->GetRefIndex();
        const bool dual = b->GetValue188() <= 0 && b->CountBothFrequencies(this) != 0 && m_l1Only == 0;
        if (o.system == kGlonass)
            b->ChooseGloReference(m_context, this, solutionType, dual);
        else if (dual)
            b->ChooseReference(m_context, this, solutionType, level, checkCount, m_refRefresh, checkSats);
        else
            b->ChooseReferenceL1(m_context, this, solutionType, level, checkCount, m_refRefresh, checkSats);
        if (b->GetRefIndex() != before)
            b->OnRefChanged(this);
    }
    (void)sum;
}

int CSystemDDBuilder::CountBothFrequencies(CRtkEngine* engine) const
{
    int both = 0;
    for (int i = 0; i < m_count; ++i) {
        const RtkSatState* s = engine->FindSatState(m_sats[i]);
        if (s != nullptr && s->hasFreq[0] != 0 && s->hasFreq[1] != 0)
            ++both;
    }
    return both;
}

}  // namespace kinra
