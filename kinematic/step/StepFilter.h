// The message-driven step filters: filter A feeds engine A, filter B the
// heading engine. Each keeps its own carrier plan and log sink and works on
// the context's shared epoch record.
#pragma once

#include "KinraTypes.h"
#include "Kinradll.h"
#include "LogSink.h"
#include "step/CarrierJitter.h"
#include "step/VelocityFilter.h"

#include <cstdint>

namespace kinra {

class CRtkContext;
struct RtkEpochRecord;

// Per-satellite entry of a step filter.
struct StepSlotEntry {
    double value = 0.0;
    uint8_t flag = 1;
    uint8_t status[3] = {};
};

// Three decimal digits with leading zeros and a terminating zero; returns 4.
int FormatSatNumber(uint8_t sat, char out[4]);

class CStepFilter {
public:
    void Reset(CRtkContext* context, RtkEpochRecord* record);
    // The next epoch starts the step solution again.
    void RestartStepSolution();

    void SetCarriers(int index, int32_t f1, int32_t f2, int32_t f3) { m_carriers.Set(index, f1, f2, f3); }
    void GetCarriers(int index, int32_t out[3]) const { m_carriers.Get(index, out); }
    CLogSink& LogSink() { return m_log; }
    bool RestartPending() const { return m_restart != 0; }
    int RestartCounter(int i) const { return (i >= 0 && i < 3) ? m_restartCounter[i] : 0; }
    double ReferenceNoise() const { return m_referenceNoise; }
    CRtkContext* GetContext() const { return m_context; }
    RtkEpochRecord* GetEpochRecord() const { return m_record; }

    // Step record output. Writes the epoch's entries (satellite non-zero,
    // not reserved) field by field into the step record; unitScale = the
    // carriers are in the record's own units (else scaled by -1/256).
    void FillOutputEpoch(bool unitScale, const tag_RtkEpoch_V3& e, const double position[3], tag_StepModel& out);
    void GetCarrierFreqs(int index, int32_t& f1, int32_t& f2, int32_t& f3) const;
    // The step solution into the step record; covariance (six terms) may be
    // null. Not solved: the record is marked as holding no step.
    void WriteStep(tag_StepModel& out, bool solved, double t, int m, double sigma, double pdop, double clock,
                   double stepLength, double verticalStep, const double* covariance);
    // Velocity (x1000 as int32, saturated) and six covariance floats.
    static void WriteVelocity(tag_StepModel& out, const double velocity[4], const float covariance[6]);

    // One step's summary for the text report; residuals (m) by entry of the
    // step record.
    struct StepReport {
        int step = 0;
        double time = 0.0;
        int sats = 0;
        int slips = 0;
        double rms = 0.0;
        double pdop = 0.0;
        double clock = 0.0;
        double shift = 0.0;
        double dh = 0.0;
        double h = 0.0;
        double xyz[3] = {};
        double sigma[3] = {};
        const tag_StepModel* record = nullptr;
        const double* residuals = nullptr;   // kMaxEpochSats values
    };
    // Appends the step report block to the filter's log sink.
    void PrintResiduals(const StepReport& r);

    // Per-satellite carrier state kept for the step record: lock markers
    // (frequency 0..2), carrier-valid bytes (frequency 0..1) and whole-cycle
    // offsets. Indexes outside 1..203 or frequencies out of range are ignored.
    void SetLockMarker(int f, int index, uint8_t v);
    void SetCarrierValid(int f, int index, uint8_t v);
    void SetCycleOffset(int f, int index, int32_t cycles);
    // Header values copied into each step record; their meaning belongs to
    // the step solution that sets them.
    struct StatusValues {
        uint8_t byte1 = 0;
        uint8_t byte2 = 0;
        int32_t value = 0;
        int16_t words[5] = {};
    };
    StatusValues& Status() { return m_status; }
    bool StepReady() const { return m_stepReady != 0; }
    void SetStepReady(bool ready) { m_stepReady = ready ? 1 : 0; }
    bool StepFlag() const { return m_stepFlag != 0; }
    void SetStepFlag(bool v) { m_stepFlag = v ? 1 : 0; }
    int StepCount(int i) const { return (i == 0 || i == 1) ? m_stepCounts[i] : 0; }
    void SetStepCount(int i, int v)
    {
        if (i == 0 || i == 1)
            m_stepCounts[i] = v;
    }
    double KeptStepTime() const { return m_keptStepTime; }

