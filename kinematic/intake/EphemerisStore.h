// The context's store of orbit tables: 40 slots, the satellite-to-slot map,
// per-satellite protection counters, the broadcast ionosphere coefficients
// and the per-slot rate estimates.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

// One orbit table: 25 nodes at 900 s steps.
struct EphemerisSlot {
    static constexpr int kNodes = 25;

    uint8_t used = 0;
    uint8_t satId = 0;
    int32_t timeOffset = 0;        // s from GPS time to the table's time
    int32_t dayOfWeek = 0;
    int32_t week = 0;
    int32_t refTime = 0;           // whole seconds, 0 when cleared
    int32_t iode = 0;
    double aux[5] = {};
    int32_t refSecOfDay = 0;
    int32_t nodeTime[kNodes] = {};
    double nodeX[kNodes] = {};
    double nodeY[kNodes] = {};
    double nodeZ[kNodes] = {};
    double nodeClock[kNodes] = {};

    // Status bytes, satellite, counters and times to 0.
    void ClearHeader();
};

class EphemerisStore {
public:
    static constexpr int kSlots = kMaxEpochSats;
    static constexpr int kProtectSeconds = 30;
    static constexpr int kSlotRecordBytes = 144;

    void Reset();

    // Slot 0..39 of a satellite index; -1 without a slot or outside 1..203.
    int SlotOf(int index) const;
    const int32_t* SlotIndexTable() const { return m_slotOfSat; }
    int SeenCount(int index) const;
    // Frees the slot of a satellite index; returns the old slot or -1.
    int RemoveSat(int index);
    const double* IonoCoefficients() const { return m_ionoCoeffs; }
    bool IonoValid() const { return m_ionoValid != 0; }
    bool RateFresh() const { return m_rateFresh != 0; }
    const EphemerisSlot& Slot(int slot) const { return m_slots[slot]; }

    // Message 840: per-slot records of the satellites that have a slot;
    // returns how many were stored. The body must hold the entries its
    // count announces (the caller checks with SlotRecordsLength).
    int StoreSlotRecords(const uint8_t* body, int length);
    // Bytes a message 840 body needs for its own count; 0 when it is too
    // short to hold the count.
    static int SlotRecordsLength(const uint8_t* body, int length);
    // Message 961: clears the 840 records and 961 arrays, then stores the
    // entries of satellites that have a slot; returns how many.
    int StoreSlotFlags(const uint8_t* body, int length);
    // Bytes a message 961 body needs for its own entries; 0 when an entry
    // would run past length.
    static int SlotFlagsLength(const uint8_t* body, int length);
    void ClearSlotFlags();
    uint8_t Head840(int i) const { return m_head840[i]; }
    const uint8_t* SlotRecord(int slot) const { return m_slotRecords[slot]; }
    uint8_t SlotSat961(int slot) const { return m_slotSat961[slot]; }
    uint8_t SlotFlags961(int slot) const { return m_slotFlags961[slot]; }
    uint8_t SlotExtra961(int slot) const { return m_slotExtra961[slot]; }
    int16_t SlotWord961(int row, int slot) const { return m_slotWords961[row][slot]; }
    // Maps a satellite to a slot (tests and the store's own slot choice).
    void MapSat(int index, int slot)
    {
        if (IsSatIndex(index) && slot >= 0 && slot < kSlots)
            m_slotOfSat[index] = slot;
    }

private:
    uint8_t m_head840[2] = {};
    uint8_t m_slotRecords[kSlots][kSlotRecordBytes] = {};
    uint8_t m_slotSat961[kSlots] = {};
    uint8_t m_slotFlags961[kSlots] = {};
    uint8_t m_slotExtra961[kSlots] = {};
    int16_t m_slotWords961[7][kSlots] = {};
    double m_lastSeenTime = 0.0;
    int32_t m_slotOfSat[kSatTableSize] = {};
    int32_t m_seenCount[kSatTableSize] = {};
    int32_t m_listCount = 0;
    uint8_t m_satList[kMaxEpochSats] = {};
    EphemerisSlot m_slots[kSlots];
    double m_ionoCoeffs[8] = {};
    int32_t m_ionoValid = 0;
    uint8_t m_rateFresh = 0;
    int32_t m_rateTime[kSlots] = {};
    double m_slotRate[kSlots] = {};
};

}  // namespace kinra
