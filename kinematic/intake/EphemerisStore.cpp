#include "intake/EphemerisStore.h"

#include "intake/RawFrame.h"

#include <cstring>

namespace kinra {
namespace {

// Broadcast ionosphere coefficients used until a navigation message brings
// its own: alpha 0..3 (s, s/sc, s/sc^2, s/sc^3), beta 0..3 (s, ...).
constexpr double kDefaultIono[8] = {1.1176e-8, 1.4901e-8, -5.9605e-8, -5.9605e-8,
                                    88064.0,   16384.0,   -196610.0,  -131070.0};

constexpr int k840Head = 3;
constexpr int k840Entry = 118;
constexpr int k961Head = 2;
constexpr int k961Short = 8;
constexpr int k961Long = 17;
constexpr uint8_t k961LongFlag = 0x80;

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

int EphemerisStore::SlotRecordsLength(const uint8_t* body, int length)
{
    if (length < k840Head)
        return 0;
    return k840Head + body[1] * k840Entry;
}

int EphemerisStore::StoreSlotRecords(const uint8_t* body, int length)
{
    const int need = SlotRecordsLength(body, length);
    if (need == 0 || need > length)
        return 0;
    m_head840[0] = body[0];
    m_head840[1] = body[2];
    int stored = 0;
    for (int e = 0; e < body[1]; ++e) {
        const uint8_t* entry = body + k840Head + e * k840Entry;
        const int slot = SlotOf(entry[0]);
        if (slot < 0)
            continue;
        uint8_t* r = m_slotRecords[slot];
        r[0] = entry[0];
        r[1] = entry[1];
        r[48] = entry[2];
        r[72] = entry[3];
        r[49] = entry[4];
        r[50] = entry[5];
        std::memcpy(r + 8, entry + 6, 4);
        std::memcpy(r + 16, entry + 10, 32);
        std::memcpy(r + 56, entry + 42, 4);
        std::memcpy(r + 64, entry + 46, 8);
        std::memcpy(r + 80, entry + 54, 48);
        std::memcpy(r + 128, entry + 102, 8);
        std::memcpy(r + 136, entry + 110, 8);
        ++stored;
    }
    return stored;
}

int EphemerisStore::SlotFlagsLength(const uint8_t* body, int length)
{
    if (length < k961Head)
        return 0;
    int at = k961Head;
    for (int e = 0; e < body[0]; ++e) {
        // The flag byte decides the entry's length; it must be there too.
        if (at + 2 > length)
            return 0;
        at += (body[at + 1] & k961LongFlag) != 0 ? k961Long : k961Short;
        if (at > length)
            return 0;
    }
    return at;
}

void EphemerisStore::ClearSlotFlags()
{
    std::memset(m_slotRecords, 0, sizeof m_slotRecords);
    std::memset(m_slotSat961, 0, sizeof m_slotSat961);
    std::memset(m_slotFlags961, 0, sizeof m_slotFlags961);
    std::memset(m_slotExtra961, 0, sizeof m_slotExtra961);
    std::memset(m_slotWords961, 0, sizeof m_slotWords961);
}

int EphemerisStore::StoreSlotFlags(const uint8_t* body, int length)
{
    if (SlotFlagsLength(body, length) == 0)
        return 0;
    ClearSlotFlags();
    int stored = 0;
    int at = k961Head;
    for (int e = 0; e < body[0]; ++e) {
        const uint8_t* entry = body + at;
        const bool isLong = (entry[1] & k961LongFlag) != 0;
        at += isLong ? k961Long : k961Short;
        const int slot = SlotOf(entry[0]);
        if (slot < 0)
            continue;
        m_slotSat961[slot] = entry[0];
        m_slotFlags961[slot] = entry[1];
        m_slotWords961[6][slot] = ReadI16(entry + 2);
        m_slotWords961[5][slot] = ReadI16(entry + 4);
        m_slotWords961[4][slot] = ReadI16(entry + 6);
        if (isLong) {
            m_slotExtra961[slot] = entry[8];
            m_slotWords961[1][slot] = ReadI16(entry + 9);
            m_slotWords961[2][slot] = ReadI16(entry + 11);
            m_slotWords961[3][slot] = ReadI16(entry + 13);
            m_slotWords961[0][slot] = ReadI16(entry + 15);
        }
        ++stored;
    }
    return stored;
}

}  // namespace kinra
