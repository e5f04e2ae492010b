// The base side of the satellite model: base reference and model base,
// base offset, per-slot geometry, the satellite position cache and the
// per-system base data times.
#include "engine/SatModel.h"

#include "SatIndex.h"
#include "engine/StepFields.h"
#include "engine/WeekTime.h"
#include "intake/EphemerisStore.h"

#include <cmath>

namespace kinra {
namespace {

// A base reference change smaller than this (sum of |dX|, m) is noise.
constexpr double kBaseReferenceStepM = 0.001;
// The ionosphere model stays with its base within this distance (m).
constexpr double kModelBaseMoveM = 15.0;
constexpr int kNoBaseDataMs = 3600000;
// Far below the spacing of doubles at times of seconds or more, so in practice only an identical
// time matches.
constexpr double kSameTime = 1e-20;

bool IsSlot(int slot)
{
    return slot >= 0 && slot < kMaxEpochSats;
}

}  // namespace

// Folds a missing store, an invalid satellite number and a slot outside the tables into -1, so
// callers need only test for a negative value before they index a table.
int CSatModel::SlotOfSat(int index) const
{
    if (m_store == nullptr || !IsSatIndex(index))
        return -1;
    const int slot = m_store->SlotOf(index);
    return IsSlot(slot) ? slot : -1;
}

bool CSatModel::SetBaseReference(double x, double y, double z)
{
    const double moved = std::fabs(x - m_basePosition.x) + std::fabs(y - m_basePosition.y) +
                         std::fabs(z - m_basePosition.z);
    // The comparison is with the last accepted reference, so slow drift adds up until it passes
    // the limit: 0.4 mm on each axis sums to 1.2 mm and is taken. The negated form also turns away
    // NaN coordinates.
    if (!(moved > kBaseReferenceStepM))
        return false;
    m_basePosition = Vec3{x, y, z};
    m_baseBlh.FromXyz(x, y, z);
    return true;
}

void CSatModel::SetBasePosition(double t, double x, double y, double z)
{
    Blh blh;
    blh.FromXyz(x, y, z);
    Vec3 modelBase;
    modelBase.FromBlh(m_modelBase.latRad, m_modelBase.lonRad, m_modelBase.heightM);
    // Within 15 m the model base stays put although the base reference may have changed, which
    // keeps the fitted coefficients usable. A NaN distance also ends here.
    if (!(Vec3{x, y, z}.Minus(modelBase).Norm() > kModelBaseMoveM))
        return;
    m_modelBase = blh;
    m_modelBaseTime = t;
    m_modelRms = 0.0;
    // The coefficients describe delays by offset from the old model base and mean nothing around
    // the new one. The fit count restarts with them.
    for (double& c : m_coefficients)
        c = 0.0;
    m_usedCount = 0;
}

int CSatModel::SetBaseOffset(bool on, const Vec3& position1, const Vec3& position2)
{
    // With on false nothing is cleared, that is left to ClearBaseOffset; the base mode is returned
    // either way.
    if (on) {
        m_baseMoved = 1;
        m_baseOffset = position1.Minus(position2);
    }
    return m_fixedAge;
}

void CSatModel::ClearBaseOffset()
{
    if (m_baseMoved == 0)
        return;
    m_baseOffset = Vec3{};
    m_baseMoved = 0;
}

void CSatModel::StoreGeometry(int slot, int ms, double roverElevation, double roverAzimuth, double baseElevation,
                              double baseAzimuth)
{
    if (!IsSlot(slot))
        return;
    // PierceStats accepts a slot only when this stamp equals its own epoch exactly, so the time
    // and the four angles (rad) have to be stored together.
    m_geometryTimeMs[slot] = ms;
    m_roverElevation[slot] = roverElevation;
    m_roverAzimuth[slot] = roverAzimuth;
    m_baseElevation[slot] = baseElevation;
    m_baseAzimuth[slot] = baseAzimuth;
}

int CSatModel::GetGeometryTimeMs(int slot) const
{
    return IsSlot(slot) ? m_geometryTimeMs[slot] : 0;
}

bool CSatModel::Store(int index, double t, const Vec3& receiver, double approximateRange)
{
    const int slot = SlotOfSat(index);
    if (slot < 0)
        return false;
    SatPosEntry& entry = m_cache[slot];
    // The same satellite at the same time is already cached, which spares a second orbit
    // computation.
    if (entry.used != 0 && entry.satId == index && std::fabs(entry.time - t) <= kSameTime)
        return true;
    Vec3 direction;
    double range = 0.0;
    // On failure the slot's previous entry stays as it was, still under its own time and
    // satellite.
    if (!m_store->ComputeSatPosition(index, receiver, t, approximateRange, direction, range))
        return false;
    entry.Set(static_cast<uint8_t>(index), receiver, t, direction, range);
    return true;
}

bool CSatModel::Lookup(double t, int index, Vec3& direction) const
{
    const int slot = SlotOfSat(index);
    if (slot < 0)
        return false;
    const SatPosEntry& entry = m_cache[slot];
    // The slot may have passed to another satellite since the entry was stored, hence the number
    // check. Written as a negated comparison, the time test also rejects NaN. On a miss direction
    // is left untouched.
    if (entry.used == 0 || entry.satId != index || !(std::fabs(t - entry.time) <= SatPosEntry::kTimeTolerance))
        return false;
    direction = Vec3{entry.direction[0], entry.direction[1], entry.direction[2]};
    return true;
}

bool CSatModel::LookupMoved(int index, double t, const Vec3& receiver, double& value, Vec3& direction) const
{
    const int slot = SlotOfSat(index);
    // Only the slot and its satellite are checked here; the time and the receiver's move are
    // handed to the entry's Extrapolate, whose verdict is returned.
    if (slot < 0 || m_cache[slot].satId != index)
        return false;
    return m_cache[slot].Extrapolate(t, receiver, direction, value);
}

double CSatModel::GetEntryValue(double t, int index) const
{
    const int slot = SlotOfSat(index);
    if (slot < 0)
        return 0.0;
    const SatPosEntry& entry = m_cache[slot];
    // The same conditions as in Lookup; 0.0 stands for no usable entry.
    if (entry.used == 0 || entry.satId != index || !(std::fabs(t - entry.time) <= SatPosEntry::kTimeTolerance))
        return 0.0;
    return entry.range;
}

// Call this before SetEntry for the new data: it drops the flags of every slot of the system, so
// entries stored earlier would lose theirs. Values, counts and quality remain, and only the flags
// tell whether they are current.
void CSatModel::SetSystemTime(int system, int ms)
{
    if (system < 0 || system >= kSystemCount)
        return;
    m_systemTimeMs[system] = ms;
    // The base observations of that system belong to the previous data.
    for (int index = 1; index <= kMaxSatIndex; ++index) {
        if (SatSystemOf(index) != system)
            continue;
        const int slot = SlotOfSat(index);
        if (slot >= 0)
            m_baseObs[slot].flag[0] = m_baseObs[slot].flag[1] = m_baseObs[slot].flag[2] = 0;
    }
}

int CSatModel::GetSystemTime(int system) const
{
    return (system >= 0 && system < kSystemCount) ? m_systemTimeMs[system] : 0;
}

int CSatModel::SmallestSystemAge(tag_StepModel& step) const
{
    const int nowMs = static_cast<int>(step.epochTimeS * 1000.0);
    int smallest = kNoBaseDataMs;
    bool found = false;
    const int n = step::SatCount(step);
    for (int i = 0; i < n; ++i) {
        const int index = step.satIndex[i];
        const int sys = SatSystemOf(index);
        if (sys < 0 || sys >= kSystemCount || SlotOfSat(index) < 0)
            continue;
        const int age = FoldWeekMs(nowMs - m_systemTimeMs[sys]);
        // The first age found is taken even when it exceeds the default: a lone system aged
        // 4000000 ms yields 4000000, not 3600000.
        if (!found || age < smallest) {
            smallest = age;
            found = true;
        }
    }
    step::Put<int32_t>(step, 20, smallest);
    return smallest;
}

void CSatModel::SetEntry(int index, uint16_t quality, const uint8_t flags[3], const double values[3],
                         const int32_t counts[3])
{
    const int slot = SlotOfSat(index);
    if (slot < 0)
        return;
    BaseObsEntry& e = m_baseObs[slot];
    for (int f = 0; f < 3; ++f) {
        e.flag[f] = flags[f];
        e.value[f] = values[f];
        e.count[f] = counts[f];
    }
    e.quality = quality;
}

void CSatModel::GetSatFlags(int index, uint8_t flags[3], int32_t counts[3]) const
{
    const int slot = SlotOfSat(index);
    for (int f = 0; f < 3; ++f) {
        flags[f] = slot >= 0 ? m_baseObs[slot].flag[f] : 0;
        counts[f] = slot >= 0 ? m_baseObs[slot].count[f] : 0;
    }
}

// The pointer leads into the model's own table: it lives as long as the model, but its contents
// change with later SetEntry, SetSystemTime and FullReset calls.
const BaseObsEntry* CSatModel::BaseEntryOf(int index) const
{
    const int slot = SlotOfSat(index);
    return slot >= 0 ? &m_baseObs[slot] : nullptr;
}

uint16_t CSatModel::GetQuality(int index) const
{
    const int slot = SlotOfSat(index);
    return slot >= 0 ? m_baseObs[slot].quality : 0;
}

}  // namespace kinra
