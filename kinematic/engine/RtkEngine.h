// The RTK engine: everything an engine remembers from one epoch to the next
// (solution type, positions, 40 satellite-state slots, five per-system
// double-difference builders, the Kalman filter, the per-epoch event lists,
// the fix bookkeeping) and the values that commands address. Engine A, the
// rover engine, also carries the satellite model; the heading engine
// (CHeadingEngine) derives from this class and has none.
#pragma once

#include "Kinradll.h"
#include "KinraTypes.h"
#include "LogSink.h"
#include "ambiguity/AmbSearchResult.h"
#include "engine/EngineBridgeSource.h"
#include "engine/EpochEventList.h"
#include "engine/RtkKalman.h"
#include "engine/RtkSatState.h"
#include "engine/SatModel.h"
#include "engine/StateList.h"
#include "engine/SystemDDBuilder.h"
#include "step/CodeFilter.h"
#include "math/DMatrix.h"

#include <cmath>
#include <cstdint>

namespace kinra {

class CCheckSolver;
struct BaseCheckCopy;
struct BaseCheckSat;
struct FixedIonoEntry;
class CRtkContext;
namespace lane {
struct Entry;
struct SystemColumns;
}
class EphemerisStore;

// Ionosphere-free combination (m) of two carriers (cycles) on a fixed wide
// lane: (f1 phi1 - f2 (phi2 + Nw)) / (f1 + f2) times the wide-lane
// wavelength, that is the range plus N1 c / (f1 + f2).
double CombineDualFreq(double carrier1, double carrier2, double ambiguity, double f1, double f2, double wavelength);

class CRtkEngine {
public:
    static constexpr int kSlots = kMaxEpochSats;
    static constexpr int kBuilders = kSystemCount;
    static constexpr int kEventLists = 10;
    static constexpr int kBuilderCapacity = 16;
    // Solution type that makes the next epoch start the filter again.
    static constexpr int kRestartType = 2;
    static constexpr int kEngineLogLevel = 8;
    // Satellite-row map entry of a satellite without a residual-table row.
    static constexpr uint8_t kNoEventRow = 255;

    // Base reset of an engine: modeByte 0 for the rover engine (dynamics 3),
    // non-zero for the heading engine (dynamics 2). satModel is null for the
    // heading engine.
    void Reset(CRtkContext* context, uint8_t modeByte, CSatModel* satModel, double* kalmanScratch);
    // Engine A's reset: the base reset with its satellite model, then its
    // own defaults.
    void ResetRover(CRtkContext* context, EphemerisStore* store, double* kalmanScratch);
    // Clears the mode-dependent state bytes, counters and pointers.
    void ResetState(uint8_t modeByte);

    // Stores the meteorological values, each replaced by its standard value
    // when out of range (temperature 18 C, pressure 1013.25 hPa, humidity 50 %).
    void SetMeteo(int model, double tempC, double pressureHpa, double humidityPct);
    // The troposphere model of both stations' ranges, 0 for none.
    void SetTroposphereModel(int model) { m_meteoModel = model; }

    // Satellite slots.
    void SetSatIndexMap(const int32_t* map) { m_satIndexMap = map; }
    int SlotOfSat(int index) const;
    RtkSatState* FindSatState(int index);
    RtkSatState* GetOrCreateSatState(int index);
    RtkSatState* SlotPointerOf(int index, int& slot) const;
    void SetSlotPointer(int slot, RtkSatState* state);
    int CountDDSats() const;
    // The builders' satellites as one list in system order 0..4.
    CSystemDDBuilder* BuilderOfSystem(int system);
    // Registers a state current at t with its system's builder.
    bool AddSatToBuilder(RtkSatState* state, double t);
    // Entry i with its builder's reference satellite; false (both null)
    // beyond the list or when either state is missing.
    bool GetSatAtIndex(int i, RtkSatState*& state, RtkSatState*& refState);
    RtkSatState* GetSatByIndex(int i);
    // Satellites of the builders not current at t leave the solution.
    void InvalidateStaleStates(double t);
    void ClearBuilderFixes(const CSystemDDBuilder& builder, int kind);

    void ClearEpochEvents();
    void ClearSatSlotMarks();
    void ClearShift() { m_shift = Vec3{}; }
    void SetupBuilders(int mode);
    void ResetBuilders();
    void ResetBuildersAndMarks();

    // Carrier plan (Hz) by satellite index; an index outside 1..203 gives 0.
    void SetCarriers(int index, int32_t f1, int32_t f2, int32_t f3) { m_carriers.Set(index, f1, f2, f3); }
    void GetCarrierFreq(int index, int32_t* f1, int32_t* f2, int32_t* f3) const;
    const int32_t* CarrierTableF1() const { return m_carriers.f1; }
    const int32_t* CarrierTableF2() const { return m_carriers.f2; }
    const int32_t* CarrierTableF3() const { return m_carriers.f3; }

    // Broadcast group delays (s) of a satellite's ephemeris, kept in
    // millimetres as the code delays of frequency 1 (kind 0) and 2 (kind 2).
    void SetGroupDelays(int index, double delay1, double delay2);
    // The stored code delay in metres; 0 for another kind or index.
    double GetSatTableValue(int kind, int index) const;

    // Code-solution models. Noise of a solution kind: the sigma limit, the
    // code noise and the residual sigma.
    struct CodeNoise {
        int sigmaLimit;
        double noise;
        int residualSigma;
    };
    static CodeNoise CodeNoiseOfType(int kind);
    // Tropospheric delay (m) at a receiver height (m) and latitude (rad)
    // for an elevation (rad) with the engine's meteorological values:
    // model 1 modified Hopfield, 2 Saastamoinen, anything else none.
    // mapping receives the wet mapping (1 for the other models).
    double TropoDelay(int model, double heightM, double latitudeRad, double elevationRad, double& mapping) const;
    // First-frequency ionospheric delay (m) from the two codes, less their
    // broadcast group delays.
    double IonoFromCodes(int index, int f1, int f2, double code1, double code2) const;
    // Whether a position lies on the ellipsoid within the misclosure limit;
    // keeps the partials and the misclosure.
    bool CheckAltitude(const Vec3& position);
    // Partials and misclosure (both x 10^6) of a position against the
    // ellipsoid raised by height H.
    static void PositionRatios(double x, double y, double z, double heightM, double partials[3], double& misclosure);
    double GetAltitudeMisclosure() const { return m_altitudeMisclosure; }

