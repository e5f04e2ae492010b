#include "processing/KinematicDriver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/Gga.h"
#include "core/Satellites.h"
#include "model/Baseline.h"
#include "model/KinematicContext.h"
#include "model/VestrelConfig.h"
#include "model/Epoch.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileServices.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "processing/BaseErrorAtFix.h"
#include "processing/BlProcessConfig.h"
#include "processing/KinematicEpochBodies.h"
#include "processing/LineFileWatch.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"

namespace {

constexpr const char* kLoading = "载入基线处理数据...";
constexpr const char* kTooShort = "Time span is not enough!";

constexpr int kModePostProcessing = 1;
constexpr int kModeRtkReplay = 2;

constexpr uint8_t kSolutionTypeFix = 4;
constexpr uint8_t kSolutionTypeFloat = 5;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// The most error (m, one sigma, 3D) the base data may bring into a fix. On
// the shared data sets a fix stood within 30 mm of its truth wherever the
// laying's error in its geometry stayed within 14 mm (the 1.2 m pair's
// base every 60 s, GPS alone, had fixes 33.8 mm off at 14.3 mm); 13.5 mm
// keeps a margin.
constexpr double kBaseErrorAtFixLimitM = 0.0135;
// The error a span's base data show (the misfit of laying at a real base
// epoch) holds that epoch's own wander over a second or two: its carriers'
// noise and multipath and the satellites' clocks, which base data of the
// rover's own time carry as well. Over short spans it is most of what
// shows, and the laying adds little to it: the car over a base every 10
// and 15 s showed 12 to 20 mm in its geometry at fixes within 23 and 29 mm
// of its whole base's. The limit grows as the span shortens below this
// (s), where that wander outweighs what the laying adds.
constexpr double kBaseNoiseFadesSpanS = 30.0;

// The longest span (s) judged against a side of kept base epochs where
// the span before it was not judged or is shorter: a gap in a base of a
// second or a few, a base kept at random.
constexpr double kRecentSideLongestSpanS = 20.0;

constexpr int kMsgEphemeris = 71;
constexpr int kMsgGloEphemeris = 723;
constexpr int kMsgBase = 918;
constexpr int kMsgRover = 919;
constexpr int kEphemerisFrame = kEphemerisFrameLength;
constexpr int kGloEphemerisFrame = kGloEphemerisFrameLength;
constexpr int kFrameBuffer = 16384;
constexpr int kEphemerisLogSize = 81920;

constexpr int kWeekS = 604800;
// Ephemerides are offered at most once per this much data (s).
constexpr double kEphemerisOfferS = 60.0;
// The start of the offer clock: the first rover epoch always offers.
constexpr int kFirstOfferWeek = 1356;
constexpr double kFirstOfferSecond = -3600.0;
constexpr double kGloWindowS = 3600.0;

constexpr int kFirstKinematicSat = 1;
constexpr int kLastKinematicSat = 203;
constexpr int16_t kNoResidual = -32768;
// Receivers whose station code lies here are treated as long-baseline ones.
constexpr int kLongCodeFirst = 7000;
constexpr int kLongCodeLast = 7999;
constexpr int kLongBaselineFlag = 3;

// The library's setting that limits the PDOP of every code position it
// solves (10 unless changed).
constexpr int kSettingPdopLimit = 10;

// Byte offset of the base position the driver adds to a rover epoch body.
constexpr size_t kM919BasePositionAt = 8512;

// The satellites whose carriers the run's log shows, with their labels.
struct FreqLine {
    unsigned char sat;
    const char* format;
};
constexpr FreqLine kFreqLines[] = {
    {1, "GPS RERQ:%d  ,%d  ,%d  ,\n"},   {141, "BD2 RERQ:%d  ,%d  ,%d  ,\n"},
    {159, "BD3 RERQ:%d  ,%d  ,%d  ,\n"}, {71, "GAL RERQ:%d  ,%d  ,%d  ,\n"},
    {131, "QZS RERQ:%d  ,%d  ,%d  ,\n"},
};

int64_t EpochMs(const tag_StaticEpoch& e) {
    return static_cast<int64_t>(std::llround((static_cast<double>(e.gpsWeek) * kWeekS + e.secondOfWeek) * 1000.0));
}

bool InEpoch(const tag_StaticEpoch& e, int sat) {
    const int n = std::clamp(e.satCount, 0, 60);
    for (int i = 0; i < n; ++i)
        if (e.satIndex[i] == sat) return true;
    return false;
}

// "hh:mm:ss.sss", GPS time of the day.
std::string GpsClockText(double secondOfWeek) {
    const double day = std::fmod(secondOfWeek, 86400.0);
    const int whole = static_cast<int>(day);
    return platform::Format("%02d:%02d:%06.3f", whole / 3600, whole / 60 % 60, day - whole / 60 * 60);
}

// A solved position: finite and not the unset origin, which the library
// itself treats as no result.
bool IsPosition(const double p[3]) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    return p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 1e-20;
}

template <class T>
T StepAt(const tag_StepModel& step, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&step) + offset, sizeof v);
    return v;
}

// The carriers' log lines of the run.
std::string FreqText(CKinraWrapper& wrapper) {
    std::string text;
    for (const FreqLine& line : kFreqLines) {
        int f[3] = {};
        wrapper.GetBaselineFreq(line.sat, f);
        text += platform::Format(line.format, f[0], f[1], f[2]);
    }
    return text;
}

// The processing settings as the observation file's positioning run takes them.
class SettingsForPositioning : public SolveSettings {
public:
    explicit SettingsForPositioning(const CBlProcessConfig& settings) : m_settings(settings) {}
    void FillSolveInfo(tagSOLVEINFO* info, int kind) const override { m_settings.FillSolveInfo(*info, kind == 1); }

private:
    const CBlProcessConfig& m_settings;
};

