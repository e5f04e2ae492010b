// The kinematic baseline driver: one baseline's run through the kinematic
// solver library. In RTK replay the base and rover files are read epoch by
// epoch and fed to the library as the receiver's raw messages (base epochs,
// rover epochs with their single point solution, the broadcast ephemerides
// as they come due, the carrier plan); whenever the library has a complete
// epoch its epoch step runs and the solution becomes one epoch of the
// baseline's trajectory. In post-processing the start file is a
// single-difference file whose recorded messages are replayed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Basaltdll.h"
#include "Kinradll.h"
#include "core/Coordinates.h"
#include "model/KinematicEpochSolution.h"
#include "obsio/EpochMessages.h"
#include "obsio/MsgRecorder.h"
#include "processing/BaseInterpolation.h"
#include "processing/KinraWrapper.h"

class CBaseline;
class CBlProcessConfig;
class CEpoch;
class CObsFile;
class CVestrelDoc;
class LineFileWatch;
class StaticSolverPort;

// The driver's result of one epoch (1224 bytes); also the result argument
// of the library's post-processing epoch call, which leaves it as it is.
struct __RTK_RESULT {
    uint8_t solutionType;      // 0: solver codes (1 Single, 2 Diff, 4 Fix, 5 Float ...); 0 none
    uint8_t satCount;          // 1
    uint8_t entryCount;        // 2: satellites listed at 124
    uint8_t reserved3;
    uint8_t stepSatCount;      // 4: the step record's satellite count
    uint8_t reserved5[3];
    double timeS;              // 8: GPS second of week
    uint8_t reserved16[8];
    double positionM[3];       // 24: ECEF
    double pdopWide;           // 48
    uint8_t reserved56[4];
    float singlePrecisionM;    // 60: precision of a single point solution
    float precisionM;          // 64: s
    float precision2M;         // 68: s again
    float pdop;                // 72
    float values[12];          // 76: position and velocity covariances (m^2, m^2/s^2)
    uint8_t satIndex[40];      // 124
    uint8_t reserved164[24];
    uint8_t carrier1[40];      // 188: satellites used on the first carrier
    uint8_t reserved228[24];
    uint8_t carrier2[40];      // 252
    uint8_t reserved292[24];
    uint8_t carrier3[40];      // 316
    uint8_t reserved356[28];
    double velocity[3];        // 384: ECEF, m/s
    uint8_t reserved408[816];
};
static_assert(sizeof(__RTK_RESULT) == 1224);
static_assert(offsetof(__RTK_RESULT, timeS) == 8);
static_assert(offsetof(__RTK_RESULT, positionM) == 24);
static_assert(offsetof(__RTK_RESULT, singlePrecisionM) == 60);
static_assert(offsetof(__RTK_RESULT, pdop) == 72);
static_assert(offsetof(__RTK_RESULT, satIndex) == 124);
static_assert(offsetof(__RTK_RESULT, carrier1) == 188);
static_assert(offsetof(__RTK_RESULT, carrier2) == 252);
static_assert(offsetof(__RTK_RESULT, carrier3) == 316);
static_assert(offsetof(__RTK_RESULT, velocity) == 384);

// A Fix whose horizontal precision exceeds this (m) is kept as Float.
inline constexpr double kFixPrecisionLimitM = 0.1;
// The library's log text of one call.
inline constexpr int kKinraLogSize = 80960;

// The horizontal precision of a solution of precision s (m): s in both
// horizontal axes, scaled to the 68 % circle, formed in single precision
// as the library's own figures are.
double HorizontalPrecision(float s);
// How long (s) around its reference time a broadcast record of the
// satellite's system is sent: 2 h for GPS and QZSS (their records stay
// valid that long), 1 h for BDS, Galileo and every other system.
double EphemerisWindowS(int satIndex);

class WOnTheFly {
public:
    // The settings and the static solver (for the rover's single point
    // positions) outlive the run.
    WOnTheFly(const CBlProcessConfig& settings, StaticSolverPort& positioning);
    virtual ~WOnTheFly();
    WOnTheFly(const WOnTheFly&) = delete;
    WOnTheFly& operator=(const WOnTheFly&) = delete;

