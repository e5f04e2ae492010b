// The heading engine's observation intake: the step record's satellites
// into the satellite states, carriers anchored to their codes.
#include "engine/heading/HeadingEngine.h"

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
constexpr int kQualityLimit = 12;
constexpr int kGpsL2SignalBoost = 18;
constexpr uint8_t kSecondSignalType = 0x08;
constexpr double kMaxCodeSpreadM = 50.0;
constexpr double kMaxCarrierCodeGapM = 1000.0;
constexpr size_t kQuality1 = 584;
constexpr size_t kAzimuthWord = 304;
// The first signal byte above this, or a missing second one, marks an
// entry whose elevation must not be trusted.
constexpr int kSignalByteLimit = 50;
constexpr int kSettingBothCarriers = 30;
constexpr int kSettingTickMs = 82;

// Zero stands for a missing code or phase in the satellite states, so this test against a tiny
// limit tells a real value from a gap.
bool Present(double v)
{
    return std::fabs(v) > 1e-20;
}

}  // namespace

void CHeadingEngine::ClearAllSatStates()
{
    // The loop below touches just these two marks of each slot. TakeEpochObs compares the lock and
    // carrier offset kept in a slot with the new epoch, so they must not be cleared in it.
    ResetEpochSatValues();
    for (RtkSatState& s : m_slots) {
        s.quality = 0;
        s.updated = 0;
    }
}