    // Carrier jitter estimators: 40 records reached through a map from the
    // satellite index (negative = none).
    static constexpr int kJitterRecords = 40;
    void InitJitter();
    // Links satellite index to jitter record slot (negative unlinks);
    // indexes outside 1..203 and slots outside 0..39 are ignored.
    void SetJitterSlot(int index, int slot);
    // Deviation and sigma (mm) of the satellite's new value x (m); both 0
    // without a record.
    void UpdateJitter(int index, double x, uint8_t& deviation, uint8_t& sigma);
    uint8_t JitterValueOf(int index) const;
    uint8_t JitterSigmaOf(int index) const;

    // Robust sequential least squares of one epoch-to-epoch carrier
    // displacement (three position states, optionally a clock state).
    // rows is n x rowLength (rowLength >= states); exclusion byte non-zero =
    // not used. Returns true only for a finite solution with a small sigma.
    static constexpr int kMaxStepObservations = 3 * kMaxEpochSats;
    bool SmoothStep(bool threeStates, double noiseScale, double dt, const double external[4], int n, int rowLength,
                    const uint8_t* sats, const double* obs, const uint8_t* exclusion, const double* firstWeights,
                    double* residuals, const double* rows, double state[4]);
    // Smoothed magnitude of the acceleration implied by the external step.
    double SmoothedAccel(double dt, const double external[4]);
    void InitStepState(bool threeStates);
    int StepCounter() const { return m_stepCounter; }
    void SetStepCounter(int value) { m_stepCounter = value; }
    double KeptStepState(int i) const { return (i >= 0 && i < 4) ? m_stepState[i] : 0.0; }

    // Dense helpers on an r x r matrix stored row by row with the given
    // row length (stride).
    static void MulMatVec(const double* p, int r, int stride, const double* h, double* out);
    static void DownDateCov(double* p, int r, int stride, const double* ph, double s);
    // Weight of an observation from its standardised residual u of the
    // previous pass: full below 1, falling linearly to 3.5, then nearly 0.
    static double RobustWeight(double u);
    // Median of n values (mean of the two middle ones for even n); n <= 120.
    static double MedianOf(const double* values, int n);

private:
    void AddStepNoise(double* p, int r, double noiseScale, const double* x, const double external[4]) const;

    CarrierTable m_carriers;
    CLogSink m_log;
    CRtkContext* m_context = nullptr;
    RtkEpochRecord* m_record = nullptr;
    double m_referenceNoise = 0.0;
    double m_threshold = 0.0;
    double m_smallValues[3] = {};
    uint8_t m_restart = 0;
    int32_t m_restartCounter[3] = {};
    double m_satTable[3][kSatTableSize] = {};
    StepSlotEntry m_slots[kMaxEpochSats];
    CarrierJitter m_jitter[kJitterRecords] = {};
    int8_t m_jitterMap[kSatTableSize] = {};  // set to -1 (none) by Reset
    double m_stepState[4] = {};          // per second
    double m_stepCov[4 * 4] = {};
    double m_keptVelocity[3] = {};
    double m_smoothedAccel = 0.0;
    int32_t m_stepCounter = 0;
    uint8_t m_lockMarker[3][kSatTableSize] = {};
    uint8_t m_carrierValid[2][kSatTableSize] = {};
    int32_t m_cycleOffset[3][kSatTableSize] = {};
    StatusValues m_status;
    uint8_t m_stepReady = 0;
    uint8_t m_stepFlag = 0;
    int32_t m_stepCounts[2] = {};
    double m_covAccum[6] = {};
    double m_keptStepTime = 0.0;
};

class CStepFilterA {
public:
    void Reset(CRtkContext* context, RtkEpochRecord* record);

    int GetStepModelMode() const { return m_stepModelMode; }
    void SetStepModelMode(int value) { m_stepModelMode = value; }
    CStepFilter& Step() { return m_step; }
    const CStepFilter& Step() const { return m_step; }
    const CStepVelocityFilter& Velocity() const { return m_velocity; }
    Vec3 GetOffset() const { return m_offset; }
    Vec3 GetStepPosition() const { return m_stepPosition; }
    void AddToStepPosition(const Vec3& d)
    {
        m_stepPosition.x += d.x;
        m_stepPosition.y += d.y;
        m_stepPosition.z += d.z;
    }

private:
    CStepVelocityFilter m_velocity;
    CStepFilter m_step;
    int32_t m_stepModelMode = 0;
    Vec3 m_offset;
    Vec3 m_stepPosition;
};

class CStepFilterB {
public:
    void Reset(CRtkContext* context, RtkEpochRecord* record) { m_step.Reset(context, record); }

    CStepFilter& Step() { return m_step; }
    const CStepFilter& Step() const { return m_step; }

private:
    CStepFilter m_step;
};

}  // namespace kinra