    void SetContext(tagSOLVEINFO* info, CVestrelDoc* doc);
    // 0 when the library object cannot be made, else 1; failures and a
    // cancel are reported to the progress window, never thrown.
    int Run(CBaseline& line);
    // `files` noted the baseline's files when the run began.
    bool RunRtk(CBaseline& line, const LineFileWatch& files);
    bool RunPpk(CBaseline& line, const LineFileWatch& files);

    // The library's solution of the epoch (its result record, filled by the
    // epoch step) with the step record's velocity.
    static void ConvertStepResult(const tag_StepModel& step, const tag_RtkResult& solved, __RTK_RESULT& out);
    // The rover's single point solution as the epoch's result (type 1).
    static void FillFromSinglePoint(const tag_SinglePosition& single, __RTK_RESULT& out);
    // The epoch solution handed to the baseline: the Fix rule applied, the
    // position made geodetic, the satellites' signal, elevation and azimuth
    // taken from the rover's epoch message.
    static void BuildSolution(const __RTK_RESULT& result, const __M919MesTotal& rover, KinematicEpochSolution& out);
    void StoreResult(CBaseline& line, const __RTK_RESULT& result, const __M919MesTotal& rover);

    // The broadcast records of the file's used systems, kept until sent.
    void CollectEphemerides(CObsFile& file);
    void ClearEphemerides();
    // Offers the records that have come due to the library: at the first
    // rover epoch, then at most once per 60 s of data.
    void SendDueEphemerides(tag_StepModel* step, int week, double secondOfWeek, const tag_StaticEpoch& rover);
    size_t PendingEphemerides() const { return m_ephemerides.size(); }
    size_t PendingGloEphemerides() const { return m_gloEphemerides.size(); }
    // The library object's side of the run (tests offer it messages).
    CKinraWrapper& Wrapper() { return m_wrapper; }

    // Leaves the state in the record, sends the message, then throws the
    // user's cancel (int 30001) when the cancel word was set.
    void PostState(int state, int code, intptr_t lParam);

private:
    void PostText(int state, const char* text);
    void OpenRecorder(CBaseline& line);
    // Encodes nothing; offers one framed message and records it.
    void Feed(tag_StepModel* step, uint8_t* frame, int length);
    // The base epoch goes at the time of the rover epoch it serves.
    void SendBaseEpoch(CBaseline& line, const tag_StaticEpoch& base, double roverSecondOfWeek);
    // The base epoch at the rover epoch's time, laid between the base
    // epochs before and after it (BaseInterpolation); false, with nothing
    // sent, where they cannot give it.
    bool SendBaseEpochBetween(CBaseline& line, const tag_StaticEpoch& before, const tag_StaticEpoch& after,
                              const tag_StaticEpoch& rover);
    // A base epoch positioned and steered to its own time for laying
    // between, kept until newer ones take its place; null when it has no
    // single point. The epochs of `keep` (ms) keep their places.
    const tag_StaticEpoch* PrepareBaseEpoch(CObsFile& base, const tag_StaticEpoch& epoch,
                                            const std::vector<int64_t>& keep = {});
    // Says in the run's output which satellites a span left out, and why,
    // where a receiver's mark or the satellite's own carriers or codes tell.
    void ReportSpanVerdicts(const BaseSpanCheck& check, const tag_StaticEpoch& before, const tag_StaticEpoch& after);
    // Takes the satellites whose values the last span showed damaged at its
    // end out of that epoch, saying so in the run's output.
    void LeaveOutDamaged(tag_StaticEpoch& epoch);
    void SendRoverEpoch(CBaseline& line, const tag_StaticEpoch& rover);
    // A fix of the epoch whose base data carry errors (m_baseErrors) that
    // its geometry turns into too much error in position is reported Float.
    void WeighBaseErrors(const tag_StaticEpoch& rover);
    // The errors (m_baseErrors) of base data `base` older than the rover's
    // epoch, from how the satellites drifted over the last span judged.
    void WeighAgedBase(const tag_StaticEpoch& base, const tag_StaticEpoch& rover);
    void SendCarrierPlan(tag_StepModel* step);
    // False when a file of the line could not be read or changed while the
    // run read it: each such file is named, that alone, and the run
    // refuses the line. Otherwise false, with the warning, when too few
    // epochs were solved.
    bool Finish(CBaseline& line, const LineFileWatch& files, uint64_t startTick);
    // The library's log text is only asked for when the message copy keeps
    // it: formatting it otherwise costs a good share of a run for nothing.
    char* KeptLog();
    int KeptLogSize() const { return m_recording ? kKinraLogSize : 0; }

