// The epoch's satellites from the step record into the satellite states:
// signal, elevation and quality gates, code consistency, carriers anchored
// to their codes, slip flags from the lock counters, and the epoch geometry.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CarrierCountTurn.h"
#include "engine/StepFields.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kGps = 0;
constexpr int kGlonass = 4;
constexpr int kDiffType = 2;
constexpr int kFixType = 4;
constexpr int kMaxThinningMode = 4;        // processing mode that keeps GLONASS
constexpr int kGlonassDropMinimum = 15;
constexpr uint16_t kSkipQuality = 15;
constexpr uint16_t kHoldQuality = 10;
constexpr int kQualityHoldTicks = 3;
constexpr int kGpsL2SignalBoost = 18;      // second GPS signal of the other type reads 18 dB lower
constexpr int kFixedSignalBoost = 3;
constexpr double kMaxCodeSpreadM = 50.0;
constexpr double kMaxCarrierCodeGapM = 1000.0;
constexpr int kMaxThirdQuality = 12;
constexpr double kAbsent = 1e-20;
constexpr uint8_t kHalfCycle = 0x80;
constexpr uint8_t kSecondSignalType = 0x08;
constexpr uint8_t kNewLock = 3;
constexpr double kFullWeightSignal = 40.0;

// Kinds of the carrier observations.
constexpr int kCarrierKindL1 = 5;
constexpr int kCarrierKindL2 = 6;

// A field of 0.0 means no observation; the tiny limit stands in for an exact comparison with zero.
bool Present(double v)
{
    return std::fabs(v) > kAbsent;
}

