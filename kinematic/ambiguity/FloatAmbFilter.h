// The bridge's small Kalman filter: three position states and two float
// ambiguity changes (L1 and wide lane) for each of up to 30 satellites,
// updated one scalar observation at a time while one saved epoch is matched.
//
// States 0..2 are the position; the satellite in filter slot s (1..30) owns
// states s + 2 (first kind) and s + 32 (second kind). The covariance is held
// in row order with a row stride of 63 whatever the size in use. A state
// whose magnitude is below 1e-20 counts as empty. The covariance is
// symmetric; updates keep its upper triangle and copy it into the lower one
// only before a whole row is read.
//
// Each filter holds its own state, covariance and work matrices, so solver
// contexts do not share them.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

class CFloatAmbFilter {
public:
    static constexpr int kStates = 63;
    static constexpr int kSatSlots = 30;
    static constexpr int kMaxRows = 120;
    // Satellites unseen for more epochs than this leave the filter.
    static constexpr int kMaxAge = 600;
    static constexpr int kAccumulatorCap = 999999;

    CFloatAmbFilter() { Reset(); }

    // Life cycle.
    void Reset();
    // Empties the first n states, their updates, counts and covariance;
    // status is taken when it is 0 or 1.
    void Restart(int status, int n);
    // Keeps the filter while the same saved epoch (id and time in ms) is
    // matched less than 2 s after the last step; otherwise restarts it with
    // status 0 and 63 states and clears both satellite tables.
    void CheckRestart(int slotId, int slotTimeMs, double t);
    // Time factor = t - the last step (0 before the first).
    void Step(double t);

    // Satellite map.
    // 0 when the satellite is (now) mapped, non-zero when it is refused.
    int AddSatellite(int sat);
    void AgeSatellites();
    void RemoveSatellite(int sat);
    // Empties the satellite's two ambiguity states without unmapping it.
    void ClearSatellite(int sat);
    // Filter slot 1..30 of a satellite, 0 for none.
    int SlotOf(int sat) const;
    void TickCountdowns();
    // True when the satellite's countdown byte is 0.
    bool IsSatFree(int sat) const { return IsSatIndex(sat) ? m_countdown[sat] == 0 : true; }

    // State access.
    void ClearState(int i) { ClearRowCol(i); }
    void SetValue(int i, double v) { m_x[i] = v; }
    void ZeroValue(int i) { m_x[i] = 0.0; }
    // Sets the element and its mirror: the covariance is symmetric.
    void SetCovariance(int i, int j, double v)
    {
        Settle();
        m_P[i * kStates + j] = v;
        m_P[j * kStates + i] = v;
    }
    void ClearCorrections();
    void SetFixValue(int v) { m_fixValue = v; }
    int GetFixValue() const { return m_fixValue; }
    double GetState(int i) const { return m_x[i]; }
    double GetCov(int row, int col) const { return Cov(row, col); }
    double GetDelta(int i) const { return m_dx[i]; }
    int GetCount(int i) const { return m_stateCount[i]; }
    int GetSize() const { return m_size; }
    int GetStatus() const { return m_status; }
    bool HasStatus(int value) const { return m_status == value; }
    double GetTimeFactor() const { return m_timeFactor; }
    double GetLastTime() const { return m_lastTime; }
    int GetSlotId() const { return m_slotId; }
    int GetSlotTimeMs() const { return m_slotTimeMs; }
    // 1 / count for a state with a count of 1..100, else 0.01.
    double CountWeight(int i) const;

    // Seeding and inflation.
    void SetPosition(const Vec3& p, double variance);
    // Shifts the ambiguity states of each system by its mean offsets (when
    // flagged), then seeds or inflates the listed new ambiguities; returns
    // count.
    int ShiftAndAddAmbs(int count, const uint8_t flagsA[kSystemCount], const double offsetsA[kSystemCount],
                        const uint8_t flagsB[kSystemCount], const double offsetsB[kSystemCount], const int* states,
                        const double* values);
    // An empty state takes its value with variance 1; a held one gains
    // 1e-6 cycles² a second, times its entry of noiseScales where given.
    void AddAmbs(int count, const int* states, const double* values, const double* noiseScales = nullptr);
    // As AddAmbs with variance 0.5 and a slower inflation.
    void AddAmbsLoose(int count, const int* states, const double* values);
    // One state per satellite at index + 7 (value and variance 0.01).
    void AddSatStates(int count, const uint8_t* satellites);
    // States 3..7 = A and 8..12 = B, each with unit variance alone.
    void SetSystemStates(const double valuesA[kSystemCount], const double valuesB[kSystemCount]);
    // States 3..7 (one per system) = 0.01 with unit variance, their
    // covariances with the states from i on cleared.
    void InitSystemStates();
    // state += update for the states in use; returns the size.
    int ApplyDelta();

