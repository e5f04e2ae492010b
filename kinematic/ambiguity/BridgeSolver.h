// The bridge solver: keeps snapshots of the satellites' carrier phases and
// ambiguity states while the rover stands still, so that integer
// ambiguities can be carried across an interruption.
//
// Slot A holds the latest save, slot C the reference save, slot B the
// previous reference (or a base block from message 1570), and slot D the
// current epoch differenced against A or B.
#pragma once

#include "KinraTypes.h"
#include "ambiguity/FloatAmbFilter.h"

#include <cstdint>

struct tag_StepModel;

namespace kinra {

class CRtkContext;
class CLambda;
struct RtkSatState;
struct BridgeFixWork;

// Bridged integer ambiguities: satellite index -> one of 40 slots.
struct SatSlotMap {
    static constexpr uint8_t kNoSlot = 0xFF;

    uint8_t slotOfSat[kSatTableSize] = {};
    uint8_t satOfSlot[kMaxEpochSats] = {};
    uint8_t wlFlag[kMaxEpochSats] = {};
    uint8_t l1Flag[kMaxEpochSats] = {};
    uint16_t age[kMaxEpochSats] = {};
    int32_t wlInteger[kMaxEpochSats] = {};
    int32_t l1Integer[kMaxEpochSats] = {};
    int32_t compareCount = 0;

    void Reset();
};

struct BridgeSatEntry {
    uint8_t used = 0;
    uint8_t satellite = 0;
    uint8_t valid[3] = {};
    uint8_t signal[3] = {};
    uint8_t status[2] = {};
    uint8_t bridged[3] = {};          // EWL, WL, L1
    uint8_t fixed[3] = {};            // EWL, WL, L1
    double carrier[3] = {};           // cycles
    double code[3] = {};              // m
    double range = 0.0;
    double projection = 0.0;
    double lineOfSight[3] = {};
    double weight = 0.0;
    double wlValue = 0.0;
    double l1Value = 0.0;
    int32_t stateWords[2] = {};       // elevation (whole degrees), a further state value
    int32_t integers[3] = {};
    int32_t ewlInteger = 0;
    int32_t bridgedIntegers[3] = {};  // EWL, WL, L1

    void Clear() { *this = BridgeSatEntry{}; }
};

// Indexes of the kinds in the bridged and fixed arrays.
enum BridgeKind { kKindEwl = 0, kKindWl = 1, kKindL1 = 2 };

struct BridgeEpochSlot {
    uint8_t id = 0;                   // 1, 2 or 3; kept when the slot is cleared
    uint8_t count = 0;                // used entries, 0 = empty
    uint8_t dualCount = 0;
    uint8_t systems = 0;
    uint8_t fixedCount = 0;
    uint8_t state = 0;
    int32_t statusMean = 0;
    int32_t gapMs = 0;
    int32_t stepCode = 0;
    Vec3 roverPos;
    Vec3 basePos;
    double time = 0.0;
    BridgeSatEntry entries[kMaxEpochSats];