// The rover's positioning run ends on every way out of the replay, a
// cancel included: the program's static solver serves the next line.
class PositioningRun {
public:
    PositioningRun(CObsFile& file, StaticSolverPort& solver) : m_file(file), m_solver(solver) {}
    ~PositioningRun() { m_file.CloseSolverRun(&m_solver); }
    PositioningRun(const PositioningRun&) = delete;
    PositioningRun& operator=(const PositioningRun&) = delete;

private:
    CObsFile& m_file;
    StaticSolverPort& m_solver;
};

}  // namespace

double HorizontalPrecision(float s) {
    const float sum = s * s + s * s;
    const float root = std::sqrt(sum);
    return static_cast<double>(root) * 0.68;
}

// The cofactor of the horizontal position of a single point solution: its
// cofactors are earth-centred, the horizontal plane is the local one.
double HorizontalCofactor(const tag_SinglePosition& o) {
    const double q[3][3] = {{o.qXX, o.qXY, o.qXZ}, {o.qXY, o.qYY, o.qYZ}, {o.qXZ, o.qYZ, o.qZZ}};
    const BLH p(XYZ(o.xyzM[0], o.xyzM[1], o.xyzM[2]));
    const double east[3] = {-std::sin(p.L), std::cos(p.L), 0.0};
    const double north[3] = {-std::sin(p.B) * std::cos(p.L), -std::sin(p.B) * std::sin(p.L), std::cos(p.B)};
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) sum += east[i] * q[i][j] * east[j] + north[i] * q[i][j] * north[j];
    return sum;
}

double EphemerisWindowS(int satIndex) {
    const int system = GetSatSystem(satIndex);
    if (system == kSysGps) return 7200.0;
    // QZSS records follow the GPS rules.
    if (satIndex >= 131 && satIndex <= 140) return 7200.0;
    return 3600.0;
}

WOnTheFly::WOnTheFly(const CBlProcessConfig& settings, StaticSolverPort& positioning)
    : m_settings(settings),
      m_positioning(positioning),
      m_lookahead(std::make_unique<CStaticSolverWrapper>()),
      m_baseEpoch(std::make_unique<CEpoch>()),
      m_roverEpoch(std::make_unique<CEpoch>()),
      m_m918(std::make_unique<__M918MesTotal>()),
      m_m919(std::make_unique<__M919MesTotal>()),
      m_single(std::make_unique<tag_SinglePosition>()),
      m_between(std::make_unique<CEpoch>()),
      m_frame(kFrameBuffer),
      m_log(kKinraLogSize) {
    for (PreparedBase& slot : m_prepared) slot.epoch = std::make_unique<CEpoch>();
}

WOnTheFly::~WOnTheFly() {
    ClearEphemerides();
    m_recorder.Close();
}

void WOnTheFly::SetContext(tagSOLVEINFO* info, CVestrelDoc* doc) {
    m_info = info;
    m_doc = doc;
}

void WOnTheFly::PostState(int state, int code, intptr_t lParam) {
    m_info->statusWord = state;
    SendSolverNotify(*m_info, code, lParam);
    // The dialog sets the word from its own thread.
    if (std::atomic_ref<int32_t>(m_info->cancelWord).load()) throw kThrowUserCancel;
}

void WOnTheFly::PostText(int state, const char* text) { PostState(state, kNotifyText, reinterpret_cast<intptr_t>(text)); }

int WOnTheFly::Run(CBaseline& line) {
    m_info->longBaselineFlag = 0;
    for (const tag_SolveStation* s : {&m_info->base, &m_info->rover})
        if (s->receiverCode >= kLongCodeFirst && s->receiverCode <= kLongCodeLast)
            m_info->longBaselineFlag = kLongBaselineFlag;
    const LineFileWatch files(line);
    try {
        PostState(kStateRunStarted, kNotifyRunStart, 0);
        if (!m_wrapper.Create(m_info)) return 0;
        if (m_info->processingKind == kModeRtkReplay)
            RunRtk(line, files);
        else if (m_info->processingKind == kModePostProcessing)
            RunPpk(line, files);
        m_wrapper.Release();
    } catch (int code) {
        if (code == kThrowUserCancel) {
            // The stop cuts the walk short, but a file that cannot be read
            // is still why the baseline gets no new solution: named, and
            // the epochs solved before the stop do not replace the line's.
            files.RefuseIfUnreadable(line, *m_info, true);
            line.StopRun();
            return 1;
        }
        const char* text = code == kThrowMemory   ? "memory error, break!"
                           : code == kThrowMatrix ? "matrix error, exit!"
                                                  : "Exception exit!";
        try {
            PostText(kStateText, text);
        } catch (int) {
            // A cancel during the error line ends the run as silently.
        }
    } catch (const std::exception& e) {
        try {
            PostText(kStateTextException, e.what());
        } catch (int) {
        }
    }
    return 1;
}

void WOnTheFly::OpenRecorder(CBaseline& line) {
    m_recording = false;
    if (!m_settings.GetKinDiffFile()) return;
    const std::string folder = line.GetConfig() ? line.GetConfig()->GetProjectFolder() : std::string();
    const auto path = line.GetDiffFileName(folder);
    if (!path) {
        PostText(kStateText, "The message copy has no safe file name; it is not written.");
        return;
    }
    m_recording = m_recorder.Open(*path);
    if (!m_recording) {
        m_recorder.Close();
        const std::string text = "Cannot create the message copy " + path->string();
        PostText(kStateText, text.c_str());
    }
}

char* WOnTheFly::KeptLog() {
    m_log[0] = '\0';
    return m_recording ? m_log.data() : nullptr;
}

void WOnTheFly::Feed(tag_StepModel* step, uint8_t* frame, int length) {
    m_wrapper.AddOneMsg(step, frame, length, KeptLog(), KeptLogSize());
    if (!m_recording) return;
    m_recorder.WriteBinary(frame, static_cast<size_t>(length));
    m_recorder.WriteText(m_log.data());
}

