// The base side of each epoch: the base observations of a new base record
// kept per satellite slot (with the per-system base data times), and the
// rover epoch turned into single differences rover - base with them.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/BaseCheckCopy.h"
#include "engine/StepFields.h"
#include "engine/WeekTime.h"
#include "intake/EphemerisStore.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kAbsent = 1e-20;
// Base observations older than this (s) are stale: no time difference.
constexpr double kStaleBaseS = 20.0;
constexpr int kMaxLock = 60;
constexpr uint8_t kValidBit = 0x01;
// The flag bits a base frequency is compared with: L1 and L5 without the
// top bit, L2 also without bit 3.
constexpr uint8_t kL1FlagMask = 0x7F;
constexpr uint8_t kL2FlagMask = 0x77;
constexpr uint8_t kCorrectionsPresent = 4;
constexpr uint8_t kNoCorrections = 1;
constexpr int kVirtualBaseAgeMs = 5;
constexpr double kCarrierUnit = 256.0;
constexpr int kGlonassSystem = 4;
constexpr int32_t kGlonassChannelStep1 = 562500;
constexpr int32_t kGlonassChannelStep2 = 437500;
constexpr uint8_t kRoverCarrierJumped = 2;
// A jump of the rover's geometry-free carriers between these (m of
// first-carrier ionosphere) is half a cycle on one carrier and drops the
// satellite's held integers: half a cycle makes 0.12 m (Galileo E1) to
// 0.19 m (GPS L2), which the fix check weighs against the others and keeps.
// A car's carriers, turning and passing what reflects, left their rate by
// up to 0.08 m within a second. A whole cycle on one carrier makes 0.24 m
// or more and misfits the held integer by that cycle, which the next fix
// check drops; dropped here as well, it had the car's fixes over a base
// every 30 s come back farther off.
constexpr double kRoverHalfCycleFromM = 0.1;
constexpr double kRoverHalfCycleToM = 0.22;

// The step record's correction state byte of a system: GPS/QZSS, BDS (both
// builders), GLONASS, Galileo.
int StatusByteOf(int system)
{
    switch (system) {
    case 0: return 0;
    case 1:
    case 2: return 1;
    case 4: return 2;
    case 3: return 3;
    default: return -1;
    }
}

// A stored base carrier as the receiver's unsigned count.
double CarrierCount(int32_t stored)
{
    return static_cast<double>(static_cast<uint32_t>(stored));
}

// Change of a base carrier since the stored count (cycles): the stored
// minus the new count, both 32-bit counts of 1/256 cycle that wrap.
double CarrierChange(int32_t stored, double raw)
{
    const uint32_t now = (raw >= 0.0 && raw < 4294967296.0) ? static_cast<uint32_t>(raw) : 0u;
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(stored) - now)) / kCarrierUnit;
}

// (f1 / f)^2: a first-carrier ionospheric delay on the carrier f.
double FreqRatioSquared(int32_t f1, int32_t f)
{
    const double r = static_cast<double>(f1) / static_cast<double>(f);
    return r * r;
}

// The carriers (Hz) a base receiver tracks a satellite on: the engine keeps
// GLONASS at its nominal carriers, the receiver tracks the channel's, and
// a geometry-free combination taken at the nominal ones would move with
// the range (up to metres a second).
void BaseChannelCarriers(const CRtkEngine& engine, int sat, int32_t f[3])
{
    engine.GetCarrierFreq(sat, &f[0], &f[1], &f[2]);
    const CRtkContext* context = engine.GetContext();
    if (SatSystemOf(sat) == kGlonassSystem && context != nullptr) {
        const int channel = context->Settings().GetWordAt(sat);
        f[0] += channel * kGlonassChannelStep1;
        f[1] += channel * kGlonassChannelStep2;
    }
}