    // The per-epoch pipeline of engine A (the leading int is not read).
    void ProcessEpoch(int reserved, tag_StepModel& step, tag_RtkResult& result);
    // Pipeline steps, in their order.
    // Bridge fix becomes unconfirmed, event lists and PDOP emptied, the
    // step-position switch, the dynamic mask and the hold-counter tick.
    void BeginEpoch(const tag_StepModel& step);
    // The model's base position; a moved base re-takes its geometry (and
    // an ordinary base resets the solution stream).
    void TakeBasePosition();
    // Rover and base elevations and azimuths of the valid satellites; adds
    // the differential troposphere to the step's ranges.
    void UpdateSatGeometry(tag_StepModel& step, const Blh& roverBlh, const Blh& baseBlh);
    // Epoch time, base data age and rover velocity of the step record.
    void TakeEpochValues(const tag_StepModel& step);
    // The code road's intake (engine/EngineAccessors.cpp): the epoch values
    // and the code-road time reference, the epoch time less the step
    // record's code time offset (folded into the week).
    void TakeCodeRoad(const tag_StepModel& step);
    double GetCodeRoadTimeRef() const { return m_codeRoadTimeRef; }
    // Every satellite state out of use, its frequencies, signals and
    // quality cleared and its own bookkeeping reset.
    void ClearAllSatStates();
    // Rows of an observation kind (2, 3, 4 code, 5, 6, 14 carrier) formed
    // this epoch over the builders; GLONASS has no third frequency.
    int CountRows(int kind);
    // out[i] = a[i] - b[i] for four values.
    static void Difference4(double out[4], const double a[4], const double b[4]);
    void SetStepVector(const Vec3& v) { m_stepVector = v; }
    Vec3 GetStepVector() const { return m_stepVector; }
    // ", $IaIs: c, b, a" at text, cut to size bytes (terminating zero
    // included); the number of characters written.
    static int AppendIonoValues(char* text, int size, double c, double b, double a);
    // The long-baseline and L1-only flags from the system statistics.
    void UpdateBaselineFlags(bool longBaseline);
    void SetSystemStats(const int32_t stats[7]);
    // Whether the epoch's base data are too old for a fix: older than a fix
    // is reported on (setting 14), or than the base's own interval (a base
    // epoch is missing).
    bool StaleForFix() const;
    // Takes a base epoch's time (s of week) into the base's own interval:
    // the longer of its last two intervals up to a minute.
    void TakeBaseEpochTime(double t);
    // An epoch on base data too old for a fix: the filter and the fix stay
    // as they are, and the result is the step position (Float, or Diff
    // while the filter waits to start).
    void HoldOverStaleBase(int n, const uint8_t* sorted, double t, tag_RtkResult& result);
    // Whether the filter's last update lies more than one of the data's
    // intervals before t: epochs were missing, or waited for base data.
    bool EndsBreak(double t) const;
    // A running fix after a break: each held integer is confirmed by what
    // the data tell, the others are dropped (ConfirmHeldGeometryFree,
    // AnchorStepOnHeldIntegers).
    void ConfirmHeldIntegersAfterBreak(double t);
    // Keeps each satellite's geometry-free carriers less its held integers
    // at a fixed epoch t, for the test after a break.
    void RememberHeldGeometryFree(double t);
    // Drops the held integers of each satellite whose geometry-free
    // carriers moved over the break, against the other satellites', by
    // more than the ionosphere moves them: a slip on one frequency, or of
    // different counts on the two.
    void ConfirmHeldGeometryFree();
    // Each satellite's geometry-free carriers less its held integers, the
    // move since the last fixed epoch against the median of its system's
    // (m), and that epoch's time; returns how many, 0 when fewer than three
    // can be compared.
    int HeldGeometryFreeMoves(int system, RtkSatState** sats, double* moves, double* since = nullptr);
    // A running fix: a satellite whose base carriers the base check found
    // jumped by no whole count or whose rover carriers jumped by half a
    // cycle, and on a standing rover from one epoch to the next
    // (geometryFree) one whose geometry-free carriers less its held
    // integers moved by what no ionosphere moves them (half a cycle, or any
    // count on one carrier), no longer has its
    // held integers; a reference that jumped hands the datum of its system
    // to another fixed satellite.
    void ReleaseJumpedHeldIntegers(double t, bool geometryFree);
    // Whether a system's base data at epoch t and at the last fixed epoch
    // (since) let their geometry-free carriers be compared: the same base
    // epoch, or each epoch's own.
    bool ComparableBaseData(int system, double t, double since) const;
    // Drops the held integers and the float ambiguities of a satellite
    // whose carriers jumped; a reference's system is first based on
    // another satellite whose integers are held, or loses its fixes.
    void ReleaseJumpedCarriers(RtkSatState& s, const char* why, double value);
    // The step position moves to where the held first-frequency integers
    // put the rover; each integer must fit where the others put it, or it
    // is dropped (a slip of the same count on both frequencies, which the
    // geometry-free test cannot see); the ranges are modelled there.
    void AnchorStepOnHeldIntegers(double t);
    // One held integer's row of the anchor: the satellite, its
    // double-differenced line of sight and its misfit (m), the fixed double
    // difference less the range at the step position.
    struct AnchorRow {
        RtkSatState* sat;
        RtkSatState* ref;
        double lambda1, lambda2;
        Vec3 los;
        double misfit;
    };
    // The anchor's rows at t: of the held integers not in doubt, or of
    // those in doubt; returns their count.
    int CollectAnchorRows(double t, bool suspects, AnchorRow* rows, bool ionosphereFree = false);
    // A satellite's ionosphere-free carriers less its held integers (m);
    // false without both carriers and both integers (a reference's count).
    static bool IonosphereFreeHeld(const RtkSatState& s, double lambda1, double lambda2, double& value);
    // After a break on a baseline marked long: the held integers confirmed
    // by their ionosphere-free rows; those the others' rows do not confirm
    // are in doubt.
    void ConfirmIonosphereFreeRows(double t);
    // The anchor's rows confirmed by each other: those whose misfit to the
    // position of the others exceeds leftOutM (m; half a first-frequency
    // cycle) go to the end, worst first; returns the rows kept with their
    // move and squared misfits, -1 when too few are left, when the rows
    // kept have no more spare rows than were left out, or when their PDOP
    // is beyond the limit.
    int ConfirmAnchorRows(AnchorRow* rows, int n, Vec3& shift, double& misfitSquares, double leftOutM) const;
    // The reference's slip over a break that the anchor's rows confirm best
    // (the most rows kept, then the least squared misfit), over the cycles
    // its geometry-free move allows; returns the rows kept (those in doubt
    // after them in best), -1 when no trial confirms enough of them.
    int SearchReferenceSlip(AnchorRow* rows, int n, RtkSatState*& ref, AnchorRow* best, Vec3& shift, int& refL1,
                            int& refL2) const;
    // Whether the geometry-free move of a satellite over a break rules out
    // any slip of up to two cycles on each frequency, the same count on
    // both among them.
    bool GeometryFreeRulesOutSlip(const RtkSatState& s, double lambda1, double lambda2) const;
    // Whether it does for every satellite of the anchor's rows and their
    // references.
    bool CarriersRuleOutSlips(const AnchorRow* rows, int n) const;
    // Whether every row's misfit to where the others put the rover lies
    // within what drifting carriers make.
    static bool MisfitsWithin(const double* leftOut, int n);
    // Whether two satellites' double differences share a reference.
    bool SameBuilder(const RtkSatState& a, const RtkSatState& b);
    // A satellite whose held integers are in doubt after a break, with its
    // first-frequency misfit (m) at the confirmed step position: whole
    // cycles on the first frequency that the misfit shows, on the second
    // those the geometry-free move then leaves, are taken into its
    // integers when both lie close to whole; else it stays in doubt.
    void RetakeSlippedIntegers(RtkSatState& s, double misfitM, double lambda1, double lambda2);
    // The same without a position: the whole cycles (up to two on each
    // frequency) whose geometry-free move lies close to the satellite's,
    // when no other combination can.
    void RetakeByGeometryFree(RtkSatState& s, double lambda1, double lambda2);
    // The anchor's least-squares move of the step position from n rows and
    // each row's misfit to the position of the others; false when the
    // rows' PDOP is beyond the epoch solve's limit.
    bool SolveAnchorRows(const AnchorRow* rows, int n, Vec3& shift, double* leftOut) const;
    // Drops a satellite's held integers: it is solved afresh.
    void ReleaseHeldIntegers(RtkSatState& s, const char* why, double value);
    // Solution type 2 when the filter must start again: a short fix streak,
    // a failed PDOP gate outside Fix, a gap above the filter's maximum.
    void DecideFilterRestart(double t, double filterLastTime, int filterMaxGap, bool streakShort);
    // The longest gap (s) the filter carries now: a break of minutes for a
    // running fix, the data's own intervals for a float run.
    int FilterGap() const;
    // Gives the filter the data's sampling interval for its gap test at t
    // and keeps the interval that ends at t for the next epoch.
    void TakeSampleInterval(double t);
    // Float from the code position; returns the start velocity (zero above
    // 300 m/s) and leaves the rover-base distance for the filter start.
    Vec3 StartFromCodePosition();
    // The step's velocity of the rover, zero above 300 m/s.
    Vec3 StepVelocity() const;
    // The start baseline (with the RTD offset) and its distance; a short
    // quiet baseline drops the context's approximate position; a known
    // length 20 m off is dropped.
    void TakeStartBaseline();
    // After the solve: errors to type 2, bridge fixes to type 21, the saved
    // fixed baseline, the epoch-done marks.
    void FinishSolvedEpoch(int solveResult, double t, double stepSigma, uint8_t bridgeState,
                           const Vec3& bridgePosition, tag_RtkResult& result);
    void WriteEpochResult(int n, const uint8_t* sorted, double t, tag_StepModel& step, tag_RtkResult& result);
    void EndEpoch();
    // The bridge solver's trace into the log; the solver gets buffer (of
    // capacity bytes) again when one is given.
    void TakeBridgeText(char* buffer, int capacity);
    // The bridge solver's view of this engine's satellite states.
    IBridgeSatSource& BridgeSource() { return m_bridgeSource; }
    // Over an interval of dt seconds the carrier step, not the filter's
    // motion states, foretells the rover: beyond a couple of seconds a
    // moving rover's velocity and acceleration say little, while the step
    // position carries it to this epoch (once a step was accepted). Beyond
    // the steps' reach (a break in the rover's data) nothing carries it:
    // the step position restarts at the receiver's own position, metres
    // off, where the motion states, run on over minutes, put a moving
    // rover kilometres off (half its acceleration times 5 minutes squared
    // was 45 km).
    bool StepLeadsPrediction(double dt) const
    {
        return dt > kMotionReachS && (m_stepCount[0] > 0 || !WithinStepReach(dt));
    }
    static constexpr double kMotionReachS = 2.0;

    // Satellite intake: the step record's usable satellites into their
    // states; list receives their indices grouped and rotated by system.
    int LoadEpochSats(tag_StepModel& step, uint8_t* list);
    // Weight of a satellite by its first signal (dB-Hz): the table weight
    // from 40 dB-Hz, else 10^(signal / 40) / 10.
    double SatWeight(int index, int signal) const;

    // Residual table of a fixed solve (satellite 0 = a row without one):
    // flags slips, keeps the satellites fixed on both frequencies (sats and
    // flags compacted in place), moves Fix and Wide-Fix by the count kept.
    int CheckFixResiduals(int count, uint8_t* sats, const uint8_t* kinds, uint8_t* flags, const double* residuals,
                          double reserved, tag_RtkResult& result);

    // Ionosphere of each fixed satellite against its system's mean; marks
    // outliers (returned) and stores the rms as the model's value A. Does
    // nothing above a sigma of 0.05 m.
    int EstimateSatIono(uint8_t mode, double sigma, int timeMs, int count, const uint8_t* sats,
                        const uint8_t* excluded);
    void SetFixStreak(int n) { m_fixStreak = n; }

    // Epoch events: one list per check kind, one row per satellite; the
    // residual table prints them at the end of the epoch. Values in metres
    // are kept in millimetres within (-30, 30) m.
    int EventSlotOf(int index);
    void AddEpochEvent(int kind, int index, bool marked, double value1, uint8_t code2, double value2);
    void AddEpochEventB(int kind, int index, uint8_t code, double value1, uint8_t code2, double value2);
    void AddEpochEventC(int kind, int index, bool marked, double value);
    void PrintResidualTable();

    // Per-epoch intake of the step record: satellite weights and the azimuth
    // sector mask (before the epoch), counts, code position and covariance.
    void SetSatWeights(tag_StepModel& step, int window, bool keepThird);
    double GetSatWeight(int index) const;
    void TakeStepModel(const tag_StepModel& step);

