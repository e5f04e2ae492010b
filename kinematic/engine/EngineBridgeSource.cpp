#include "engine/EngineBridgeSource.h"

#include "engine/RtkEngine.h"

namespace kinra {

bool EngineBridgeSource::ReadSat(int sat, double t, BridgeSatReading& out) const
{
    const RtkSatState* s = m_engine.FindSatState(sat);
    // Only a satellite taken in this epoch (its geometry cached for t) is
    // active: an old state would hand the bridge another epoch's carriers.
    if (s == nullptr || s->inUse == 0)
        return false;
    double baseRange = 0.0;
    double term = 0.0;
    double partials[4] = {};
    if (!s->timed.Get(t, baseRange, term, partials))
        return false;
    out = BridgeSatReading{};
    for (int k = 0; k < 3; ++k) {
        out.valid[k] = s->hasFreq[k];
        out.carrier[k] = s->carrier[k];
        out.code[k] = s->code[k];
        out.signal[k] = s->snr[k];
        out.lineOfSight[k] = partials[k];
    }
    out.status[0] = s->signalByte[0];
    out.status[1] = s->signalByte[1];
    out.fixed[kKindEwl] = s->ewAmbValid;
    out.fixed[kKindWl] = s->wlAmbValid;
    out.fixed[kKindL1] = s->l1AmbValid;
    out.ewlInteger = s->ambEWL;
    out.wlValue = s->ambWL;
    out.l1Value = s->ambL1;
    out.weight = s->snrWeight;
    out.stateWords[0] = s->elevationDeg;
    out.stateWords[1] = s->azimuthWord;
    // The cached geometry is the base's; the carriers are rover minus base,
    // so the bridge needs the range difference too. Along the cached line
    // of sight (satellite to receiver) it is the baseline's projection.
    const Vec3 baseline = m_rover.Minus(m_engine.GetBasePos());
    // The troposphere modelled between the stations goes with it, as in
    // the engine's own rows.
    out.range = baseline.x * partials[0] + baseline.y * partials[1] + baseline.z * partials[2] +
                m_engine.TropoDifferenceAt(sat, t);
    // That projection misses the range's curvature, up to a decimetre on a
    // 2 km baseline: the fixed carriers are measured against the engine's
    // own modelled range at the step position, as its fix check does.
    out.modelRange = baseRange + partials[3] * m_engine.GetFourthTermScale();
    out.secondValue = term;
    out.iono = s->kalmanIono;
    return true;
}

int EngineBridgeSource::CountDDSats() const
{
    return m_engine.CountDDSats();
}

bool EngineBridgeSource::DDSatAt(int i, int& sat, int& reference) const
{
    RtkSatState* s = nullptr;
    RtkSatState* ref = nullptr;
    if (!m_engine.GetSatAtIndex(i, s, ref))
        return false;
    sat = s->satId;
    reference = ref->satId;
    return true;
}

void EngineBridgeSource::ClearL1Fixed(int sat)
{
    if (RtkSatState* s = m_engine.FindSatState(sat))
        s->l1AmbValid = 0;
}

}  // namespace kinra