void WOnTheFly::SendCarrierPlan(tag_StepModel* step) {
    std::string text = m_wrapper.DumpConfig();
    if (m_recording) m_recorder.WriteText(text.c_str());
    const std::string freq = "RTK Initial FREQ:\n" + FreqText(m_wrapper);
    if (m_recording) m_recorder.WriteText(freq.c_str());
    int length = 0;
    if (!FrameCarrierPlan(m_frame, length)) return;
    Feed(step, m_frame.data(), length);
    if (m_recording) m_recorder.WriteText(FreqText(m_wrapper).c_str());
}

bool WOnTheFly::Finish(CBaseline& line, const LineFileWatch& files, uint64_t startTick) {
    const std::string elapsed =
        platform::Format("Time: %0.2f", static_cast<double>(platform::TickCountMs() - startTick) / 1000.0);
    PostText(kStateRunFinished, elapsed.c_str());
    const bool tooFew = m_processed < m_info->minEpochs;
    // The files are the reason: the epochs a lost file left the walk say
    // nothing of the time span.
    if (files.RefuseIfUnreadable(line, *m_info, tooFew || m_processed == 0)) return false;
    if (tooFew) {
        PostState(kStateWarning, kNotifyWarning, reinterpret_cast<intptr_t>(kTooShort));
        return false;
    }
    return true;
}

bool WOnTheFly::RunRtk(CBaseline& line, const LineFileWatch& files) {
    const uint64_t startTick = platform::TickCountMs();
    m_processed = 0;
    PostText(kStateText, kLoading);
    auto* base = dynamic_cast<CObsFile*>(line.GetStartFile());
    auto* rover = dynamic_cast<CObsFile*>(line.GetEndFile());
    if (base == nullptr || rover == nullptr) return Finish(line, files, startTick);
    OpenRecorder(line);

    tag_StepModel* step = m_wrapper.QGetStepHandle();
    m_baseApprox = m_roverApprox = XYZ();
    m_lastBaseMs = m_lastRoverMs = -1;
    m_lastEphWeek = kFirstOfferWeek;
    m_lastEphSecond = kFirstOfferSecond;
    for (PreparedBase& slot : m_prepared) slot.ms = -1;
    m_checkedStartMs = m_checkedEndMs = m_earlierMs = -1;
    m_damagedAtEnd.clear();
    m_recentBases.clear();

    // Both files hold their ephemerides: the dialog's thread loaded them
    // before this worker started (LoadLineEphemerides).
    m_basePosition = base->GetXyz();
    CollectEphemerides(*base);

    const SettingsForPositioning positioningSettings(m_settings);
    rover->OpenSolverRun(positioningSettings, &m_positioning);
    rover->OpenSolverRun(positioningSettings, m_lookahead.get());
    {
        const PositioningRun positioning(*rover, m_positioning);
        const PositioningRun lookahead(*rover, *m_lookahead);
        SendCarrierPlan(step);

        auto start = std::make_unique<tag_StaticEpoch>();
        auto end = std::make_unique<tag_StaticEpoch>();
        for (bool ok = line.FirstCommonEpoch(m_info->sampleIntervalMs, *start, *end); ok;
             ok = line.NextCommonEpoch(*start, *end)) {
            PostState(kStateEpoch, kNotifyEpoch, static_cast<intptr_t>(static_cast<int>(start->secondOfWeek)));
            std::memset(&m_result, 0, sizeof m_result);
            // The ephemerides due at the epoch go before its observations:
            // the base epoch needs them as much as the rover's, and the
            // run's first base epoch would otherwise reach a library that
            // knows no satellite yet and be lost to it.
            SendDueEphemerides(step, end->gpsWeek, end->secondOfWeek, *end);
            // A rover epoch between two base epochs takes base data of its
            // own time laid between them where they give it; the older
            // epoch itself then never goes.
            KeepRecentBase(*start);
            const tag_StaticEpoch* following = line.FollowingStartEpoch();
            if (following != nullptr && SendBaseEpochBetween(line, *start, *following, *end)) {
                m_lastBaseMs = EpochMs(*start);
            } else {
                if (EpochMs(*start) != m_lastBaseMs) {
                    m_lastBaseMs = EpochMs(*start);
                    SendBaseEpoch(line, *start, end->secondOfWeek);
                }
                WeighAgedBase(*start, *end);
            }
            if (EpochMs(*end) != m_lastRoverMs) {
                m_lastRoverMs = EpochMs(*end);
                SendRoverEpoch(line, *end);
            }
        }
    }
    ClearEphemerides();
    m_recorder.Close();
    m_recording = false;
    return Finish(line, files, startTick);
}

void WOnTheFly::SendBaseEpoch(CBaseline& line, const tag_StaticEpoch& epoch, double roverSecondOfWeek) {
    auto* base = dynamic_cast<CObsFile*>(line.GetStartFile());
    CEpoch& copy = *m_baseEpoch;
    copy.Record() = epoch;
    LeaveOutDamaged(copy.Record());
    std::memset(m_single.get(), 0, sizeof *m_single);
    // Positioning the base fills its epoch's satellite geometry; its
    // position stays the marker's.
    base->PositionEpoch(&copy, m_single.get(), m_baseApprox, &m_positioning);
    m_basePosition = base->GetXyz();
    tag_StaticEpoch& record = copy.Record();
    record.approxXyzM[0] = m_basePosition.X;
    record.approxXyzM[1] = m_basePosition.Y;
    record.approxXyzM[2] = m_basePosition.Z;
    RepairBaseClock(record, roverSecondOfWeek);
    AlignCodes(record);
    BuildM918(record, *m_m918);
    FillUnknownStrengths(*m_m918);
    int length = 0;
    if (!FrameBaseEpoch(*m_m918, std::span<uint8_t>(m_frame.data(), 8192), length)) return;
    Feed(m_wrapper.QGetStepHandle(), m_frame.data(), length);
}

