#include "intake/EphemerisStore.h"

#include <cstring>

namespace kinra {
namespace {

// Broadcast ionosphere coefficients used until a navigation message brings
// its own: alpha 0..3 (s, s/sc, s/sc^2, s/sc^3), beta 0..3 (s, ...).
constexpr double kDefaultIono[8] = {1.1176e-8, 1.4901e-8, -5.9605e-8, -5.9605e-8,
                                    88064.0,   16384.0,   -196610.0,  -131070.0};

}  // namespace

void EphemerisSlot::ClearHeader()
{
    used = 0;
    satId = 0;
    timeOffset = 0;
    dayOfWeek = 0;
    week = 0;
    refTime = 0;
    iode = 0;
}

void EphemerisStore::Reset()
{
    std::memcpy(m_ionoCoeffs, kDefaultIono, sizeof m_ionoCoeffs);
    m_ionoValid = 1;
    for (int i = 0; i < kSatTableSize; ++i) {
        m_slotOfSat[i] = -1;
        m_seenCount[i] = kProtectSeconds;
    }
    for (EphemerisSlot& slot : m_slots)
        slot.ClearHeader();
    std::memset(m_slotRecords, 0, sizeof m_slotRecords);
    m_rateFresh = 1;
    std::memset(m_rateTime, 0, sizeof m_rateTime);
    std::memset(m_slotRate, 0, sizeof m_slotRate);
}

int EphemerisStore::SlotOf(int index) const
{
    if (!IsSatIndex(index))
        return -1;
    const int slot = m_slotOfSat[index];
    return (slot >= 0 && slot < kSlots) ? slot : -1;
}

int EphemerisStore::RemoveSat(int index)
{
    const int slot = SlotOf(index);
    if (slot < 0)
        return -1;
    m_slots[slot].used = 0;
    m_slots[slot].refTime = 0;
    m_slotOfSat[index] = -1;
    return slot;
}

int EphemerisStore::SeenCount(int index) const
{
    return (index >= 0 && index < kSatTableSize) ? m_seenCount[index] : 0;
}

}  // namespace kinra
