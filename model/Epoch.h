// One station's observations at one instant. CEpoch owns one
// tag_StaticEpoch, the record the static solver reads, and keeps the store
// rules every reader follows when it delivers a signal.
#pragma once

#include <cstdint>

#include "Basaltdll.h"
#include "platform/RuntimeClass.h"

inline constexpr int kEpochMaxSatellites = 60;
inline constexpr int kEpochSignalSlots = 9;
// A signal flag bit: the receiver marked the carrier's lock lost since its
// previous epoch (a RINEX loss-of-lock indicator with its lowest bit set).
inline constexpr uint8_t kSignalLockLost = 0x40;

class CEpoch : public platform::Serializable {
public:
    CEpoch() { Clear(); }
    CEpoch(const CEpoch& other) : platform::Serializable(other), m_record(other.m_record) {}
    CEpoch& operator=(const CEpoch& other) {
        m_record = other.m_record;
        return *this;
    }

    tag_StaticEpoch& Record() { return m_record; }
    const tag_StaticEpoch& Record() const { return m_record; }

    void Clear();

    // Position of the satellite, appended when new; -1 when 60 are held.
    int FindOrAddSatellite(int satIndex);

    // Stores one signal by the slot's store rule; -1 when the satellite
    // found no position. Slots above 8 store nothing.
    int SetSignal(int satIndex, unsigned slot, double pseudorangeM, double phaseCycles, int cn0,
                  int lockTime);

    // Three signals (slots 0-2) of one satellite at a given position, lock
    // time 0; positions outside 0-59 store nothing.
    void SetThreeSignalsAt(int position, int satIndex, double pr0, double ph0, int cn0, double pr1,
                           double ph1, int cn1, double pr2, double ph2, int cn2);
    void SetThreeSignals(int satIndex, double pr0, double ph0, int cn0, double pr1, double ph1,
                         int cn1, double pr2, double ph2, int cn2);
    // Marks the carrier of a slot at a position as one whose lock was lost
    // since the receiver's previous epoch (kSignalLockLost).
    void MarkLockLost(int position, unsigned slot);
    // Clamped to 0-60: the arrays hold no more.
    void SetSatelliteCount(int count);

    double GetSecondsOfWeek() const { return m_record.secondOfWeek; }
    int GetSecondsOfWeekInt() const { return static_cast<int>(m_record.secondOfWeek); }

    // Same week, same satellite count, seconds within 1e-7.
    bool IsSameEpoch(const CEpoch& other) const;

    // Removes a receiver's GLONASS inter-system bias from the present
    // pseudoranges of slots 0-2.
    void SubtractGlonassBias(float biasM) { SubtractGlonassBias(m_record, biasM); }
    static void SubtractGlonassBias(tag_StaticEpoch& record, float biasM);

    // Reorders the satellites GPS, BDS-2, BDS-3, Galileo, GLONASS, then the
    // further signal sets, each by increasing index; satellites outside these
    // ranges (index 0 included) are dropped, the count is kept.
    void SortBySystem() { SortBySystem(m_record); }
    static void SortBySystem(tag_StaticEpoch& record);

private:
    void StoreSignal(unsigned slot, int position, double pseudorangeM, double phaseCycles, int cn0,
                     int lockTime);

    tag_StaticEpoch m_record;
};