    // The last used entry of the satellite, or null.
    BridgeSatEntry* FindSat(int sat);
    const BridgeSatEntry* FindSat(int sat) const;
};

// What the bridge reads of one engine satellite state at an epoch.
struct BridgeSatReading {
    uint8_t valid[3] = {};
    double carrier[3] = {};           // cycles
    double code[3] = {};              // m
    uint8_t signal[3] = {};           // dB-Hz
    uint8_t status[2] = {};
    uint8_t fixed[3] = {};            // EWL, WL, L1
    int32_t ewlInteger = 0;
    double wlValue = 0.0;
    double l1Value = 0.0;
    double weight = 0.0;
    int32_t stateWords[2] = {};
    double range = 0.0;               // cached geometry of the epoch, m
    // The engine's own model of the carriers at the step position (what its
    // fix check takes the fixed carriers against), m. The multipath checks
    // correct the fixed position with it, so it must be exact to the
    // millimetre even on a long baseline.
    double modelRange = 0.0;
    double lineOfSight[3] = {};       // unit vector rover -> satellite
    double secondValue = 0.0;         // the cache's second value (satellite clock term), m
    double iono = 0.0;                // the state's ionosphere estimate, m
    // The held bridge values of the state (cycles) with their set flags.
    uint8_t wlBridgeSet = 0;
    uint8_t l1BridgeSet = 0;
    double wlBridge = 0.0;
    double l1Bridge = 0.0;
};

// The engine's satellite states as the bridge sees them. Engine A provides
// it; tests provide their own.
class IBridgeSatSource {
public:
    virtual ~IBridgeSatSource() = default;
    // False when the engine holds no active state of the satellite, or no
    // geometry cached for epoch time t. wlValue and l1Value are the held
    // wide-lane and L1 ambiguities (cycles).
    virtual bool ReadSat(int sat, double t, BridgeSatReading& out) const = 0;
    // The double-difference satellites of the epoch over the five builders:
    // satellite i and its builder's reference satellite.
    virtual int CountDDSats() const = 0;
    virtual bool DDSatAt(int i, int& sat, int& reference) const = 0;
    // Drops the engine's L1 fix of a satellite.
    virtual void ClearL1Fixed(int sat) = 0;
};

class CBridgeSolver {
public:
    static constexpr int kFlags = 6;
    // Re-solve switches: L1 re-solve allowed, frequency selector, retry of
    // the direct wide-lane solve; the last flag says the step mode left 4
    // since the last save.
    static constexpr int kFlagL1Resolve = 0;
    static constexpr int kFlagFrequency = 1;
    static constexpr int kFlagRetryDirect = 2;
    static constexpr int kFlagNotInMode4 = 5;
    // Size of the base block (message 1570 body) and the room it needs.
    static constexpr int kBaseBlockSize = 56 + kMaxEpochSats * 92;
    static constexpr int kBaseBlockMinLength = 4095;
    static constexpr int kTypedListMax = kMaxEpochSats;

    CBridgeSolver()
    {
        m_ambMap.Reset();
        Reset(nullptr);
    }

    // Binds the bridge to its context and empties the saved epochs A, B and
    // D (ids 1, 2, 3); slot C keeps its content.
    void Reset(CRtkContext* context);
    void ClearSlot(BridgeEpochSlot& slot);

    void SetCarriers(int index, int32_t f1, int32_t f2, int32_t f3) { m_carriers.Set(index, f1, f2, f3); }
    void GetCarriers(int index, int32_t out[3]) const { m_carriers.Get(index, out); }
    void SetSatSource(IBridgeSatSource* source) { m_satSource = source; }

    // The bridge's own text: the pipeline attaches a buffer per epoch.
    void AttachLog(char* buffer, int capacity);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int LogLength() const { return m_logUsed; }

    // Per-epoch steps of the pipeline, in this order.
    // Empties the saved slots that the rover has left by more than 2 m
    // (radial part removed).
    void CheckSlotsAgainstRover(const tag_StepModel& step);
    // Differences the epoch against the chosen saved slot into slot D;
    // sorts the satellite list by system. Returns the matched count.
    int MatchEpoch(int mode, int n, uint8_t* satellites, const tag_StepModel& step, int value, Vec3 position);
    // Saves the epoch into slot A once the rover has stood still for three
    // epochs; promotes a good save to the reference slot C.
    void SaveEpoch(int n, const uint8_t* satellites, const tag_StepModel& step, const Vec3& base);
    // The slot to match at time t, or null.
    const BridgeEpochSlot* ChooseSlot(int mode, double t) const;

    // Message 1570: a saved epoch from the base side into an empty slot B.
    const BridgeEpochSlot* DecodeBaseBlock(const uint8_t* body, int length);
    // Slot B as a message 1570 body, every 5000 ms: 3736 or 0.
    int ExportBaseBlock(int timeMs, uint8_t* buffer, int length) const;

