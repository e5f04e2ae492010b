// Engine A's model of the base side of each epoch: base position, a
// single-layer ionosphere model, per-slot geometry and base observations,
// per-system data times and a cache of satellite positions. Per-slot tables
// are indexed by the satellite's ephemeris-store slot 0..39.
#pragma once

#include "KinraTypes.h"
#include "LogSink.h"
#include "engine/IonoDrift.h"
#include "engine/SatPosEntry.h"

#include <cstdint>

struct tag_StepModel;

namespace kinra {

class EphemerisStore;

// Per-slot history of a base-side value (the slant ionosphere observable):
// the satellite it belongs to, since when it runs continuously, when it was
// last updated, the last raw reference and the smoothed value.
struct SlotHistory {
    uint8_t sat[kMaxEpochSats] = {};
    int32_t startMs[kMaxEpochSats] = {};
    int32_t timeMs[kMaxEpochSats] = {};
    double reference[kMaxEpochSats] = {};
    double smoothed[kMaxEpochSats] = {};

    // Takes one value of a slot at timeMs; updates closer than 1 s to the
    // previous one are ignored, a gap above 100 s or another satellite
    // restarts the smoothing.
    void Update(int slot, int kind, int nowMs, double value, double ref);
    void Clear() { *this = SlotHistory{}; }
};

// The base observation flags and values the base check keeps per slot.
struct BaseObsEntry {
    uint8_t flag[3] = {};
    double value[3] = {};
    int32_t count[3] = {};
    uint16_t quality = 0;
};

class CSatModel {
public:
    // Lower lines of sight (base elevation, rad: 20 degrees) cross too much
    // ionosphere at a slant to shape the model.
    static constexpr double kMinModelElevation = 0.3490658503988659;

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

    // Base position. The reference is the base of the epochs; the model base
    // is where the ionosphere model holds (it follows moves above 15 m).
    Blh CopyBasePosition() const { return m_baseBlh; }
    bool SetBaseReference(double x, double y, double z);
    void SetBasePosition(double t, double x, double y, double z);
    Blh GetModelBase() const { return m_modelBase; }
    int SetBaseOffset(bool on, const Vec3& position1, const Vec3& position2);
    void ClearBaseOffset();
    bool BaseMoved() const { return m_baseMoved != 0; }
    Vec3 GetBaseOffset() const { return m_baseOffset; }
    void SetRoverPosition(double x, double y, double z) { m_rover.FromXyz(x, y, z); }
    Blh GetRoverBlh() const { return m_rover; }
    void StoreGeometry(int slot, int ms, double roverElevation, double roverAzimuth, double baseElevation,
                       double baseAzimuth);
    int GetGeometryTimeMs(int slot) const;
    // Base mode (command 7): 0 ordinary base, non-zero virtual base.
    int GetBaseMode() const { return m_fixedAge; }
    uint8_t IsVirtualBase() const { return m_virtualBase; }

