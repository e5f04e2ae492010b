#include "intake/SatPosCache.h"

#include "intake/EphemerisStore.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kSameEpochS = 1e-6;

}  // namespace

void SatPosCache::Reset(EphemerisStore* store)
{
    m_store = store;
    m_currentTime = 0.0;
    m_previousTime = 0.0;
    for (int i = 0; i < kMaxEpochSats; ++i) {
        m_previousBank[i].Clear();
        m_currentBank[i].Clear();
    }
}

void SatPosCache::BeginEpoch(double previousEpochTime, double newTime)
{
    if (std::fabs(previousEpochTime - m_previousTime) >= kSameEpochS) {
        for (int i = 0; i < kMaxEpochSats; ++i)
            m_previousBank[i] = m_currentBank[i];
        m_previousTime = m_currentTime;
    }
    for (SatPosEntry& entry : m_currentBank)
        entry.Clear();
    m_currentTime = newTime;
}

void SatPosCache::Refresh(int satId, double range)
{
    if (m_store == nullptr)
        return;
    const int slot = m_store->SlotOf(satId);
    if (slot < 0)
        return;
    SatPosEntry& entry = m_currentBank[slot];
    if (entry.satId != satId) {
        entry.used = 0;
        return;
    }
    if (entry.used == 0)
        return;
    Vec3 direction;
    double newRange = 0.0;
    if (m_store->ComputeSatPosition(satId, entry.Receiver(), entry.time, range, direction, newRange))
        entry.SetPos(direction, newRange);
}

const SatPosEntry* SatPosCache::EntryOf(const SatPosEntry* bank, int satId) const
{
    if (m_store == nullptr)
        return nullptr;
    const int slot = m_store->SlotOf(satId);
    if (slot < 0 || bank[slot].used == 0 || bank[slot].satId != satId)
        return nullptr;
    return &bank[slot];
}

bool SatPosCache::LookupPrevious(int satId, double t, const Vec3& receiver, Vec3& direction, double& range) const
{
    const SatPosEntry* entry = EntryOf(m_previousBank, satId);
    return entry != nullptr && entry->Extrapolate(t, receiver, direction, range);
}

bool SatPosCache::LookupCurrent(int satId, double t, const Vec3& receiver, Vec3& direction, double& range) const
{
    const SatPosEntry* entry = EntryOf(m_currentBank, satId);
    return entry != nullptr && entry->Extrapolate(t, receiver, direction, range);
}

bool SatPosCache::GetDirectionAt(int satId, double t, double out[3]) const
{
    const SatPosEntry* entry = EntryOf(m_currentBank, satId);
    if (entry == nullptr || !(std::fabs(t - entry->time) <= SatPosEntry::kTimeTolerance))
        return false;
    for (int k = 0; k < 3; ++k)
        out[k] = entry->direction[k];
    return true;
}

bool SatPosCache::GetDirection(int satId, Vec3& direction) const
{
    const SatPosEntry* entry = EntryOf(m_currentBank, satId);
    if (entry == nullptr)
        return false;
    direction = Vec3{entry->direction[0], entry->direction[1], entry->direction[2]};
    return true;
}

SatPosEntry* SatPosCache::CurrentEntryOf(int satId)
{
    if (m_store == nullptr)
        return nullptr;
    const int slot = m_store->SlotOf(satId);
    return slot < 0 ? nullptr : &m_currentBank[slot];
}

}  // namespace kinra