    // Geometry and constraints.
    void SetBaseTrig(double latRad, double lonRad, double heightM);
    // Unit vector and length correction of a baseline of stored length;
    // false (both zero) unless the length exceeds 0.1 m and the vector is
    // within 1 m of it.
    static bool NormalizeVector(const Vec3& v, double length, Vec3& unit, double& correction);
    // Wide-lane-ambiguity-corrected between-satellite carrier difference (m).
    static double WideLaneDiff(const RtkSatState& s, const RtkSatState& ref, double f1, double f2, double g1,
                               double g2);
    // Elevation mask (deg) for a rover-base distance (m): 8 deg up to 14 deg
    // at 30 km, never below the user's mask.
    static int DynamicElevationMask(int distanceM, int userMaskDeg);
    // Ages the per-satellite hold counters once per new tick.
    void TickSatCounters(int tick);
    int GetHoldCounter(int index) const;
    void SetHoldCounter(int index, int value);
    // Process noise of the filter start by dynamics; also sets setting 25.
    void ObsNoiseOfType(int dynamics, double a, double b, double c, double& qa, double& qb, double& qc);

    // GLONASS code biases per satellite (frequency 1 or 2).
    double SmoothGlonassBias(int frequency, int index, double x);
    double GetGlonassBias(int frequency, int index) const;
    // On Fix epochs: GLONASS code residuals against a GPS clock into the
    // bias filter. Always 0.
    int EstimateGlonassCodeBias(const tag_StepModel& step, const Vec3& rover);

    // Satellite lists: filters compact in place and never empty a list.
    int FilterByQuality(int n, uint8_t* list, int minimum);
    int FilterByModelValue(int n, uint8_t* list);
    int FilterByLimit(int n, uint8_t* list, double x);
    // The third and fourth check ints under limit (no step runs it).
    int FilterByLimit2(int n, uint8_t* list, int limit);
    // Both check ints from first on under limit in magnitude.
    int FilterByCheckInts(int n, uint8_t* list, int first, int limit);
    int FilterByAge(int n, uint8_t* list, int now, int minimum);
    // Grouped by system code 0..4, each group rotated by the float-epoch
    // counter (or by value), so that successive epochs start elsewhere.
    int RotateBySystem(int n, const uint8_t* list, uint8_t* out) const;
    static int RotateBySystemBy(double value, int n, const uint8_t* list, uint8_t* out);
    // Systems with at least minimum listed satellites; compacts the list
    // (and values) to those systems.
    static int CountSatsBySystem(int count, int& kept, uint8_t* list, double* values, int minimum);
    static int SortSatsBySystem(const tag_StepModel& step, uint8_t* out);
    static int DropGlonassWhenEnough(tag_StepModel& step, int mode, int minimum);
    void CountFrequencies(int n, const uint8_t* list, int& c23, int& c12, int& c1);
    bool IsSingleFrequency() const { return m_singleFrequency != 0; }

    // Fix bookkeeping.
    void ClearFixFlags();
    void ClearWideFixFlags();
    void ClearFixKind(int kind);
    void ClearUnusedFixes();
    void ClearTripleFlags();
    void SetFixTimeAndPos(double t, const Vec3& position);
    void SetWideFixState(double t);
    void DropInconsistentWideFix(RtkSatState& state, double a, double b, double c, double d);
    void SaveFixTime(int type, double t);
    // A system's base data and its satellites' fixed lanes are dropped.
    void ClearSystemAmbs(int system);
    // Keeps a satellite out of the search for a tick when its lock changed
    // or its rounded float ambiguities (x, y with the row factors b..e) do
    // not fit.
    void UpdateHoldCounter(int fixedMode, const RtkSatState& state, double b, double c, double d, double e,
                           double x, double y);
    void ResetSolveStream(int flag, int error);

    // Result record, dilution of precision and the PDOP gate.
    void ResetPdop();
    void AddPdopSat(int index);
    double ComputePdop(int count, const uint8_t* satellites);
    double ComputeDop(int count, const uint8_t* satellites);
    void FillResultHeader(uint8_t flags, double t, const AmbSearchResult* search, tag_RtkResult& result,
                          int rmsLimit);
    int SetResultPdop(tag_RtkResult& result, int pdopLimit);
    void FillResultSats(int count, const uint8_t* satellites, tag_RtkResult& result);
    double SetPositionCovariance(double factor, const CDMatrix& q);
    void SetResultSolution(tag_RtkResult& result, double t, uint8_t satCount, uint8_t type, double ratio,
                           double codeRms, const Vec3& position);
    static void SetResultPosition(tag_RtkResult& result, const Vec3& position);
    static void SetResultType(tag_RtkResult& result, uint8_t type) { result.solutionType = type; }
    static void SetResultCodeRms(tag_RtkResult& result, double rms) { result.codeRmsM = static_cast<float>(rms); }
    static void SetResultHoldByte(tag_RtkResult& result, uint8_t b) { result.holdByte = b; }
    static void SetResultSatCount(tag_RtkResult& result, uint8_t n) { result.satCount = n; }
    bool PdopGatePassed() const { return m_pdopGate != 0; }
    // A seam for the tests that measure what the fix validation costs: with
    // it off, a fix that the ambiguity search accepted is reported without
    // the validation step. Nothing in the product switches it off.
    void SetFixValidationForTest(bool on) { m_fixValidationOff = on ? 0 : 1; }
    int GetPdopSatCount() const { return m_pdopSatCount; }

    // Values that commands and queries address.
    void Restart() { m_solutionType = kRestartType; }
    int GetSolutionType() const { return m_solutionType; }
    int GetDynamics() const { return m_dynamics; }
    void SetDynamics(int value) { m_dynamics = value; }
    // Known length (commands 8 and 18): millimetres above 100 and at most
    // 99999999 turn it on; anything else turns it off.
    void SetKnownLengthMm(int valueMm);
    int GetKnownLengthMm() const;
    double GetKnownLength() const { return m_knownLength; }
    bool IsKnownLengthOn() const { return m_knownLengthOn != 0; }
    void SetLimitCMm(int valueMm);
    int GetLimitCMm() const;
    uint8_t GetEwPartner() const { return m_ewPartner; }
    void SetEwPartner(bool on) { m_ewPartner = on; }
    int GetOption46() const { return m_option46; }
    void SetOption46(int value);
    double GetOption47() const { return m_option47; }
    void SetOption47(double value) { m_option47 = value; }
    // Command 68: the fix check takes its position from the code filter
    // over the check observations. Commands 77 and 78: the known-height
    // constraint of the fix check (the rover's geocentric radius held while
    // it does not climb) and its weight in tenths.
    uint8_t GetCodeFilterOn() const { return m_codeFilterOn; }
    void SetCodeFilterOn(bool on) { m_codeFilterOn = on; }
    uint8_t GetHeightConstraintOn() const { return m_heightConstraintOn; }
    void SetHeightConstraintOn(bool on) { m_heightConstraintOn = on; }
    int GetHeightWeightTenths() const { return m_heightWeightTenths; }
    void SetHeightWeightTenths(int value);