const tag_StaticEpoch* WOnTheFly::PrepareBaseEpoch(CObsFile& base, const tag_StaticEpoch& epoch,
                                                   const std::vector<int64_t>& keep) {
    const int64_t ms = EpochMs(epoch);
    PreparedBase* slot = nullptr;
    for (PreparedBase& p : m_prepared) {
        if (p.ms == ms) return p.positioned ? &p.epoch->Record() : nullptr;
        // The walk moves forward: the oldest epoch is the one no span needs,
        // but for those the span under way holds (its side before is the
        // oldest of them).
        if (std::find(keep.begin(), keep.end(), p.ms) != keep.end()) continue;
        if (slot == nullptr || p.ms < slot->ms) slot = &p;
    }
    if (slot == nullptr) return nullptr;
    slot->ms = ms;
    slot->epoch->Record() = epoch;
    slot->damaged.clear();
    std::memset(m_single.get(), 0, sizeof *m_single);
    // The satellites' range rates are taken at the base's own position: at
    // each epoch's single point, metres apart from epoch to epoch, they
    // moved by millimetres a second, centimetres over a span.
    XYZ approx = base.GetXyz();
    slot->positioned = base.PositionEpoch(slot->epoch.get(), m_single.get(), approx, m_lookahead.get()) > 0;
    // An epoch that cannot be positioned may hold one satellite's damaged
    // code (a range a kilometre off): without it, it can.
    const int n = std::clamp(epoch.satCount, 0, 60);
    for (int i = 0; !slot->positioned && i < n; ++i) {
        slot->epoch->Record() = epoch;
        tag_StaticEpoch& trial = slot->epoch->Record();
        for (int k = 0; k < kEpochSignalSlots; ++k) trial.codeM[k][i] = trial.phaseCycles[k][i] = 0.0;
        approx = base.GetXyz();
        slot->positioned = base.PositionEpoch(slot->epoch.get(), m_single.get(), approx, m_lookahead.get()) > 0;
        if (slot->positioned) slot->damaged.push_back(epoch.satIndex[i]);
    }
    if (!slot->positioned) return nullptr;
    tag_StaticEpoch& record = slot->epoch->Record();
    RepairBaseClock(record, record.secondOfWeek);
    return &record;
}

bool WOnTheFly::SendBaseEpochBetween(CBaseline& line, const tag_StaticEpoch& before, const tag_StaticEpoch& after,
                                     const tag_StaticEpoch& rover) {
    auto* base = dynamic_cast<CObsFile*>(line.GetStartFile());
    if (base == nullptr) return false;
    int64_t beforeMs = EpochMs(before);
    const int64_t afterMs = EpochMs(after);
    // A base epoch tagged within the receivers' milliseconds of the one
    // before it is that epoch again (a receiver that wrote it twice, a copy
    // a millisecond later): its values are of the first's time, and laid
    // from their tag they were a millisecond of the satellites' motion off.
    // The span runs from the first.
    const tag_StaticEpoch* from = &before;
    for (PreparedBase& p : m_prepared)
        if (p.positioned && p.ms < beforeMs && beforeMs - p.ms <= kSameEpochToleranceMs) {
            beforeMs = p.ms;
            from = &p.epoch->Record();
        }
    if (static_cast<double>(afterMs - beforeMs) > (kLongestLaidSpanS + 0.025) * 1000.0) return false;
    if (beforeMs != m_checkedStartMs || afterMs != m_checkedEndMs) {
        // The span's end became the next span's start: its start is the
        // epoch before the new span.
        if (beforeMs == m_checkedEndMs) m_earlierMs = m_checkedStartMs;
        BaseSpanEpochs epochs;
        for (PreparedBase& p : m_prepared)
            if (p.positioned && p.ms == m_earlierMs && beforeMs - p.ms <= kLongestLaidSpanS * 1000.0)
                epochs.earlier = &p.epoch->Record();
        // Without the span before it judged (the base epochs before came
        // at the rover's own times), or where that span is shorter than
        // this one (a base kept at random), the side before is the kept
        // base epoch a span's length before: a short side's noise, carried
        // over a longer span, hid a slip of a cycle.
        // Over longer spans (a missing epoch of a 30 s base) the base's
        // epochs lie too far apart for a side to show what laying misses,
        // and their rover epochs keep the aged data.
        const int64_t sideMs = epochs.earlier ? beforeMs - EpochMs(*epochs.earlier) : 0;
        if (sideMs < afterMs - beforeMs - kSameEpochToleranceMs &&
            static_cast<double>(afterMs - beforeMs) <= kRecentSideLongestSpanS * 1000.0)
            if (const tag_StaticEpoch* recent = RecentBaseBefore(beforeMs, afterMs);
                recent != nullptr && beforeMs - EpochMs(*recent) > sideMs)
                epochs.earlier = PrepareBaseEpoch(*base, *recent);
        // Each epoch prepared keeps those the span already holds.
        std::vector<int64_t> held;
        if (epochs.earlier) held.push_back(EpochMs(*epochs.earlier));
        epochs.before = PrepareBaseEpoch(*base, *from, held);
        held.push_back(beforeMs);
        epochs.after = PrepareBaseEpoch(*base, after, held);
        held.push_back(afterMs);
        if (const tag_StaticEpoch* later = line.SecondFollowingStartEpoch();
            later != nullptr && EpochMs(*later) - afterMs > kSameEpochToleranceMs &&
            static_cast<double>(EpochMs(*later) - afterMs) <= kLongestLaidSpanS * 1000.0)
            epochs.later = PrepareBaseEpoch(*base, *later, held);
        // The satellites whose values the span before showed damaged.
        std::vector<int> damagedBefore;
        if (beforeMs == m_checkedEndMs) damagedBefore = m_damagedAtEnd;
        m_spanCheck = epochs.before && epochs.after ? CheckBaseSpan(epochs) : BaseSpanCheck{};
        m_checkedStartMs = beforeMs;
        m_checkedEndMs = afterMs;
        // A value the span shows damaged, where the span before did not,
        // lies at the span's end: that satellite leaves the end epoch when
        // it goes as the rover epoch's own.
        m_damagedAtEnd.clear();
        for (int i = 0; epochs.before && i < std::clamp(epochs.before->satCount, 0, 60); ++i) {
            const int sat = epochs.before->satIndex[i];
            if (m_spanCheck.verdict[i] == SpanVerdict::Damaged &&
                std::find(damagedBefore.begin(), damagedBefore.end(), sat) == damagedBefore.end())
                m_damagedAtEnd.push_back(sat);
        }
        if (epochs.before && epochs.after) ReportSpanVerdicts(m_spanCheck, *epochs.before, *epochs.after);
    }
    const tag_StaticEpoch* start = nullptr;
    const tag_StaticEpoch* end = nullptr;
    for (PreparedBase& p : m_prepared) {
        if (p.positioned && p.ms == beforeMs) start = &p.epoch->Record();
        if (p.positioned && p.ms == afterMs) end = &p.epoch->Record();
    }
    tag_StaticEpoch& record = m_between->Record();
    if (start == nullptr || end == nullptr ||
        !LayBaseEpoch(*start, *end, m_spanCheck, rover.gpsWeek, rover.secondOfWeek, record))
        return false;
    record.approxXyzM[0] = m_basePosition.X;
    record.approxXyzM[1] = m_basePosition.Y;
    record.approxXyzM[2] = m_basePosition.Z;
    AlignCodes(record);
    BuildM918(record, *m_m918);
    m_m918->carried7 |= kM918LaidEpoch;
    FillUnknownStrengths(*m_m918);
    int length = 0;
    if (!FrameBaseEpoch(*m_m918, std::span<uint8_t>(m_frame.data(), 8192), length)) return false;
    Feed(m_wrapper.QGetStepHandle(), m_frame.data(), length);
    const double s = (static_cast<double>(EpochMs(rover) - beforeMs)) / static_cast<double>(afterMs - beforeMs);
    m_baseErrors.clear();
    for (int i = 0; i < std::clamp(start->satCount, 0, 60); ++i)
        if (m_spanCheck.verdict[i] == SpanVerdict::Laid)
            m_baseErrors.emplace_back(start->satIndex[i], LaidErrorAt(m_spanCheck, i, s));
    return true;
}