    // Satellite lists.
    // Stable reorder by system 0..4; indexes outside 1..203 are dropped and
    // the tail zeroed.
    void SortBySystem(int n, uint8_t* satellites) const;
    // Rotates each run of one system by the match counter.
    void RotateBySystem(int n, uint8_t* satellites, double* values) const;
    // The typed list of kind 1 (L1) or 2 (wide lane): per system its
    // reference with 0, then the satellites with their rounded values.
    void BuildTypedList(int type, int n, const uint8_t* satellites, const uint8_t reference[kSystemCount],
                        const double* values);
    int TypedListLength(int type) const { return (type == 1 || type == 2) ? m_fixCounters[type - 1] : 0; }
    void TypedListEntry(int type, int i, int& sat, int& value) const;

    // Ambiguity map.
    void StoreInteger(int sat, int value, int kind);
    void AgeIntegers();
    void ResetIntegers();
    void CountCompare() { ++m_ambMap.compareCount; }
    void CompareIntegers();
    void ClearFixCounters() { m_fixCounters[0] = m_fixCounters[1] = 0; }
    const SatSlotMap& AmbiguityMap() const { return m_ambMap; }

    // Re-expresses a satellite's held ambiguities against its system's new
    // reference through the bridged integers of slot D (bridge states 2
    // and 4 only).
    void ChangeReference(const RtkSatState& reference, RtkSatState& satellite);

    // Per-satellite statistics of the multipath checks (kind A: first
    // frequency, B: second), in thousandths, with their time (s of week).
    void NoteStatA(int time, int sat, int cap, int value) { NoteStat(0, time, sat, cap, value); }
    void NoteStatB(int time, int sat, int cap, int value) { NoteStat(1, time, sat, cap, value); }
    void SnapshotFloatsA(int time) { SnapshotFloats(time, false); }
    void SnapshotFloatsAB(int time) { SnapshotFloats(time, true); }
    // Value A (type 1) or B (type 2) with its counter; statistics older
    // than 30 s are cleared and read as 0.
    int16_t GetSatByte(int time, int sat, int type, int& counter);
    // The starting value (cycles) of an empty error state of the multipath
    // checks: the satellite's statistic A (type 1) or B (type 2) read at
    // time t, so that one older than 30 s has expired; 0.01 for none.
    double StartingError(double t, int sat, int type);

    // Re-runs the engine's fixed double differences at time t through the
    // float filter (status 1) with one carrier error state per satellite
    // and frequency; 1 with the position correction in the filter's
    // corrections of states 0..2, 0 when too few satellites pass. The
    // differences are taken against the source's modelled ranges, so the
    // correction is relative to the point those ranges are modelled at
    // (modelledAt, the engine's step position), whatever p is: p seeds
    // the filter's position states, and a carrier is measured against it
    // before it enters (half a wavelength off p drops its L1 fix).
    int CheckMultipath(double t, const Vec3& p, const Vec3& modelledAt);

    // Sets the float filter up for an outside solution over slot D: 1, or
    // 0 when too few satellites are usable.
    int ExportFloatFilter();

    // The bridge fix over slot D: 0 when too few satellites remain, else 1
    // (a found fix sets the state to 4 and the solve position).
    int Fix();

    // The second way to a bridge fix: the geometry re-solves of slot D
    // chained extra-wide-lane, wide-lane, L1. The highest kind reached: 0
    // none, 1 extra-wide-lane, 2 wide-lane, 3 L1 (bridge state 4).
    int FixByResolves(int tag);

    // Re-solves of slot D (each returns the accepted count, writes the
    // check solve's variance factor, 99.9 when it did not solve).
    int SolveEwl(double* variance, uint8_t* satsOut, double* intsOut, Vec3* position);
    int SolveWideLaneDirect(double* variance, uint8_t* satsOut, double* intsOut, Vec3* position);
    int SolveWideLane(int unused, int n, uint8_t* sats, double* ints, Vec3* position, double* variance);
    int SolveL1(int unused, int n, uint8_t* sats, const double* wlInts, Vec3* position, double* variance);
    int CheckWideLaneFix(int unused, int n, uint8_t* sats, double* ints, Vec3 offset, Vec3* position,
                         double* variance);
    int CheckL1Fix(int unused, int n, uint8_t* sats, double* ints, Vec3 offset, Vec3* position, double* variance);
    int ResolveL1Stored(Vec3* position, double* variance);

