// The two per-epoch entries of the solver: the message-driven step entries
// that a rover message runs, and engine A's epoch entry that AddOneStep
// runs on the step package they leave.
#include "EpochEntry.h"

#include "RtkContext.h"

#include <cstring>
#include <initializer_list>

namespace kinra {
namespace {

constexpr int kStatusRtk = 4;
constexpr int kStatusCodeDiff = 3;
constexpr int kStatusCodeSingle = 1;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kSlotMapText = 1024;
// The oldest base data a Fix may stand on before a Fix on base data of the
// epoch's own time has confirmed the integers and the height.
constexpr int32_t kUncheckedFixAgeLimitMs = 1000;
// Settings of the epoch's satellite weights.
constexpr int kSettingWeightWindow = 62;
constexpr int kSettingKeepThird = 53;

// Clears the step record for a new epoch; the caller's word survives.
void ClearStepRecord(tag_StepModel& step)
{
    const uint32_t callerWord = step.callerWord;
    std::memset(&step, 0, sizeof step);
    step.callerWord = callerWord;
}

}  // namespace

int ChooseStepKind(tag_StepModel& step, bool tooOld)
{
    uint8_t& g = step.systemStatus[0];
    uint8_t& b = step.systemStatus[1];
    uint8_t& r = step.systemStatus[2];
    uint8_t& e = step.systemStatus[3];
    if (tooOld)
        for (uint8_t* s : {&g, &b, &e, &r})
            if (*s == kStatusRtk)
                *s = kStatusCodeSingle;
    auto any = [&](int v) { return g == v || b == v || e == v; };
    if (any(0))
        return kStepNone;
    if (any(kStatusRtk))
        return kStepRtk;
    if (any(kStatusCodeDiff) || r == kStatusCodeDiff)
        return kStepCodeDiff;
    if (any(kStatusCodeSingle))
        return kStepCodeSingle;
    return kStepNone;
}

void CopyStepHeader(const tag_StepModel& step, tag_RtkResult& result)
{
    result.stepCountA = step.stepCountA;
    result.stepCountB = step.stepCountB;
    for (int k = 0; k < 3; ++k) {
        result.basePosM[k] = step.basePosM[k];
        result.roverApproxPosM[k] = step.roverApproxPosM[k];
    }
}

void CRtkContext::AddOneStepEntry(tag_StepModel* step, tag_RtkResult* result, char* log, int logSize)
{
    CLogSink& sink = m_engineA.LogSink();
    sink.Open(log, logSize);
    if (result != nullptr) {
        if (step != nullptr) {
            std::memset(result, 0, sizeof *result);
            CopyStepHeader(*step, *result);
            const int n = step->satCount < 0 ? 0 : (step->satCount > kMaxEpochSats ? kMaxEpochSats : step->satCount);
            m_store.MarkSeen(step->epochTimeS, n, step->satIndex);
            m_engineA.SetSatWeights(*step, GetSetting(kSettingWeightWindow), GetSetting(kSettingKeepThird) != 0);
            const CSatModel* model = m_engineA.GetSatModel();
            const int ageMs = model != nullptr ? model->SmallestSystemAge(*step) : 0;
            const int fixedAge = model != nullptr ? model->GetFixedAge() : 0;
            const bool tooOld = !m_settings.DataAgeOk(fixedAge, ageMs);
            const int kind = ChooseStepKind(*step, tooOld);
            if (kind == kStepCodeSingle || kind == kStepCodeDiff) {
                m_engineA.TakeCodeRoad(*step);
                m_engineA.CodeSolution(*step, *result);
            }
            else {
                m_engineA.ProcessEpoch(0, *step, *result);
            }
        }
        SmoothResultA(*result);
    }
    sink.Close();
}

void CRtkContext::SmoothResultA(tag_RtkResult& result)
{
    if (result.solutionType == kFixType &&
        static_cast<long long>(result.dataAgeMs) > static_cast<long long>(m_settings.GetValue180()) * 1000)
        result.solutionType = kFloatType;
    m_stepA.SmoothResult(result, m_settings.GetValue280());
    // Base data older than the epoch carry the base position's error times
    // the change of each line of sight over their age, the satellites'
    // clocks and orbits as they leave their broadcast model, and the
    // ionosphere's change as far as the rover's carriers have learnt it: on
    // a 5 km pair a few mm a second (a post-processing run lays base data
    // between base epochs 4 to 15 s apart instead, so these are the other
    // spans and a real-time stream). After a Fix on base data of the
    // epoch's own time the fix check holds the height that fix confirmed;
    // before one, nothing tells a fix on older data from a wrong one (the
    // 5.29 km pair: on data 1 s old 21 fixes within 17 mm, 2 s old one of
    // 24 beyond 30 mm, 3 to 20 s old 403 of 551, up to 119 mm), so those
    // are reported Float. The smoothing has seen the Fix: only the
    // reported type changes, nothing fed back.
    if (result.solutionType == kFixType && result.dataAgeMs > kUncheckedFixAgeLimitMs &&
        !m_engineA.HasFreshFixSinceRestart())
        result.solutionType = kFloatType;
}

void CRtkContext::StepFromMessageA(const tag_RtkEpoch_V3* epoch, tag_StepModel* step, char* log, int logSize)
{
    if (epoch == nullptr)
        return;
    tag_StepModel& out = step != nullptr ? *step : m_step;
    CLogSink& sink = m_stepA.Step().LogSink();
    BeginMessageStep(out, sink, log, logSize);
    m_stepA.OnRoverEpoch(*epoch, out);
    sink.Close();
}

void CRtkContext::StepFromMessageB(const tag_RtkEpoch_V3* epoch, tag_StepModel* step, char* log, int logSize)
{
    if (epoch == nullptr)
        return;
    tag_StepModel& out = step != nullptr ? *step : m_step;
    CLogSink& sink = m_stepB.Step().LogSink();
    BeginMessageStep(out, sink, log, logSize);
    m_stepB.OnEpoch(*epoch, out);
    sink.Close();
}

void CRtkContext::BeginMessageStep(tag_StepModel& step, CLogSink& sink, char* log, int logSize)
{
    ClearStepRecord(step);
    sink.Open(log, logSize);
    // The slot map is formatted only for a log that keeps it.
    if (!sink.Keeps(CLogSink::kEngineLevel))
        return;
    char slotMap[kSlotMapText];
    m_store.FormatSlotMap(slotMap, sizeof slotMap);
    sink.Printf(CLogSink::kEngineLevel, "%s", slotMap);
}

}  // namespace kinra