void WOnTheFly::KeepRecentBase(const tag_StaticEpoch& epoch) {
    const int64_t ms = EpochMs(epoch);
    if (!m_recentBases.empty() && ms - m_recentBases.back().ms < 1000 - kSameEpochToleranceMs) return;
    // The oldest one goes where a minute's are kept, or one past a minute.
    if (m_recentBases.size() >= kBaseHistory ||
        (!m_recentBases.empty() && static_cast<double>(ms - m_recentBases.front().ms) > kLongestLaidSpanS * 1000.0)) {
        RecentBase oldest = std::move(m_recentBases.front());
        m_recentBases.erase(m_recentBases.begin());
        m_recentBases.push_back(std::move(oldest));
    } else {
        m_recentBases.push_back({-1, std::make_unique<CEpoch>()});
    }
    m_recentBases.back().ms = ms;
    m_recentBases.back().epoch->Record() = epoch;
}

const tag_StaticEpoch* WOnTheFly::RecentBaseBefore(int64_t beforeMs, int64_t afterMs) const {
    const tag_StaticEpoch* chosen = nullptr;
    for (const RecentBase& r : m_recentBases) {
        const int64_t side = beforeMs - r.ms;
        if (side <= kSameEpochToleranceMs || static_cast<double>(side) > kLongestLaidSpanS * 1000.0) continue;
        // Oldest first: the first within reach, then each newer one a
        // span's length or more before.
        if (chosen == nullptr || side >= afterMs - beforeMs - kSameEpochToleranceMs) chosen = &r.epoch->Record();
    }
    return chosen;
}

void WOnTheFly::LeaveOutDamaged(tag_StaticEpoch& epoch) {
    std::vector<int> damaged = m_damagedAtEnd;
    for (const PreparedBase& p : m_prepared)
        if (p.ms == EpochMs(epoch)) damaged.insert(damaged.end(), p.damaged.begin(), p.damaged.end());
    const int n = std::clamp(epoch.satCount, 0, 60);
    for (int i = 0; i < n; ++i) {
        if (std::find(damaged.begin(), damaged.end(), epoch.satIndex[i]) == damaged.end()) continue;
        for (int k = 0; k < kEpochSignalSlots; ++k) epoch.codeM[k][i] = epoch.phaseCycles[k][i] = 0.0;
        const std::string text =
            platform::Format("Base epoch %s without %s: a code far off its carriers' course, on this epoch alone",
                             GpsClockText(epoch.secondOfWeek).c_str(), FormatPrn(epoch.satIndex[i]).c_str());
        PostText(kStateText, text.c_str());
    }
}

void WOnTheFly::ReportSpanVerdicts(const BaseSpanCheck& check, const tag_StaticEpoch& before,
                                   const tag_StaticEpoch& after) {
    const int n = std::clamp(before.satCount, 0, 60);
    for (int i = 0; i < n; ++i) {
        const SpanVerdict v = check.verdict[i];
        if (v != SpanVerdict::LockLost && v != SpanVerdict::Jumped && v != SpanVerdict::Damaged) continue;
        const std::string from = GpsClockText(before.secondOfWeek), to = GpsClockText(after.secondOfWeek);
        const std::string text = platform::Format("Base data laid from %s to %s without %s: %s", from.c_str(),
                                                  to.c_str(), FormatPrn(before.satIndex[i]).c_str(),
                                                  SpanVerdictName(v));
        PostText(kStateText, text.c_str());
    }
}