// The base's first-carrier ionosphere (m, up to a constant) from its two
// carriers, counted -256 per cycle, for the rate the rover epochs on its
// data take the change of their age by. The carriers' flags beyond their
// validity (those that keep the base check from continuing a carrier) mark
// a new lock.
void TakeBaseIonosphere(const CRtkEngine& engine, IonoDrift& drift, int slot, int sat, int tms,
                        const int32_t carriers[3], const uint8_t signalFlags[2])
{
    int32_t f[3] = {};
    BaseChannelCarriers(engine, sat, f);
    if (f[0] <= 0 || f[1] <= 0 || f[0] == f[1])
        return;
    const double cycles1 = CarrierCount(carriers[0]) / kCarrierUnit;
    const double cycles2 = CarrierCount(carriers[1]) / kCarrierUnit;
    const double geometryFreeM = (cycles2 / f[1] - cycles1 / f[0]) * kSpeedOfLight;
    drift.Take(slot, sat, tms, geometryFreeM * IonoFactor(f[0], f[1]), signalFlags[0] & kL1FlagMask & ~kValidBit,
               signalFlags[1] & kL2FlagMask & ~kValidBit);
}

// The jump of the rover's geometry-free carriers since its last epoch (m of
// first-carrier ionosphere), 0 without one: the step's carriers are the
// rover's own until the single differences form.
double RoverCarrierJump(IonoDrift& drift, const tag_StepModel& step, int i, int slot, const int32_t freq[3], int tms)
{
    const double c1 = step::Get<double>(step, step::kCarrier1 + 8 * i);
    const double c2 = step::Get<double>(step, step::kCarrier1 + step::kFreqStride + 8 * i);
    if (freq[0] <= 0 || freq[1] <= 0 || freq[0] == freq[1] || !(std::fabs(c1) > kAbsent) || !(std::fabs(c2) > kAbsent))
        return 0.0;
    const double geometryFreeM = (c1 / freq[0] - c2 / freq[1]) * kSpeedOfLight;
    return drift.Take(slot, step.satIndex[i], tms, geometryFreeM * IonoFactor(freq[0], freq[1]), step::Lock(step, 0, i),
                      step::Lock(step, 1, i));
}

}  // namespace

void CRtkEngine::DropBaseCarriers(int sat, bool l1, bool l2, bool jumped)
{
    RtkSatState* s = FindSatState(sat);
    if (s == nullptr)
        return;
    // The carriers leave this epoch; one that jumped also leaves the rover
    // epoch of this base epoch (whose intake sets the usable flags anew).
    // The held ambiguities are not put to the carrier test: a base carrier
    // that could not be continued says nothing of the rover's integers, and
    // that test measures them against the step position, which between
    // fixes can lie decimetres off. An integer that a base jump left wrong
    // misses by whole cycles in the next fix check, which drops it.
    const uint8_t lost = jumped ? 0xFF : 0;
    if (l1) {
        s->hasFreq[0] = 0;
        s->baseCarrierLost |= 1u & lost;
    }
    if (l1 || l2) {
        s->hasFreq[1] = 0;
        s->baseCarrierLost |= 2u & lost;
    }
}

double CRtkEngine::CorrectedDifference(int index, double factor, double a, double b) const
{
    return ((b - GetSatTableValue(2, index)) - (a - GetSatTableValue(0, index))) * factor;
}

