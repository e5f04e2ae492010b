// A running fix from one epoch to the next: a carrier that jumped by a
// fraction of a cycle (a receiver's half-cycle ambiguity) or by a count on
// one carrier leaves its held integer wrong by what no whole cycle mends,
// and the fix check, which weighs a misfit of half a first-frequency cycle
// (95 mm) against the other satellites, kept it: the fixes followed it
// 30 to 110 mm off for minutes.
#include "engine/RtkEngine.h"

#include "engine/SatModel.h"
#include "engine/SystemDDBuilder.h"
#include "engine/WeekTime.h"

#include <cmath>
#include <cstdlib>

namespace kinra {
namespace {

constexpr int kJumpFixType = 4;
constexpr uint8_t kBaseJump = 1;
constexpr int kJumpGlonassSystem = 4;
// A satellite's geometry-free carriers less its held integers may move
// from one epoch to the next by this much (m) more than the others' do:
// the double differences' ionosphere moves millimetres between epochs. Half
// a first-frequency cycle moves them 0.095 m, a cycle on either carrier
// 0.19 or 0.24 m.
constexpr double kJumpMoveM = 0.04;
// The sum's memory (s) and its limit (m): a jump laid over the epochs of a
// base span of up to 15 s crosses the limit within three to five of them,
// before the fix has followed it 30 mm, where an ionosphere moving the
// double differences a millimetre a second (far beyond a baseline's own)
// sums to 20 mm. On the shared pairs' clean data the sum stays within
// 15 mm.
constexpr double kDriftMemoryS = 20.0;
constexpr double kDriftLimitM = 0.025;
constexpr double kDriftStepS = 2.0 + 0.025;
// A rover faster than this (m/s, from its carriers' steps) is moving: its
// antenna's multipath changes within a second and moves its geometry-free
// carriers against the others' by centimetres, a car's by up to 4 cm from
// one epoch to the next and 37 mm in the sum. Its good integers dropped
// for that, a car over a base every 15 s was fixed again up to 0.1 m off.
// Its own carriers' jumps and the base check still show half a cycle.
constexpr double kStandingSpeedMs = 0.2;
// Base data within this (ms) of an epoch are of its own time.
constexpr int kOwnTimeMs = 25;
// Ambiguity kinds of the float filter: first, second and third carrier.
constexpr int kFloatKinds[] = {5, 6, 14};

}  // namespace

void CRtkEngine::ReleaseJumpedHeldIntegers(double t, bool geometryFree)
{
    const bool fixed = m_solutionType == kJumpFixType;
    for (RtkSatState& s : m_slots) {
        if (s.satId > 0 && s.carrierJumped != 0 && fixed)
            ReleaseJumpedCarriers(s, (s.carrierJumped & kBaseJump) != 0 ? "base carrier jumped" : "rover carrier jumped",
                                  s.carrierJump);
        s.carrierJumped = 0;
    }
    bool compared[kSlots] = {};
    if (fixed && geometryFree && m_roverVelocity.Norm() <= kStandingSpeedMs) {
        for (int system = 0; system < kBuilders; ++system) {
            if (system == kJumpGlonassSystem)
                continue;
            RtkSatState* sats[kMaxEpochSats];
            double moves[kMaxEpochSats];
            double since = 0.0;
            const int n = HeldGeometryFreeMoves(system, sats, moves, &since);
            if (n == 0 || !ComparableBaseData(system, t, since))
                continue;
            // Laid base data reach a rover of a second or two; over longer
            // steps (GEONET's 30 s at 5 degrees) a low satellite's
            // ionosphere alone moves them 30 mm, and only a jump counts.
            const double step = FoldWeekS(t - since);
            const bool summed = step > 0.0 && step <= kDriftStepS;
            const double kept = summed ? std::exp(-step / kDriftMemoryS) : 0.0;
            for (int i = 0; i < n; ++i) {
                RtkSatState& s = *sats[i];
                compared[&s - m_slots] = true;
                s.geometryFreeDriftM = summed ? s.geometryFreeDriftM * kept + moves[i] : 0.0;
                if (std::fabs(moves[i]) > kJumpMoveM)
                    ReleaseJumpedCarriers(s, "geometry-free jump", moves[i]);
                else if (std::fabs(s.geometryFreeDriftM) > kDriftLimitM)
                    ReleaseJumpedCarriers(s, "geometry-free drift", s.geometryFreeDriftM);
            }
        }
    }
    for (int i = 0; i < kSlots; ++i)
        if (!compared[i])
            m_slots[i].geometryFreeDriftM = 0.0;
}

bool CRtkEngine::ComparableBaseData(int system, double t, double since) const
{
    // Base data older than the epoch carry the ionosphere's change laid on
    // them since their time, the rate of the base's carriers times the
    // age: the geometry-free carriers move by that estimate's error when
    // fresh base data replace it, and by the whole change when a new rate
    // takes over, centimetres on a base of 30 s, which is no jump. The
    // rover's own carriers show its jumps there.
    if (m_satModel == nullptr)
        return false;
    const int now = m_satModel->GetSystemTime(system);
    const int then = m_heldBaseMs[system];
    const auto own = [](int baseMs, double epochS) {
        return std::abs(FoldWeekMs(static_cast<int>(std::lround(epochS * 1000.0)) - baseMs)) <= kOwnTimeMs;
    };
    return own(now, t) && own(then, since);
}

void CRtkEngine::ReleaseJumpedCarriers(RtkSatState& s, const char* why, double value)
{
    for (int system = 0; system < kBuilders; ++system) {
        CSystemDDBuilder* builder = BuilderOfSystem(system);
        if (builder == nullptr || builder->GetRefIndex() != s.satId)
            continue;
        // The reference's jump lies in every double difference of its
        // system alike: based on another satellite, the others' integers
        // lose it.
        RtkSatState* pick = nullptr;
        for (int i = 0; i < builder->GetSatCount(); ++i) {
            RtkSatState* q = FindSatState(builder->GetSatAt(i));
            if (q != nullptr && q != &s && q->l1AmbValid != 0 && q->wlAmbValid != 0 && q->hasFreq[0] != 0 &&
                q->hasFreq[1] != 0 && (pick == nullptr || q->elevationDeg > pick->elevationDeg))
                pick = q;
        }
        if (pick == nullptr) {
            for (int i = 0; i < builder->GetSatCount(); ++i)
                if (RtkSatState* q = FindSatState(builder->GetSatAt(i)))
                    ReleaseHeldIntegers(*q, "reference jumped", value);
        } else {
            builder->RemoveSatAt(builder->IndexOfSat(pick->satId, builder->GetSatCount()));
            builder->AddSat(s.satId);
            builder->SetRefIndex(pick->satId);
            builder->OnRefChanged(this);
            m_kalman.ResetStates(m_context, system, 0);
            m_log.Printf(kEngineLogLevel, "Reference %3d jumped, %3d takes over\n", s.satId, pick->satId);
        }
    }
    if (s.l1AmbValid != 0 || s.wlAmbValid != 0 || s.ewAmbValid != 0)
        ReleaseHeldIntegers(s, why, value);
    for (const int kind : kFloatKinds)
        m_kalman.RemoveAmbState(m_kalman.FindAmbState(s.satId, kind, 0));
}

}  // namespace kinra
