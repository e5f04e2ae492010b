// The message-driven step filters: filter A feeds engine A, filter B the
// heading engine. Each keeps its own carrier plan and log sink and works on
// the context's shared epoch record.
#pragma once

#include "KinraTypes.h"
#include "Kinradll.h"
#include "LogSink.h"
#include "RtkEpochRecord.h"
#include "step/CarrierJitter.h"
#include "step/VelocityFilter.h"

#include <cstdint>

namespace kinra {

class CCheckSolver;
class CRtkContext;
class EphemerisStore;
class SatPosCache;

// Satellite indexes of the usable entries of an epoch (satellite set, not
// reserved), grouped by system code 0..4; returns their number.
int ListUsableBySystem(const tag_RtkEpoch_V3& e, uint8_t* out);

// Computes the satellite positions of a new epoch into the position cache
// for receiver position p (first rotating the cache banks and ageing the
// store when the epoch is new) and lists in the store the satellites
// without a usable ephemeris. Returns the number of positions computed.
int RefreshEpochPositions(SatPosCache& cache, EphemerisStore& store, double previousTime, const Vec3& p,
                          const tag_RtkEpoch_V3& e);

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
        const uint8_t* slipBits = nullptr;   // kMaxEpochSats values: bit 0/1/2 = frequency 1/2/3 off a whole cycle
    };
    // Appends the step report block to the filter's log sink.
    void PrintResiduals(const StepReport& r);

    // Per-satellite lock markers (frequency 0..2) kept for the step record.
    // Indexes outside 1..203 or frequencies out of range are ignored.
    void SetLockMarker(int f, int index, uint8_t v);
    // Header values copied into each step record; their meaning belongs to
    // the step solution that sets them.
    struct StatusValues {
        uint8_t byte2 = 0;
        int32_t value = 0;
        int16_t words[5] = {};
    };
    StatusValues& Status() { return m_status; }
    bool StepReady() const { return m_stepReady != 0; }
    void SetStepReady(bool ready) { m_stepReady = ready ? 1 : 0; }
    bool StepFlag() const { return m_stepFlag != 0; }
    void SetStepFlag(bool v) { m_stepFlag = v ? 1 : 0; }
    // The two step counters of the step record: 0 the accepted steps since
    // the last restart, 1 the result smoothing's count.
    int StepCount(int i) const { return i == 0 ? m_acceptedSteps : (i == 1 ? m_smoothCount : 0); }
    void SetStepCount(int i, int v)
    {
        if (i == 0)
            m_acceptedSteps = v;
        else if (i == 1)
            m_smoothCount = v;
    }
    double KeptStepTime() const { return m_keptStepTime; }

    // Bookkeeping of accepted steps and of the result smoothing. stepType
    // is the solution type the smoothing keeps: 0 none yet, 13 and 14 its
    // own float and held states, else a result type.
    bool StepValid() const { return m_stepValid != 0; }
    int StepType() const { return m_stepType; }
    // The step mode the engines read: the kept solution type while this
    // epoch's step was accepted, 0 without a step. 4 says the step chain
    // runs on from a fixed result, which is when the bridge may save the
    // epoch; anything else sends the bridge to matching.
    int StepMode() const { return m_stepValid != 0 ? m_stepType : 0; }
    // The interval (s) of the last two accepted steps, 0 before two.
    double LastStepIntervalS() const
    {
        return m_prevStepMs > 0 && m_lastStepMs > m_prevStepMs ? (m_lastStepMs - m_prevStepMs) / 1000.0 : 0.0;
    }
    void SetStepType(int type) { m_stepType = static_cast<uint8_t>(type); }
    int AcceptedSteps() const { return m_acceptedSteps; }
    int SmoothCount() const { return m_smoothCount; }
    int HoldCounter() const { return m_holdCounter; }
    double LastStepTime() const { return m_lastStepTime; }
    void SetLastStepTime(double t) { m_lastStepTime = t; }
    double ResultDistance() const { return m_resultDistance; }
    double LastResultTime() const { return m_lastResultTime; }
    const double* ResultCovariance() const { return m_resultCovariance; }
    void ClearResultFlags();
    void CopyResultCovariance(const tag_RtkResult& r);

    // Per-epoch bookkeeping of the carrier step solutions.
    void ClearStepValid() { m_stepValid = 0; }
    // An accepted step at time t (s of week).
    void MarkStep(double t);
    void ClearFractionFlags();
    // Counts an epoch for every satellite and frequency whose last carrier
    // residual was not near a whole cycle.
    void CountMisses();
    void SetFractionFlag(int f, int index, bool ok);
    int MissCount(int f, int index) const;
    int CycleSum(int f, int index) const;
    // Refreshes the jitter records' satellite map from the store's slots.
    void CopySlotMap(const EphemerisStore& store);
    RtkEpochRecord& KeptEpoch() { return m_keptEpoch; }

    // Shared parts of the two carrier step solutions.
    struct StepTiming {
        double t = 0.0;      // epoch time
        double dt = 0.0;     // interval to the kept epoch
        double t0 = 0.0;     // the kept epoch's time
        int tms = 0;         // epoch time in whole milliseconds
    };
    // The step's times; a kept epoch that is not the last stepped one
    // ends the run of steps. Writes the count and the two times.
    StepTiming BeginStep(const tag_RtkEpoch_V3& d, tag_StepModel& step);
    // The checked observations (weights from their residuals, or the
    // solver's own with solverWeights), a height pseudo-observation while
    // the step is nearly level, and the step smoothing when setting 80 is
    // on; may replace stepM and clock by the smoothed values.
    void SmoothCheckedStep(const CCheckSolver& solver, int unknowns, bool solverWeights, double dt,
                           const Vec3& position, Vec3& stepM, double& clock);
    // Carrier residuals of entry o against a predicted change (m): whole
    // cycles of a step up to 2 s go to the cycle sums, a fraction near a
    // whole cycle sets the fraction flag; hundredths of a cycle go to the
    // step record.
    // Returns the entry's slip bits: 1, 2, 4 for a frequency whose residual
    // is a whole cycle or more, or far from one, or that has no carrier.
    uint8_t BookCarrierResiduals(tag_RtkEpoch_V3& d, int o, double predictedM, tag_StepModel& step);
    // Entry o of a difference epoch as a step candidate: not reserved,
    // above 9 degrees, with an ephemeris slot and (GLONASS) a known
    // channel. Marks it reserved until it proves usable, and gives its
    // carriers (Hz) and which of the first two frequencies have both code
    // and carrier.
    bool StepCandidate(tag_RtkEpoch_V3& d, int o, const EphemerisStore& store, int32_t freq[3], bool& has1,
                       bool& has2) const;
    // An accepted step no longer restarts the dead-reckoning: the first
    // step position of the epoch (the 50 m / 200 m rule) is kept.
    void RestartSteps()
    {
        m_acceptedSteps = 0;
        m_smoothCount = 0;
        m_holdCounter = 0;
        m_stepType = 1;
    }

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
    // The accepted steps since the last restart; below 1 the step
    // smoothing starts afresh.
    int StepCounter() const { return m_acceptedSteps; }
    void SetStepCounter(int value) { m_acceptedSteps = value; }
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
    uint8_t m_lockMarker[3][kSatTableSize] = {};
    StatusValues m_status;
    uint8_t m_stepReady = 0;
    uint8_t m_stepFlag = 0;
    double m_covAccum[6] = {};
    double m_keptStepTime = 0.0;

    friend class CStepFilterA;
    friend class CStepFilterB;
    int16_t m_resultFlags[3] = {};
    uint8_t m_stepValid = 0;
    uint8_t m_stepType = 0;
    uint8_t m_resultFixLevel = 0;       // result byte 4
    int32_t m_resultRatioTenths = 0;    // result ratio x 10
    int16_t m_resultCheckWords[2] = {}; // result words at 10 and 8
    int32_t m_acceptedSteps = 0;
    int32_t m_smoothCount = 0;
    int32_t m_holdCounter = 0;
    double m_lastStepTime = 0.0;
    double m_resultDistance = 999.999;
    double m_lastResultTime = 0.0;
    double m_resultCovariance[6] = {};
    RtkEpochRecord m_keptEpoch;
    Vec3 m_previousStep;
    int32_t m_prevStepMs = 0;
    int32_t m_lastStepMs = 0;
    // This epoch's carrier step residual of the satellite lay near a whole
    // cycle: the step record's writer feeds the geometry-free carrier of a
    // satellite whose first two frequencies both did to its jitter record.
    uint8_t m_fracOk[3][kSatTableSize] = {};
    uint8_t m_missCount[3][kSatTableSize] = {};
    // Whole cycles the carrier step residuals have counted per frequency and
    // satellite; the step record's writer takes them out of the carriers it
    // hands on, so a slip the step caught reaches the engine mended.
    int32_t m_cycleSum[3][kSatTableSize] = {};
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

    // Ties the dead-reckoned step position to an RTK result: a fix
    // re-anchors it, float and differential results pull it gradually,
    // runs of one-second differences are averaged. limitMm bounds the
    // result's position sigma for holding a float. Returns 1.
    int SmoothResult(tag_RtkResult& r, int limitMm);

    // One rover epoch: re-anchors the step position when the receiver's
    // own position is far from it, differences the epoch against the kept
    // one, solves the carrier step when more than four satellites are
    // usable, and writes the epoch into the step record. -1 for an epoch
    // with a negative time, else 1.
    int OnRoverEpoch(const tag_RtkEpoch_V3& epoch, tag_StepModel& step);
    // The carrier step of a difference epoch from position p: the number
    // of satellites used without a flag, -7031 for an interval over 2 s,
    // -7032 when the step fails its check.
    int SolveStep(tag_RtkEpoch_V3& d, Vec3 p, tag_StepModel& step);
    // Whether the epoch's satellite count and mean signal strength still
    // fit the recent history of a held solution.
    bool CheckSatHistory(int timeMs, int count, double snrSum, int snrThreshold);
    // Process noise of the velocity filter for a step-model mode.
    double NoiseLevel(int index) const;
    double VerticalSpeed() const { return m_verticalSpeed; }
    double Speed() const { return m_speed; }

