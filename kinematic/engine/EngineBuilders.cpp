// The engine's walk over its five double-difference builders: satellites
// by running index, registration of a current satellite with its system's
// builder, and the fixed flags of a builder's satellites.
#include "engine/RtkEngine.h"

#include "SatIndex.h"

#include <cmath>

namespace kinra {
namespace {

// A state is current when its epoch geometry is of this time (s).
constexpr double kCurrentTolerance = 0.001;

bool IsCurrentAt(const RtkSatState& s, double t)
{
    return std::fabs(s.timed.time - t) < kCurrentTolerance;
}

}  // namespace

CSystemDDBuilder* CRtkEngine::BuilderOfSystem(int system)
{
    // Storage order is by system code 0, 1, 2, 4, 3.
    switch (system) {
    case 0:
    case 1:
    case 2: return &m_builders[system];
    case 3: return &m_builders[4];
    case 4: return &m_builders[3];
    default: return nullptr;
    }
}

bool CRtkEngine::AddSatToBuilder(RtkSatState* state, double t)
{
    // A state whose cached geometry is of another epoch is refused, so a builder does not
    // difference carriers of different times.
    if (state == nullptr || !IsCurrentAt(*state, t))
        return false;
    CSystemDDBuilder* builder = BuilderOfSystem(SatSystemOf(state->satId));
    if (builder == nullptr)
        return false;
    builder->AddSatState(state);
    return true;
}

// Turns a running index over all builders into a place within one of them, and changes i to that
// place. With 5 satellites in system 0 and 3 in system 1, index 6 becomes 1 in the builder of
// system 1. The walk goes by system code, not storage order; a negative or too large index gives
// null.
CSystemDDBuilder* CRtkEngine::BuilderCovering(int& i)
{
    for (int system = 0; system < kBuilders && i >= 0; ++system) {
        CSystemDDBuilder* builder = BuilderOfSystem(system);
        if (i < builder->GetSatCount())
            return builder;
        i -= builder->GetSatCount();
    }
    return nullptr;
}

bool CRtkEngine::GetSatAtIndex(int i, RtkSatState*& state, RtkSatState*& refState)
{
    state = refState = nullptr;
    const CSystemDDBuilder* builder = BuilderCovering(i);
    if (builder == nullptr)
        return false;
    const int index = builder->GetSatAt(i);
    const int ref = builder->GetRefIndex();
    // A pair needs both its satellite and its builder's reference, so a builder without a
    // reference yields none.
    if (index <= 0 || ref <= 0)
        return false;
    state = FindSatState(index);
    refState = FindSatState(ref);
    return state != nullptr && refState != nullptr;
}

// Unlike GetSatAtIndex, this works without a reference satellite.
RtkSatState* CRtkEngine::GetSatByIndex(int i)
{
    const CSystemDDBuilder* builder = BuilderCovering(i);
    if (builder == nullptr)
        return nullptr;
    const int index = builder->GetSatAt(i);
    return IsSatIndex(index) ? FindSatState(index) : nullptr;
}

void CRtkEngine::InvalidateStaleStates(double t)
{
    RtkSatState* state = nullptr;
    RtkSatState* ref = nullptr;
    for (int i = 0; i < CountDDSats(); ++i) {
        // Clearing inUse is enough to hide the state from the bridge, as
        // EngineBridgeSource::ReadSat refuses it from then on.
        if (GetSatAtIndex(i, state, ref) && !IsCurrentAt(*state, t))
            state->inUse = 0;
    }
}

void CRtkEngine::ClearBuilderFixes(const CSystemDDBuilder& builder, int kind)
{
    for (int i = 0; i < builder.GetSatCount(); ++i) {
        RtkSatState* s = FindSatState(builder.GetSatAt(i));
        if (s == nullptr)
            continue;
        switch (kind) {
        case 1:
        case 6: s->wlAmbValid = 0; break;
        case 5: s->l1AmbValid = 0; break;
        // Any kind other than 1, 5 and 6 drops all three fixes. Only the flags are cleared here;
        // the ambiguity values stay in the state.
        default: s->ewAmbValid = s->wlAmbValid = s->l1AmbValid = 0; break;
        }
    }
}

}  // namespace kinra