    RtkPosSum& PosSum() { return m_posSum; }
    const RtkPosSum& PosSum() const { return m_posSum; }
    CLogSink& LogSink() { return m_log; }
    const CLogSink& LogSink() const { return m_log; }
    CRtkContext* GetContext() const { return m_context; }
    CRtkKalman& GetKalman() { return m_kalman; }
    CSatModel* GetSatModel() const { return m_satModel; }
    uint8_t GetModeByte() const { return m_modeByte; }
    const int32_t* GetSatIndexMap() const { return m_satIndexMap; }
    double GetStepValue(int i) const { return m_stepValue[i & 1]; }
    int GetDataAgeMs() const { return m_dataAgeMs; }
    // Whether a Fix on base data of the epoch's own time was reported since
    // the solve stream began.
    bool HasFreshFixSinceRestart() const { return m_freshFixSinceRestart; }
    int GetIcheck() const { return m_iCheck; }
    int GetSavedFixType() const { return m_savedFixType; }
    double GetFixStartTime() const { return m_fixStartTime; }
    double GetWideFixStartTime() const { return m_wideFixStartTime; }
    double GetPdop() const { return m_pdop; }
    double GetLastCodeRms() const { return m_lastCodeRms; }
    int GetDynamicElevationMaskDeg() const { return m_dynamicElevMaskDeg; }
    const EpochEventList& GetEventList(int i) const { return m_events[i]; }
    uint8_t GetRowOfSat(int index) const;
    int GetEventListIndex() const { return m_eventListIndex; }
    int GetEventRowCount() const { return m_eventRowCount; }
    RtkSatState& SlotAt(int i) { return m_slots[i]; }
    void SetSolutionType(int type) { m_solutionType = type; }
    void SetFixEpochs(int count) { m_fixEpochs = count; }
    void SetIcheck(int value) { m_iCheck = value; }
    void SetFixCheckLevel(uint8_t level) { m_fixCheckLevel = level; }
    void SetDataAgeMs(int ms) { m_dataAgeMs = ms; }
    void SetFloatEpochs(int n) { m_floatEpochs = n; }
    void SetFastFix(bool on) { m_fastFix = on ? 1 : 0; }
    void SetEpochTime(double t) { m_epochTime = t; }
    void SetSearchRatio(double ratio) { m_search.ratio = ratio; }
    int GetStepCount(int i) const { return m_stepCount[i & 1]; }
    Vec3 GetStepPosition() const { return m_stepPosition; }
    double GetStepCovariance(int i) const { return m_stepCovariance[i]; }
    const double* GetSolutionCovariance() const { return m_solutionCovariance; }
    int GetFixTimeMs() const { return m_fixTimeMs; }
    Vec3 GetFixPosition() const { return m_fixPosition; }
    int GetFixStreak() const { return m_fixStreak; }
    double GetStreamTime() const { return m_streamTime; }
    double GetEpochTime() const { return m_epochTime; }
    int GetBaseDistanceM() const { return m_baseDistanceM; }
    void SetBaseDistanceM(int d) { m_baseDistanceM = d; }
    Vec3 GetStartBaseline() const { return m_startBaseline; }
    Vec3 GetRoverPosition() const { return m_referencePosition; }
    void SetRoverPosition(const Vec3& p) { m_referencePosition = p; }
    Vec3 GetBasePos() const { return m_basePos; }
    Vec3 GetRoverVelocity() const { return m_roverVelocity; }
    bool IsLongBaseline() const { return m_longBaseline != 0; }
    bool IsL1Only() const { return m_l1Only != 0; }
    bool HasSavedFixedBaseline() const { return m_savedBaseline != 0; }
    Vec3 GetSavedFixedBaseline() const { return m_savedFixedBaseline; }
    void SetSavedFixedBaseline(const Vec3& b) { m_savedFixedBaseline = b; }
    bool IsEpochDone() const { return m_epochDone != 0; }
    void SetPdopGate(bool passed) { m_pdopGate = passed ? 1 : 0; }
    void SetRtdOffset(const Vec3& v) { m_rtdOffset = v; }
    const double* GetBaseTrig() const { return m_baseTrig; }
    const CSystemDDBuilder& GetBuilder(int storageIndex) const { return m_builders[storageIndex]; }
    int GetMeteoModel() const { return m_meteoModel; }
    double GetTemperatureC() const { return m_temperatureC; }
    double GetPressureHpa() const { return m_pressureHpa; }
    double GetHumidityPct() const { return m_humidityPct; }

protected:
    EpochEventList* EventListFor(int kind);
    void StoreEvent(int kind, int index, uint8_t code, double value1, uint8_t code2, int32_t value2Mm);
    int FormatEventCell(const EpochEventList& list, int row, char* cell, int size) const;
    void CopyCovariance(tag_RtkResult& result) const;
    // No fix or Wide-Fix run in progress.
    void ClearFixRun();
    int Setting(int id) const;
    // The builder whose satellites cover running index i (system order);
    // i becomes the position within it. Null beyond the last.
    CSystemDDBuilder* BuilderCovering(int& i);
    // Intake pieces: per-epoch state values cleared, the step's bytes, the
    // codes with their consistency test, one carrier anchored to its code.
    struct CarrierInput {
        int frequency;       // 0 or 1
        int system;
        uint8_t status;      // tracking bits
        bool hasCode;
        double phase;        // cycles
        double freqHz;
        double baseValue;    // m
        bool baseValuesFlag;
        bool halfCycle;
    };
    void ResetEpochSatValues();
    void TakeStepBytes(const tag_StepModel& step);
    bool TakeCodes(const tag_StepModel& step, int i, RtkSatState& s, const uint8_t status[3], uint8_t snr[3]);
    bool TakeCarrier(const CarrierInput& in, RtkSatState& s);
    void TakeBridgeFix(const Vec3& bridgePosition, tag_RtkResult& result);
    uint8_t FrequencyStatus(const RtkSatState& s, int f) const;

    CarrierTable m_carriers;                   // first member: the engine's carrier plan
    EngineBridgeSource m_bridgeSource{*this};
    double m_sampleIntervalS = 0.0;            // the data's rate: between the last two processed epochs
    double m_lastIntervalS = 0.0;              // between the last two processed epochs, a break included
    CLogSink m_log;
    double m_satWeight[kSatTableSize] = {};
    uint8_t m_modeByte = 0;
    uint8_t m_systemStatsFlag = 0;
    int32_t m_fastFixCounts[2] = {};
    uint8_t m_longBaseline = 0;
    int32_t m_solutionType = 0;
    int32_t m_prevSolutionType = 0;
    double m_lastProcessedTime = 0.0;
    double m_resultSigma = 0.0;
    int32_t m_searchInteger = 0;
    double m_lastCodeRms = 0.0;
    const int32_t* m_satIndexMap = nullptr;    // satellite index -> slot; owned by the ephemeris store
    RtkSatState* m_slotPointer[kSlots] = {};
    int32_t m_stepCount[2] = {};               // step record offsets 24, 28
    double m_stepValue[2] = {};                // step record offsets 72, 80
    Vec3 m_stepPosition;                       // code position
    double m_stepCovariance[6] = {};
    CRtkContext* m_context = nullptr;
    CSatModel* m_satModel = nullptr;
    RtkSatState m_slots[kSlots];
    int32_t m_builderList[kBuilders][kBuilderCapacity] = {};
    uint8_t m_builderSatBytes[kBuilders][CSystemDDBuilder::kSatArrays * kBuilderCapacity] = {};
    uint8_t m_builderTypeBytes[kBuilders][CSystemDDBuilder::kTypeArrays * kBuilderCapacity] = {};
    double m_builderValues[kBuilders][CSystemDDBuilder::kValueArrays * kBuilderCapacity] = {};
    CSystemDDBuilder m_builders[kBuilders];    // storage order: codes 0, 1, 2, 4, 3
    double m_baseTrig[5] = {};                 // -sin B, cos B, sin L, cos L, H
    RtkPosSum m_posSum;                        // base positions of the base road
    int32_t m_pdopSatCount = 0;
    double m_pdop = 0.0;
    uint8_t m_pdopList[kMaxEpochSats] = {};
    uint8_t m_gloBiasFlags[2] = {};
    double m_gloBiasValues[2] = {};
    double m_gloBiasSmoothing[2][24] = {};
    uint8_t m_pdopGate = 1;
    int32_t m_dynamics = 0;
    uint8_t m_fixCheckLevel = 0;
    int32_t m_eventListIndex = 0;
    int32_t m_eventRowCount = 0;
    uint8_t m_satRow[kSatTableSize] = {};
    uint8_t m_rowSat[kMaxEpochSats] = {};
    EpochEventList m_events[kEventLists];
    double m_comparisonValue = 0.0;
    int32_t m_baseDistanceM = 0;
    int32_t m_dynamicElevMaskDeg = 10;
    int32_t m_comparisonCounter = 0;
    int32_t m_iCheck = 5;                      // fix confidence
    uint8_t m_stepPositionSwitch = 1;
    int32_t m_comparisonTime = 0;
    int32_t m_fixCheckCounter = 0;
    int32_t m_savedRefs[kBuilders] = {};
    // Each system's base data time (ms) at the last fixed epoch whose
    // geometry-free carriers were kept (RememberHeldGeometryFree).
    int32_t m_heldBaseMs[kBuilders] = {};
    double m_fixCheckValue = 0.0;
    AmbSearchResult m_search;
    Vec3 m_basePos;
    Vec3 m_referencePosition;                  // the current rover solution
    Blh m_roverBlh;
    Vec3 m_approxBaseline;
    Vec3 m_baseCorrection;
    int32_t m_holdTick = 0;
    // Per satellite index: positive keeps the satellite out of the integer
    // searches and fast fixes for that many ticks of the search interval.
    int32_t m_holdCounter[kSatTableSize] = {};
    double m_epochTime = 0.0;
    double m_streamTime = 0.0;
    double m_codeRoadTimeRef = 0.0;
    Vec3 m_stepVector;                         // the last baseline (rover - base)
    Vec3 m_roverVelocity;
    int32_t m_dataAgeMs = 0;
    double m_updateGapS = 0.0;                 // the epoch's interval since the filter's last update
    int32_t m_baseIntervalMs = 0;              // the base's own interval, 0 until two intervals were seen
    int32_t m_lastBaseEpochMs = -1;            // the last base epoch's time of week, -1 before the first
    int32_t m_lastBaseStepMs = 0;              // the interval that ended at it, 0 when none within a minute
    bool m_freshFixSinceRestart = false;       // a Fix on measured base data of the epoch's own time in this run of fixes
    int32_t m_lastFixTime = 0;
    int32_t m_floatEpochs = 0;
    int32_t m_fixEpochs = 0;
    int32_t m_fixStreak = 0;
    int32_t m_wideStreak = 0;
    uint8_t m_epochDone = 0;
    double m_lastFixCheckTime = 0.0;
    double m_fixStartTime = 0.0;
    double m_wideFixStartTime = 0.0;
    double m_solutionCovariance[6] = {};
    double m_savedCovariance[6] = {};
    int32_t m_savedFixTimeMs = 0;
    int32_t m_savedFixType = 0;
    CStateList m_savedAmbs;
    uint8_t m_fastFix = 0;
    uint8_t m_l1Only = 0;
    uint8_t m_ewPassCount = 0;
    uint8_t m_fixValidationOff = 0;            // tests only: fixes reported unvalidated
    uint8_t m_knownLengthOn = 0;               // command 8 (18 in the heading engine)
    double m_knownLength = 0.0;                // m
    uint8_t m_rtdCheck = 0;
    uint8_t m_savedBaseline = 0;
    int32_t m_savedBaselineTimeMs = 0;
    Vec3 m_rtdOffset;
    Vec3 m_savedFixedBaseline;
    int32_t m_systemStats[7] = {};
    CRtkKalman m_kalman;
    Vec3 m_shift;                              // kept by the saved-solution comparison
    int32_t m_stateCounters[6] = {};
    uint8_t m_fixCheckPassed = 0;
    uint8_t m_singleFrequency = 0;             // most satellites have the first frequency only
    int32_t m_fixTimeMs = 0;
    Vec3 m_fixPosition;
    Vec3 m_startBaseline;                      // of the last filter start
    uint8_t m_stepByte2 = 0;                   // step record byte 2
    uint8_t m_systemBytes[4] = {};             // GPS, GLONASS, BDS, Galileo
    // Values of the setting ids that address the engine.
    uint8_t m_ewPartner = 0;                   // 31: third frequency pairs with the first
    uint8_t m_limitCOn = 0;                    // 37
    double m_limitC = 0.0;
    int32_t m_option46 = 0;                    // 0..2
    double m_option47 = 0.0;
    uint8_t m_codeFilterOn = 0;               // 68
    CCodeFilter m_codeFilter;
    uint8_t m_heightConstraintOn = 0;          // 77
    int32_t m_heightWeightTenths = 0;          // 78: 0..10
    // Reset values without further use here.
    int32_t m_ageValue = 0;
    double m_engineDouble = 0.0;
    int32_t m_engineIndex = -1;
    int32_t m_roverThreshold = 0;
    double m_roverDouble = 0.0;
    uint8_t m_roverFlag = 0;
    int32_t m_roverIndex = -1;
    // Fix validation state.
    int32_t m_minSignal = 0;                   // signal minimum for the rover-base distance
    uint8_t m_leChecked = 0;
    uint8_t m_kalmanTripleFlag = 0;
    double m_fourthTermScale = 0.0;            // the filter's common range term
    Vec3 m_predictedPos;                       // the step record's rover position
    // The troposphere of each satellite's range, rover less base (m), that
    // the epoch geometry modelled, with the epoch (ms) it belongs to.
    double m_tropoDifference[kMaxSatIndex + 1] = {};
    int32_t m_tropoDifferenceMs[kMaxSatIndex + 1] = {};
    int32_t m_checkedCount = 0;
    int32_t m_l1CheckedCount = 0;
    uint8_t m_fixSource = 0;
    uint8_t m_knownFixFlag = 0;
    Vec3 m_prevL1Offset;
    int32_t m_steadyOffsetCount = 0;
    int32_t m_ewCheckTimeMs = 0;
    Vec3 m_ewCheckPos;
    // Engine A's own members.
    int32_t m_meteoModel = 0;
    double m_temperatureC = 0.0;
    double m_pressureHpa = 0.0;
    double m_humidityPct = 0.0;
    int32_t m_groupDelayMm[2][kSatTableSize] = {};  // frequency 1 and 2 code delays
    double m_heightOffset = 0.0;               // m, added to the height of the altitude check
    double m_altitudePartials[3] = {};
    double m_altitudeMisclosure = 0.0;
    double m_altitudeLimit = 10.0;
    CSatModel m_ownSatModel;
    Blh m_baseBlh;

