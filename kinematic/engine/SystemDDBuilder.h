// The double-difference builder of one satellite system: its satellites,
// reference satellite and the row tables of the current epoch, turned into
// Kalman design rows and fed to the filter.
#pragma once

#include <cstdint>

struct tag_RtkResult;

namespace kinra {

class CDVector;
class CRtkContext;
class CRtkEngine;
class CRtkKalman;
struct RtkSatState;

// What the double-difference rows remember of a satellite between epochs
// beside its satellite state.
struct RtkSatRowState {
    uint8_t fixSuspect[2] = {};    // first frequency, wide lane
    int32_t lastRowMs[2] = {};     // last first- and second-frequency carrier rows, ms of week
    int32_t gloChannelDiff = 0;    // GLONASS channel minus the reference's
    double floatN1 = 0.0;          // cycles, the last float first-frequency ambiguity
    uint8_t ionoVariationMm = 0;   // the satellite's ionosphere variation
    int32_t refTimeS = -600;       // whole seconds of week when it last became a reference; -600 long ago
};

class CSystemDDBuilder {
public:
    static constexpr int kRowCounts = 10;
    static constexpr int kSatArrays = 8;
    static constexpr int kTypeArrays = 4;
    static constexpr int kValueArrays = 8;
    // A satellite's log line: the text operations never write past this
    // many bytes (terminating zero included).
    static constexpr int kTextCapacity = 512;
    static constexpr uint8_t kNoType = 255;

    // Binds the builder to its engine and to caller-owned buffers: a list
    // of capacity ints, 8 x capacity satellite bytes, 4 x capacity type
    // bytes and 8 x capacity doubles. A null buffer leaves its arrays null.
    void Setup(int system, CRtkEngine* engine, int capacity, int32_t* listBuffer,
               uint8_t* satBytes, uint8_t* typeBytes, double* values);
    // Empties the satellite list and drops the reference satellite.
    void ClearSats();

    int GetSystem() const { return m_system; }
    int GetRefIndex() const { return m_ref; }
    void SetRefIndex(int ref) { m_ref = ref; }
    int GetValue184() const { return m_l1Shortage; }
    int GetValue188() const { return m_dualShortage; }
    int GetEpochCount(int i) const { return i >= 0 && i < 6 ? m_epochCounts[i] : 0; }
    int GetFixedRowCount(int i) const { return i >= 0 && i < 4 ? m_fixedRows[i] : 0; }
    uint8_t GetIonoFlag() const { return m_ionoFlag; }
    int GetKinematicCount() const { return m_kinematicCount; }

    // The signal byte (1 the rover's own code, 3 differential code) that
    // came with the satellites registered last; 0 before any this epoch.
    int GetSignalState() const { return m_signalState; }
    void SetSignalState(int state) { m_signalState = state; }

    // Satellite list.
    int GetSatCount() const { return m_count; }
    int GetSatAt(int i) const;
    void AddSat(int sat);
    void AddSatState(const RtkSatState* state);
    void RemoveSatAt(int i);
    int IndexOfSat(int sat, int n) const;
    static int FindInList(int sat, int n, const uint8_t* list);

    // Epoch start: the troposphere and ionosphere switches and the filter's
    // kinematic count; clears the row counts and fixed-row counters.
    void BeginEpoch(uint8_t tropo, uint8_t iono, int kinCount);

    // Rows. Tables: 0 (and 9) L1 code, 1 L2 code, 2 (and 10) L1 carrier,
    // 3 L2 carrier, 6 ionosphere, 7 extra wide lane, 8 (counted also as 4)
    // third carrier, 20 and 21 counted only. The caller passes the table's
    // count as pos and then raises it (IncrementRowCount).
    void StoreRow(int table, int pos, double value, uint8_t type, int sat);
    int GetRowCount(int table) const;
    void IncrementRowCount(int table);
    void AddFixedRow(int counter) { if (counter >= 0 && counter < 4) ++m_fixedRows[counter]; }
    // Design row of a stored row; the number of columns written (0 when
    // the satellite has no state).
    int GetRow(int table, int kinCount, int biasSize, int biasIndex, int tropIndex, int pos, int* sat,
               uint8_t* type, double* z, double* w, int idx[], double coef[]) const;
    // Feeds all rows to the filter; false when any table's update failed.
    bool UpdateKalman(CRtkEngine* engine, CRtkKalman* filter, int tropIndex, int firstAmb, int stateCount,
                      const CDVector& xRef, double* sumR, int* rows) const;

    // Per-epoch satellite statistics and the shortage counters; the number
    // of present satellites of the system.
    int CollectSatStats(CRtkEngine* engine, double t, int system);
    // Drops satellites that are no longer present; counts the fixed ones.
    int PruneAndCountFixed(int ignored, int type);
    // Appends the satellites of this epoch's carrier rows of a kind (5
    // first, 6 second, 14 third frequency) to the result's lists.
    void ExportUsedSats(tag_RtkResult& result, int type) const;

