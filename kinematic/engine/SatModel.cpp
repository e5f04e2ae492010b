/*
 * Brings the base-side satellite model to its starting state and keeps its distance thresholds,
 * satellite marks and cached positions. Both resets pass through ResetModel, which empties the
 * model, the histories and the cache and attaches the ephemeris store; the full one also restores
 * the settings and the base, geometry and time tables. A store has to be attached first, since it
 * turns satellite numbers into slots and supplies the positions; without one Compute and SetMarks
 * do nothing.
 */
#include "engine/SatModel.h"

#include "intake/EphemerisStore.h"

namespace kinra {

void CSatModel::FullReset(EphemerisStore* store)
{
    m_longBaselineM = 10000;
    m_distanceLimitM = 30000;
    m_secondDistanceLimitM = 30000;
    m_count = 50;
    ResetModel(store);
    // A fresh context has no base yet: the first epoch treats it as moved.
    m_baseMoved = 1;
    m_baseOffset = Vec3{};
    m_baseBlh = Blh{};
    m_modelBase = Blh{};
    m_modelBaseTime = 0.0;
    m_lastUpdateMs = 0;
    for (BaseObsEntry& entry : m_baseObs)
        entry = BaseObsEntry{};
    for (int32_t& t : m_systemTimeMs)
        t = 0;
    for (int i = 0; i < kMaxEpochSats; ++i) {
        m_geometryTimeMs[i] = 0;
        m_roverAzimuth[i] = m_roverElevation[i] = m_baseAzimuth[i] = m_baseElevation[i] = 0.0;
        m_marks[i] = 0;
    }
}

void CSatModel::PartialReset(EphemerisStore* store)
{
    ResetModel(store);
}

void CSatModel::ResetModel(EphemerisStore* store)
{
    m_ionoA = m_ionoB = m_ionoC = 0.0;
    m_modelValue = 1.0;
    m_modelRms = 0.0;
    for (double& c : m_coefficients)
        c = 0.0;
    m_history.Clear();
    m_drift.Clear();
    m_roverDrift.Clear();
    m_usedCount = 0;
    m_badFitCount = 0;
    m_virtualBase = 0;
    m_store = store;
    m_fixedAge = 0;
    m_basePosition = Vec3{};
    // Leaves a request pending, so that UpdateIonoModel can run after a reset without a call of
    // RequestUpdate.
    m_updateRequest = 1;
    for (SatPosEntry& entry : m_cache)
        entry.Clear();
}

void CSatModel::ClearSatTable()
{
    for (SatPosEntry& entry : m_cache)
        entry.Clear();
    for (int32_t& t : m_systemTimeMs)
        t = 0;
}

int CSatModel::GetThreshold(int which) const
{
    switch (which) {
    case 0: return m_longBaselineM;
    case 1: return m_distanceLimitM;
    case 2: return m_secondDistanceLimitM;
    default: return 0;
    }
}

void CSatModel::SetThreshold(int which, int value)
{
    switch (which) {
    case 0: m_longBaselineM = value; break;
    case 1: m_distanceLimitM = value; break;
    case 2: m_secondDistanceLimitM = value; break;
    default: break;
    }
}

void CSatModel::Compute(uint8_t satId, double rangeHint)
{
    if (m_store == nullptr)
        return;
    const int slot = m_store->SlotOf(satId);
    if (slot < 0)
        return;
    SatPosEntry& entry = m_cache[slot];
    // IsEntryValid looks only at the used flag, so an entry left by another satellite has to be
    // retired here.
    if (entry.satId != satId) {
        entry.used = 0;
        return;
    }
    if (entry.used == 0)
        return;
    Vec3 direction;
    double range = 0.0;
    // A failed computation leaves the old direction and range in place.
    if (m_store->ComputeSatPosition(satId, entry.Receiver(), entry.time, rangeHint, direction, range))
        entry.SetPos(direction, range);
}

void CSatModel::SetMarks(int n, const uint8_t* satellites, const uint8_t* marks)
{
    if (m_store == nullptr)
        return;
    // Slots that are not named in this call keep their earlier marks.
    for (int i = 0; i < n; ++i) {
        const int slot = m_store->SlotOf(satellites[i]);
        if (slot >= 0)
            m_marks[slot] = marks[i];
    }
}

}  // namespace kinra