    // The code solution of an epoch without base corrections for a carrier
    // solution (engine/CodeSolution.cpp): 1 when the epoch was processed,
    // -3 with too few satellites or a failed range check.
public:
    int CodeSolution(tag_StepModel& step, tag_RtkResult& result);
    // The step's satellites of the code systems into their states; the
    // number loaded.
    int LoadCodeObs(const tag_StepModel& step);
    // Checked code position of a kind (2 Diff, 3 Single): the redundancy,
    // 0 on failure; position is corrected in place.
    int CheckCodeResiduals(bool firstPass, int kind, bool noIono, Vec3& position, double clocks[5], double& sigma);
    // Position constraints (three rows) while the engine's position is
    // trustworthy; 3 when added, else 0.
    int AddCodeObsToCheck(int kind, CCheckSolver& solver, int unknowns, const double variances[3],
                          const double constraint[3]);
    void AddTropoToStep(int mode, tag_StepModel& step, const Blh& receiver);
    static bool SkipTropo(int mode, const tag_StepModel& step);
    static bool NoIonoForSingle(int mode, const tag_StepModel& step);
    // System code of a satellite whose system status byte equals the
    // signal set, else -1.
    static int SystemOfSignal(const tag_StepModel& step, int index, int signalSet);
    uint8_t SystemSignalOf(int system) const;
    uint8_t GetRangeCheckFlag() const { return m_rangeCheckFlag; }
    // A base epoch (engine/BaseEpoch.cpp): the base values and the base
    // position, offset being the previous base position; true when an
    // ordinary base moved.
    bool SetBasePosition(const tag_RtkEpoch_V3& record, int value1, int value2, const Vec3& offset);
    // The base observations of a base record kept per slot, the system data
    // times moved on, and the base carriers checked against the previous
    // base epoch: a base clock solve (and a shift of a virtual base), base
    // slips carried into the integer offsets, the fixed ambiguities of the
    // systems dropped when the base epoch does not fit. The number of good
    // base observations; 0 when no check was possible or it failed.
    int CheckBaseCorrection(bool virtualBase, const tag_RtkEpoch_V3& record);
    // The step's satellites as single differences rover - base; satellites
    // without base observations leave the epoch. The number screened.
    int ScreenEpochSats(tag_StepModel& step, int maxAgeS);
    // ((b - code table 2) - (a - code table 0)) x factor of a satellite.
    double CorrectedDifference(int index, double factor, double a, double b) const;

protected:
    // A base satellite whose carrier change since the last base epoch
    // (cycles, c) lies off every whole count of a frequency by more than a
    // tenth of a cycle against the solved change (m): its held integers are
    // marked for release.
    void MarkFractionalBaseJump(RtkSatState& s, const BaseCheckSat& c, const int32_t f[3], double change);
    // The base check's solve over the time-differenced copy and its slip
    // repair (after the new base values are stored).
    int SolveBaseCheck(bool virtualBase, double t, BaseCheckCopy& copy);
    void RepairBaseSlips(bool virtualBase, double t, double clock, const Vec3& shift, BaseCheckCopy& copy,
                         int badFreq[3]);
    // A satellite whose base carriers cannot be continued loses its
    // carriers for this epoch; carriers that jumped also leave the rover
    // epoch of this base epoch.
    void DropBaseCarriers(int sat, bool l1, bool l2, bool jumped);

    Vec3 m_virtualBaseOffset;                  // accumulated shift of a virtual base
    uint8_t m_baseMisfit[kSatTableSize] = {};  // the satellite's base carriers missed whole cycles last base epoch
    int32_t m_codeSatCounts[kSystemCount] = {};
    uint8_t m_rangeCheckFlag = 0;              // a position constraint was rejected
    uint8_t m_virtualBaseRecord = 0;           // the last base record marked itself virtual
    bool m_baseLaid = false;                   // the last base record was laid between measured ones
    uint8_t m_hadCodeSolution = 0;

    // Double-difference row and reference bookkeeping of each satellite
    // index, kept by the builders (engine/DDRows.cpp,
    // engine/ReferenceChoice.cpp), and the fast-fix counts they read.
public:
    RtkSatRowState& RowStateOf(int index) { return m_rowStates[IsSatIndex(index) ? index : 0]; }
    int FastFixCountWL() const { return m_fastFixCounts[0]; }
    int FastFixCountL1() const { return m_fastFixCounts[1]; }

protected:
    RtkSatRowState m_rowStates[kSatTableSize];

    // The float road of engine A: filter start, epoch solve, Kalman update
    // and the per-system double-difference rows (engine/KalmanStart.cpp,
    // engine/EpochSolve.cpp, engine/KalmanUpdate.cpp,
    // engine/EngineSystemRows.cpp).
public:
    // (Re)starts the filter for a float run: model size and noises from the
    // dynamics, the float time limit from the baseline length.
    void InitKalman(double t, int baselineM, int maxGapS, int variant);
    // The epoch's solve stage; the update's result, or -99 (the filter
    // cannot bridge the gap) or -3 (the code position disagrees with the
    // filter's).
    int SolveEpoch(uint8_t modelFlag, int satCount, const uint8_t* sats, double stepSigma, int* checkCount,
                   uint8_t* checkSats, double* checkRms, tag_RtkResult& result);
    // The epoch's modelled ranges moved from the base to the predicted rover
    // position along each line of sight, with the troposphere the epoch
    // geometry modelled between the stations.
    void MoveRangesToRover(double t);
    // Clears unused fixes and drops absent satellites from the builders;
    // the number of fixed satellites.
    int PruneBuilders(int elevationMask, int solutionType);
    // Rows, filter update and float result of the epoch: 0, or -4 (update
    // failed, filter restarted), -7 (baseline jump).
    int UpdateAndResolve(uint8_t reserved, int level, int checkCount, const uint8_t* checkSats, double* checkRms,
                         tag_RtkResult& result);
    // The step position as three coordinate observations; 3 when added.
    int AddStepPositionObs(const CDVector& state, double* sum);
    // Rows of one system against its reference: 0, or -2 without a usable
    // reference.
    int AddSystemRows(uint8_t reserved, uint8_t largeIono, CSystemDDBuilder* builder, double t, double tropo);
    // 1 when the reference can serve at t; its range, model ionosphere and
    // geometry values are returned.
    int CheckReferenceSat(const CSystemDDBuilder& builder, RtkSatState* ref, double t, double* range, double limit,
                          double* modelIono, double lineOfSight[4]);
    // The ionosphere value of a satellite and its source; the position of
    // its constrained ionosphere state, or -1.
    int SatIonoConstraint(CSystemDDBuilder* builder, double t, bool longBase, RtkSatState* sat, bool refCorrOk,
                          double refCorr, double floatIono, double carrier1, double carrier2, double k1, double k2,
                          double factor, uint8_t* usedExternal, uint8_t* disagrees, double* iono, char* text);
    // Carrier-row limit (m) of the solution type; the bridge case applies
    // to the systems the bridge carries.
    double CarrierRowLimit(bool bridgeCase) const;
    uint8_t GetRefSat(int system) const { return system >= 0 && system < kBuilders ? m_refSats[system] : 0; }
    double GetExtIonoValue(int index) const { return IsSatIndex(index) ? m_extIonoValue[index] : 0.0; }
    bool IsExtIonoUsed(int index) const { return IsSatIndex(index) && m_extIonoUsed[index] != 0; }
    int GetFloatEpochs() const { return m_floatEpochs; }

