// Engine A's model of the base side of each epoch: base position, a
// single-layer ionosphere model, per-slot geometry and base observations,
// per-system data times and a cache of satellite positions. Per-slot tables
// are indexed by the satellite's ephemeris-store slot 0..39.
#pragma once

#include "KinraTypes.h"
#include "engine/SatPosEntry.h"

#include <cstdint>

namespace kinra {

class EphemerisStore;

class CSatModel {
public:
    // Everything, including the thresholds and count of commands 54-58.
    void FullReset(EphemerisStore* store);
    // As FullReset but keeps the thresholds and the count.
    void PartialReset(EphemerisStore* store);
    // Clears the 40 per-satellite entries and the five system times.
    void ClearSatTable();

    int GetFixedAge() const { return m_fixedAge; }
    bool IsFixedAgeOn() const { return m_fixedAge != 0; }
    void SetFixedAge(int value) { m_fixedAge = value; }

    int GetThreshold(int which) const;            // commands 54, 55, 56 as 0, 1, 2
    void SetThreshold(int which, int value);
    int GetCount() const { return m_count; }
    void SetCount(int value) { m_count = value; }
    // Ionosphere values A (rms of the estimates), B and C.
    double GetIonoA() const { return m_ionoA; }
    double GetIonoB() const { return m_ionoB; }
    double GetIonoC() const { return m_ionoC; }

    // Recomputes the cached position of a satellite from its (new) orbit
    // table for the entry's own time and receiver; an entry of another
    // satellite in its slot is dropped.
    void Compute(uint8_t satId, double rangeHint);

    // Stores each satellite's mark at its ephemeris-store slot; satellites
    // without a slot are skipped.
    void SetMarks(int n, const uint8_t* satellites, const uint8_t* marks);
    uint8_t GetMark(int slot) const { return (slot >= 0 && slot < kMaxEpochSats) ? m_marks[slot] : 0; }

    Vec3 GetBasePosition() const { return m_basePosition; }
    const SatPosEntry& CacheEntry(int slot) const { return m_cache[slot]; }

private:
    void ResetModel(EphemerisStore* store);

    int32_t m_longBaselineM = 10000;       // command 54
    int32_t m_distanceLimitM = 30000;      // command 55
    int32_t m_secondDistanceLimitM = 30000;  // command 56
    double m_ionoB = 0.0;
    double m_ionoC = 0.0;
    double m_ionoA = 0.0;
    int32_t m_count = 50;                  // command 58
    uint8_t m_updateRequest = 0;
    int32_t m_geometryTimeMs[kMaxEpochSats] = {};
    double m_roverAzimuth[kMaxEpochSats] = {};
    double m_roverElevation[kMaxEpochSats] = {};
    double m_baseAzimuth[kMaxEpochSats] = {};
    double m_baseElevation[kMaxEpochSats] = {};
    uint8_t m_ionoSlotSat[kMaxEpochSats] = {};
    int32_t m_obsStartMs[kMaxEpochSats] = {};
    int32_t m_obsTimeMs[kMaxEpochSats] = {};
    double m_ionoObservable[kMaxEpochSats] = {};
    double m_modelRms = 0.0;
    double m_modelValue = 0.0;             // 1 after a reset
    double m_coefficients[6] = {};         // A..F
    Blh m_modelBase;
    Blh m_rover;
    double m_modelBaseTime = 0.0;
    int32_t m_lastUpdateMs = 0;
    int32_t m_usedCount = 0;
    Vec3 m_basePosition;                   // base reference XYZ
    Blh m_baseBlh;
    int32_t m_systemTimeMs[kSystemCount] = {};
    uint8_t m_marks[kMaxEpochSats] = {};
    Vec3 m_baseOffset;
    uint8_t m_virtualBase = 0;
    uint8_t m_baseMoved = 0;
    int32_t m_fixedAge = 0;                // command 7: 0 ordinary base, else virtual base
    EphemerisStore* m_store = nullptr;
    SatPosEntry m_cache[kMaxEpochSats];
};

}  // namespace kinra