    // Thin-shell ionosphere (350 km): zenith angle at the pierce point of a
    // line of sight at elevation (rad) from a station of height H (m).
    static double PierceZenith(double elevation, double heightM);
    // Offsets (deg) of the pierce point from the model base.
    void PierceOffsets(double t, double latRad, double lonRad, double azimuth, double elevation, double pierceZenith,
                       double& dB, double& dL) const;
    // Vertical model delay (m) at pierce offsets (deg), unmapped.
    double VerticalDelay(double dB, double dL) const;
    // Slant model delay at the rover's pierce point minus that at the
    // base's (m); the vertical part floored at the minimum scale.
    double IonoAtSat(double t, double baseElevation, double baseAzimuth, double roverElevation,
                     double roverAzimuth) const;
    // Day-time first-frequency delay (m) of the local hour at the base.
    double TecToDelay(double t) const;
    // Coefficient A, at least the minimum scale.
    double GetIonoScale() const;
    bool ReachesThreshold(int distanceM) const { return distanceM >= m_longBaselineM; }
    // The L1 check's triple-frequency gate, changed at most once a second
    // of receiver time: on beyond the upper distance, off below the
    // threshold or without ionosphere activity, else after 30 updates in a
    // row with the activity above (or not above) 0.05 m.
    uint8_t UpdateTripleFastFix(int timeMs, uint8_t current, int distanceM);
    // The engine's large-ionosphere flag, changed at most once a second of
    // receiver time: on beyond the upper distance, off below the threshold
    // or without an ionosphere model value, else after 60 updates in a row
    // with the value above (or not above) 0.04 m.
    bool UpdateIonoGate(int timeMs, bool current, int distanceM);
    // Long-baseline decision by the long-baseline mode (command 17).
    bool IsLongBaseline(int distanceM, int mode) const;
    void RequestUpdate() { m_updateRequest = 1; }
    bool IsUpdateRequested() const { return m_updateRequest != 0; }
    void SetIonoA(double a) { m_ionoA = a; }
    void SetIonoBC(double c, double b)
    {
        m_ionoC = c;
        m_ionoB = b;
    }
    void SetCoefficients(const double coefficients[6]);
    int GetValue2952() const { return m_usedCount; }
    // One fit row from a slot's observable (m, less the system minimum): the
    // design row of the six coefficients; false (not accepted) for the 41st
    // row or an observable of 50 m or more. Logs the row into the sink when
    // one is given (the model lines are on when the caller passes it).
    bool BuildModelRow(int index, int ms, int row, double baseAzimuth, double baseElevation, double v,
                       double* design, double systemMin, CLogSink* log);
    // Once per epoch: with an update requested and a second since the last
    // one, the observables of the current slots above 20 degrees become fit
    // rows (less their system minimum and the day-time delay); four rows or
    // more fit the model. Returns the rows (under four), the fit's result,
    // or 0 when nothing ran. Model rows and line go to log when given.
    int UpdateIonoModel(double t, CLogSink* log);
    // Fits corrections to the coefficients over count rows (kind4Count of
    // them GLONASS, which stay out): 3 coefficients under 13 usable rows,
    // else 6. Returns count, 0 within a second of the last fit, -7010 with
    // 3 or fewer usable rows, -7013 when the fit's sigma exceeds 3.
    int FitIonoModel(int timeMs, int count, int kind4Count, const double* design);
    double GetModelRms() const { return m_modelRms; }
    const double* GetCoefficients() const { return m_coefficients; }
    int GetBadFitCount() const { return m_badFitCount; }
    // Model delays of the slots whose geometry is of timeMs and whose base
    // observable is 1..99999 ms old; the mean and spread of those above
    // 20 degrees within 1 m become the values C and B. Returns the slots
    // evaluated and counted.
    int PierceStats(int timeMs);
    // The "VTEC" model line after a fit (result) with the systems' minima.
    void PrintModel(int result, const double mins[kSystemCount], CLogSink* log) const;
    int GetFitRowSat(int row) const { return (row >= 0 && row < kMaxEpochSats) ? m_fitSat[row] : 0; }
    double GetFitRowResidual(int row) const { return (row >= 0 && row < kMaxEpochSats) ? m_fitResidual[row] : 0.0; }

    // Satellite position cache by ephemeris slot.
    bool Store(int index, double t, const Vec3& receiver, double approximateRange);
    bool Lookup(double t, int index, Vec3& direction) const;
    bool LookupMoved(int index, double t, const Vec3& receiver, double& value, Vec3& direction) const;
    double GetEntryValue(double t, int index) const;