    // The fix checks (engine/CheckFrame.cpp, CheckL1.cpp, CheckWideLane.cpp,
    // VerifyFix.cpp, CheckLE.cpp, FastFix.cpp, FixCheckSolve.cpp,
    // FixIonoChecks.cpp, FixExceed.cpp). Lane checks return the number of
    // satellites they kept (0 on failure) and compact sats (and amb) to
    // them; their messages go to the engine log.
    // Closing line of a check into buffer (at most size bytes with the
    // terminating zero); clocks (five) may be null. The length written.
    static int FormatCheckLine(char* buffer, int size, char lane, int n, int unknowns, int bad, int errors,
                               double rms, double pdop, double x, double y, double z, double h,
                               const double* clocks);
    // Wide-lane candidate of a triple-frequency combination (frequencies in
    // kHz); true when the combination lies within limit of an integer.
    static bool TripleWideCandidate(uint8_t partner, int system, int f1kHz, int f2kHz, int f3kHz, double ewlRange,
                                    int ewlAmb, double l1, double l2, double l3, double limit, int* wideLane);
    // L1 check of satellites with known wide lanes (amb, not written); mode
    // 0 engine A, 1 against the base position.
    int CheckL1(uint8_t mode, int count, uint8_t* sats, const double* amb, Vec3& pos, double& rms);
    // The plain L1 check that no epoch step runs: no candidate integers,
    // no step-position shortcut or standby test, no events; it keeps the
    // entries the solve kept and leaves the satellites' fix flags alone.
    int CheckL1Plain(uint8_t mode, int count, uint8_t* sats, const double* amb, Vec3& pos, double& rms);
    // Wide-lane check from extra-wide-lane ambiguities; amb out: wide lanes.
    int CheckLW(uint8_t strict, int count, uint8_t* sats, double* amb, Vec3& pos, double& rms);
    // The plain wide-lane check from extra-wide-lane ambiguities that only
    // the search at the saved position runs: no triple-frequency or
    // second-nearest candidates, a plain solve, no step-position shortcut
    // or error scan.
    int CheckLWPlain(int count, uint8_t* sats, double* amb, Vec3& pos, double& rms);
    // Wide-lane check of wide lanes the filter holds.
    int VerifyLW(uint8_t mode, int count, uint8_t* sats, double* amb, Vec3& pos, double& rms);
    // Extra-wide-lane check over the builders' satellites.
    int CheckEW(double& rms, uint8_t* sats, double* amb, Vec3& pos);
    int CollectEWSats(const CSystemDDBuilder& builder, uint8_t* sats, int minLock);
    int ChooseEWReference(int n, int32_t f1, int32_t f2, int32_t f3, int codeLimit, uint8_t* sats, uint8_t* flags);
    // The search of the saved fixed position that no epoch step runs
    // (engine/WideFixAtSaved.cpp). Listed satellites that the extra-wide
    // lane could take: unmarked, in the double differences, third carrier
    // and its partner locked for minLock epochs with unchanged markers.
    int CountLockedSats(int count, const uint8_t* sats, int minLock);
    // The extra-wide-lane reference choice from computed ranges
    // (ranges[rangeIndex[sat]], 255 = none) instead of codes; ewFreqDiff is
    // the lane's frequency difference (Hz). The satellites kept, 0 when the
    // system takes no part or none agrees.
    int ChooseEWReferenceByRange(int n, double ewFreqDiff, const double* ranges, const uint8_t* rangeIndex,
                                 uint8_t* sats, uint8_t* flags);
    // The extra-wide-lane check of a list whose computed ranges (one per
    // list position) were moved to the test point at (an east-north grid
    // offset of the search): float values from the ranges, a plain solve.
    // The kept satellites with their ambiguities; 0 on failure.
    int CheckEWAtOffset(int east, int north, const Vec3& at, int count, uint8_t* sats, const double* ranges,
                        double* amb, Vec3& pos, double& rms);
    // The extra-wide and wide lanes at the saved fixed position: 1 when
    // the extra-wide-lane check there kept a result. Clears the
    // known-baseline request.
    int SearchWideFixAtSaved();
    // Tenths of the double-difference rows whose wide lane, recomputed at
    // pos, misses its integer by more than 0.2 (rounded); moves the wide
    // consistency score of a Fix.
    int WideConsistencyAt(const Vec3& pos);
    int GetWideConsistencyScore() const { return m_wideConsistencyScore; }
    // The float road's check chain EW, LW, L1: the fix-check level 0..3.
    int CheckFloatFix(double* rms, int* checkCount, uint8_t* checkSats);
    // Verification of the filter's fixes: 0 wide lane failed, 2 wide lane
    // passed, 3 L1 accepted outside Fix.
    int VerifyFix(uint8_t mode, double& rms, int& count, uint8_t* sats);
    bool IsPositionConsistent(int dt, const Vec3& posLW, const Vec3& posL1);
    int TrackOffsetStability(double dx, double dy, double dz, double limit);
    // Fix from the known baseline of the settings: 3 accepted outside Fix.
    int CheckFixL1LW(double& rms, int& count, uint8_t* sats);
    int CheckWideFixL1LW(double& rms, int& count, uint8_t* sats);
    int VerifyLWAtKnown(int n, uint8_t* sats, double* predicted, const Vec3& knownRover, Vec3& pos, double& rms);
    // Second-minus-third-carrier check of a fixed solution: 1 pass, 0 fail.
    int CheckLE(const Vec3& pos, const Vec3& correction);
    uint8_t CheckByLE(const Vec3& correction, int& count, uint8_t* sats, int* amb);
    // L1 fixes from a fixed neighbour of the same system; always 0.
    int ExtendFixFromNeighbours(uint8_t noModel, uint8_t thresholdReached, double quality, double cx, double cy,
                                double cz);
    // The engine's check hook, which no epoch step calls: it always
    // reports success (1).
    int CheckHook() const { return 1; }
    // Fast fixes by rounding at a well-known position: the number of new
    // fixes (0 at once above their sigma bound).
    int FastFixLW(uint8_t noModel, double sigma, double dx, double dy, double dz);
    int FastFixL1(uint8_t noModel, uint8_t ionoFree, double sigma, double dx, double dy, double dz);
    // Fast fixing that no epoch step runs (engine/FastSolve.cpp). L1
    // ambiguities of the wide-lane-fixed satellites from their wide lanes
    // (with useCorrections, from the satellite corrections too, which both
    // satellites then need); always 0.
    int FastFixL1FromWideLane(uint8_t noModel, uint8_t useCorrections);
    // Position solutions over the held wide-lane or L1 ambiguities, one
    // clock per system, logged with each satellite's mark: the number of
    // satellites the solve kept, 0 when too few or (weighted) refused.
    // FastSolveL1Known solves at the given position and writes no log.
    int FastSolveLW(Vec3& pos, double& rms);
    int FastSolveL1(Vec3& pos, double& rms);
    int FastSolveL1Weighted(Vec3& pos, double& rms);
    int FastSolveL1Known(const Vec3& at, Vec3& pos, double& rms);
    // Extra-wide lanes from the saved fixed baseline: 1 ran to the end, 0
    // too many satellites disagree.
    int FixFromKnownPosition();
    // Whether a candidate position moved consistently since the last call.
    int CompareWithSaved(uint8_t useDistance, int count, double t, const int* refSats, const Vec3& pos);
    // More than 3 DD satellites are L1-fixed in the filter.
    bool CountFixedSats();
    void SaveEWPosition(double t, const Vec3& pos);
    // Fix validation of a Fix or Wide-Fix epoch (the check solve, the
    // ionosphere and LE checks, the exceed gate): true when it keeps its
    // type, else demoted to Float. position and correction receive the
    // check solve's rover position and correction.
    bool ValidateFix(double t, double stepRms, Vec3& position, Vec3& correction, double& fixQuality,
                     tag_RtkResult& result);
    int CheckExceed(const AmbSearchResult& search, int previousType, const Vec3& position, int countLimit,
                    double ratioLimit, double shiftLimit) const;
    // Check solve of the fixed ambiguities: 0 refused, -6 stored length
    // violated, 1 accepted, 2 accepted subject to the exceed gate.
    int CheckFix(double stepRms, Vec3& position, Vec3& correction, double& rms, double& pdop, double clocks[5],
                 tag_RtkResult& result);
    int CompareWideSaved(double limitSq, double t, const Vec3& p) const;
    int CompareExtraSaved(double limitSq, double t, const Vec3& p) const;
    // The code filter over the fix check's observations (kinds: the row
    // flag of each); true with its position when it accepts the epoch.
    bool FilterCheckPosition(const CCheckSolver& solver, const Vec3& position, const Vec3& correction,
                             const uint8_t* kinds, Vec3& out);
    bool InitKnownRadius(double stepValue, double radius);
    bool UpdateKnownRadius(double stepValue, double radius);
    // Ionosphere implied by the fixed L1 and L2 ambiguities: false when all
    // ambiguities were reset.
    bool CheckIono(const Vec3& correction);
    // Diagnostics of the fixed ambiguities that no epoch step runs; each
    // writes its table into the engine log and returns true.
    // The ionosphere check without a position correction or a reset.
    bool CheckIonoRms();
    // The fixed L1 and L2 carrier ranges of each satellite.
    bool CheckN1N2Fit();
    // The carriers' and codes' misfits at the fixed test point.
    bool CheckN1Residual();
    // The test point of CheckN1Residual (ECEF, m).
    static constexpr double kResidualTestPoint[3] = {-2148744.0, 4426641.0, 4044656.0};
    // Undoes this epoch's fix attempt (saved at SaveFixTime with the same
    // millisecond): restores the replaced values, covariance and type.
    void UndoFixAttempt(double t);
    void AddSavedAmb(int sat, int kind, double previous);
    int GetRemovedTotal() const { return m_removedTotal; }
    void SetRemovedTotal(int n) { m_removedTotal = n; }
    int GetCorrectedCount() const { return m_correctedCount; }
    uint8_t GetTripleFastFix() const { return m_tripleFastFix; }
    void SetKalmanTripleFlag(uint8_t flag) { m_kalmanTripleFlag = flag; }
    void SetPredictedPos(const Vec3& p) { m_predictedPos = p; }
    // After each Kalman update: screens the carrier residuals of the
    // double-difference satellites (flagging fixed integers that no longer
    // fit), scales the position covariance and judges the Wide-Fix time and
    // the fix rms. 1 go on, 0 skip the search (mode 4), -501/-502/-401.
    int CheckWideTime(uint8_t residualFlag, int type, uint8_t longBaseline, double kalmanRms, double t,
                      const Vec3& change, double* rmsOut);
    void RemoveResidualOutliers(uint8_t residualFlag, int type, uint8_t longBaseline, double t, const Vec3& change,
                                double* rmsOut);
    // Moves the ionosphere activity level (0..maxLevel) by the residual
    // value: a level changes only after 200 steps the same way.
    int UpdateIonoTrend(int maxLevel, double value);
    // The ionosphere of each fixed satellite that the ionosphere checks
    // judge (logged), and how many of them are inconsistent.
    int ListFixedIono(const Vec3& correction, FixedIonoEntry* list, int& inconsistent);
    // Satellites whose ionosphere stands out by 3 sigma (and 0.1 m) lose
    // their first carrier for the epoch, unless consistent on both lanes.
    void DropIonoOutliers(const FixedIonoEntry* list, int n);
    int GetIonoActivity() const { return m_ionoActivity; }
    // The five builders' references of the last first-fix comparison.
    void SaveRefs(const int* refs)
    {
        for (int k = 0; k < kBuilders; ++k)
            m_savedRefs[k] = refs[k];
    }
    Vec3 GetPredictedPos() const { return m_predictedPos; }
    void SetStepCount(int i, int n) { m_stepCount[i & 1] = n; }
    void SetBasePos(const Vec3& p) { m_basePos = p; }
    void SetStepPosition(const Vec3& p) { m_stepPosition = p; }
    void SetStepValue(int i, double v) { m_stepValue[i & 1] = v; }
    double GetKnownRadius() const { return m_knownRadius; }
    void SetKnownRadius(double radius) { m_knownRadius = radius; }
    const CCodeFilter& CodeFilter() const { return m_codeFilter; }
    void SetLastFixTime(int t) { m_lastFixTime = t; }
    int GetCheckedCount() const { return m_checkedCount; }
    int GetL1CheckedCount() const { return m_l1CheckedCount; }
    uint8_t GetFixSource() const { return m_fixSource; }
    uint8_t GetKnownFixFlag() const { return m_knownFixFlag; }
    uint8_t GetLePassCount() const { return m_ewPassCount; }
    void SetFourthTermScale(double v) { m_fourthTermScale = v; }
    double GetFourthTermScale() const { return m_fourthTermScale; }
    // The troposphere between the stations (rover less base, m) that the
    // epoch geometry modelled for a satellite at t; 0 for another epoch.
    double TropoDifferenceAt(int sat, double t) const
    {
        return IsSatIndex(sat) && m_tropoDifferenceMs[sat] == TropoEpochMs(t) ? m_tropoDifference[sat] : 0.0;
    }
    int* SatMarks() { return m_holdCounter; }

protected:
    // The epoch (ms) under which the troposphere of an epoch is stored and
    // found. Rounded, not truncated: a tenth of a second is no exact double,
    // and 259.4 s would otherwise be stored as 259399 ms.
    static int32_t TropoEpochMs(double t) { return static_cast<int32_t>(std::lround(t * 1000.0)); }
    // Settings of the checks (defaults without a context).
    int CheckSetting(int id, int fallback) const;
    int MinSignal() const;
    // The rover-base distance reaches the long-baseline threshold, or the
    // long-baseline byte is set.
    bool FarBaseline() const;
    // Setting 48: a known baseline waits to be checked.
    bool KnownBaseRequested() const;
    // The L1 check and its plain form.
    int RunL1Check(bool plain, uint8_t mode, int count, uint8_t* sats, const double* amb, Vec3& pos, double& rms);
    int KeepPlainL1(const CCheckSolver& solver, const lane::Entry* entries, int n, int unknowns, int bad, double rms,
                    uint8_t* sats, const Vec3& pos);
    // The end of an L1 check: the kept satellites' PDOP (setting 73), the
    // kept list into sats, E0706 when none stays, the closing line.
    int CloseL1Check(int keptCount, const uint8_t* kept, bool dropAll, int n, int unknowns, int bad, int errors,
                     double rms, uint8_t* sats, const Vec3& pos);
    // Shared end of the wide-lane checks: solve, judge, mark, close.
    enum class WideSolve { kCheck, kStrict, kPlain, kVerify };
    int RunWideCheck(WideSolve kind, int count, uint8_t* sats, double* amb, Vec3& pos, double& rms);
    int SolveWideLane(WideSolve kind, uint8_t mode, lane::Entry* entries, int n, int unknowns, uint8_t* sats,
                      double* amb, Vec3& pos, double& rms);
    bool IsEWLocked(int sat, int partner, int minLock);
    // The extra-wide-lane entries of a list: float values from the codes,
    // or with ranges (ranges[rangeIndex[sat]], 255 = none) from those.
    int ExtraWideEntries(int listCount, const uint8_t* list, const double* ranges, const uint8_t* rangeIndex,
                         lane::Entry* entries, lane::SystemColumns& systems, double* lambdaE);
    enum class FastSolveKind { kWide, kL1, kL1Weighted, kL1Known };
    int FastSolve(FastSolveKind kind, const Vec3* at, Vec3& pos, double& rms);
    int32_t m_removedTotal = 0;
    int32_t m_wideConsistencyScore = 0;
    int32_t m_correctedCount = 0;
    uint8_t m_tripleFastFix = 0;
    double m_knownRadius = 0.0;
    int32_t m_knownRadiusCounter = 0;
    Vec3 m_prevCheckOffset;                    // of CompareWithSaved
    uint8_t m_firstFixRefused = 0;
    uint16_t m_fixCheckObsCount = 0;
    int16_t m_fixScore = 0;
    int32_t m_standbyCount = 0;
    int32_t m_ewFastFixCount = 0;
    double m_savedAmbValues[CStateList::kCapacity] = {};  // values the saved fixes replaced

protected:
    uint8_t m_refSats[kBuilders] = {};         // reference satellite of each system code this epoch
    double m_extIonoValue[kSatTableSize] = {}; // m, the ionosphere value taken for a satellite
    uint8_t m_extIonoUsed[kSatTableSize] = {}; // the value came from external corrections
    int32_t m_steadySteps = 0;                 // epochs in a row with a steady step solution
    uint8_t m_largeIono = 0;
    uint8_t m_refRefresh = 0;                  // the next time update refreshes the references
    uint8_t m_resolvable = 0;                  // a float run may be resolved