    // Sequential scalar update: residual z with variance r over a sparse
    // design row of k entries. Refines the update vector, not the states.
    void Update(int k, const int* index, const double* h, double z, double r);
    void RateStates(int k, const int* index);

    // Design-row store (the caller attaches up to 120 rows).
    void AttachRowStore(double* rows) { m_rowStore = rows; }
    void StoreRow(int row, int width, int k, const int* index, const double* h, double first, double second);
    void ClearRows(int rows, int width);
    int GetRowCount() const { return m_rowCount; }
    double GetRowValue(int row, int which) const { return m_rowValues[which & 1][row]; }

    // Double differences: position plus state(i1[j]) - state(i2[j]).
    void DifferencedValues(int k, const int* i1, const int* i2, double* out) const;
    // The (k+3) x (k+3) covariance of those values into the work matrix
    // (row order, stride k + 3).
    void DifferencedCovariance(int k, const int* i1, const int* i2);
    // A block of the work matrix (row stride `stride`) into out (row order).
    void CopyBlock(int row0, int col0, int rows, int cols, int stride, double* out) const;
    // The differenced covariance itself (row order, stride k + 3).
    double* DifferencedMatrix() { return m_ddCov; }
    // Keeps, in order, the satellites whose system has more than one
    // satellite and a reference; refIndex[g] gets the reference's new
    // position (-1 when it is not kept).
    static void FilterBySystem(int& count, uint8_t* satellites, int refIndex[kSystemCount],
                               const int perSystemCount[kSystemCount], const uint8_t reference[kSystemCount]);

    // Per-satellite tables of the bridge fix (the geometry-free values).
    double& SatTable(int which, int sat) { return m_satTable[which & 1][sat]; }

    // Row-order matrix product C (n x k) = alpha op(A) op(B) [+ beta C].
    static void MatMul(const char* tr, int n, int k, int m, double alpha, const double* A, const double* B,
                       double beta, double* C);
    // In-place inverse of an n x n matrix (n < 64); pivots below 1e-12 in
    // magnitude count as singular (-1).
    int InvertInPlace(double* A, int n);

    // Position accumulator.
    void StartAccumulator(const Vec3& p);
    void Accumulate(double x, double y, double z);
    void ClearAccumulator() { m_accCount = 0; }
    void SetAccumulatorFlag() { m_accFlag = 1; }
    void ClearAccumulatorFlag() { m_accFlag = 0; }
    int GetAccumulatorCount() const { return m_accCount; }
    int GetAccumulatorFlag() const { return m_accFlag; }
    const double* GetAccumulatorSums() const { return m_accSum; }
    // Slot D time of the previous export (s of week).
    double& ExportTime() { return m_exportTime; }

    // Consecutive failed bridge fixes; zeroed by a restart.
    int& FailureCount() { return m_failures; }

private:
    // An element of the symmetric covariance, read from its upper triangle,
    // which Update keeps (its lower one only when Settle has copied it).
    double Cov(int row, int col) const
    {
        return row <= col ? m_P[row * kStates + col] : m_P[col * kStates + row];
    }
    // Copies the upper triangle into the lower after updates.
    void Settle();
    void ClearRowCol(int i);
    // An empty state takes its value with the given variance and no
    // covariance; a held one gains noisePerSecond x time factor (times its
    // entry of noiseScales where given).
    void SeedOrInflate(int count, const int* states, const double* values, double variance, double noisePerSecond,
                       const double* noiseScales = nullptr);

    uint8_t m_status = 0;
    uint8_t m_slotId = 0;
    int32_t m_slotTimeMs = 0;
    uint8_t m_satList[kSatSlots] = {};
    uint8_t m_satMap[kSatTableSize] = {};
    uint16_t m_age[kSatSlots] = {};
    int32_t m_size = 0;
    int32_t m_rowCount = 0;
    int32_t m_fixValue = 0;
    int32_t m_failures = 0;
    double m_lastTime = -1.0;
    double m_timeFactor = 0.0;
    double* m_rowStore = nullptr;
    double m_x[kStates] = {};
    double m_P[kStates * kStates] = {};
    bool m_lowerStale = false;   // updates since the lower triangle was copied
    double m_dx[kStates] = {};
    uint8_t m_stateCount[kStates] = {};
    double m_rowValues[2][kMaxRows] = {};
    uint8_t m_countdown[kSatTableSize] = {};
    double m_satTable[2][kSatTableSize] = {};
    int32_t m_accCount = 0;
    int32_t m_accFlag = 0;
    double m_accSum[3] = {};
    double m_exportTime = 0.0;
    // Work matrices of the double differences and the inversion.
    double m_ddWork[kStates * kStates] = {};
    double m_ddCov[kStates * kStates] = {};
    double m_invWork[kStates * kStates] = {};
};

}  // namespace kinra
