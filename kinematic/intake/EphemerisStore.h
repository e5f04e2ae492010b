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