    // Fix extensions and consistency checks.
    int ExtendWideLane(double sigma, int n, uint8_t* sats, double* values, Vec3 offset);
    int ExtendL1(double sigma, int n, uint8_t* sats, double* values, Vec3 offset);
    bool PositionsAgree(Vec3 first, Vec3 second) const;
    int CheckL1Consistency(int n, const uint8_t* sats, int value, double dx, double dy, double dz, double sigma);
    int LogIonoCheck(int n, const uint8_t* sats);
    static bool WideLaneFromEwl(int selector, int system, int f1k, int f2k, int f3k, double ewlRange, int ewlInteger,
                                double d1, double d2, double d3, double tolerance, int* out);
    bool GetStoredInteger(int sat, int kind, int* value, int* slot) const;
    uint8_t CheckStoredAmbs() const;
    int ProbeWideLane(const Vec3& position);

    // Lists and reference choices of the re-solves.
    static int KeepSystems(int n, int* count, uint8_t* satellites, double* values, int minimum);
    int CollectEwlCandidates(int system, uint8_t* out, int minimum) const;
    int CollectWideLaneCandidates(int system, uint8_t* out, int minimum) const;
    int GetCompareCount() const { return m_ambMap.compareCount; }
    int ChooseEwlReference(int n, int f1, int f2, int f3, int limit, uint8_t* list, uint8_t* marks) const;
    int ChooseWideLaneReference(int n, int f1, int f2, int limit, uint8_t* list, uint8_t* marks) const;
    uint8_t GetFixedCheck() const { return m_fixedCheck; }
    uint8_t GetMatchCounterMod3() const { return m_matchMod3; }

    // Multipath variants over the first frequency only and over single
    // satellites with per-system offsets.
    int CheckMultipathL1(double t, const Vec3& p);
    int CheckMultipathSingle(double t, const Vec3& p);

    CRtkContext* GetContext() const { return m_context; }
    uint8_t GetState() const { return m_state; }
    void SetState(uint8_t state) { m_state = state; }
    uint8_t GetFlag(int i) const { return (i >= 0 && i < kFlags) ? m_flags[i] : 0; }
    void SetFlag(int i, uint8_t value)
    {
        if (i >= 0 && i < kFlags)
            m_flags[i] = value;
    }
    int GetMatchCounter() const { return m_matchCounter; }
    int GetStaticCounter() const { return m_staticCounter; }
    const Vec3& GetSolvePosition() const { return m_solvePosition; }
    void SetSolvePosition(const Vec3& p) { m_solvePosition = p; }

