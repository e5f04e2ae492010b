// Keeping the bridged ambiguities of a satellite when engine A gives its
// system a new reference satellite.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "engine/RtkSatState.h"

namespace kinra {

namespace {

// The bridged ambiguity of a kind, as a double difference of the two
// entries' saved value plus bridged integer; false unless both entries
// carry a bridged and a saved-fixed ambiguity of the kind.
bool BridgedDifference(const BridgeSatEntry& sat, const BridgeSatEntry& ref, int kind, double savedSat,
                       double savedRef, double& out)
{
    if (!sat.bridged[kind] || !sat.fixed[kind] || !ref.bridged[kind] || !ref.fixed[kind])
        return false;
    out = (sat.bridgedIntegers[kind] + savedSat) - (ref.bridgedIntegers[kind] + savedRef);
    return true;
}

}  // namespace

void CBridgeSolver::ChangeReference(const RtkSatState& reference, RtkSatState& satellite)
{
    const BridgeSatEntry* es = m_slotD.FindSat(satellite.satId);
    const BridgeSatEntry* er = m_slotD.FindSat(reference.satId);
    if (es == nullptr || er == nullptr)
        return;
    int level = 0;
    if (m_state == 4)
        level = 2;
    else if (m_state == 2)
        level = 1;
    else
        return;

    double v = 0.0;
    if (BridgedDifference(*es, *er, kKindEwl, es->ewlInteger, er->ewlInteger, v)) {
        satellite.ambEWL = RoundToInt(v);
        satellite.ewAmbValid = 1;
    }
    if (level >= 1 && m_solveCounters[0] > 0 && BridgedDifference(*es, *er, kKindWl, es->wlValue, er->wlValue, v)) {
        if (!satellite.wlAmbValid) {
            satellite.ambWL = v;
            satellite.wlAmbValid = 1;
        } else if (RoundToInt(satellite.ambWL - v) != 0) {
            satellite.wlAmbValid = 0;
            satellite.l1AmbValid = 0;
        }
    }
    if (level == 2 && m_solveCounters[1] > 0 && BridgedDifference(*es, *er, kKindL1, es->l1Value, er->l1Value, v)) {
        if (!satellite.l1AmbValid) {
            satellite.ambL1 = v;
            satellite.l1AmbValid = 1;
        } else if (RoundToInt(satellite.ambL1 - v) != 0) {
            satellite.l1AmbValid = 0;
        }
    }
}

}  // namespace kinra