    // Text columns of a satellite's log line (text of kTextCapacity bytes
    // or null). Labels 0..9: F1 I1 F2 I2 F5 I5 Ex R1 R2 LW.
    static void AppendObsText(char* text, int label, int ambIndex, const CRtkKalman* filter, int mark,
                              double value, double value2);
    static void AppendMark(char* text, const char* label, double value);

    // Double differences of a satellite against the reference (systems
    // other than GLONASS): codes in metres, carriers in cycles. 1 carriers
    // on both frequencies with unchanged locks, 2 a lock changed, 3 one
    // frequency only, 0 no carrier, -1 no reference state.
    int DiffWithRef3(int ignored, CRtkEngine* engine, RtkSatState* sat, double* dP1, double* dP2, double* dP3,
                     double* dL1, double* dL2, double* dL3) const;
    // GLONASS: the first two frequencies only; a carrier needs the
    // reference's code too, the codes lose the pair's code-bias difference
    // and the channel difference is kept for the carrier rows (both 0 with
    // reset). A lost carrier keeps the fixed flags.
    int DiffWithRef(const CRtkContext* context, uint8_t reset, CRtkEngine* engine, RtkSatState* sat, double* dP1,
                    double* dP2, double* dL1, double* dL2) const;
    // Code rows; 1 stored, 0 refused. resid = the row's residual less e0.
    int CodeRowL1(char* text, CRtkKalman* filter, RtkSatState* sat, double t, double dP1, double rho, double e0,
                  double iono, double limit, double* resid);
    int CodeRowL2(char* text, CRtkKalman* filter, RtkSatState* sat, double t, double dP2, double rho, double e0,
                  double iono, double limit, double* resid);
    // Carrier rows: 1 the satellite may go on, 0 or 255 failed.
    int CarrierRowL1(char* text, uint8_t allowFix, CRtkKalman* filter, RtkSatState* sat, double limit, double t,
                     double ignored, double dL1, double lambda1, double rho, double e0, int ionoIdx, double iono,
                     int mark);
    int CarrierRowL2(char* text, uint8_t allowFix, CRtkKalman* filter, RtkSatState* sat, double limit, double t,
                     double ignored, double dL2, double lambda2, double rho, double e0, int ionoIdx, double iono,
                     int mark);
    // GLONASS variants: the ionosphere enters with the opposite sign, no
    // rounding mark, and a failed new state returns 0.
    int CarrierRowL1Glo(char* text, uint8_t allowFix, CRtkKalman* filter, RtkSatState* sat, double limit, double t,
                        double ignored, double dL1, double lambda1, double rho, double e0, int ionoIdx, double iono,
                        int mark);
    int CarrierRowL2Glo(char* text, uint8_t allowFix, CRtkKalman* filter, RtkSatState* sat, double limit, double t,
                        double ignored, double dL2, double lambda2, double rho, double e0, int ionoIdx, double iono,
                        int mark);
    // First carrier through the ionosphere-free combination on a fixed
    // wide lane (type 25).
    int CarrierRowL1WL(char* text, CRtkKalman* filter, RtkSatState* sat, double limit, double t, double ignored,
                       double dL1, double dL2, int f1, int f2, double rho, double e0, int mark);
    // First code row against the range alone (table 9).
    int CodeRowL1Single(char* text, CRtkKalman* filter, RtkSatState* sat, double ignored1, double ignored2,
                        double dP1, double rho, double ignored3, double ignored4, double limit, double* resid);
    // The satellite's own code and carrier pairs; -2 when the first two
    // codes lie more than 75 m apart (both pairs refused).
    int TakeUndifferenced(int ignored1, int ignored2, RtkSatState* sat, double* p1, double* p2, double* p3,
                          double* l1, double* l2, double* l3) const;
    // Processing mode 4: carriers rounded to the nearest whole cycle
    // instead of ambiguity states.
    int RoundedRows(uint8_t useIono, char* text, CRtkKalman* filter, RtkSatState* sat, double ignored, double dP1,
                    double dL1, int f1, double dP2, double dL2, int f2, double rho, int mark);
    int CarrierRowL5(char* text, CRtkKalman* filter, RtkSatState* sat, double limit, double ignored, double dL3,
                     double lambda3, double rho, double e0, double iono);
    int CarrierRowL5WL(char* text, CRtkKalman* filter, RtkSatState* sat, double limit, double ignored, double dL3,
                       double lambda3, double rho, double e0, double iono);
    int ExtraWideRow(char* text, int solutionType, CRtkKalman* filter, RtkSatState* sat, double ignored,
                     double lambdaE, double dLE, double rho, double e0, double iono);
    // Reference checks: 0 keep, 10 weak (change when possible), other
    // positive values change, -1 the reference has no state.
    int CheckReference(CRtkEngine* engine, int solutionType, int hint, int n, const uint8_t* list, double x);
    int CheckReferenceL1(CRtkEngine* engine, int l1Only, int solutionType, int hint, int n, const uint8_t* list);
    // Reference candidates among the builder's satellites, narrowed to the
    // fixed or fast-fixed ones when there are any; their number.
    int ListCandidates(uint8_t dual, CRtkEngine* engine, int solutionType, int count, uint8_t* out) const;
    // The GLONASS satellite of the smallest channel magnitude (first on
    // ties), or the first one without byChannel; -1 for none.
    static int PickGloRef(const CRtkContext* context, uint8_t byChannel, int n, const uint8_t* list);
    // Reference choice of systems 0-3 (dual and single frequency) and of
    // GLONASS (the smallest channel preferred): the reference index, 0 or
    // -1 without one. force asks for a new reference where one is better.
    int ChooseReference(CRtkContext* context, CRtkEngine* engine, int solutionType, int status, int n,
                        uint8_t force, const uint8_t* list);
    int ChooseReferenceL1(CRtkContext* context, CRtkEngine* engine, int solutionType, int status, int n,
                          uint8_t force, const uint8_t* list);
    int ChooseGloReference(CRtkContext* context, CRtkEngine* engine, int solutionType, bool dual);
    // Satellites of the builder with both first carriers usable.
    int CountBothFrequencies(CRtkEngine* engine) const;
    // Re-bases the fixed integers of the builder's satellites on the new
    // reference.
    void OnRefChanged(CRtkEngine* engine);
    // Moves the fast-fix values (whole cycles) of a satellite and its
    // reference into the satellite's double-difference integers.
    static void TakeFastFixValues(const CRtkEngine* engine, const RtkSatState* ref, RtkSatState* sat);