    // The caller's buffer for the solver's trace text (the one Log writes
    // into): a null buffer is ignored; otherwise it starts empty. GetText
    // is never null.
    void SetTextBuffer(char* buffer, int capacity)
    {
        if (buffer == nullptr || capacity <= 0)
            return;
        AttachLog(buffer, capacity);
    }
    const char* GetText() const { return m_logBuffer != nullptr ? m_logBuffer : ""; }
    void ClearTextBuffer()
    {
        m_logBuffer = nullptr;
        m_logUsed = 0;
        m_logCapacity = 0;
    }
    const Vec3& GetMatchPosition() const { return m_matchPosition; }
    const Vec3& GetReferencePosition() const { return m_referencePosition; }
    int GetSatListCount() const { return m_satListCount; }
    const uint8_t* GetSatList() const { return m_satList; }
    int GetSolveCounter(int i) const { return m_solveCounters[i & 1]; }
    uint8_t GetReference(int system) const { return m_systemFlags[0][system]; }
    CFloatAmbFilter& FloatFilter() { return m_filter; }
    const BridgeEpochSlot& SlotA() const { return m_slotA; }
    const BridgeEpochSlot& SlotB() const { return m_slotB; }
    const BridgeEpochSlot& SlotC() const { return m_slotC; }
    const BridgeEpochSlot& SlotD() const { return m_slotD; }
    BridgeEpochSlot& SlotD() { return m_slotD; }

private:
    // dst takes src's content with dst's id, state 0 and the step code.
    static void CopySlot(BridgeEpochSlot& dst, const BridgeEpochSlot& src, int stepCode);
    // Fills entry e of a save from the engine; false to skip the satellite.
    bool FillSavedEntry(int sat, double t, BridgeSatEntry& e) const;
    void PromoteSave(const tag_StepModel& step, int strongCount);
    void NoteStat(int kind, int time, int sat, int cap, int value);
    void SnapshotFloats(int time, bool both);
    // Closes a multipath check's updates: each listed error state of at
    // most 0.3 cycle is observed as zero, weighted by its quality count and
    // its satellite's elevation (whole degrees, one per state).
    void PullErrorStatesToZero(int count, const int* states, const int* elevationsDeg);
    // The solver context's scratch pool (null without a context).
    CLambda* Pool() const;
    // Stages of the bridge fix.
    void AdmitForFix(BridgeFixWork& w);
    bool PredictForFix(BridgeFixWork& w);
    void UpdateForFix(BridgeFixWork& w);
    void FixWideLane(BridgeFixWork& w);
    void FixL1(BridgeFixWork& w);
    void AcceptFix(const BridgeFixWork& w, const double p[3]);
    // Candidates of the per-system re-solves in rotated order.
    int BuildRotatedCandidates(bool ewl, uint8_t* out);
    int ExtendList(bool wideLane, double sigma, uint8_t* sats, double* values, const Vec3& offset);
    // " (xyz: ..., h: ...)" of a solved position.
    void LogSolvedPosition(const Vec3& p);
    // The solved position keeps the saved rover's geocentric radius within
    // 0.2 m.
    bool RadiusKept(const Vec3& p) const;

    SatSlotMap m_ambMap;
    CFloatAmbFilter m_filter;
    CRtkContext* m_context = nullptr;
    IBridgeSatSource* m_satSource = nullptr;
    CarrierTable m_carriers;
    int32_t m_fixCounters[2] = {};    // lengths of the typed lists (L1, wide lane)
    uint8_t m_typedSat[2][kTypedListMax] = {};
    int32_t m_typedValue[2][kTypedListMax] = {};
    uint8_t m_statCount[2][kSatTableSize] = {};
    int16_t m_statValue[2][kSatTableSize] = {};
    int32_t m_statTime[kSatTableSize] = {};
    char* m_logBuffer = nullptr;
    int32_t m_logUsed = 0;
    int32_t m_logCapacity = 0;
    uint8_t m_state = 0;              // 4 makes the engine report a bridge fix
    uint8_t m_satListCount = 0;
    uint8_t m_satList[kMaxEpochSats] = {};
    uint8_t m_systemFlags[2][kSystemCount] = {};
    uint8_t m_flags[kFlags] = {};
    uint8_t m_fixedCheck = 0;         // 1 after "Bridge Fixed!"
    uint8_t m_matchMod3 = 0;
    int32_t m_matchCounter = 0;
    int32_t m_matchStepMode = 0;
    int32_t m_solveCounters[2] = {};
    int32_t m_staticCounter = 0;
    double m_savedSigma = 0.0;
    Vec3 m_lastPosition;
    Vec3 m_solvePosition;
    Vec3 m_matchPosition;
    Vec3 m_referencePosition;
    BridgeEpochSlot m_slotA;
    BridgeEpochSlot m_slotB;
    BridgeEpochSlot m_slotC;
    BridgeEpochSlot m_slotD;
};

// Elevation weight sin^2 + 0.3 cos^2 of an angle in degrees; inSector says
// whether the azimuth lies inside the sector packed as first x 1000 + last.
double SectorElevationWeight(double angleDeg, int azimuth, int unused, int sector, uint8_t* inSector);

}  // namespace kinra