int CRtkEngine::CheckBaseCorrection(bool virtualBase, const tag_RtkEpoch_V3& record)
{
    if (m_satModel == nullptr)
        return 0;
    const double t = record.timeOfWeekS;
    const int tms = static_cast<int>(std::lround(t * 1000.0));
    m_virtualBaseRecord = (record.epochFlags & 0xC0) == 0xC0 ? 1 : 0;
    m_log.Printf(kEngineLogLevel, "Virtual mode: %d\n", m_virtualBaseRecord);
    EphemerisStore* store = m_satModel->Store();
    const Vec3 base = m_satModel->GetBasePosition();
    const int n = record.satCount < 0 ? 0 : (record.satCount > kMaxEpochSats ? kMaxEpochSats : record.satCount);
    BaseCheckCopy copy;
    copy.count = n;
    int l1Successes = 0;
    for (int i = 0; i < n; ++i) {
        BaseCheckSat& c = copy.sat[i];
        const int sat = record.satId[i];
        c.sat = static_cast<uint8_t>(sat);
        const int system = SatSystemOf(sat);
        if (!IsSatIndex(sat) || system < 0) {
            c.processed = 1;
            continue;
        }
        const int systemMs = m_satModel->GetSystemTime(system);
        const int dt = FoldWeekMs(tms - systemMs);
        const int slot = store != nullptr ? store->SlotOf(sat) : -1;
        const bool usable = slot >= 0 && slot < kMaxEpochSats && store->Slot(slot).SatIndex() == sat &&
                            store->Slot(slot).IsFresh(t);
        if (dt == 0 || !usable) {
            c.processed = 1;
            continue;
        }
        copy.dtMs[system] = dt;
        const double ds = FoldWeekS(t - systemMs / 1000.0);
        if (ds > 0.0 && ds < kStaleBaseS) {
            c.clock = m_satModel->GetEntryValue(systemMs / 1000.0, sat);
            copy.previousS = systemMs / 1000.0;
            const BaseObsEntry* entry = m_satModel->BaseEntryOf(sat);
            for (int f = 0; f < 3; ++f) {
                const uint8_t mask = f == 1 ? kL2FlagMask : kL1FlagMask;
                if (entry != nullptr && entry->flag[f] != 0 && (record.sigFlags[f][i] & mask) == kValidBit) {
                    c.flag[f] = 1;
                    c.value[f] = CarrierChange(entry->count[f], record.carrier[f][i]);
                    c.slip[f] = 0;
                    l1Successes += f == 0 ? 1 : 0;
                }
            }
        } else {
            // Without a recent base epoch the carriers cannot be continued
            // (nor judged: they stay in their epoch). Nor does such an epoch
            // say that they slipped, so the held ambiguities are not put to
            // the carrier test: a base logging every 30 s would put every
            // one of them to it at every epoch, against a step position
            // that over such an interval lies up to decimetres off, and
            // good integers would be dropped.
            if (RtkSatState* s = FindSatState(sat)) {
                s->hasFreq[0] = 0;
                s->hasFreq[1] = 0;
            }
        }
        copy.systemSeen[system] = true;
    }
    for (int system = 0; system < kSystemCount; ++system) {
        if (copy.systemSeen[system])
            m_satModel->SetSystemTime(system, tms);
    }

    int stored = 0;
    for (int i = 0; i < n; ++i) {
        if (copy.sat[i].processed != 0)
            continue;
        const int sat = record.satId[i];
        uint8_t flags[3] = {};
        double codes[3] = {};
        int32_t carriers[3] = {};
        for (int f = 0; f < 3; ++f) {
            // The receiver's carrier is an unsigned count of 1/256 cycles;
            // the slot keeps its 32 bits.
            const double raw = record.carrier[f][i];
            carriers[f] = (raw >= 0.0 && raw < 4294967296.0)
                              ? static_cast<int32_t>(static_cast<uint32_t>(raw))
                              : 0;
            codes[f] = record.code[f][i];
            flags[f] = (codes[f] > kAbsent && (record.sigFlags[f][i] & kValidBit) != 0 && carriers[f] != 0) ? 1 : 0;
            if (flags[f] == 0) {
                codes[f] = 0.0;
                carriers[f] = 0;
            }
        }
        const int lockByte = record.baseSatByte[i];
        const int lockWord = record.baseSatWord[i];
        if (lockByte >= kMaxLock || lockWord >= kMaxLock || lockWord < 0)
            continue;
        m_satModel->SetEntry(sat, static_cast<uint16_t>(lockByte + lockWord), flags, codes, carriers);
        m_satModel->Store(sat, t, base, codes[0] > kAbsent ? codes[0] : codes[1]);
        if (flags[0] != 0 && flags[1] != 0) {
            const uint8_t signalFlags[2] = {record.sigFlags[0][i], record.sigFlags[1][i]};
            if (store != nullptr && store->SlotOf(sat) >= 0)
                TakeBaseIonosphere(*this, m_satModel->Drift(), store->SlotOf(sat), sat, tms, carriers, signalFlags);
            int32_t f1 = 0, f2 = 0, f3 = 0;
            GetCarrierFreq(sat, &f1, &f2, &f3);
            if (f1 != 0 && f2 != 0) {
                const double factor = IonoFactor(f1, f2);
                const int slot = store->SlotOf(sat);
                // The history keeps the satellite of each slot (its system
                // would be 0 for GPS, which reads as an empty slot).
                m_satModel->History().Update(
                    slot, sat, tms, CorrectedDifference(sat, factor, codes[0], codes[1]),
                    factor * kSpeedOfLight *
                        (CarrierCount(carriers[1]) / static_cast<double>(f2) -
                         CarrierCount(carriers[0]) / static_cast<double>(f1)) /
                        kCarrierUnit);
                ++stored;
            }
        }
    }
    // The ionosphere model takes the new base values even when the carriers
    // could not be compared (the first base epoch, or epochs further apart
    // than the base data stays fresh).
    if (stored > 0)
        m_satModel->RequestUpdate();
    if (l1Successes < 2)
        return 0;
    return SolveBaseCheck(virtualBase, t, copy);
}