    const CBlProcessConfig& m_settings;
    StaticSolverPort& m_positioning;
    // The single points of the base epochs laid between: they run ahead of
    // the rover's epochs, whose single points smooth the ionosphere over
    // time in m_positioning, so they take a solver of their own.
    std::unique_ptr<StaticSolverPort> m_lookahead;
    tagSOLVEINFO* m_info = nullptr;
    CVestrelDoc* m_doc = nullptr;
    CKinraWrapper m_wrapper;
    XYZ m_basePosition;
    std::vector<tag_ServerEphemeris> m_ephemerides;
    std::vector<tag_TeshGloEphemeris> m_gloEphemerides;
    CMsgRecorder m_recorder;
    bool m_recording = false;

    // Work buffers of the whole run, cleared per epoch.
    std::unique_ptr<CEpoch> m_baseEpoch;
    std::unique_ptr<CEpoch> m_roverEpoch;
    std::unique_ptr<__M918MesTotal> m_m918;
    std::unique_ptr<__M919MesTotal> m_m919;
    std::unique_ptr<tag_SinglePosition> m_single;
    // The base epochs prepared for laying: a span's two, the one before it
    // and the one after it, and the one the walk leaves behind.
    struct PreparedBase {
        std::unique_ptr<CEpoch> epoch;
        int64_t ms = -1;
        bool positioned = false;
        std::vector<int> damaged;   // satellites taken out for a damaged value
    };
    static constexpr int kPreparedBases = 5;
    PreparedBase m_prepared[kPreparedBases];
    std::unique_ptr<CEpoch> m_between;
    // The span judged last (by its two epochs' times), and the base epoch
    // before it.
    BaseSpanCheck m_spanCheck;
    int64_t m_checkedStartMs = -1;
    int64_t m_checkedEndMs = -1;
    int64_t m_earlierMs = -1;
    std::vector<int> m_damagedAtEnd;   // satellites whose value the last span's end epoch holds damaged
    // The base epochs of the last minute, one a second at most: the side
    // before a span whose base epochs before it came at the rover's own
    // times (a gap in a 1 s base, a base kept at random) is judged from
    // there. Oldest first.
    static constexpr int kBaseHistory = 64;
    struct RecentBase {
        int64_t ms = -1;
        std::unique_ptr<CEpoch> epoch;
    };
    std::vector<RecentBase> m_recentBases;
    void KeepRecentBase(const tag_StaticEpoch& epoch);
    // The kept base epoch that best serves as the side before a span from
    // beforeMs to afterMs: the newest one a span's length or more before
    // it, else the oldest one; null where none lies within a laid span.
    const tag_StaticEpoch* RecentBaseBefore(int64_t beforeMs, int64_t afterMs) const;
    // The error (m) of the base data the epoch under way stands on, by
    // satellite; none for base data of the epoch's own time.
    std::vector<std::pair<int, double>> m_baseErrors;
    std::vector<uint8_t> m_frame;
    std::vector<char> m_log;
    __RTK_RESULT m_result{};
    XYZ m_baseApprox;
    XYZ m_roverApprox;
    int64_t m_lastBaseMs = -1;
    int64_t m_lastRoverMs = -1;
    int m_lastEphWeek = 1356;
    double m_lastEphSecond = -3600.0;
    int m_processed = 0;
};