    // Ionosphere pseudo-observation; the satellite's ionosphere state
    // position, or -1.
    int IonoRow(uint8_t constrained, CRtkKalman* filter, int count, RtkSatState* sat, double t, double value,
                double* est, double* sigma);

private:
    static int CountSlot(int table);
    static int SatArrayOf(int table);
    static int TypeArrayOf(int table);
    void AddRow(int table, double value, uint8_t type, int sat);
    RtkSatRowState& RowState(const RtkSatState* sat) const;
    int Choose(CRtkContext* context, CRtkEngine* engine, int solutionType, int status, int n, uint8_t force,
               const uint8_t* list, bool dual);
    // The picked satellite becomes the reference (out of the list, the
    // system's filter states dropped): its index, 0 when it is not one of
    // the builder's, -1 without a state.
    int TakeNewReference(CRtkContext* context, CRtkEngine* engine, int pick, bool dual);
    // No reference could be found: the system's fixes go.
    void DropSystemFixes(CRtkEngine* engine, RtkSatState* old, bool dual);
    // The first steps of both reference checks: a result, or -2 with the
    // reference's state to go on with.
    int CheckRefPresence(CRtkEngine* engine, int hint, RtkSatState** refOut);
    // The fixed first-carrier row; false (both fixes dropped) when the
    // fixed value no longer fits.
    bool FixedRowL1(char* text, CRtkKalman* filter, RtkSatState* sat, double u, double lambda, double e0,
                    double limit, uint8_t type, int mark);
    // The second-carrier row on a fixed wide lane; false (the wide-lane
    // fix dropped, v restored) when the fixed value no longer fits.
    bool FixedRowL2(char* text, CRtkKalman* filter, RtkSatState* sat, double& v, double lambda2, double e0,
                    double limit, int mark, bool otherSystems);
    // The float-ambiguity rule shared by the carrier rows; see DDRows.cpp.
    struct FloatRow;
    FloatRow SecondFloatRow(const RtkSatState* sat, double v, double lambda2) const;
    int ApplyFloatRule(const FloatRow& row, char* text, CRtkKalman* filter, RtkSatState* sat, double t,
                       double limit, double e0, int ionoIdx, int mark, double* value);

    CRtkEngine* m_engine = nullptr;
    int32_t m_capacity = 0;
    int32_t m_rowCount[kRowCounts] = {};
    double m_factor = 1.0;
    uint8_t* m_satArray[kSatArrays] = {};
    uint8_t* m_typeArray[kTypeArrays] = {};
    double* m_valueArray[kValueArrays] = {};
    int32_t m_system = 0;
    int32_t m_count = 0;
    int32_t m_signalState = 0;         // signal byte of the satellites loaded last
    int32_t* m_sats = nullptr;
    int32_t m_ref = -1;                // -1 none, 0 to be chosen, else the index
    int32_t m_epochCounts[6] = {};
    int32_t m_l1Shortage = 0;
    int32_t m_dualShortage = 0;
    uint8_t m_tropoFlag = 0;
    uint8_t m_ionoFlag = 0;
    int32_t m_kinematicCount = 0;
    int32_t m_fixedRows[4] = {};
};

}  // namespace kinra