void WOnTheFly::SendRoverEpoch(CBaseline& line, const tag_StaticEpoch& epoch) {
    auto* rover = dynamic_cast<CObsFile*>(line.GetEndFile());
    tag_StepModel* step = m_wrapper.QGetStepHandle();
    CEpoch& copy = *m_roverEpoch;
    copy.Record() = epoch;
    std::memset(m_single.get(), 0, sizeof *m_single);
    const int single = rover->PositionEpoch(&copy, m_single.get(), m_roverApprox, &m_positioning);
    if (single <= 0) {
        // Without its single point the epoch's receiver clock is unknown,
        // and its codes and carriers would keep the clock every other epoch
        // loses (the GEONET rover's 3.9 ms, 1170 km): the library's carrier
        // steps would read that as a break and its filter would start
        // again, twice, since the next epoch steps from this one. Codes
        // that fit no position at the epoch's date (an epoch dated a second
        // late) refuse it, as do fewer satellites than the library needs.
        ++m_processed;
        return;
    }
    tag_StaticEpoch& record = copy.Record();
    RepairClockJump(record);
    BuildM919(record, *m_single, *m_m919);
    std::memcpy(reinterpret_cast<uint8_t*>(m_m919.get()) + kM919BasePositionAt, &m_basePosition.X, sizeof(double));
    std::memcpy(reinterpret_cast<uint8_t*>(m_m919.get()) + kM919BasePositionAt + 8, &m_basePosition.Y, sizeof(double));
    std::memcpy(reinterpret_cast<uint8_t*>(m_m919.get()) + kM919BasePositionAt + 16, &m_basePosition.Z,
                sizeof(double));
    // The body keeps what the encoder changes; the stored solution reads
    // the satellite blocks of the epoch as built.
    const __M919MesTotal body = *m_m919;
    FillUnknownStrengths(*m_m919);

    int length = 0;
    if (FrameRoverEpoch(*m_m919, m_frame, length)) {
        m_wrapper.AddOneMsg(step, m_frame.data(), length, KeptLog(), KeptLogSize());
        if (m_recording) m_recorder.WriteText(m_log.data());
        if (step != nullptr && step->epochReady != 0) {
            tag_RtkResult* solved = m_wrapper.QGetResultHandle();
            m_wrapper.AddOneStep(step, solved, KeptLog(), KeptLogSize());
            if (solved) ConvertStepResult(*step, *solved, m_result);
        }
        WeighBaseErrors(record);
        if (m_recording) {
            m_recorder.WriteBinary(m_frame.data(), static_cast<size_t>(length));
            m_recorder.WriteText(m_log.data());
            const BLH p(XYZ(m_result.positionM[0], m_result.positionM[1], m_result.positionM[2]));
            m_recorder.WriteText(FormatGga(body.week, m_result.timeS, p.B, p.L, p.H, m_result.solutionType,
                                           m_result.satCount, m_result.pdop)
                                     .c_str());
        }
    }
    if (m_result.solutionType == 0 || !IsPosition(m_result.positionM)) {
        // The receiver's single point stands in for an epoch the library
        // did not solve, often because its geometry was too weak: it is
        // held to the PDOP limit the library holds its own code positions
        // to, and beyond it the epoch has no useful position to store.
        if (single > 0) {
            FillFromSinglePoint(*m_single, m_result);
            if (static_cast<float>(m_wrapper.GetSetting(kSettingPdopLimit)) > m_result.pdop)
                StoreResult(line, m_result, body);
        }
    } else {
        StoreResult(line, m_result, body);
    }
    ++m_processed;
}

void WOnTheFly::WeighAgedBase(const tag_StaticEpoch& base, const tag_StaticEpoch& rover) {
    m_baseErrors.clear();
    const double ageS = static_cast<double>(EpochMs(rover) - EpochMs(base)) / 1000.0;
    // Base data of the epoch's own time carry nothing; older ones carry
    // what the last span judged shows of each satellite's drift, which
    // grows with their age (a satellite it did not judge is left to the
    // library's own rule for old data).
    if (ageS * 1000.0 <= kSameEpochToleranceMs || m_checkedStartMs < 0) return;
    const tag_StaticEpoch* judged = nullptr;
    for (const PreparedBase& p : m_prepared)
        if (p.positioned && p.ms == m_checkedStartMs) judged = &p.epoch->Record();
    if (judged == nullptr) return;
    for (int i = 0; i < std::clamp(judged->satCount, 0, 60); ++i) {
        const double error = AgedErrorOf(m_spanCheck, i, ageS);
        if (error >= 0.0) m_baseErrors.emplace_back(judged->satIndex[i], error);
    }
}

void WOnTheFly::WeighBaseErrors(const tag_StaticEpoch& rover) {
    if (m_result.solutionType != kSolutionTypeFix || m_baseErrors.empty()) return;
    std::vector<SatBaseError> used;
    const int n = std::clamp(rover.satCount, 0, 60);
    for (const uint8_t sat : m_result.carrier1) {
        if (sat == 0) continue;
        for (int i = 0; i < n; ++i) {
            if (rover.satIndex[i] != sat) continue;
            SatBaseError e;
            e.satIndex = sat;
            e.elevationRad = static_cast<int8_t>(rover.elevationDeg[i]) * kDegToRad;
            e.azimuthRad = static_cast<int16_t>(rover.azimuthDeg[i]) * kDegToRad;
            for (const auto& [s, error] : m_baseErrors)
                if (s == sat) e.errorM = error;
            used.push_back(e);
        }
    }
    // The fix stands where the base data carry it: the error their laying
    // (or their age) brings into the position stays within what a fix is
    // trusted to. The library holds its integers; only the epoch's type
    // changes.
    const double limit = std::max(kBaseErrorAtFixLimitM,
                                  kBaseErrorAtFixLimitM * kBaseNoiseFadesSpanS / std::max(m_spanCheck.spanS, 1.0));
    const double error = BaseErrorInPosition(used);
    if (error > limit) m_result.solutionType = kSolutionTypeFloat;
}