private:
    void AnchorFix(const tag_RtkResult& r, const Vec3& d);
    void HoldFloat(const tag_RtkResult& r, int limitMm, const Vec3& d);
    void BlendFloat(tag_RtkResult& r, double gap, const Vec3& d);
    // Averages one-second differences of one solution type; true with the
    // jump to apply in average (a large difference, a bridge fix, or a
    // sixty-second mean beyond the type's limit).
    bool AverageDiff(int type, double time, const Vec3& d, Vec3& average);

    CStepVelocityFilter m_velocity;
    CStepFilter m_step;
    int32_t m_stepModelMode = 0;
    Vec3 m_offset;
    Vec3 m_stepPosition;
    uint8_t m_avgType = 0;
    int32_t m_avgCount = 0;
    int32_t m_avgSecond = 0;            // whole seconds of week
    Vec3 m_avgSum;
    static constexpr int kHistory = 20;
    int32_t m_historyMs = 0;
    uint8_t m_historyIndex = 0;
    uint8_t m_historyCount[kHistory] = {};
    uint8_t m_historySnr[kHistory] = {};
    double m_verticalSpeed = 0.0;
    double m_speed = 0.0;
};

class CStepFilterB {
public:
    void Reset(CRtkContext* context, RtkEpochRecord* record)
    {
        m_step.Reset(context, record);
        m_reference = Vec3{};
        m_stepPosition = Vec3{};
        m_sourceByte = 0;
    }
    // One compact epoch (message 924): the step position follows the
    // epoch's own approximate position, the carrier step is solved when
    // more than four satellites are usable, and the epoch is written into
    // the step record. Returns 1.
    int OnEpoch(const tag_RtkEpoch_V3& epoch, tag_StepModel& step);
    // The step of a difference epoch from the carriers alone (their
    // satellite motion already removed by the sender): the number of
    // satellites used without a flag, -7035 for an interval over 2 s,
    // -7036 when the step fails its check.
    int SolveStep(bool clockFree, tag_RtkEpoch_V3& d, tag_StepModel& step);
    Vec3 GetStepPosition() const { return m_stepPosition; }

    // Engine B's result smoothing: a fix re-anchors the step position and
    // counts; once anchored, later results only set the step type; before
    // that, results pull the step position by the exponent weight. Returns 1.
    int SmoothResult(tag_RtkResult& r, int limitMm);

    CStepFilter& Step() { return m_step; }
    const CStepFilter& Step() const { return m_step; }

private:
    void AddToStepPosition(const Vec3& d)
    {
        m_stepPosition.x += d.x;
        m_stepPosition.y += d.y;
        m_stepPosition.z += d.z;
    }

    CStepFilter m_step;
    Vec3 m_reference;
    Vec3 m_stepPosition;
    uint8_t m_sourceByte = 0;
};

}  // namespace kinra