    // Reference choice (engine/ReferenceSelect.cpp).
public:
    // Once per update: the refresh timer, then each enabled system's
    // builder keeps or changes its reference.
    void SelectReferences(int solutionType, int level, int checkCount, const uint8_t* checkSats, double sum);
    // Candidate filters: each keeps the satellites that pass, or the whole
    // list when none does.
    int KeepRefAged(int n, uint8_t* list, int now, int seconds);
    int KeepElevation(int n, uint8_t* list, int degrees);
    int KeepSmallResidual(int n, uint8_t* list, int limit);
    int KeepConsistent(int n, uint8_t* list);
    int KeepSmallPhaseResidual(int n, uint8_t* list, double x);
    int KeepLowRate(int n, uint8_t* list) const;

protected:
    int32_t m_refTime = -1;                    // whole seconds of the last reference refresh

    // Ambiguity resolution and fix acceptance (engine/AmbResolution.cpp,
    // engine/FixValidation.cpp).
public:
    // Rows of an observation kind (2, 3 code; 5, 6, 14 carrier) this epoch.
    int CountRows(int kind) const;
    // Whether the ambiguity search is due at t with the interval (ms).
    bool IsSolveEpoch(double t, int intervalMs);
    // Too few carriers beyond one per system to trust a running filter.
    bool IsStreakShort() const;
    // Per-epoch counts over the builders' satellites: systems, codes and
    // carriers by frequency; the single-frequency majority flag.
    void ComputeSystemStats();
    // Fixed ambiguity counts after the rows: may move the solution type; 1,
    // 0 (a fix was given up) or -3 (too few rows, builders reset).
    int CheckAmbCounts(double t, int* nL1, int* nL2, int* nL5, int* nWide);
    // Integer search over the filter's float ambiguities; 1 with values
    // (one per ambiguity state, 1e99 unfixed), else a negative code.
    int ResolveAmbs(uint8_t modeFlag, uint8_t keepGlonass, uint8_t resolvable, double t, int* marks,
                    int* rotationCounter, AmbSearchResult* result, double* values);
    // The search mode of this epoch's type (0, 1, 2, 3, 11 or 13): which
    // kinds take part and whether fresh satellite corrections decide.
    int ChooseSearchMode(uint8_t resolvable, uint8_t spread, uint8_t modeFlag, int tracked, int wideCount,
                         int l1Flagged, int corrected) const;
    // Copies the eligible states that the mode takes into the filter's
    // search buffers (at most 40, at most maxNew not yet held as integers);
    // the list length, or -205/-206/-208/-209 when the geometry is too weak.
    int SelectSearchAmbs(double t, int mode, int first, int count, int l1Flagged, int maxNew, const char* eligible,
                         int* indices);
    // The search over the first n buffered states (q: their covariance),
    // cross-checked on the wide-lane subset where one can be formed; the
    // number of states to accept, 0 when none. full: whether the result
    // stands as a full set.
    int WideCompare(int mode, int n, CDMatrix* q, AmbSearchResult* result, int* marks, int* rotationCounter,
                    uint8_t* full);
    // The search report: a header, and with found > 0 one line per ambiguity.
    void PrintSearchReport(int found, int n, const StateDescriptor* entries, const double* floats,
                           const AmbSearchResult& result, const CDMatrix& q, const double* best);
    // Keeps the position that the searched integers of the list imply,
    // for the acceptance's carrier tests.
    void KeepFixCandidate(int n, const StateDescriptor* list, const double* floats, const double* best);
    // The ratio a Float or Fix epoch's search needs to stand on its own:
    // the ratio threshold setting, at least 2.0.
    double StandAloneRatio() const;
    // True when a satellite's new L1 integer with its wide-lane integer
    // implies an ionosphere that the baseline cannot have.
    bool IonoOfNewFixFails(const RtkSatState& s, const RtkSatState& ref, bool longBaseline, double ionoLimit) const;
    // The ionosphere (m) implied by a satellite's fixed pair; false without one.
    bool IonoOfNewFix(const RtkSatState& s, const RtkSatState& ref, double* iono) const;
    // Takes the searched integers into the satellites and sets the type.
    int AcceptAmbs(uint8_t stream, uint8_t tripleFlag, uint8_t longBaseline, int typeBefore, const double* values,
                   int* marks);

protected:
    int32_t m_solveEpochMs = 0;                // the last solve epoch taken by the 1.1 s rule
    int32_t m_lastSearchMs = 0;                // ms of week of the last integer search
    int32_t m_rotationCounter = 0;
    Vec3 m_fixCandidate;                       // the position the searched integers imply
    uint8_t m_fixCandidateValid = 0;
    int32_t m_ionoActivity = 0;                // ionosphere activity level 0..2 of the correction smoothing
    int32_t m_ionoTrendCounter = 0;            // steps of the activity level toward its next change

