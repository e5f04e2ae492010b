#include "RtkContext.h"

#include "engine/SatCorrectionSmoothing.h"

#include "SatIndex.h"
#include "gnsssignals/SignalPlan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kinra {
namespace {

namespace sig = gnsssignals;

// The carriers (Hz) of signal slots 0-2 that the raw epoch messages carry.
struct SystemCarriers {
    int32_t f1, f2, f3;
};

SystemCarriers CarriersOf(sig::System system)
{
    return {sig::FrequencyHz(sig::SlotCarrier(system, 0)), sig::FrequencyHz(sig::SlotCarrier(system, 1)),
            sig::FrequencyHz(sig::SlotCarrier(system, 2))};
}

// The plan an index starts with, by its system code: QZSS, handled as GPS,
// shares GPS's carriers, and BDS-2 and BDS-3 are differenced on the same
// slots. GLONASS and unknown systems get theirs from the ephemerides'
// frequency channels.
SystemCarriers InitialCarriers(int index)
{
    switch (SatSystemOf(index)) {
    case 0: return CarriersOf(sig::System::Gps);
    case 1:
    case 2: return CarriersOf(sig::System::Bds);
    case 3: return CarriersOf(sig::System::Galileo);
    default: return {0, 0, 0};
    }
}

// A move of the approximate position beyond this (sum of absolute axis
// differences, m) invalidates the corrections.
constexpr double kApproxMoveLimitM = 5000.0;
constexpr int kCorrectionLimitMm = 200;
constexpr int kCorrectionSpreadMm = 500;
constexpr int64_t kCorrectionMaxAgeMs = 600000;
// The spread of the corrections means something from this many on.
constexpr int kMinSpreadCount = 7;
constexpr int64_t kHalfWeekMs = 302400000;
constexpr int64_t kWeekMs = 604800000;

// Whole metres toward zero; values that no position can take become 0
// instead of an undefined conversion.
int32_t TruncToInt32(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 2147483647.0)
        return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

void CRtkContext::Reset(int mode)
{
    m_store.Reset();
    m_lambda.ResetPool();
    m_settings.Reset(mode);
    ResetApproxPosition(true);
    m_startTime = 0;
    m_runValue = 0;
    m_headingSwitch = 0;
    m_epochListCount = 0;
    std::memset(m_exclusion, 0, sizeof m_exclusion);
    m_posCache.Reset(&m_store);
    m_stepA.Reset(this, &m_epochRecord);
    m_engineA.ResetRover(this, &m_store, m_kalmanScratchA);
    m_stepB.Reset(this, &m_epochRecord);
    m_engineB.ResetHeading(this, m_kalmanScratchB);
    m_engineA.SetSatIndexMap(m_store.SlotIndexTable());
    m_bridge.Reset(this);
    // The bridge saves and matches engine A's satellite states.
    m_bridge.SetSatSource(&m_engineA.BridgeSource());
    m_engineB.SetSatIndexMap(m_store.SlotIndexTable());
    WriteInitialCarrierPlan();
}

void CRtkContext::WriteInitialCarrierPlan()
{
    // Every table that differences a satellite's carriers holds the same
    // plan: the bridge matches engine A's states, and engine B reads the
    // same slots.
    for (int index = 1; index <= kMaxSatIndex; ++index) {
        const SystemCarriers c = InitialCarriers(index);
        m_stepA.Step().SetCarriers(index, c.f1, c.f2, c.f3);
        m_engineA.SetCarriers(index, c.f1, c.f2, c.f3);
        m_bridge.SetCarriers(index, c.f1, c.f2, c.f3);
        m_stepB.Step().SetCarriers(index, c.f1, c.f2, c.f3);
        m_engineB.SetCarriers(index, c.f1, c.f2, c.f3);
    }
}

void CRtkContext::SetBaselineFreq(int index, int32_t f1, int32_t f2, int32_t f3)
{
    m_stepA.Step().SetCarriers(index, f1, f2, f3);
    m_engineA.SetCarriers(index, f1, f2, f3);
}

void CRtkContext::SetBaselineFreqB(int index, int32_t f1, int32_t f2, int32_t f3)
{
    m_stepB.Step().SetCarriers(index, f1, f2, f3);
    m_engineB.SetCarriers(index, f1, f2, f3);
}

void CRtkContext::GetBaselineFreq(int index, int32_t out[3]) const
{
    m_engineA.GetCarrierFreq(index, &out[0], &out[1], &out[2]);
}

void CRtkContext::GetBaselineFreqB(int index, int32_t out[3]) const
{
    m_engineB.GetCarrierFreq(index, &out[0], &out[1], &out[2]);
}

void CRtkContext::SetGlonassChannel(int index, int channel, int tbSec, int msgTimeSec, double delay)
{
    if (index >= 38 && index <= 61 && channel >= 0 && channel <= 20) {
        const int16_t k = static_cast<int16_t>(channel - 7);
        m_settings.SetChannelWord(index, k);
        // The step filters use the channel's own carriers; the engines keep
        // the nominal ones and handle the channel in their differences.
        const int32_t g1 = sig::FrequencyHz(sig::Carrier::G1, k);
        const int32_t g2 = sig::FrequencyHz(sig::Carrier::G2, k);
        const int32_t nominalG1 = sig::FrequencyHz(sig::Carrier::G1);
        const int32_t nominalG2 = sig::FrequencyHz(sig::Carrier::G2);
        m_stepA.Step().SetCarriers(index, g1, g2, 0);
        m_stepB.Step().SetCarriers(index, g1, g2, 0);
        m_engineA.SetCarriers(index, nominalG1, nominalG2, 0);
        m_engineB.SetCarriers(index, nominalG1, nominalG2, 0);
        m_settings.SetSatByte(index, 4);
        // The broadcast delay is the second carrier's code delay behind
        // the first (the clock refers to the first): the second-frequency
        // code check and the code ionosphere take it off the second code.
        m_engineA.SetGroupDelays(index, 0.0, delay);
    }
    // GLONASS time runs UTC(SU) + 3 h; the gap to the GPS message time is
    // the leap-second count. Wide arithmetic: the times may come straight
    // from a message.
    long long v = static_cast<long long>(msgTimeSec) % 86400 - tbSec + 10800;
    if (v < 0)
        v += 86400;
    m_settings.SetLeapSeconds(static_cast<int>(v % 100));
}

void CRtkContext::ResetApproxPosition(bool clearPosition)
{
    if (clearPosition)
        m_approxPos[0] = m_approxPos[1] = m_approxPos[2] = 0;
    std::memset(m_systemValues, 0, sizeof m_systemValues);
    std::memset(m_corrTimeMs, 0, sizeof m_corrTimeMs);
    std::memset(m_corrMm, 0, sizeof m_corrMm);
}

void CRtkContext::SetApproxPosition(double t, double x, double y, double z)
{
    const double move = std::fabs(x - m_approxPos[0]) + std::fabs(y - m_approxPos[1]) +
                        std::fabs(z - m_approxPos[2]);
    if (move > kApproxMoveLimitM)
        ResetApproxPosition(false);
    m_approxPos[0] = TruncToInt32(x);
    m_approxPos[1] = TruncToInt32(y);
    m_approxPos[2] = TruncToInt32(z);
    CheckSystemCorrections(t);
}

void CRtkContext::CheckSystemCorrections(double t)
{
    // Every system in one walk over the indexes: each takes its own entries
    // in index order, and clearing one system's entries touches no other's.
    int count[kSystemCount] = {};
    int minMm[kSystemCount] = {};
    int maxMm[kSystemCount] = {};
    long long sum[kSystemCount] = {};
    for (int index = 1; index <= kMaxSatIndex; ++index) {
        const int code = SatSystemOf(index);
        if (code < 0 || code >= kSystemCount)
            continue;
        // Only entries that were set take part.
        if (m_corrTimeMs[index] == 0 && m_corrMm[index] == 0.0f)
            continue;
        if (t - m_corrTimeMs[index] >= 600.0)
            continue;
        const int mm = static_cast<int>(m_corrMm[index]);
        minMm[code] = count[code] == 0 ? mm : (mm < minMm[code] ? mm : minMm[code]);
        maxMm[code] = count[code] == 0 ? mm : (mm > maxMm[code] ? mm : maxMm[code]);
        sum[code] += mm;
        ++count[code];
    }
    bool clear[kSystemCount] = {};
    bool any = false;
    for (int code = 0; code < kSystemCount; ++code) {
        const long long mean = count[code] > 0 ? sum[code] / count[code] : 0;
        clear[code] = count[code] == 0 || maxMm[code] - minMm[code] > kCorrectionSpreadMm ||
                      mean > kCorrectionLimitMm || mean < -kCorrectionLimitMm;
        any = any || clear[code];
    }
    if (!any)
        return;
    for (int index = 1; index <= kMaxSatIndex; ++index) {
        const int code = SatSystemOf(index);
        if (code >= 0 && code < kSystemCount && clear[code]) {
            m_corrTimeMs[index] = 0;
            m_corrMm[index] = 0.0f;
        }
    }
}

void CRtkContext::ClearSatCorrectionsOfSystem(int code)
{
    for (int index = 1; index <= kMaxSatIndex; ++index) {
        if (SatSystemOf(index) == code) {
            m_corrTimeMs[index] = 0;
            m_corrMm[index] = 0.0f;
        }
    }
}

bool CRtkContext::SetSatCorrection(int index, double t, double corrMm)
{
    if (!IsSatIndex(index) || !(corrMm > -kCorrectionLimitMm && corrMm < kCorrectionLimitMm))
        return false;
    m_corrTimeMs[index] = TruncToInt32(t * 1000.0);
    m_corrMm[index] = static_cast<float>(corrMm);
    return true;
}

bool CRtkContext::GetSatCorrection(int t, int index, double& out)
{
    out = 0.0;
    if (!IsSatIndex(index))
        return false;
    int64_t age = static_cast<int64_t>(t) * 1000 - m_corrTimeMs[index];
    if (age < -kHalfWeekMs)
        age += kWeekMs;
    if (age >= kCorrectionMaxAgeMs)
        return false;
    const int mm = static_cast<int>(m_corrMm[index]);
    if (mm < -kCorrectionLimitMm || mm > kCorrectionLimitMm) {
        m_corrTimeMs[index] = 0;
        m_corrMm[index] = 0.0f;
        return false;
    }
    out = mm / 1000.0;
    return true;
}

int CRtkContext::CorrectionSpread(int t, int n, const uint8_t* list, uint8_t* present, int16_t* valuesMm) const
{
    int count = 0;
    int values[kMaxEpochSats];
    for (int i = 0; i < n && i < kMaxEpochSats; ++i) {
        present[i] = 0;
        valuesMm[i] = 0;
        const int index = list[i];
        // An entry never set (time and value 0) is no correction, also in
        // the first ten minutes of a week.
        if (!IsSatIndex(index) || (m_corrTimeMs[index] == 0 && m_corrMm[index] == 0.0f))
            continue;
        int64_t age = static_cast<int64_t>(t) * 1000 - m_corrTimeMs[index];
        if (age < -kHalfWeekMs)
            age += kWeekMs;
        if (age >= kCorrectionMaxAgeMs)
            continue;
        const int mm = static_cast<int>(m_corrMm[index]);
        if (mm < -kCorrectionLimitMm || mm > kCorrectionLimitMm)
            continue;
        present[i] = 1;
        valuesMm[i] = static_cast<int16_t>(mm);
        values[count++] = mm;
    }
    if (count < kMinSpreadCount)
        return 0;
    int sum = 0;
    for (int k = 0; k < count; ++k)
        sum += values[k];
    const int mean = sum / count;
    long long squares = 0;
    for (int k = 0; k < count; ++k)
        squares += static_cast<long long>(values[k] - mean) * (values[k] - mean);
    return static_cast<int>(std::sqrt(static_cast<double>(squares / (count - 1))));
}

void CRtkContext::SetBaseFromMessage(const Vec3& oldPos, const Vec3& newPos)
{
    m_stepA.AddToStepPosition(Vec3{newPos.x - oldPos.x, newPos.y - oldPos.y, newPos.z - oldPos.z});
    m_engineA.PosSum().Add(newPos.x, newPos.y, newPos.z);
}

void CRtkContext::ToggleSatExclusion(int index)
{
    if (IsSatIndex(index))
        m_exclusion[index] = m_exclusion[index] != 0 ? 0 : 1;
}

int CRtkContext::ListExcludedSats(uint8_t* out, int max) const
{
    int n = 0;
    for (int index = 1; index <= kMaxSatIndex && n < max; ++index) {
        if (m_exclusion[index] != 0) {
            if (out != nullptr)
                out[n] = static_cast<uint8_t>(index);
            ++n;
        }
    }
    return n;
}

int CRtkContext::GetCounterA(int i) const
{
    return (i >= 0 && i < kCounterCount) ? m_counterA[i] : 0;
}

int CRtkContext::GetCounterB(int i) const
{
    return (i >= 0 && i < kCounterCount) ? m_counterB[i] : 0;
}

int CRtkContext::TakeEpochList(int n, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d)
{
    int count = m_epochListCount < n ? m_epochListCount : n;
    if (count < 0)
        count = 0;
    uint8_t* outs[4] = {a, b, c, d};
    for (int list = 0; list < 4; ++list) {
        if (outs[list] != nullptr && count > 0)
            std::memcpy(outs[list], m_epochList[list], static_cast<size_t>(count));
    }
    m_epochListCount = 0;
    return count;
}

int CRtkContext::SmoothSatCorrections(int activityLevel, int timeMs, int system, int count, const uint8_t* sats,
                                      const double* valuesM)
{
    SatCorrectionTable table;
    table.timeMs = m_corrTimeMs;
    table.valueMm = m_corrMm;
    table.systemTimeMs = m_systemValues;
    return kinra::SmoothSatCorrections(table, activityLevel, timeMs, system, count, sats, valuesM);
}

}  // namespace kinra
