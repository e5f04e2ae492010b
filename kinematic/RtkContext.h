// The whole state of one kinematic solver: settings, integer-search pool,
// run values, scratch blocks, the epoch, step and result records, the
// ephemeris store, the two step filters, the two engines and the bridge.
// It is allocated once per solver and reached through an opaque handle.
#pragma once

#include "Kinradll.h"
#include "KinraTypes.h"
#include "RtkEpochRecord.h"
#include "RtkSettings.h"
#include "ambiguity/BridgeSolver.h"
#include "ambiguity/Lambda.h"
#include "engine/RtkEngine.h"
#include "engine/SatQualityList.h"
#include "engine/heading/HeadingEngine.h"
#include "intake/EphemerisRecords.h"
#include "intake/EphemerisStore.h"
#include "intake/GloOrbit.h"
#include "intake/SatPosCache.h"
#include "step/StepFilter.h"

#include <cstdint>

namespace kinra {

class CRtkContext {
public:
    static constexpr int kBuildNumber = 2651;
    static constexpr int kCounterCount = 8;
    static constexpr int kScratchDoubles = CRtkKalman::kScratchSide * CRtkKalman::kScratchSide;

    CRtkContext() { m_workEph.bdsTimeOffset = BroadcastEphemeris::kBdsTimeOffsetS; }
    CRtkContext(const CRtkContext&) = delete;
    CRtkContext& operator=(const CRtkContext&) = delete;

    static CRtkContext* FromHandle(void* handle) { return static_cast<CRtkContext*>(handle); }

    // Reset by mode; the mode becomes the data profile (query 6).
    void Reset(int mode);

    // Command and query vocabulary (ids 1..87 and 0..87).
    void SendCommand(int id, int value);
    int GetSetting(int id) const;

    // Carrier plan of step filter A and engine A, and of step filter B and
    // the heading engine. Satellite indexes outside 1..203 are ignored and
    // read as three unused carriers.
    void SetBaselineFreq(int index, int32_t f1, int32_t f2, int32_t f3);
    void SetBaselineFreqB(int index, int32_t f1, int32_t f2, int32_t f3);
    void GetBaselineFreq(int index, int32_t out[3]) const;
    void GetBaselineFreqB(int index, int32_t out[3]) const;
    // GLONASS carriers from a frequency channel (k + 7) and the leap seconds
    // from the ephemeris' two times (whole seconds).
    void SetGlonassChannel(int index, int channel, int tbSec, int msgTimeSec, double delay);

    // Approximate position (whole metres) and per-satellite corrections.
    void SetApproxPosition(double t, double x, double y, double z);
    void ResetApproxPosition(bool clearPosition);
    // Accepted for index 1..203 and -200 < corrMm < 200.
    bool SetSatCorrection(int index, double t, double corrMm);
    // Correction (m) of a satellite at whole second t; false and 0 when it
    // is missing, older than 600 s or out of range.
    bool GetSatCorrection(int t, int index, double& out);
    // Whether the satellite has a correction younger than 600 s at t
    // (seconds of week).
    bool HasFreshSatCorrection(double t, int index)
    {
        double correction = 0.0;
        return GetSatCorrection(static_cast<int>(t), index, correction);
    }
    // Moves a correction's time stamp 60 ms back (index 1..204).
    void AgeSatCorrection(int index);
    void ClearSatCorrectionsOfSystem(int code);
    // The corrections (mm) of the listed satellites at whole second t:
    // present flags and values written for each; the integer standard
    // deviation of the present values, 0 with fewer than 7 present.
    int CorrectionSpread(int t, int n, const uint8_t* list, uint8_t* present, int16_t* valuesMm) const;
    // A fixed epoch's ionosphere values (m) of one system merged into the
    // correction table; the number stored, 0 none, -1 too widely spread.
    int SmoothSatCorrections(int activityLevel, int timeMs, int system, int count, const uint8_t* sats,
                             const double* valuesM);
    int32_t ApproxPosition(int axis) const { return m_approxPos[axis]; }

    // A new base position from the base road: the step position follows the
    // base's move and engine A sums the new position.
    void SetBaseFromMessage(const Vec3& oldPos, const Vec3& newPos);

    // Message intake: checks one frame and routes it by message id. Returns
    // the id of an accepted frame (also of one it does not handle) and 0 for
    // a refused one, which changes nothing. length is what the caller's
    // buffer holds; nothing past it, nor past the frame, is read.
    uint16_t DispatchMessage(int length, const uint8_t* frame, tag_RtkEpoch_V3* epoch, tag_StepModel* step,
                             char* log, int logSize);
    // Epoch entry of engine A (AddOneStep): takes the step package that a
    // rover message left, chooses its solution, fills the result record and
    // smooths it against the step position. A null step still smooths; a
    // null result record is left alone.
    void AddOneStepEntry(tag_StepModel* step, tag_RtkResult* result, char* log, int logSize);
    // Epoch entry of the heading engine (engine B): with a step record and
    // the heading switch (setting 45) at 1, the result record is prepared
    // as for engine A and the heading engine solves the epoch; then engine
    // B's smoothing against the step position. 1 when the epoch ran, else 0.
    int AddOneStepEntryB(tag_StepModel* step, tag_RtkResult* result, char* log, int logSize);
    // Engine A's result smoothing: a fix on data older than setting 14 (s)
    // is only a float, then the step position is tied to the result.
    void SmoothResultA(tag_RtkResult& result);
    // Message-driven step entries: a rover epoch (919) through step filter
    // A, a compact epoch (924) through step filter B. The step record is
    // cleared except the caller's word; a null step record stands for the
    // context's own.
    void StepFromMessageA(const tag_RtkEpoch_V3* epoch, tag_StepModel* step, char* log, int logSize);
    void StepFromMessageB(const tag_RtkEpoch_V3* epoch, tag_StepModel* step, char* log, int logSize);

