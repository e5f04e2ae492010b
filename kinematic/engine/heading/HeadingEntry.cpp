// The context's epoch entry of the heading engine.
#include "EpochEntry.h"
#include "RtkContext.h"

#include <cstring>

namespace kinra {
namespace {

constexpr int kSettingWeightWindow = 62;
constexpr int kSettingKeepThird = 53;

}  // namespace

int CRtkContext::AddOneStepEntryB(tag_StepModel* step, tag_RtkResult* result, char* log, int logSize)
{
    CLogSink& sink = m_engineB.LogSink();
    sink.Open(log, logSize);
    int ran = 0;
    if (step != nullptr && result != nullptr && m_headingSwitch == 1) {
        std::memset(result, 0, sizeof *result);
        CopyStepHeader(*step, *result);
        const int n = step->satCount < 0 ? 0 : (step->satCount > kMaxEpochSats ? kMaxEpochSats : step->satCount);
        m_store.MarkSeen(step->epochTimeS, n, step->satIndex);
        m_engineB.SetSatWeights(*step, GetSetting(kSettingWeightWindow), GetSetting(kSettingKeepThird) != 0);
        m_engineB.ProcessEpoch(1, *step, *result, log);
        ran = 1;
    }
    // Engine B's smoothing runs on every call, a missing step included; it
    // never demotes an old fix as engine A's does.
    if (result != nullptr) m_stepB.SmoothResult(*result, m_settings.GetValue280());
    sink.Close();
    return ran;
}

}  // namespace kinra
