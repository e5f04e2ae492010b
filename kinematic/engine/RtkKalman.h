// The engine's Kalman filter of the baseline (position, optionally velocity
// and acceleration), a troposphere state, per-satellite slant ionosphere
// states and per-satellite carrier ambiguity states. Observations are double
// differences fed one scalar at a time (no matrix inversion). The covariance
// lives in a 90 x 90 block that the solver context owns; the filter is bound
// to it at every engine reset.
#pragma once

#include "KinraTypes.h"
#include "engine/StateList.h"
#include "math/DMatrix.h"
#include "math/DVector.h"

#include <cstdint>

namespace kinra {

class CLogSink;
struct AmbSearchResult;
class CRtkContext;
class CRtkEngine;
class CSystemDDBuilder;

class CRtkKalman {
public:
    static constexpr int kScratchSide = 90;
    static constexpr int kStateBuffer = 130;
    // The covariance must stay below CDMatrix::kElementLimit elements.
    static constexpr int kMaxStates = 89;
    static constexpr int kSigmaCount = 6;
    static constexpr int kKindCounts = 20;
    static constexpr int kBiasStates = 5;
    // Longest design row: three position columns, a bias, the troposphere,
    // one ionosphere and two ambiguity columns.
    static constexpr int kMaxRowColumns = 8;
    static constexpr uint8_t kIonoKind = 7;

    CRtkKalman();
    explicit CRtkKalman(double* covarianceBuffer);
    CRtkKalman(const CRtkKalman&) = delete;
    CRtkKalman& operator=(const CRtkKalman&) = delete;

    // Attaches the covariance to a block of kScratchSide² doubles.
    void BindScratch(double* block);
    double* Scratch() const { return m_scratch; }

    // Filter start: model size, nominal interval and the start variances
    // and noise densities (sigmas, squared here).
    void Init(int kinCount, int intervalMs, double p0Pos, double p0Vel, double p0Acc, double p0Amb,
              double sigPos, double sigVel, double sigAcc, double sigAmb);
    // Seeded start: baseline and velocity as the first six states.
    void SetStartState(const Vec3& baseline, const Vec3& velocity);

    // Time update to epoch t (seconds of week). tropIndex < 3: no
    // troposphere state; [firstAmb, stateCount) is the ambiguity block.
    // False when the interval exceeds the maximum gap (restart raised).
    bool Predict(CRtkContext* context, CRtkEngine* engine, int tropIndex, int firstAmb, int stateCount,
                 double t, int solutionType, uint8_t force);

    // Measurement updates against xRef, the state right after Predict.
    // Each adds its observation variances to *sumR; false when the
    // position diverged beyond 1e8 m (restart raised).
    bool UpdatePosition(uint8_t type, const double h[3], double z, const CDVector& xRef, double w,
                        double* sumR);
    bool UpdateState(uint8_t type, int index, double z, const CDVector& xRef, double w, double* sumR);
    bool UpdateRows(CRtkEngine* engine, const CSystemDDBuilder* builder, int table, int tropIndex,
                    uint8_t ionoOn, int firstAmb, const CDVector& xRef, double* sumR);

    // Variance (m²) of an observation type with the inverse weight.
    double ObsVariance(int type, double invWeight) const;
    // Coefficient of the ionosphere state in a row of the type, with
    // a = f1²/f2², b = f1²/f3², c = f1²/(f2 f3).
    static double IonoCoefficient(int type, double a, double b, double c);
    // Appends the ionosphere and ambiguity columns of a row; their number.
    int AddRowStates(CRtkEngine* engine, int sat, uint8_t type, int kinCount, int tropIndex,
                     uint8_t ionoOn, int firstAmb, int idx[], double coef[]);

    // Epoch bookkeeping of the engine.
    void SetKindCount(uint8_t kind, int count);
    int GetKindCount(int kind) const { return kind >= 0 && kind < kKindCounts ? m_nKindCount[kind] : 0; }
    void ClearMarks();
    void SetSatMark(int sat, uint8_t value);
    uint8_t GetSatMark(int sat) const { return sat >= 0 && sat < kSatTableSize ? m_btSatMark[sat] : 0; }
    void CountUpdate() { ++m_nEpochCount; }
    int GetEpochCount() const { return m_nEpochCount; }