    // Correction and carrier-plan messages (bodies already checked for the
    // length their counts need).
    void DecodeSatCorrections(const uint8_t* body, int length);
    void DecodeFrequencyPlan(const uint8_t* body, int length);

    // Ephemeris intake from the exports and messages 41, 71 and 723:
    // 1 a new table was built; -301 satellite index 0 or above 203, or its
    // system disabled; -302 no slot free; -303 the store already holds this
    // reference time (within 0.1 s), or the record is unhealthy; -304 the
    // satellite's slot does not hold the offered reference time afterwards.
    int AddEphemeris(const uint8_t* eph);
    // Converts the caller's ephemeris time (ms) and issue number in place
    // to seconds, as the message decoder does.
    int AddGloEphemeris(__M723DATA* eph);
    const BroadcastEphemeris& WorkingEphemeris() const { return m_workEph; }
    const __M723DATA& WorkingGloEphemeris() const { return m_workGlo.eph; }

    // Satellite exclusion mask (index 1..203).
    void ToggleSatExclusion(int index);
    int ListExcludedSats(uint8_t* out, int max) const;
    bool IsExcluded(int index) const { return IsSatIndex(index) && m_exclusion[index] != 0; }

    int GetCounterA(int i) const;
    int GetCounterB(int i) const;
    int GetRunValue() const { return m_runValue; }
    // Copies up to n entries of the per-epoch list and empties it.
    int TakeEpochList(int n, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d);

    RtkSettings& Settings() { return m_settings; }
    const RtkSettings& Settings() const { return m_settings; }
    CLambda& Lambda() { return m_lambda; }
    EphemerisStore& GetEphemerisStore() { return m_store; }
    SatPosCache& PosCache() { return m_posCache; }
    CStepFilterA& StepFilterA() { return m_stepA; }
    CStepFilterB& StepFilterB() { return m_stepB; }
    CRtkEngine& EngineA() { return m_engineA; }
    const CRtkEngine& EngineA() const { return m_engineA; }
    CHeadingEngine& EngineB() { return m_engineB; }
    const CHeadingEngine& EngineB() const { return m_engineB; }
    CBridgeSolver& Bridge() { return m_bridge; }
    const CBridgeSolver& Bridge() const { return m_bridge; }
    RtkEpochRecord& EpochRecord() { return m_epochRecord; }
    // Code residuals of the last checked epoch.
    CSatQualityList& QualityList() { return m_qualityList; }
    const CSatQualityList& QualityList() const { return m_qualityList; }
    tag_RtkEpoch_V3* EpochHandle() { return &m_epoch; }
    tag_RtkResult* ResultHandle() { return &m_result; }
    tag_StepModel* StepHandle() { return &m_step; }

    // Objects that share this context (copies of the exported class).
    void AddShare() { ++m_shares; }
    bool DropShare() { return --m_shares <= 0; }

private:
    void RestartBoth();
    // Clears the step record and attaches the step filter's log sink with
    // the store's slot map as its first text.
    void BeginMessageStep(tag_StepModel& step, CLogSink& sink, char* log, int logSize);
    void WriteInitialCarrierPlan();
    // Clears the satellite corrections of each system whose current ones
    // are none, spread too far or too large on the mean.
    void CheckSystemCorrections(double t);

    // Writes one intake line at the start of the caller's log buffer when
    // engine A's log sink has the engine level enabled.
    void WriteIntakeLine(char* log, int logSize, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // The base road of a base epoch: engine A takes its base position.
    void TakeBaseEpoch(const tag_RtkEpoch_V3& record, char* log, int logSize);
    bool TakeBroadcast(const uint8_t* body, int length, char* log, int logSize);
    bool TakeGlonass(const uint8_t* body, int length, char* log, int logSize);
    // The GLONASS table of the working record into slot; refreshes the
    // satellite model and the position cache when one was built.
    bool BuildGloTable(int sat, EphemerisSlot* slot);

    BroadcastEphemeris m_workEph = {};
    GloWorkRecord m_workGlo;
    int32_t m_approxPos[3] = {};
    int32_t m_corrTimeMs[kSatTableSize] = {};
    float m_corrMm[kSatTableSize] = {};
    int32_t m_systemValues[kSystemCount] = {};   // ms of week of each system's last correction update
    RtkSettings m_settings;
    CLambda m_lambda;
    int32_t m_startTime = 0;           // command 81, compared with the second of week
    int32_t m_headingSwitch = 0;       // command 45
    int32_t m_runValue = 0;
    int32_t m_counterA[kCounterCount] = {};
    int32_t m_counterB[kCounterCount] = {};
    uint8_t m_exclusion[kSatTableSize] = {};
    int32_t m_epochListCount = 0;
    uint8_t m_epochList[4][kMaxEpochSats] = {};
    double m_kalmanScratchA[kScratchDoubles] = {};
    double m_kalmanScratchB[kScratchDoubles] = {};
    RtkEpochRecord m_epochRecord;
    CSatQualityList m_qualityList;
    tag_RtkEpoch_V3 m_epoch = {};
    tag_RtkResult m_result = {};
    tag_StepModel m_step = {};
    EphemerisStore m_store;
    SatPosCache m_posCache;
    CStepFilterA m_stepA;
    CRtkEngine m_engineA;
    CBridgeSolver m_bridge;
    CStepFilterB m_stepB;
    CHeadingEngine m_engineB;
    int m_shares = 1;
};

}  // namespace kinra