// Returns the number of satellites stored for the epoch. A satellite has to pass the gates in
// order: valid index, frequencies, elevation, signal, codes, carriers and finally the timed store.
// Each gate skips the satellite without ending the loop.
int CHeadingEngine::TakeEpochObs(tag_StepModel& step)
{
    if (m_solutionType == kDiffType)
        ClearFixFlags();
    const bool bothCarriers = Setting(kSettingBothCarriers) != 0;
    const int minSignal = m_context != nullptr ? m_context->Settings().GetValue256() : 0;
    const int userMask = m_context != nullptr ? m_context->Settings().GetValue200() : 0;
    // The mask depends on the base distance that KalmanStep last wrote, and KalmanStep hands the
    // same mask to PruneBuilders.
    m_dynamicElevMaskDeg = DynamicElevationMask(m_baseDistanceM, userMask);
    const int tickMs = Setting(kSettingTickMs);
    // The test also guards the division. At 12.5 s with a tick of 200 ms the counter value is
    // 12500 / 200 = 62.
    if (tickMs > 0)
        TickSatCounters(static_cast<int>(step.epochTimeS * 1000.0) / tickMs);
    m_approxBaseline = Vec3{step.roverApproxPosM[0] - step.basePosM[0], step.roverApproxPosM[1] - step.basePosM[1],
                            step.roverApproxPosM[2] - step.basePosM[2]};
    ClearAllSatStates();
    m_epochDone = 0;
    TakeEpochValues(step);
    const double t = m_epochTime;

    int taken = 0;
    const int n = step::SatCount(step);
    for (int i = 0; i < n; ++i) {
        const int index = step.satIndex[i];
        const int system = SatSystemOf(index);
        // The index must be proved good here because it addresses m_l1Rounded and m_wideRounded
        // further down.
        if (step::Byte(step, step::kValid, i) == 0 || !IsSatIndex(index) || system < 0)
            continue;
        int32_t f[3] = {};
        GetCarrierFreq(index, &f[0], &f[1], &f[2]);
        // GLONASS carriers differ from satellite to satellite, so a zero frequency leaves no
        // wavelength to work with. For the other systems a zero frequency just switches off that
        // one carrier below.
        if (system == kGlonass && (f[0] == 0 || f[1] == 0))
            continue;
        if (step.elevationDeg[i] < m_dynamicElevMaskDeg)
            continue;
        uint8_t snr[3] = {step::Snr(step, 0, i), step::Snr(step, 1, i), step::Snr(step, 2, i)};
        if (snr[0] <= minSignal) {
            if (system == kGps)
                continue;
            // The zero goes into the caller's step record. Without its code the first carrier
            // cannot be anchored, so the satellite can go on with its other frequencies only.
            step::PutDouble(step, step::kCode1, i, 0.0);
        }
        uint8_t status[3] = {};
        int quality[3] = {};
        for (int k = 0; k < 3; ++k) {
            status[k] = static_cast<uint8_t>(step::Status(step, k, i) & 0x03);
            quality[k] = step::Byte(step, kQuality1 + step::kByteFreqStride * k, i) & 0x0F;
        }
        RtkSatState* state = GetOrCreateSatState(index);
        if (state == nullptr)
            continue;
        RtkSatState& s = *state;
        m_l1Rounded[index] = 0;
        m_wideRounded[index] = 0;
        // The sum is held at 255 because it has to fit one byte: 45 becomes 63, while 240 would be
        // 258 and becomes 255. It comes before the carrier test, which compares the raised value
        // with the minimum.
        if (system == kGps && (step::Status(step, 1, i) & kSecondSignalType) != 0)
            snr[1] = static_cast<uint8_t>(snr[1] + kGpsL2SignalBoost > 255 ? 255 : snr[1] + kGpsL2SignalBoost);

        double p[3] = {step::Code(step, 0, i), step::Code(step, 1, i), step::Code(step, 2, i)};
        // The pairs are compared on this fixed copy, so the order of the dropPair calls does not
        // matter. With codes at 0, 60 and 20 m from a common value, the first two drop each other
        // and the third stays, being 40 m from the second.
        const bool given[3] = {Present(p[0]), Present(p[1]), Present(p[2])};
        bool has[3] = {given[0], given[1], given[2]};
        // Two codes that disagree by more than 50 m cannot both be right.
        auto dropPair = [&](int a, int b, uint8_t st) {
            if (given[a] && given[b] && std::fabs(p[a] - p[b]) > kMaxCodeSpreadM && st == 1)
                has[a] = has[b] = false;
        };
        dropPair(0, 1, status[1]);
        dropPair(0, 2, status[2]);
        dropPair(1, 2, status[2]);
        if (!has[0] && !has[1] && !has[2]) {
            m_log.Printf(kEngineLogLevel, "\tB1/B2/B3 are invalid, %3d, %12.3lf, %12.3lf, %12.3lf, %2d, %2d, %2d\r\n",
                         index, p[0], p[1], p[2], snr[0], snr[1], snr[2]);
            // Leaving before the lock comparison keeps the old lock values, so a lock change
            // during the gap is still noticed when the codes come back.
            continue;
        }
        for (int k = 0; k < 3; ++k)
            s.code[k] = has[k] ? p[k] : 0.0;

        bool usable[3] = {};
        for (int k = 0; k < 3; ++k) {
            const uint8_t lock = step::Lock(step, k, i);
            // Any change of the lock value counts as a possible cycle slip. The first carrier is
            // part of both the first-frequency and the wide-lane ambiguity, so both become due for
            // a check; the second touches the wide lane alone. A change on the third drops its
            // ambiguity at once.
            if (lock != s.obs.lock[k]) {
                if (k == 0) {
                    if (s.l1AmbValid != 0)
                        s.l1CheckDue = 1;
                    if (s.wlAmbValid != 0)
                        s.wlCheckDue = 1;
                } else if (k == 1) {
                    if (s.wlAmbValid != 0)
                        s.wlCheckDue = 1;
                } else {
                    s.ewAmbValid = 0;
                }
                s.obs.prevLock[k] = s.obs.lock[k];
                s.obs.lock[k] = lock;
            }
            // A carrier is anchored to its own code: without it the
            // carrier cannot be taken.
            const double phase = step::Carrier(step, k, i);
            if (status[k] == 1 && snr[k] >= minSignal && quality[k] <= kQualityLimit && Present(phase) && f[k] != 0 &&
                Present(s.code[k])) {
                const double lambda = kSpeedOfLight / f[k];
                // The correction comes before the gap test, so an offset it can repair does not
                // reach the new anchoring and its ambiguities survive.
                s.carrierOffset[k] += CountTurnOffset(s.carrierOffset[k], phase, s.code[k], f[k], kMaxCarrierCodeGapM);
                if (std::fabs((s.carrierOffset[k] + phase) * lambda - s.code[k]) > kMaxCarrierCodeGapM) {
                    // The whole cycles no longer match the code: anchor again.
                    s.carrierOffset[k] = RoundToInt(f[k] * s.code[k] / kSpeedOfLight - phase);
                    if (k == 0) {
                        s.l1AmbValid = s.wlAmbValid = 0;
                    } else if (k == 1) {
                        s.wlAmbValid = 0;
                    }
                }
                s.carrier[k] = s.carrierOffset[k] + phase;
                usable[k] = true;
            } else {
                // A code is kept only together with its carrier, so ComputeSystemStats does not
                // count it either. The carrier offset stays for the next epoch.
                s.code[k] = 0.0;
                s.carrier[k] = 0.0;
            }
            s.hasFreq[k] = s.obsFlags[k] = usable[k] ? 1 : 0;
        }
        if (!usable[0] && !usable[1] && !usable[2])
            continue;
        // With this setting a usable third carrier cannot save a satellite that lacks one of the
        // first two.
        if (bothCarriers && (!usable[0] || !usable[1])) {
            s.carrier[0] = s.carrier[1] = 0.0;
            s.inUse = 0;
            for (int k = 0; k < 3; ++k)
                s.hasFreq[k] = s.obsFlags[k] = 0;
            continue;
        }
        for (int k = 0; k < 3; ++k)
            s.snr[k] = snr[k];
        s.elevationDeg = step.elevationDeg[i];
        s.azimuthWord = static_cast<uint16_t>(step::Int(step, kAzimuthWord, i) & 0xFFFF);
        s.snrWeight = SatWeight(index, snr[0]);
        s.signalByte[0] = step::Byte(step, step::kSignalByteA, i);
        s.signalByte[1] = step::Byte(step, step::kSignalByteB, i);
        if (usable[0] && usable[1] && (s.signalByte[0] > kSignalByteLimit || s.signalByte[1] == 0))
            s.elevationDeg = 0;
        const Vec3 u = step::LineOfSight(step, i);
        const double los[3] = {u.x, u.y, u.z};
        // RoundSingles reads range and line of sight back at this same time. A satellite whose
        // values are not stored is neither marked in use nor given to a builder.
        if (s.timed.Set(t, step::Double(step, step::kRange, i), 0.0, los, 0.0)) {
            s.inUse = 1;
            AddSatToBuilder(&s, t);
            ++taken;
        }
    }
    return taken;
}

}  // namespace kinra