void WOnTheFly::ConvertStepResult(const tag_StepModel& step, const tag_RtkResult& solved, __RTK_RESULT& out) {
    std::memset(&out, 0, sizeof out);
    out.solutionType = solved.solutionType;
    out.satCount = solved.satCount;
    out.stepSatCount = static_cast<uint8_t>(step.satCount);
    out.timeS = solved.timeS != 0.0 ? solved.timeS : step.epochTimeS;
    for (int k = 0; k < 3; ++k) out.positionM[k] = solved.positionM[k];
    out.pdopWide = solved.pdop;
    out.pdop = solved.pdop;
    const double trace = static_cast<double>(solved.covariance[0]) + solved.covariance[1] + solved.covariance[2];
    const float s = trace > 0.0 ? static_cast<float>(std::sqrt(trace)) : solved.codeRmsM;
    out.precisionM = out.precision2M = s;
    // A single point solution of the library states its own precision.
    out.singlePrecisionM = s;
    for (int k = 0; k < 6; ++k) out.values[k] = solved.covariance[k];
    for (int k = 0; k < 6; ++k) out.values[6 + k] = step.stepCovariance[k];
    for (int k = 0; k < 3; ++k) out.velocity[k] = StepAt<int32_t>(step, 192 + 4 * static_cast<size_t>(k)) / 1000.0;
    int n = 0;
    for (int i = 0; i < kMaxEpochSatellites; ++i) {
        const int sat = solved.satIndex[i];
        if (sat >= kFirstKinematicSat && sat <= kLastKinematicSat) out.satIndex[n++] = static_cast<uint8_t>(sat);
    }
    out.entryCount = static_cast<uint8_t>(n);
    uint8_t* lists[3] = {out.carrier1, out.carrier2, out.carrier3};
    for (int f = 0; f < 3; ++f) {
        const int count = std::min<int>(solved.carrierListCount[f], kMaxEpochSatellites);
        int m = 0;
        for (int i = 0; i < count; ++i)
            if (solved.carrierList[f][i] != 0) lists[f][m++] = solved.carrierList[f][i];
    }
}

void WOnTheFly::FillFromSinglePoint(const tag_SinglePosition& o, __RTK_RESULT& out) {
    std::memset(&out, 0, sizeof out);
    out.solutionType = 1;
    out.satCount = static_cast<uint8_t>(o.satsUsed);
    out.timeS = o.secondOfWeek;
    for (int k = 0; k < 3; ++k) out.positionM[k] = o.xyzM[k];
    out.values[0] = out.values[1] = out.values[2] = static_cast<float>(o.qXX);
    out.values[3] = static_cast<float>(o.qXY);
    out.values[4] = static_cast<float>(o.qXZ);
    out.values[5] = static_cast<float>(o.qYZ);
    // The solution's dilution comes from its cofactors, and its precision
    // is its unit-weight sigma carried through them: sigma alone calls a
    // position of five satellites in a row tens of metres off precise.
    const double trace = o.qXX + o.qYY + o.qZZ;
    const double horizontal = HorizontalCofactor(o);
    out.pdop = static_cast<float>(trace > 0.0 ? std::sqrt(trace) : 0.0);
    out.singlePrecisionM = static_cast<float>(o.sigma0M * (horizontal > 0.0 ? std::sqrt(horizontal) : 1.0));
}

void WOnTheFly::BuildSolution(const __RTK_RESULT& r, const __M919MesTotal& rover, KinematicEpochSolution& out) {
    out = KinematicEpochSolution{};
    int type = r.solutionType;
    const double precision = type == 1 ? static_cast<double>(r.singlePrecisionM) : HorizontalPrecision(r.precisionM);
    if (type == 4 && precision > kFixPrecisionLimitM) type = 5;
    out.typeAndCount = static_cast<int32_t>((static_cast<uint32_t>(r.satCount) << 16) | static_cast<uint32_t>(type));
    out.week = rover.week;
    out.secondOfWeek = r.timeS;
    out.pdop = r.pdop;
    const BLH p(XYZ(r.positionM[0], r.positionM[1], r.positionM[2]));
    out.latitude = p.B;
    out.longitude = p.L;
    out.height = p.H;
    for (int k = 0; k < 3; ++k) out.speed[k] = static_cast<int32_t>(r.velocity[k] * 1000.0);
    out.rms = precision;
    const uint8_t* lists[3] = {r.carrier1, r.carrier2, r.carrier3};
    for (int f = 0; f < 3; ++f) {
        int m = 0;
        for (int i = 0; i < kMaxEpochSatellites; ++i)
            if (lists[f][i] != 0) out.usedLists[f][m++] = lists[f][i];
        out.usedCounts[f] = static_cast<uint8_t>(m);
    }
    const int entries = std::min<int>(r.entryCount, kMaxEpochSatellites);
    const int blocks = std::min<int>(rover.count, kEpochMessageMaxSatellites);
    out.entryCount = static_cast<int16_t>(entries);
    for (int j = 0; j < entries; ++j) {
        out.satelliteIds[j] = r.satIndex[j];
        for (int b = 0; b < blocks; ++b) {
            const M919Satellite& block = rover.sat[b];
            if (block.satIndex != r.satIndex[j]) continue;
            for (int k = 0; k < 3; ++k) out.signalStrength[k][j] = block.signal[k].cn0;
            out.elevations[j] = block.elevationDeg;
            out.azimuths[j] = static_cast<int16_t>(block.azimuthDeg);
            break;
        }
    }
    // The library's results carry no carrier residuals.
    for (auto& band : out.residuals) std::fill(std::begin(band), std::end(band), kNoResidual);
}