    // Code checks against the predicted ranges (engine/CodeRangeCheck.cpp)
    // and the result's ambiguity information (engine/ResultRecord.cpp).
public:
    // The codes of the listed satellites against their predicted ranges,
    // one clock per system: codes 6 m or more off are zeroed for the epoch;
    // the code residuals fill the context's quality list. Always 0.
    int CheckCodeRanges(int count, const uint8_t* sats);
    // Clock-only check of one frequency's codes (code 1, 2 or 5): count, or
    // 0 when the solution was too weak to judge.
    int SolveCodeCheck(int code, double limit, int count, const uint8_t* sats, const double* observed,
                       const double* computed);
    // The clock-only solve of the code checks over the
    // observations with a value: 1 when it can judge single observations,
    // 0 when too weak, -1 with nothing to solve.
    int SolveClockOnly(int count, const uint8_t* sats, const double* observed, const double* computed,
                       double limit, CCheckSolver& solver) const;
    // A clock column per system present (systems 0..4 in order) for each
    // observation with a value, -1 otherwise; the number of columns.
    int AssignSystemClocks(int count, const uint8_t* sats, const double* observed, int* columns) const;
    // The context's quality list from the listed satellites' code residuals.
    void FillQualityList(int count, const uint8_t* sats);
    // Epoch events of the per-satellite corrections; the number present.
    int RecordCorrectionEvents(double t, int count, const uint8_t* sats, const uint8_t* present,
                               const int16_t* valuesMm);
    // Ratio, search integer, carrier-row satellite lists and covariance of
    // the result record; the position sigma.
    double FillResultAmbInfo(tag_RtkResult& result);
    // The code solution's PDOP, and the settings value (setting 23) that the
    // result smoothing takes as its exponent.
    void SetCodePdop(double pdop) { m_pdop = pdop; }
    void SetResultSetting(tag_RtkResult& result, int value) const { result.smoothingExponent = value; }

protected:
    // The code solution's check of the second (kinds 2, 3) or third (kind
    // 1) frequency codes of its listed satellites; iono is the first code's
    // ionosphere (m) in list order.
    void CheckLaterCodes(int kind, bool noIono, int count, const uint8_t* listed, const double* iono);

    // GLONASS rows beside the other systems' (engine/EngineSystemRows.cpp)
    // and the filter's ionosphere estimates taken into the satellites
    // (engine/IonoSync.cpp).
public:
    // Wavelengths and ratios of one carrier plan (Hz, m).
    struct CarrierWaves {
        int32_t f1 = 0, f2 = 0, f3 = 0, fa = 0;
        double lambda1 = 0.0, lambda2 = 0.0, lambda3 = 0.0, lambdaW = 0.0, lambdaE = 0.0;
        double r12 = 0.0, r13 = 0.0, r1a3 = 0.0, ionoFactor = 0.0;
    };
    // false (waves cleared) without two distinct carriers.
    static bool CarrierWavesOf(int32_t f1, int32_t f2, int32_t f3, uint8_t ewPartner, CarrierWaves* waves);
    // The carrier plan of one satellite; false without one.
    bool SatCarrierWaves(int index, CarrierWaves* waves) const;
    // GLONASS rows: each satellite with its own carriers, no bridge and no
    // third frequency. 0, or -2 without a usable reference.
    int AddGlonassRows(uint8_t reserved, uint8_t largeIono, CSystemDDBuilder* builder, double t, double tropo);
    // With the ionosphere states on: each double-difference satellite's
    // filter ionosphere estimate at t (0 without a state); a large one keeps
    // the satellite out of the search.
    void SyncIonoStates(double t, CRtkKalman* filter);

protected:
    // The rows of one system against its reference; glonass chooses the
    // GLONASS variant.
    int FormSystemRows(bool glonass, uint8_t largeIono, CSystemDDBuilder* builder, double t, double tropo);

    // The code road's satellites in the double-difference builders
    // (engine/CodeSolution.cpp): a loaded satellite current at t is counted
    // for its system and registered with its system's builder, which keeps
    // the signal byte it came with; false when the builder did not take it.
public:
    bool SetSystemSatCount(RtkSatState* state, double t, uint8_t signal);
    // A builder that took satellites with this signal byte this epoch.
    bool AnyBuilderInState(int state) const;
    // Satellites of a system loaded by the last code epoch.
    int CodeSatCount(int system) const { return system >= 0 && system < kSystemCount ? m_codeSatCounts[system] : 0; }

    // Gates of the ambiguity search and acceptance (engine/AmbResolution.cpp).
private:
    // True when the state's satellite already holds the integer of the
    // state's kind as a fixed value.
    bool HoldsAmbInteger(const StateDescriptor& d);
    // Seconds since the float run began, and the limit of a float run.
    double FloatSeconds(double t) const;
    double FloatTimeLimit() const;
    // The rover position the new integers are tested at, and whether a
    // satellite's new integers leave carrier residuals within the limits.
    Vec3 AcceptPosition() const;
    bool NewFixFitsCarriers(const RtkSatState& s, const RtkSatState& ref, const Vec3& at, double iono, bool withWide,
                            double l1Limit, double wideLimit) const;

    // The code solution's start position (engine/CodeSolution.cpp): its
    // distance from the earth's centre, whole metres, kept with each check.
public:
    int32_t GetCodeStartNormM() const { return m_codeStartNormM; }

private:
    int32_t m_codeStartNormM = 0;

    // The epoch solve's code position and the pseudo-observations of the
    // Kalman update (engine/EpochSolve.cpp, engine/KalmanUpdate.cpp).
public:
    // The code residual check from the step position without ionosphere,
    // leaving the satellites' modelled ranges as they were: its redundancy,
    // the checked position and its rms.
    int CheckCodePosition(bool thirdFrequency, Vec3& position, double& rms);
    void StartAtCodePosition(const Vec3& code);
    // The known-base test of a rover position; it may switch the known
    // base off.
    void TestKnownBase(const Vec3& rover);
    // The correction the next Kalman start adds to its baseline.
    Vec3 GetRtdOffset() const { return m_rtdOffset; }
    // The known baseline length as a linearised constraint at the rover
    // position: unit vector, length misclosure and weight, all 0 when the
    // rover lies 3 m or more off the length or the vector cannot be
    // normalised on it.
    void ApplyStoredLength(const Vec3& position, const Vec3& base);
    Vec3 GetLengthUnit() const { return m_lengthUnit; }
    double GetLengthMisclosure() const { return m_lengthMisclosure; }
    double GetLengthWeight() const { return m_lengthWeight; }

protected:
    Vec3 m_lengthUnit;
    double m_lengthMisclosure = 0.0;
    double m_lengthWeight = 0.0;
};

}  // namespace kinra