    // Accessors.
    int GetKinematicCount() const { return m_nKin; }
    int GetStateCount() const;
    int FirstAmbIndex() const { return IonoBase() + m_lstIono.Count(); }
    int SysBiasCount() const { return m_bSysBias ? kBiasStates : 0; }
    bool HasSysBias() const { return m_bSysBias != 0; }
    int GetTropoIndex() const { return m_nTropIdx; }
    // Velocity (states 3..5) and acceleration (6..8); zero when the filter
    // has fewer kinematic states (engine/KalmanAccessors.cpp).
    Vec3 GetVelocity() const;
    Vec3 GetAcceleration() const;
    // The troposphere state and its variance at t; without one, 0 and 0
    // and the state is added for the next call. Returns 1.
    int GetTropo(double t, double* value, double* variance);
    // Inserts the troposphere state after the kinematic states; -1 when it
    // exists (or no state can be added), else its index.
    int AddTropoState(double t);
    // The longest interval (whole seconds) the filter carries its states
    // over: the set gap or ten minutes, widened to a few of the data's own
    // sampling intervals so that sparse data is not taken for a break.
    int GetMaxGap() const;
    // The gap without a break: the set gap, widened to two of the data's
    // own sampling intervals (up to an hour).
    int GetSampledGap() const;
    // The seconds of ambiguity noise a prediction over dt adds: dt, but at
    // most one second between two of the data's regular epochs.
    double AmbNoiseSpan(double dt) const;
    // Whether the filter carries its states over dt seconds: the maximum
    // gap as the receivers date their epochs (kEpochTagSlackS).
    bool SpansGap(double dt) const { return std::fabs(dt) <= GetMaxGap() + kEpochTagSlackS; }
    void SetMaxGap(int seconds) { m_nMaxGap = seconds; }
    // The interval between the data's epochs before the current one (s).
    void SetSampleInterval(double seconds) { m_sampleIntervalS = seconds; }
    double GetSampleInterval() const { return m_sampleIntervalS; }
    bool IsRestartPending() const { return m_bRestart != 0; }
    bool IsSeeded() const { return m_bSeeded != 0; }
    double GetLastDt() const { return m_dLastDt; }
    Vec3 GetPosition() const;
    void SetPositionStates(const Vec3& p);
    // The velocity states (6 or 9 kinematic states) and no acceleration.
    void SetMotionStates(const Vec3& velocity);
    void SetEpochTime(double t);
    void SetStartTime(double t);
    void SetLastTime(double t);
    double GetLastTime() const { return m_nLastMs / 1000.0; }
    int GetStartMs() const { return m_nStartMs; }
    int GetLastMs() const { return m_nLastMs; }
    double StateSigma(int i) const;
    double GetSigma(int i) const { return m_dSig[i]; }
    const CDVector& GetStates() const { return m_vecX; }
    CDVector& GetStates() { return m_vecX; }
    const CDMatrix& GetCovariance() const { return m_matQ; }
    CDMatrix& GetCovariance() { return m_matQ; }
    const CStateList& IonoList() const { return m_lstIono; }
    const CStateList& AmbList() const { return m_lstAmb; }

    // Ionosphere and ambiguity states (i = position in its list).
    int AddIonoState(double t, int sat, int kind, double value);
    int AddAmbState(int sat, int kind, double t, double value, uint8_t elev, uint8_t level, uint8_t flag);
    int FindIonoState(int sat) const;
    int FindAmbState(int sat, int kind, uint8_t elev);
    void RemoveAmbState(int i);
    void RemoveIonoStateAt(int i);
    void RemoveIonoState(int sat);
    void SetAmbValue(int i, double value);
    double GetAmbEstimate(double t, int i, uint8_t flag);
    double GetIonoEstimate(double t, int i);
    // Overwrites the value of ionosphere state i (its variance stays).
    void SetIonoValue(int i, double value);
    double AmbSigma(int i) const;
    double IonoSigma(int i) const;
    void SetAmbStartTime(int sat, int kind, double t);
    // Notes that ambiguity state i (list position) took part in a search
    // of the fixed engine.
    void MarkAmbSearchedFixed(int i);

    // Per-epoch ageing and dropping of states.
    void TickAmbStates(CRtkContext* context, uint8_t fullReset);
    int AgeAmbStates(double t, int n, int minAgeMs, int* satCount, int* systemCount, int* markedL1,
                     int* glonassCount);
    void DropStaleStates(double t);
    // system < 0 or full: everything but the kinematic block goes; else
    // the ionosphere and ambiguity states of that system.
    void ResetStates(CRtkContext* context, int system, uint8_t full);