int CRtkEngine::ScreenEpochSats(tag_StepModel& step, int maxAgeS)
{
    if (m_satModel == nullptr)
        return 0;
    const int ageLimitMs = m_satModel->GetBaseMode() != 0 ? kVirtualBaseAgeMs : maxAgeS * 1000;
    const int tms = static_cast<int>(step.epochTimeS * 1000.0);
    const int n = step::SatCount(step);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int sat = step.satIndex[i];
        if (sat == 0)
            continue;
        const int slot = SlotOfSat(sat);
        const int statusIndex = StatusByteOf(SatSystemOf(sat));
        if (slot < 0 || slot >= kSlots || statusIndex < 0)
            continue;
        int32_t freq[3] = {};
        GetCarrierFreq(sat, &freq[0], &freq[1], &freq[2]);
        const double roverJump = RoverCarrierJump(m_satModel->RoverDrift(), step, i, slot, freq, tms);
        if (std::fabs(roverJump) > kRoverHalfCycleFromM && std::fabs(roverJump) < kRoverHalfCycleToM) {
            // The rover's own carriers show it whatever the base data's age.
            if (RtkSatState* s = FindSatState(sat)) {
                s->carrierJumped |= kRoverCarrierJumped;
                s->carrierJump = roverJump;
            }
        }
        uint8_t& state = step.systemStatus[statusIndex];
        const int age = FoldWeekMs(tms - m_satModel->GetSystemTime(SatSystemOf(sat)));
        if (age > ageLimitMs && state == kCorrectionsPresent)
            state = kNoCorrections;
        if (state != kCorrectionsPresent)
            continue;
        const BaseObsEntry* entry = m_satModel->BaseEntryOf(sat);
        const bool entryValid = entry != nullptr && m_satModel->IsEntryValid(slot);
        // Base data older than the epoch hold the ionosphere of their own
        // time: its change since then goes, at the rate the base's own
        // carriers showed, as the base would have seen it now.
        const double ionoChangeL1 = m_satModel->Drift().ChangeOver(slot, sat, age);
        bool any = false;
        for (int f = 0; f < 3; ++f) {
            const size_t flagAt = step::kStatus1 + step::kByteFreqStride * f + i;
            const size_t codeAt = step::kCode1 + step::kFreqStride * f + 8 * i;
            const size_t carrierAt = step::kCarrier1 + step::kFreqStride * f + 8 * i;
            const uint8_t flag = step::Get<uint8_t>(step, flagAt);
            const double code = step::Get<double>(step, codeAt);
            const double carrier = step::Get<double>(step, carrierAt);
            if (flag != 0 && entryValid && entry->flag[f] != 0 && code > kAbsent && std::fabs(carrier) > kAbsent) {
                // The delay of this carrier: codes are delayed, carriers advanced.
                const double ionoM = freq[f] > 0 ? ionoChangeL1 * FreqRatioSquared(freq[0], freq[f]) : 0.0;
                const double cycles = freq[f] > 0 ? ionoM * freq[f] / kSpeedOfLight : 0.0;
                step::Put<uint8_t>(step, flagAt, static_cast<uint8_t>(flag & 0x7F));
                step::Put<double>(step, codeAt, code - entry->value[f] - ionoM);
                step::Put<double>(step, carrierAt, carrier + CarrierCount(entry->count[f]) / kCarrierUnit + cycles);
                any = true;
            } else {
                step::Put<uint8_t>(step, flagAt, 0);
                step::Put<double>(step, codeAt, 0.0);
                step::Put<double>(step, carrierAt, 0.0);
            }
        }
        if (!any)
            step.satIndex[i] = 0;
        ++count;
    }
    for (uint8_t& state : step.systemStatus) {
        if (state == kCorrectionsPresent)
            state = 0;
    }
    return count;
}

}  // namespace kinra