uint8_t AddSignal(uint8_t snr, int boost)
{
    // The sum is formed as int and capped, because 250 + 18 = 268 would wrap to 12 in a byte.
    const int v = snr + boost;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

// From signal 40 upward the satellite's stored weight applies. Below that the weight depends on
// the signal alone: 20 gives 10^0.5 / 10, about 0.32, and 0 gives 0.1.
double CRtkEngine::SatWeight(int index, int signal) const
{
    const double x = IsSatIndex(index) ? m_satWeight[index] : 1.0;
    if (signal >= kFullWeightSignal)
        return x;
    return std::pow(10.0, signal / kFullWeightSignal) / 10.0;
}

// Clears only what belongs to one epoch. Carrier offsets, ambiguity flags, due checks and lock
// counters stay, since the next epoch is compared with them.
void CRtkEngine::ResetEpochSatValues()
{
    for (RtkSatState& s : m_slots) {
        s.inUse = 0;
        s.updated = 0;
        for (int f = 0; f < 3; ++f) {
            s.hasFreq[f] = 0;
            s.obsFlags[f] = 0;
            s.snr[f] = 0;
        }
        s.elevationDeg = 0;
        s.quality = 0;
    }
}

void CRtkEngine::TakeStepBytes(const tag_StepModel& step)
{
    m_stepByte2 = step::Get<uint8_t>(step, 2);
    // The engine keeps the system bytes in the order GPS, GLONASS, BDS,
    // Galileo.
    m_systemBytes[0] = step.systemStatus[0];
    // The step record has BDS at 1 and GLONASS at 2, so these two change places.
    m_systemBytes[1] = step.systemStatus[2];
    m_systemBytes[2] = step.systemStatus[1];
    m_systemBytes[3] = step.systemStatus[3];
}

// Stores the codes that survive the pair checks. Returns false when none is left, and s.code then
// still holds its earlier values, so the caller must skip the satellite.
bool CRtkEngine::TakeCodes(const tag_StepModel& step, int i, RtkSatState& s, const uint8_t status[3],
                           uint8_t snr[3])
{
    double p[3] = {step::Code(step, 0, i), step::Code(step, 1, i), step::Code(step, 2, i)};
    bool has[3] = {Present(p[0]), Present(p[1]), Present(p[2])};
    // Two codes of one satellite that disagree by more than 50 m: at least
    // one is wrong and neither can be trusted (unless a new lock explains
    // the jump).
    // Each pair is judged on the codes as received, so three codes that
    // all disagree drop all three.
    const bool given[3] = {has[0], has[1], has[2]};
    // st is the state of the higher-numbered signal of the pair. Only state 1 lets a disagreement
    // drop the two codes; a third code that agrees with neither being tested stays subject to its
    // own pairs.
    auto dropPair = [&](int a, int b, uint8_t st) {
        if (given[a] && given[b] && std::fabs(p[a] - p[b]) > kMaxCodeSpreadM && st == 1)
            has[a] = has[b] = false;
    };
    dropPair(0, 1, status[1]);
    dropPair(0, 2, status[2]);
    dropPair(1, 2, status[2]);
    if (!has[0] && !has[1] && !has[2]) {
        m_log.Printf(kEngineLogLevel, "%03d, L1/L2/L3 is NOT good, %12.3lf, %12.3lf, %12.3lf, %2d, %2d, %2d\n",
                     s.satId, p[0], p[1], p[2], snr[0], snr[1], snr[2]);
        return false;
    }
    for (int f = 0; f < 3; ++f)
        s.code[f] = has[f] ? p[f] : 0.0;
    // snr is the caller's array, so the boost also counts in the later signal gates, the stored
    // signal and the weight.
    if (m_solutionType == kFixType) {
        if (s.l1AmbValid != 0)
            snr[0] = AddSignal(snr[0], kFixedSignalBoost);
        if (s.wlAmbValid != 0)
            snr[1] = AddSignal(snr[1], kFixedSignalBoost);
    }
    return true;
}

// Turns one carrier into an observation tied to its code and returns whether it is usable in this
// epoch. On false, LoadEpochSats zeroes both the carrier and the code of that frequency.
bool CRtkEngine::TakeCarrier(const CarrierInput& in, RtkSatState& s)
{
    const int f = in.frequency;
    // A carrier event of frequency f touches its own lane and the next one
    // (L1 and wide lane, or wide lane and extra-wide lane).
    uint8_t* fixed[3] = {&s.l1AmbValid, &s.wlAmbValid, &s.ewAmbValid};
    // Entry f + 1 is used as well, so f may only be 0 or 1 here; LoadEpochSats handles the third
    // carrier itself.
    uint8_t* slip[3] = {&s.l1CheckDue, &s.wlCheckDue, &s.ewCheckDue};
    // The offset is corrected before the gap to the code is measured; otherwise the test below
    // would judge the carrier on the old offset.
    s.carrierOffset[f] += CountTurnOffset(s.carrierOffset[f], in.phase, s.code[f], in.freqHz, kMaxCarrierCodeGapM);
    const double carrierM = (s.carrierOffset[f] + in.phase) * kSpeedOfLight / in.freqHz;
    if (std::fabs(carrierM - s.code[f]) > kMaxCarrierCodeGapM) {
        // Re-anchor the whole cycles on the code; the held ambiguities no
        // longer refer to this carrier.
        s.carrierOffset[f] = static_cast<int32_t>(in.freqHz * s.code[f] / kSpeedOfLight - in.phase);
        *fixed[f] = *fixed[f + 1] = 0;
        s.carrier[f] = 0.0;
        return false;
    }
    if (in.status == kNewLock)
        *slip[f] = *slip[f + 1] = 1;
    const bool formed = s.FormObservation(in.system, f == 0 ? kCarrierKindL1 : kCarrierKindL2, in.hasCode, s.code[f], in.phase,
                                          in.baseValue);
    // A GLONASS carrier also needs valid base values. One with the half-cycle flag is formed but
    // still reported as unusable.
    if (formed && (in.system != kGlonass || in.baseValuesFlag))
        return !in.halfCycle;
    s.carrier[f] = 0.0;
    return false;
}

// Fills the satellite states from the step record and returns how many satellites went into list.
// A satellite that fails a gate is skipped with inUse still 0 from the reset, while what its state
// holds from earlier epochs remains. The step record itself can change, as GLONASS entries may be
// blanked.
int CRtkEngine::LoadEpochSats(tag_StepModel& step, uint8_t* list)
{
    if (m_solutionType == kDiffType)
        ClearFixFlags();
    const bool bothNeeded = Setting(30) != 0;
    ResetEpochSatValues();
    TakeStepBytes(step);
    TakeEpochValues(step);
    const double t = m_epochTime;
    const int minSignal = m_context != nullptr ? m_context->Settings().GetValue256() : 0;
    ClearTripleFlags();
    // Has to run before the loop, which reads the satellite indices this call may set to 0. The
    // solution type goes in as the mode, and only mode 5 removes anything.
    if (m_context != nullptr && m_context->Settings().GetValue8() != kMaxThinningMode)
        DropGlonassWhenEnough(step, m_solutionType, kGlonassDropMinimum);
    double b1 = 0.0;
    double b2 = 0.0;
    const bool baseValuesFlag = m_satModel != nullptr && m_satModel->GetBaseValues(b1, b2);

    uint8_t usable[kMaxEpochSats];
    int count = 0;
    int secondCarriers = 0;
    int lastUsableCarriers = 0;
    const int n = step::SatCount(step);
    for (int i = 0; i < n; ++i) {
        const int index = step.satIndex[i];
        const int system = SatSystemOf(index);
        if (step::Byte(step, step::kValid, i) == 0 || !IsSatIndex(index) || system < 0)
            continue;
        RtkSatState* state = GetOrCreateSatState(index);
        if (state == nullptr)
            continue;
        RtkSatState& s = *state;
        s.fastFixMarker[0] = s.fastFixMarker[1] = s.fastFixMarker[2] = 0;
        if (m_context != nullptr)
            s.channelWord = m_context->Settings().GetWordAt(index);
        const int slot = SlotOfSat(index);
        if (slot < 0 || slot >= kSlots)
            continue;
        int32_t f[3];
        GetCarrierFreq(index, &f[0], &f[1], &f[2]);
        double g1 = 0.0;
        double g2 = 0.0;
        if (system == kGlonass) {
            g1 = GetGlonassBias(1, index);
            g2 = GetGlonassBias(2, index);
            // Both frequencies are divisors when the carriers are formed, so a zero in either
            // rules the satellite out.
            if (f[0] == 0 || f[1] == 0)
                continue;
        }
        if (step.elevationDeg[i] < m_dynamicElevMaskDeg)
            continue;

        const uint16_t quality = m_satModel != nullptr ? m_satModel->GetQuality(index) : 0;
        if (quality >= kSkipQuality)
            continue;
        // Quality 10 to 14 keeps the satellite but sets its hold counter to 3. The second
        // condition brings a counter above 3 back down to 3.
        if (quality >= kHoldQuality || m_holdCounter[index] > kQualityHoldTicks)
            m_holdCounter[index] = kQualityHoldTicks;

        uint8_t snr[3] = {step::Snr(step, 0, i), step::Snr(step, 1, i), step::Snr(step, 2, i)};
        uint8_t status[3] = {step::Status(step, 0, i), step::Status(step, 1, i), step::Status(step, 2, i)};
        if (system == kGps && (status[1] & kSecondSignalType) != 0)
            snr[1] = AddSignal(snr[1], kGpsL2SignalBoost);
        // The first or the second signal must be strictly above the minimum; a strong third signal
        // alone does not keep the satellite.
        if (!(snr[0] > minSignal || snr[1] > minSignal))
            continue;
        // The flag bits must be read before the mask below, which leaves only the lock state 0 to
        // 3: 0x81 becomes half cycle plus state 1. The flag of the first signal applies to both
        // carriers.
        const bool halfCycle = (status[0] & kHalfCycle) != 0;
        for (uint8_t& st : status)
            st &= 0x03;
        if (!TakeCodes(step, i, s, status, snr))
            continue;

        bool carrierOk[3] = {};
        const double bases[2] = {b1 - g1, b2 - g2};
        for (int k = 0; k < 2; ++k) {
            const uint8_t lock = step::Lock(step, k, i);
            // Compared before the signal gates, so a changed counter leaves its mark even if the
            // carrier is then rejected. The first carrier concerns L1 and wide lane, the second
            // wide lane and extra-wide lane; the extra-wide check becomes due whether or not that
            // ambiguity is held.
            if (lock != s.obs.lock[k]) {
                if (k == 0) {
                    if (s.l1AmbValid != 0)
                        s.l1CheckDue = 1;
                    if (s.wlAmbValid != 0)
                        s.wlCheckDue = 1;
                } else {
                    if (s.wlAmbValid != 0)
                        s.wlCheckDue = 1;
                    s.ewCheckDue = 1;
                }
                s.obs.lock[k] = lock;
            }
            const double phase = step::Carrier(step, k, i);
            if (status[k] >= 1 && snr[k] >= minSignal && Present(phase)) {
                const CarrierInput in{k, system, status[k], Present(s.code[k]), phase, static_cast<double>(f[k]),
                                      bases[k], baseValuesFlag, halfCycle};
                carrierOk[k] = TakeCarrier(in, s);
            }
            // A frequency without a usable carrier loses its code too, so later steps find both or
            // neither.
            if (!carrierOk[k]) {
                s.carrier[k] = 0.0;
                s.code[k] = 0.0;
            }
        }
        const uint8_t lock3 = step::Lock(step, 2, i);
        if (lock3 != s.obs.lock[2]) {
            s.ewCheckDue = 1;
            s.obs.lock[2] = lock3;
        }
        const double phase3 = step::Carrier(step, 2, i);
        const int thirdQuality = step::Byte(step, step::kThirdQuality, i) & 0x0F;
        // Stricter than for the first two: the state must be exactly 1 and the low four bits of
        // the quality byte at most 12, so 0x2D (13) fails.
        if (status[2] == 1 && snr[2] >= minSignal && thirdQuality <= kMaxThirdQuality && Present(phase3) &&
            f[2] != 0) {
            // Unlike in TakeCarrier, a re-anchored third carrier stays usable in this epoch,
            // because s.carrier[2] is rebuilt from the new offset just below.
            if (std::fabs((s.carrierOffset[2] + phase3) * kSpeedOfLight / f[2] - s.code[2]) > kMaxCarrierCodeGapM) {
                s.carrierOffset[2] = static_cast<int32_t>(f[2] * s.code[2] / kSpeedOfLight - phase3);
                s.ewAmbValid = 0;
            }
            s.carrier[2] = s.carrierOffset[2] + phase3;
            carrierOk[2] = true;
        } else {
            s.code[2] = 0.0;
            s.carrier[2] = 0.0;
        }

        // Carriers that the base check could not continue from the previous
        // base epoch have no sound single difference in this one.
        for (int k = 0; k < 3; ++k) {
            // One bit per carrier: a value of 5 drops the first and the third.
            if ((s.baseCarrierLost & (1u << k)) != 0)
                carrierOk[k] = false;
        }
        // Cleared once used. A satellite skipped by an earlier gate keeps its marks until an epoch
        // in which it gets this far.
        s.baseCarrierLost = 0;
        lastUsableCarriers = carrierOk[0] + carrierOk[1] + carrierOk[2];
        for (int k = 0; k < 3; ++k)
            s.hasFreq[k] = s.obsFlags[k] = carrierOk[k] ? 1 : 0;
        if (lastUsableCarriers == 0)
            continue;
        // The frequency flags are cleared as well, so that no single carrier of this satellite is
        // left marked as present.
        if (bothNeeded && (!carrierOk[0] || !carrierOk[1])) {
            s.inUse = 0;
            s.hasFreq[0] = s.hasFreq[1] = s.hasFreq[2] = 0;
            s.obsFlags[0] = s.obsFlags[1] = s.obsFlags[2] = 0;
            continue;
        }
        if (carrierOk[1])
            ++secondCarriers;

        for (int k = 0; k < 3; ++k)
            s.snr[k] = snr[k];
        s.elevationDeg = step.elevationDeg[i];
        s.azimuthWord = static_cast<uint16_t>(step::Int(step, 304, i) & 0xFFFF);
        s.snrWeight = SatWeight(index, snr[0]);
        s.signalByte[0] = step::Byte(step, step::kSignalByteA, i);
        s.signalByte[1] = step::Byte(step, step::kSignalByteB, i);

        double value = 0.0;
        Vec3 dir;
        // Without a satellite model every satellite stops here and the list stays empty. The
        // frequency flags are already set by now, so readers must test inUse first, as
        // CountFrequencies does.
        if (m_satModel == nullptr ||
            !m_satModel->LookupMoved(index, m_satModel->GetSystemTime(system) / 1000.0, m_basePos, value, dir))
            continue;
        const double los[3] = {dir.x, dir.y, dir.z};
        if (s.timed.Set(t, value, m_satModel->GetSlotModelDelay(slot), los, 0.0)) {
            s.inUse = 1;
            // The epoch's data arrived: the code check takes the satellite.
            s.updated = 1;
            // The epoch record was taken: the satellite's fixes count in the
            // fix score of the first-fix check (without it no first fix
            // could ever reach the minimum score).
            s.quality = 1;
            AddSatToBuilder(&s, t);
            usable[count++] = static_cast<uint8_t>(index);
        }
    }
    if (m_singleFrequency != 0 && 2 * secondCarriers > lastUsableCarriers)
        m_singleFrequency = 0;
    // usable is a separate array because the rotation reads its whole input once per system while
    // it writes the output.
    return RotateBySystem(count, usable, list);
}

}  // namespace kinra