    // Per-system base data times and the base observations of the slots.
    void SetSystemTime(int system, int ms);
    int GetSystemTime(int system) const;
    // Smallest age (ms) of the base data of the step's systems; 3600000
    // when none. Also written to the step record (offset 20).
    int SmallestSystemAge(tag_StepModel& step) const;
    void SetEntry(int index, uint16_t quality, const uint8_t flags[3], const double values[3], const int32_t counts[3]);
    // Flags and counts of a satellite's slot; flags 0 without a slot.
    void GetSatFlags(int index, uint8_t flags[3], int32_t counts[3]) const;
    uint16_t GetQuality(int index) const;
    // The stored base observations of a satellite's slot; null without one.
    const BaseObsEntry* BaseEntryOf(int index) const;
    // Whether the slot's position cache entry is in use; false for a
    // negative slot.
    bool IsEntryValid(int slot) const { return slot >= 0 && slot < kMaxEpochSats && m_cache[slot].used != 0; }
    EphemerisStore* Store() const { return m_store; }
    // The base-values flag and its two values (set by the base check).
    bool GetBaseValues(double& value1, double& value2) const
    {
        value1 = m_baseValues[0];
        value2 = m_baseValues[1];
        return m_baseValuesFlag != 0;
    }
    void SetBaseValues(bool flag, double value1, double value2)
    {
        m_baseValuesFlag = flag ? 1 : 0;
        m_baseValues[0] = value1;
        m_baseValues[1] = value2;
    }
    // Model ionosphere delay (m) of a slot's pierce point this epoch.
    double GetSlotModelDelay(int slot) const
    {
        return (slot >= 0 && slot < kMaxEpochSats) ? m_slotModelDelay[slot] : 0.0;
    }
    SlotHistory& History() { return m_history; }
    const SlotHistory& History() const { return m_history; }
    // The ionosphere's change along each line of sight, for base data older
    // than the rover epoch.
    IonoDrift& Drift() { return m_drift; }
    // The rover's own geometry-free carriers, for their jumps.
    IonoDrift& RoverDrift() { return m_roverDrift; }

private:
    void ResetModel(EphemerisStore* store);
    int SlotOfSat(int index) const;
    double SlantDelay(double t, const Blh& station, double azimuth, double elevation, bool floored) const;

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
    SlotHistory m_history;                 // slant ionosphere observables
    IonoDrift m_drift;                     // from the base's carriers
    IonoDrift m_roverDrift;                // from the rover's carriers
    double m_modelRms = 0.0;
    double m_modelValue = 0.0;             // 1 after a reset
    double m_coefficients[6] = {};         // A..F
    Blh m_modelBase;
    Blh m_rover;
    double m_modelBaseTime = 0.0;
    int32_t m_lastUpdateMs = 0;
    int32_t m_usedCount = 0;               // successful fits since the model base
    int32_t m_lastFitMs = 0;
    int32_t m_fitStatus = 0;
    uint8_t m_fitSat[kMaxEpochSats] = {};
    double m_fitResidual[kMaxEpochSats] = {};
    int32_t m_fitSystem[kMaxEpochSats] = {};
    int32_t m_badFitCount = 0;
    uint8_t m_badFitSats[kMaxEpochSats] = {};
    Vec3 m_basePosition;                   // base reference XYZ
    Blh m_baseBlh;
    int32_t m_systemTimeMs[kSystemCount] = {};
    BaseObsEntry m_baseObs[kMaxEpochSats];
    double m_slotModelDelay[kMaxEpochSats] = {};
    uint8_t m_baseValuesFlag = 0;
    double m_baseValues[2] = {};
    uint8_t m_marks[kMaxEpochSats] = {};
    Vec3 m_baseOffset;
    uint8_t m_virtualBase = 0;
    uint8_t m_baseMoved = 0;
    int32_t m_fixedAge = 0;                // command 7: 0 ordinary base, else virtual base
    int32_t m_tripleGateMs = 0;            // last update of the triple-frequency gate
    int32_t m_tripleGateCounter = 0;       // -30..30
    int32_t m_ionoGateMs = 0;              // last update of the large-ionosphere gate
    int32_t m_ionoGateCounter = 0;         // -60..60
    EphemerisStore* m_store = nullptr;
    SatPosEntry m_cache[kMaxEpochSats];
};

}  // namespace kinra
