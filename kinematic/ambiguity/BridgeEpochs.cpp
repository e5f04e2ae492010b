// Saving epochs into the bridge's slots and matching the current epoch
// against a saved one.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "Kinradll.h"
#include "SatIndex.h"
#include "intake/EphemerisSlot.h"

#include <cmath>

namespace kinra {

namespace {

constexpr double kWeekS = 604800.0;
constexpr double kHalfWeekS = 302400.0;
constexpr double kAbsent = 1e-20;
constexpr int kGlonass = 4;
// A saved epoch serves for an hour.
constexpr double kMaxSlotAgeS = 3600.0;
// The rover must stay within 2 m (squared: 4 m^2) of a save.
constexpr double kMaxSlotShift2 = 4.0;
// Matching needs a precise step; saving a reasonable float.
constexpr double kMaxMatchSigma = 0.02;
constexpr double kMaxSaveSigma = 0.3;
// Static: moved less than 0.1 m (squared 0.01) for three calls.
constexpr double kStaticShift2 = 0.01;
constexpr int kStaticEpochs = 3;
constexpr int kMatchPercent = 85;

Vec3 RoverOf(const tag_StepModel& step)
{
    return Vec3{step.roverApproxPosM[0], step.roverApproxPosM[1], step.roverApproxPosM[2]};
}

double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Time since a slot, one-sided fold: a difference below half a week back
// is taken as crossing the week boundary.
double AgeSince(double t, double slotTime)
{
    double dt = t - slotTime;
    if (dt < -kHalfWeekS)
        dt += kWeekS;
    return dt;
}

// Squared displacement with its radial part removed: moving along the
// vertical (the antenna height) does not invalidate a save.
double HorizontalShift2(const Vec3& p, const Vec3& q)
{
    const double d = p.Minus(q).Norm();
    const double radial = p.Norm() - q.Norm();
    return d * d - radial * radial;
}

}  // namespace

void CBridgeSolver::CheckSlotsAgainstRover(const tag_StepModel& step)
{
    if (step.stepCountB <= 0)
        return;
    const Vec3 p = RoverOf(step);
    if (m_slotA.count > 0 && HorizontalShift2(p, m_slotA.roverPos) > kMaxSlotShift2) {
        m_slotA.count = 0;
        m_slotA.stepCode = 0;
    }
    if (m_slotC.count > 0 && HorizontalShift2(p, m_slotC.roverPos) > kMaxSlotShift2) {
        m_slotC.count = 0;
        m_slotC.stepCode = 0;
        m_slotB.count = 0;
        m_slotB.stepCode = 0;
    }
}

const BridgeEpochSlot* CBridgeSolver::ChooseSlot(int mode, double t) const
{
    auto usable = [t](const BridgeEpochSlot& s) { return s.count > 0 && AgeSince(t, s.time) < kMaxSlotAgeS; };
    const bool onlyOwnSave = mode == 4 && m_flags[kFlagNotInMode4] != 0;
    if (!onlyOwnSave && usable(m_slotB))
        return &m_slotB;
    if (usable(m_slotA))
        return &m_slotA;
    return nullptr;
}

bool CBridgeSolver::FillSavedEntry(int sat, double t, BridgeSatEntry& e) const
{
    BridgeSatReading r;
    if (m_satSource == nullptr || !m_satSource->ReadSat(sat, t, r))
        return false;
    if (std::fabs(r.code[0]) < kAbsent || std::fabs(r.carrier[0]) < kAbsent)
        return false;
    e.Clear();
    for (int k = 0; k < 3; ++k) {
        e.signal[k] = r.signal[k];
        e.code[k] = r.code[k];
        e.carrier[k] = r.carrier[k];
        e.valid[k] = r.valid[k];
        e.fixed[k] = r.fixed[k];
        e.lineOfSight[k] = r.lineOfSight[k];
    }
    e.ewlInteger = r.ewlInteger;
    e.wlValue = r.wlValue;
    e.l1Value = r.l1Value;
    e.weight = r.weight;
    e.status[0] = r.status[0];
    e.status[1] = r.status[1];
    e.range = r.range;
    e.used = 1;
    e.satellite = static_cast<uint8_t>(sat);
    return true;
}

void CBridgeSolver::SaveEpoch(int n, const uint8_t* satellites, const tag_StepModel& step, const Vec3& base)
{
    const Vec3 p = RoverOf(step);
    if (step.floatSigmaM > kMaxSaveSigma)
        return;
    const Vec3 moved = p.Minus(m_lastPosition);
    if (Dot(moved, moved) < kStaticShift2)
        ++m_staticCounter;
    else
        m_staticCounter = 0;
    m_lastPosition = p;
    if (m_staticCounter < kStaticEpochs)
        return;

    BridgeEpochSlot work;
    work.roverPos = p;
    work.basePos = base;
    work.time = step.epochTimeS;
    m_savedSigma = step.stepSigmaM;

    int count = 0;
    for (int i = 0; i < n && count < kMaxEpochSats; ++i) {
        const int sat = satellites[i];
        const int g = SatSystemOf(sat);
        if (!IsSatIndex(sat) || g < 0)
            continue;
        int32_t f[3];
        GetCarriers(sat, f);
        if (g == kGlonass && (f[0] == 0 || f[1] == 0))
            continue;
        if (FillSavedEntry(sat, work.time, work.entries[count]))
            ++count;
    }
    if (count == 0)
        return;

    int statusSum = 0;
    int dual = 0;
    int systems = 0;
    int fixedL1 = 0;
    int strong = 0;
    int previousSystem = -1;
    for (int i = 0; i < count; ++i) {
        const BridgeSatEntry& e = work.entries[i];
        statusSum += e.status[1];
        if (!e.valid[0] || !e.valid[1])
            continue;
        ++dual;
        const int g = SatSystemOf(e.satellite);
        if (g != previousSystem)
            ++systems;
        previousSystem = g;
        if (e.fixed[kKindL1])
            ++fixedL1;
        if (e.signal[0] > 35 && e.signal[1] > 35)
            ++strong;
    }
    work.count = static_cast<uint8_t>(count);
    work.dualCount = static_cast<uint8_t>(dual);
    work.systems = static_cast<uint8_t>(systems);
    work.fixedCount = static_cast<uint8_t>(fixedL1);
    work.statusMean = statusSum / count;
    CopySlot(m_slotA, work, step.stepCountA);

    Log("-- Save Bridge[%d] t:%10.1lf nT:%2d Ns:%2d Sig:%8.5lf;", m_slotA.id, m_slotA.time, dual,
        m_slotA.statusMean, m_savedSigma);
    for (int i = 0; i < count; ++i) {
        const BridgeSatEntry& e = m_slotA.entries[i];
        if (e.valid[0] && e.valid[1])
            Log(" %d[%d %d]", e.satellite, (e.fixed[kKindL1] ? 1 : 0) | (e.fixed[kKindWl] ? 2 : 0), e.status[0]);
    }
    Log("\n");
    PromoteSave(step, strong);
}

void CBridgeSolver::PromoteSave(const tag_StepModel& step, int strongCount)
{
    const double dt = FoldWeek(m_slotA.time - m_slotC.time);
    // An empty reference slot has no meaningful time: without this its age
    // would read as negative for saves in the second half of the week and
    // the reference would never be set.
    if (m_slotC.count != 0 && dt <= 3.0)
        return;
    if (m_slotC.count > 0 && m_slotB.count == 0)
        CopySlot(m_slotB, m_slotC, step.stepCountA);
    const int ageS = TruncToInt(dt);
    bool promote = false;
    if (m_slotA.dualCount >= m_slotC.dualCount || m_slotA.dualCount > m_slotC.dualCount - ageS / 5)
        promote = m_slotA.fixedCount >= m_slotC.fixedCount || m_slotA.fixedCount > m_slotC.fixedCount - ageS / 10;
    if (m_slotA.roverPos.Minus(m_slotC.roverPos).Norm() > 0.3) {
        m_slotC.count = 0;
        promote = true;
    }
    if (m_slotA.dualCount >= 4 * m_slotA.systems && strongCount >= 3 * m_slotA.systems && promote) {
        CopySlot(m_slotB, m_slotC, step.stepCountA);
        CopySlot(m_slotC, m_slotA, step.stepCountA);
        m_slotC.id = 3;
    }
}

int CBridgeSolver::MatchEpoch(int mode, int n, uint8_t* satellites, const tag_StepModel& step, int /*value*/,
                              Vec3 /*position*/)
{
    SortBySystem(n, satellites);
    if (step.stepSigmaM > kMaxMatchSigma)
        return 0;
    const double t = step.epochTimeS;
    ClearSlot(m_slotD);
    m_slotD.time = t;
    ++m_matchCounter;
    const BridgeEpochSlot* r = ChooseSlot(mode, t);
    if (r == nullptr)
        return 0;

    m_matchPosition = RoverOf(step);
    m_referencePosition = r->roverPos;
    m_matchStepMode = step.stepMode;
    Log("-- Bridge[%d] %10.2lf %6.2lf:", r->id, r->time, t - r->time);
    m_slotD.gapMs = RoundToInt(AgeSince(t, r->time) * 1000.0);

    int filled = 0;
    for (int i = 0; i < n && filled < kMaxEpochSats; ++i) {
        const int sat = satellites[i];
        const int g = SatSystemOf(sat);
        if (!IsSatIndex(sat) || g < 0)
            continue;
        BridgeSatReading now;
        if (m_satSource == nullptr || !m_satSource->ReadSat(sat, t, now))
            continue;
        const BridgeSatEntry* saved = r->FindSat(sat);
        if (saved == nullptr || !saved->used)
            continue;
        int32_t f[3];
        GetCarriers(sat, f);
        if (g == kGlonass && (f[0] == 0 || f[1] == 0))
            continue;

        BridgeSatEntry& e = m_slotD.entries[filled];
        e.Clear();
        int mask = 0;
        for (int k = 0; k < 3; ++k) {
            e.signal[k] = now.signal[k];
            if (!now.valid[k] || !saved->valid[k])
                continue;
            e.integers[k] = saved->integers[k];
            e.carrier[k] = now.carrier[k] - saved->carrier[k];
            e.valid[k] = 1;
            mask |= 1 << k;
            // A code within 1 m of zero is a missing code, not a value.
            if (std::fabs(now.code[k]) > 1.0 && std::fabs(saved->code[k]) > 1.0)
                e.code[k] = now.code[k] - saved->code[k];
        }
        if (mask == 0)
            continue;
        Log(" %3d[%d]", sat, mask);
        for (int k = 0; k < 3; ++k)
            e.fixed[k] = saved->fixed[k];
        e.ewlInteger = saved->ewlInteger;
        e.wlValue = saved->wlValue;
        e.l1Value = saved->l1Value;
        e.weight = 1.0 / (1.0 / now.weight + 1.0 / saved->weight);
        e.status[0] = now.status[0];
        e.status[1] = now.status[1];
        e.stateWords[0] = now.stateWords[0];
        e.stateWords[1] = now.stateWords[1];
        e.range = now.range - saved->range;
        const Vec3 los{now.lineOfSight[0], now.lineOfSight[1], now.lineOfSight[2]};
        e.projection = Dot(m_referencePosition.Minus(m_matchPosition), los);
        for (int k = 0; k < 3; ++k)
            e.lineOfSight[k] = now.lineOfSight[k];
        e.used = 1;
        e.satellite = static_cast<uint8_t>(sat);
        ++filled;
    }
    Log("\n");
    if (filled * 100 < r->count * kMatchPercent)
        filled = 0;
    m_slotD.count = static_cast<uint8_t>(filled);
    m_filter.CheckRestart(r->id, TruncToInt(r->time * 1000.0 + 0.5), t);
    return filled;
}

}  // namespace kinra