void WOnTheFly::StoreResult(CBaseline& line, const __RTK_RESULT& result, const __M919MesTotal& rover) {
    KinematicEpochSolution solution;
    BuildSolution(result, rover, solution);
    line.AddSolutionRecord(m_basePosition, &solution, KinematicContextOf(m_doc));
}

void WOnTheFly::CollectEphemerides(CObsFile& file) {
    ClearEphemerides();
    tag_ServerEphemeris eph;
    for (bool ok = file.GetFirstEphemeris(&eph); ok; ok = file.GetNextEphemeris(&eph))
        if (m_settings.GetSystemUse(GetSatSystem(eph.satIndex)) == 1) m_ephemerides.push_back(eph);
    tag_TeshGloEphemeris glo;
    for (bool ok = file.GetFirstGloEphemeris(&glo); ok; ok = file.GetNextGloEphemeris(&glo))
        if (m_settings.GetSystemUse(GetSatSystem(glo.satIndex)) == 1) m_gloEphemerides.push_back(glo);
}

void WOnTheFly::ClearEphemerides() {
    m_ephemerides.clear();
    m_gloEphemerides.clear();
}

void WOnTheFly::SendDueEphemerides(tag_StepModel* step, int week, double sow, const tag_StaticEpoch& rover) {
    const double since = static_cast<double>(week - m_lastEphWeek) * kWeekS + (sow - m_lastEphSecond);
    if (!(since > kEphemerisOfferS || m_lastEphSecond == kFirstOfferSecond)) return;
    std::vector<char> log(kEphemerisLogSize);
    uint8_t frame[kEphemerisFrame] = {};
    const uint32_t ms = static_cast<uint32_t>(sow * 1000.0);
    for (auto it = m_ephemerides.begin(); it != m_ephemerides.end();) {
        const double dt = static_cast<double>(it->week - week) * kWeekS + (it->toe - sow);
        if (!InEpoch(rover, it->satIndex) || std::fabs(dt) > EphemerisWindowS(it->satIndex) ||
            !FrameEphemeris(static_cast<uint16_t>(week), ms, *it, frame)) {
            ++it;
            continue;
        }
        if (m_recording) m_recorder.WriteBinary(frame, kEphemerisFrame);
        log[0] = '\0';
        m_wrapper.AddOneMsg(step, frame, kEphemerisFrame, log.data(), kEphemerisLogSize);
        if (m_recording) m_recorder.WriteText(log.data());
        it = m_ephemerides.erase(it);
    }
    for (auto it = m_gloEphemerides.begin(); it != m_gloEphemerides.end();) {
        const double dt = static_cast<double>(it->week - week) * kWeekS + (it->refTime - sow);
        if (!InEpoch(rover, it->satIndex) || dt <= -kGloWindowS || dt > kGloWindowS ||
            !FrameGloEphemeris(static_cast<uint16_t>(week), ms, *it, std::span<uint8_t>(frame, kGloEphemerisFrame))) {
            ++it;
            continue;
        }
        if (m_recording) m_recorder.WriteBinary(frame, kGloEphemerisFrame);
        log[0] = '\0';
        m_wrapper.AddOneMsg(step, frame, kGloEphemerisFrame, log.data(), kEphemerisLogSize);
        it = m_gloEphemerides.erase(it);
    }
    m_lastEphWeek = week;
    m_lastEphSecond = sow;
}

bool WOnTheFly::RunPpk(CBaseline& line, const LineFileWatch& files) {
    const uint64_t startTick = platform::TickCountMs();
    m_processed = 0;
    PostText(kStateText, kLoading);
    OpenRecorder(line);
    auto* sd = dynamic_cast<CObsFile*>(line.GetStartFile());
    for (int id = line.ReadStartSdMessage(); id >= 0 && sd; id = line.ReadStartSdMessage()) {
        if (id == kMsgEphemeris) {
            if (const tag_ServerEphemeris* eph = sd->GetSdLastEphemeris()) {
                tag_ServerEphemeris copy = *eph;
                m_wrapper.SendEphemeris(&copy);
            }
        } else if (id == kMsgGloEphemeris) {
            if (const tag_TeshGloEphemeris* glo = sd->GetSdLastGloEphemeris()) {
                uint8_t record[kGloMessageRecordSize];
                GloMessageRecord(*glo, record);
                __M723DATA body;
                static_assert(sizeof body == sizeof record);
                std::memcpy(&body, record, sizeof body);
                m_wrapper.SendGloEphemeris(&body);
            }
        } else if (id == kMsgBase) {
            if (const __M918MesTotal* body = sd->GetSdLast918()) {
                *m_m918 = *body;
                m_wrapper.SendOneM918(m_m918.get());
                m_basePosition = XYZ(body->basePositionM[0], body->basePositionM[1], body->basePositionM[2]);
                // The station moves there once the run's solution is taken over.
                line.SetRunBasePosition(BLH(m_basePosition));
            }
        } else if (id == kMsgRover) {
            const __M919MesTotal* body = sd->GetSdLast919();
            if (!body) continue;
            *m_m919 = *body;
            std::memset(&m_result, 0, sizeof m_result);
            m_wrapper.SendOneEpoch(m_m919.get(), &m_result, KeptLog(), KeptLogSize());
            if (m_recording) m_recorder.WriteText(m_log.data());
            PostState(kStateEpoch, kNotifyEpoch, static_cast<intptr_t>(static_cast<int>(m_m919->seconds)));
            if (m_result.solutionType != 0) StoreResult(line, m_result, *m_m919);
            ++m_processed;
        }
    }
    m_recorder.Close();
    m_recording = false;
    return Finish(line, files, startTick);
}