    // Ambiguity search interface. Q is the n x n covariance of the floats
    // in desc order.
    // The two best integer vectors of the floats (out: 2n doubles, best
    // then second); n on success, 0 on a failed search or n < 1, -1 above
    // 80 ambiguities.
    int SearchAmbs(CRtkContext* context, const CDMatrix* Q, const StateDescriptor desc[], int ignored,
                   AmbSearchResult* result, const double floats[], double out[], int n);
    double GetSecondBest(int i) const { return i >= 0 && i < CStateList::kCapacity ? m_dAmbSecond[i] : 0.0; }
    int SolveAmbSubset(CRtkContext* context, int n, StateDescriptor desc[], double floats[], CDMatrix* Q) const;
    int SelectAmbSubset(CRtkContext* context, int m, const int indices[], int n, StateDescriptor desc[],
                        double floats[], CDMatrix* Q) const;
    // 1 accepted, 2 partly accepted, 0 rejected; the first verdict of an
    // epoch holds for the rest of it.
    int JudgeAmbReliability(int ignored, const CRtkContext* context, int solutionType, int count, uint8_t strict,
                            AmbSearchResult* result) const;
    bool CompareFixedAmbs(int n, const StateDescriptor desc[], const double values[], int m,
                          const StateDescriptor desc2[], const double values2[], int* tenths) const;
    void GatherAmbValues(int n, int m, const StateDescriptor items[], const double src[], double dst[]) const;
    // Every second call once the counter has run down, marks the candidate
    // that has waited longest.
    void RotateAmbCandidate(int n, int marks[kSatTableSize], int* counter);
    const StateDescriptor& GetAmbCandidate(int i) const { return m_AmbCand[i >= 0 && i < CStateList::kCapacity ? i : 0]; }
    int GetAmbCandidateCount() const { return m_nAmbCand; }
    // The search buffers: the selected entries in search order (the
    // candidates that RotateAmbCandidate ages), their float values and the
    // best integer vector followed by the second best.
    StateDescriptor* SearchEntries() { return m_AmbCand; }
    double* SearchFloats() { return m_dAmbFloat; }
    double* SearchBest() { return m_dAmbBest; }
    void SetSearchCount(int n) { m_nAmbCand = n < 0 ? 0 : (n > CStateList::kCapacity ? CStateList::kCapacity : n); }
    // The float run's age in whole seconds when a search is allowed (at
    // least minAgeMs old, within half a week, updated more than once); else 0.
    int SearchableAge(int minAgeMs) const;
    // Counts the searches since the filter started; the new count.
    int NextSearchCall() { return ++m_nSearchCalls; }
    // Ambiguity states among the first count seen from at least minElev
    // degrees and tracked longer than minTrackedMs; GLONASS left out when asked.
    int CountLongTracked(int count, int minElev, uint8_t noGlonass, int minTrackedMs) const;

    // Diagnostic texts at the engine log level.
    void LogKalmanResult(const Vec3& rover, CLogSink& log) const;
    void LogMatrix(CLogSink& log, int firstAmb) const;

private:
    int IonoBase() const { return m_nKin + SysBiasCount() + (m_nTropIdx >= 3 ? 1 : 0); }
    bool CanGrow() const { return GetStateCount() + 1 <= kMaxStates; }
    void InsertState(int index, double value, double variance);
    void RemoveState(int index);
    void ResetToKinematic(bool zeroStates);
    void PropagateKinematics(double dt);

    // One scalar observation with a sparse design row; d = x - xRef.
    void ScalarUpdate(int count, const int idx[], const double coef[], double z, uint8_t type, double w,
                      double* d, double* sumR);
    void BeginUpdate(const CDVector& xRef, double* d) const;
    bool FinishUpdate(const CDVector& xRef, const double* d);

    int32_t m_nIntervalMs = 0;
    uint8_t m_bSysBias = 0;
    double m_dLastDt = 0.0;
    int32_t m_nKin = 3;
    uint8_t m_btSatMark[kSatTableSize] = {};
    double m_dAmbSecond[CStateList::kCapacity] = {};
    StateDescriptor m_AmbCand[CStateList::kCapacity];
    int32_t m_nAmbCand = 0;
    double m_dAmbFloat[CStateList::kCapacity] = {};
    double m_dAmbBest[2 * CStateList::kCapacity] = {};
    int32_t m_nSearchCalls = 0;
    uint8_t m_bRestart = 1;
    uint8_t m_bSeeded = 0;
    int32_t m_nStartMs = 0;
    int32_t m_nLastMs = 0;
    int32_t m_nMaxGap = 10;
    double m_sampleIntervalS = 0.0;
    int32_t m_nTropIdx = -1;
    double m_dTropStart = 0.0;
    double m_dP0Pos = 3.0;
    double m_dP0Vel = 0.1;
    double m_dP0Acc = 0.01;
    double m_dP0Bias = 1000.0;
    double m_dP0Iono = 1.0;
    double m_dP0Trop = 0.1;
    double m_dP0Amb = 1.0;
    double m_dQPos = 100.0;
    double m_dQVel = 100.0;
    double m_dQAcc = 1.0;
    double m_dQBias = 100.0;
    double m_dQAmb = 1e-6;
    double m_dQTrop = 0.0;
    double m_dQIono = 1e-6;
    double m_dSig[kSigmaCount] = {0.003, 0.012, 0.3, 0.6, 0.78, 0.1};
    int32_t m_nEpochCount = 0;
    int32_t m_nKindCount[kKindCounts] = {};
    double m_xBuffer[kStateBuffer] = {};
    CDVector m_vecX;
    CDMatrix m_matQ;
    CStateList m_lstIono;
    CStateList m_lstAmb;
    double* m_scratch = nullptr;
};

}  // namespace kinra
