// The context's store of orbit tables: 40 slots, the satellite-to-slot map,
// per-satellite protection counters, the broadcast ionosphere coefficients
// and the per-slot rate estimates.
#pragma once

#include "KinraTypes.h"
#include "intake/EphemerisSlot.h"

#include <cstdint>

namespace kinra {

class EphemerisStore {
public:
    static constexpr int kSlots = kMaxEpochSats;
    static constexpr int kProtectSeconds = 30;
    static constexpr int kSlotRecordBytes = 144;

    static constexpr int kListCapacity = kMaxEpochSats;
    // Bytes FormatSlotMap needs when each slot has one satellite and the
    // list is full.
    static constexpr int kSlotMapTextSize = 480;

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

    // The satellite's slot when it holds the satellite's table; a stale
    // mapping is removed (and its slot cleared) on the way.
    EphemerisSlot* FindSlot(int satId);
    // The satellite's own slot, else a free, forgotten or stale slot that
    // is then mapped to it; null when every slot is protected.
    EphemerisSlot* SelectSlot(int satId, double time);
    // Whether slot holds a table for refTime (within 0.1 s); otherwise the
    // satellite loses its mapping.
    bool StoreUpdate(int satId, double refTime, const EphemerisSlot* slot);
    void UnmapSat(int satId);
    // Removes every mapping to a slot.
    void UnmapSlot(int slot);
    // Frees and unmaps every table more than 3 hours from time.
    void AgeOut(double time);
    // Once per second counts the protection of every satellite down, then
    // protects the listed ones for another 30 s.
    void MarkSeen(double time, int n, const uint8_t* satIds);
    int AddToList(int satId);
    void ClearList();
    int ListCount() const { return m_listCount; }
    const uint8_t* List() const { return m_satList; }
    double TimeFromToeOfSlot(int slot, double time) const;

    // Smoothed per-slot rate of a value (per second) over a window.
    void UpdateSlotRate(bool restart, int slot, int timeMs, int intervalMs, double increment, int windowSec);
    double GetSlotRate(int satId) const;
    // Moves the satellites with a rate below 0.01 to the front of satIds
    // (both parts keep their order) and returns their number; n when none.
    int KeepLowRateSats(int n, uint8_t* satIds) const;

    // Position of a satellite at GPS time t seen from receiver: the signal
    // travel time is solved (rangeHint 0) or taken from rangeHint, the
    // Earth's rotation applied. range is the geometric range minus the
    // satellite clock (m), direction the unit vector satellite -> receiver.
    // With rangeHint above 1e7 m the result also requires the range to lie
    // within 300 km of the hint.
    bool ComputeSatPosition(int satId, const Vec3& receiver, double t, double rangeHint, Vec3& direction,
                            double& range);

    // The slot map and the list as text (three lines), at most size bytes
    // with the terminating zero.
    void FormatSlotMap(char* text, int size) const;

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
    // One message 961 entry for the slot of satId; the four extra values
    // only with bit 7 of flags.
    void SetSlotFlags(int satId, uint8_t sat, uint8_t flags, int16_t p, int16_t q, int16_t r, uint8_t extra,
                      int16_t e, int16_t f, int16_t g, int16_t h);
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
