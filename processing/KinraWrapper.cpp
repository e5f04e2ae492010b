#include "processing/KinraWrapper.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "core/DisplayForms.h"
#include "core/Satellites.h"
#include "platform/Text.h"
#include "processing/BlProcessConfig.h"
#include "processing/StaticSolverWrapper.h"

namespace {

constexpr int kCommandLeapSeconds = 11;
// Sets both base values of the solver to their neutral word (0 m).
constexpr int kCommandNeutralBaseValues = 15;
constexpr int kSettingsShown = 80;
constexpr int kFirstBds = 141;
constexpr int kLastBds = 203;
constexpr int kFirstGlonass = 38;
constexpr int kLastGlonass = 61;
// BDS broadcast records whose issue values exceed this are refused.
constexpr int kMaxBdsIssue = 10;

bool InRange(int v, int first, int last) { return v >= first && v <= last; }

}  // namespace

void FillKinraBaseline(const tagSOLVEINFO& info, _KINRABaseline& b) {
    std::memset(&b, 0, sizeof b);
    b.systemMask = info.systemMask;
    b.value4 = info.zero104;
    b.strategy = b.strategy2 = info.processingMode;
    // Rounded, not truncated: 15 degrees through radians and back is
    // 14.999999999999998, which must stay 15.
    b.elevationMaskDeg = static_cast<int32_t>(std::lround(info.elevationCutoffRad * 180.0 / std::numbers::pi));
    b.grossErrorFactor = info.grossErrorFactor;
    b.ten40 = 10.0f;
    b.one48 = 1.0;
    b.tropoModel = static_cast<uint8_t>(info.tropoOption);
    b.ionoModel = static_cast<uint8_t>(info.ionoOption);
    b.five72 = 5;
    b.kinParamD = info.kinParamD;
    b.kinParamC = info.kinParamC;
    b.maxEpochs = info.maxEpochs;
    b.minEpochs = info.minEpochs;
    b.refSatellite = info.refSatellite;
    b.sampleIntervalMs = info.sampleIntervalMs;
    b.bdsTimeOffsetS = info.bdsTimeOffsetS;
    b.value176 = info.value80;
    b.kinParamG = info.kinParamG;
    b.kinematicThreshold = info.kinematicThreshold;
    b.kinParamF = info.kinParamF;
    b.temperatureC = info.temperatureC;
    b.pressureHpa = info.pressureHpa;
    b.humidityPct = info.humidityPct;
    b.longBaselineFlag = info.longBaselineFlag;
    // The field keeps a terminating zero: a longer path is cut at 259.
    const size_t n = strnlen(info.reportPath, sizeof info.reportPath);
    std::memcpy(b.reportPath, info.reportPath, n < sizeof b.reportPath - 1 ? n : sizeof b.reportPath - 1);
}

CKinraWrapper::CKinraWrapper() { ResetDisplayForms(); }
CKinraWrapper::~CKinraWrapper() = default;

bool CKinraWrapper::Create(const tagSOLVEINFO* info) {
    _KINRABaseline baseline;
    FillKinraBaseline(*info, baseline);
    m_systemMask = info->systemMask;
    m_solver.reset(new (std::nothrow) CKinradll());
    if (!m_solver) return false;
    m_solver->AddOneKINRABaseline(&baseline);
    m_solver->SendCommandToKinra(kCommandLeapSeconds, info->leapSeconds);
    // Unset base values decode to 71.94 m, a range that the GLONASS carriers
    // would be rescaled with: every channel would carry its own fraction of
    // a cycle and no GLONASS integer would fix.
    m_solver->SendCommandToKinra(kCommandNeutralBaseValues, 0);
    SetBdsFrequencies();
    return true;
}

void CKinraWrapper::SetBdsFrequencies() {
    if (!m_solver) return;
    const int f1 = static_cast<int>(GetFrequencyBand1(kFirstBds));
    const int f2 = static_cast<int>(GetFrequencyBand2(kFirstBds));
    const int f3 = static_cast<int>(GetFrequencyBand3(kFirstBds));
    for (int sat = kFirstBds; sat <= kLastBds; ++sat)
        m_solver->SetBaselineFreq(static_cast<unsigned char>(sat), f1, f2, f3);
}

std::string CKinraWrapper::DumpConfig() {
    std::string text = "Current Config:\n";
    for (int i = 0; i < kSettingsShown; ++i)
        text += platform::Format(i % 5 == 4 ? "[%2d,%8d]\n" : "[%2d,%8d] ", i, GetSetting(i));
    return text + "\n\n";
}

int CKinraWrapper::GetSetting(int id) { return m_solver ? m_solver->iGetCommandOfKinra(id) : 0; }

bool CKinraWrapper::AcceptsEphemeris(const tag_ServerEphemeris* eph) const {
    if (!EphemerisSystemEnabled(eph->satIndex, m_systemMask)) return false;
    // The kinematic library takes BDS records only with small issue values.
    if (InRange(eph->satIndex, kFirstBds, kLastBds)) return eph->iodc <= kMaxBdsIssue && eph->iode <= kMaxBdsIssue;
    return true;
}

void CKinraWrapper::SendEphemeris(tag_ServerEphemeris* eph) {
    if (m_solver && eph->health == 0 && AcceptsEphemeris(eph)) m_solver->SendOneEphemerisToKinra(eph);
}

void CKinraWrapper::SendGloEphemeris(__M723DATA* eph) {
    if (!m_solver || !InRange(eph->satNumber, kFirstGlonass, kLastGlonass)) return;
    if (m_systemMask & kSystemBitGlonass) m_solver->SendOneGloEphemToKinra(eph);
}

// The remaining calls need the library object too: without one (the run
// could not create it) they do nothing rather than reach through null.
void CKinraWrapper::AddOneMsg(tag_StepModel* step, unsigned char* msg, int length, char* log, int logSize) {
    if (m_solver) m_solver->AddOneMsg(step, msg, length, log, logSize);
}

void CKinraWrapper::AddOneStep(tag_StepModel* step, tag_RtkResult* result, char* log, int logSize) {
    if (m_solver) m_solver->AddOneStep(step, result, log, logSize);
}

void CKinraWrapper::GetBaselineFreq(unsigned char sat, int* freqs) {
    if (m_solver) m_solver->GetBaselineFreq(sat, freqs);
}

tag_RtkEpoch_V3* CKinraWrapper::QGetEpochHandle() { return m_solver ? m_solver->QGetEpochHandle() : nullptr; }
tag_RtkResult* CKinraWrapper::QGetResultHandle() { return m_solver ? m_solver->QGetResultHandle() : nullptr; }
tag_StepModel* CKinraWrapper::QGetStepHandle() { return m_solver ? m_solver->QGetStepHandle() : nullptr; }

void CKinraWrapper::SendOneM918(__M918MesTotal* base) {
    if (m_solver) m_solver->SendOneM918ToKinra(base);
}

void CKinraWrapper::SendOneEpoch(__M919MesTotal* epoch, __RTK_RESULT* result, char* log, int logSize) {
    if (m_solver) m_solver->SendOneEpochToKinra(epoch, result, log, logSize);
}
