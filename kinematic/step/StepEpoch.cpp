// The per-epoch flow of the two step filters: anchoring the dead-reckoned
// step position, the satellite positions of the epoch, the difference
// against the kept epoch and the step record output.
#include "step/StepFilter.h"

#include "CarrierMath.h"
#include "KinraTrace.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "intake/EphemerisStore.h"
#include "intake/SatPosCache.h"
#include "math/MathError.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kWeekS = 604800.0;
// The step position restarts from the receiver's own position beyond
// these distances (m): always, or while no step has been accepted.
constexpr double kResetDistanceM = 200.0;
constexpr double kResetDistanceNoStepM = 50.0;
// After a break longer than the steps reach, the last step position is
// where the rover was: a moving rover goes hundreds of metres in a few
// minutes, and every epoch would report the old place until the limits
// above were passed. Farther from the receiver's own position than that
// position's error can be (m; the simulated rover's lies 9 to 12 m off),
// the rover has moved.
constexpr double kReceiverErrorM = 30.0;
constexpr int kUsableForStep = 4;
constexpr int kStepElevationThreshold = 1;
constexpr int kKnownBaseMode = 4;
constexpr int kMaxUnresolved = 40;

// Ephemeris age limits (s) by system code: GPS 3 h, BDS and Galileo 2 h,
// GLONASS 1 h.
double EphemerisAgeLimit(int system)
{
    if (system == 0)
        return 10800.0;
    if (system == 4)
        return 3600.0;
    return 7200.0;
}

int EntryCount(const tag_RtkEpoch_V3& e)
{
    return e.satCount < 0 ? 0 : (e.satCount > kMaxEpochSats ? kMaxEpochSats : e.satCount);
}

Vec3 ApproxPosition(const tag_RtkEpoch_V3& e)
{
    return Vec3{static_cast<double>(e.approxPos[0]), static_cast<double>(e.approxPos[1]),
                static_cast<double>(e.approxPos[2])};
}

// Runs a step solution when more than four satellites are usable; a
// failed one leaves no fraction flags and an empty step.
template <class Solve>
void SolveIfUsable(CStepFilter& f, const RtkEpochRecord& diff, tag_StepModel& step, Solve solve)
{
    uint8_t usable[kMaxEpochSats];
    if (ListUsableBySystem(diff.epoch, usable) <= kUsableForStep)
        return;
    SetMathErrorRethrow(false);
    if (solve() < 1) {
        f.ClearFractionFlags();
        f.CountMisses();
        f.WriteStep(step, false, 0.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr);
    }
    SetMathErrorRethrow(false);
}

int SettingOf(const CRtkContext* c, int id)
{
    int value = 0;
    if (c != nullptr)
        c->Settings().Query(id, value);
    return value;
}

// Whether the epoch lies beyond the steps' reach of the kept one: after
// such a break in the rover's data nothing carries the step position on.
bool BeyondStepReach(const tag_RtkEpoch_V3& kept, const tag_RtkEpoch_V3& epoch)
{
    double gap = epoch.timeOfWeekS - kept.timeOfWeekS;
    if (gap < 0.0)
        gap += kWeekS;
    return kept.satCount > 0 && !WithinStepReach(gap);
}

// Where the step position restarts: the receiver's position at the start
// of the step this epoch makes (the kept epoch's), since the step is
// modelled from there and carries the position on to this epoch; this
// epoch's own position when no step from the kept epoch can be solved.
// Restarted at this epoch's position, the step would be modelled from its
// own end and add the rover's way over the interval once more: nothing at
// a second's sampling, but tens of metres, and a failed step check, when a
// moving rover is read every 30 s.
Vec3 StepStartPosition(const tag_RtkEpoch_V3& kept, const tag_RtkEpoch_V3& epoch)
{
    double gap = epoch.timeOfWeekS - kept.timeOfWeekS;
    if (gap < 0.0)
        gap += kWeekS;
    const Vec3 start = ApproxPosition(kept);
    const bool stepsFromKept = kept.satCount > 0 && gap > 0.0 && WithinStepReach(gap) && start.Norm() > 0.0;
    return stepsFromKept ? start : ApproxPosition(epoch);
}

}  // namespace

int ListUsableBySystem(const tag_RtkEpoch_V3& e, uint8_t* out)
{
    int n = 0;
    const int count = EntryCount(e);
    for (int system = 0; system < kSystemCount; ++system)
        for (int i = 0; i < count; ++i)
            if (e.satId[i] != 0 && e.satReserved[i] != 1 && SatSystemOf(e.satId[i]) == system)
                out[n++] = e.satId[i];
    return n;
}

int RefreshEpochPositions(SatPosCache& cache, EphemerisStore& store, double previousTime, const Vec3& p,
                          const tag_RtkEpoch_V3& e)
{
    const double t = e.timeOfWeekS;
    if (std::fabs(t - cache.CurrentTime()) > 1e-20) {
        store.AgeOut(t);
        cache.BeginEpoch(previousTime, t);
    }
    store.ClearList();
    int computed = 0;
    const int count = EntryCount(e);
    for (int i = 0; i < count; ++i) {
        const int sat = e.satId[i];
        if (!IsSatIndex(sat))
            continue;
        const int slot = store.SlotOf(sat);
        bool positioned = false;
        double age = 0.0;
        if (slot >= 0) {
            age = store.TimeFromToeOfSlot(slot, t);
            SatPosEntry* entry = cache.CurrentEntryOf(sat);
            if (entry != nullptr && (entry->used == 0 || entry->satId != sat || std::fabs(entry->time - t) > 1e-20)) {
                Vec3 direction;
                double range = 0.0;
                if (store.ComputeSatPosition(sat, p, t, e.codeMetres[i], direction, range)) {
                    entry->Set(static_cast<uint8_t>(sat), p, t, direction, range);
                    ++computed;
                    positioned = true;
                }
            }
        }
        if ((!positioned || std::fabs(age) > EphemerisAgeLimit(SatSystemOf(sat))) &&
            store.ListCount() < kMaxUnresolved)
            store.AddToList(sat);
    }
    return computed;
}

void CStepFilter::MarkStep(double t)
{
    m_stepValid = 1;
    ++m_acceptedSteps;
    m_prevStepMs = m_lastStepMs;
    m_lastStepMs = RoundToInt(t * 1000.0);
}

void CStepFilter::ClearFractionFlags()
{
    for (auto& row : m_fracOk)
        for (uint8_t& v : row)
            v = 0;
}

void CStepFilter::CountMisses()
{
    for (int f = 0; f < 3; ++f)
        for (int index = 0; index < kSatTableSize; ++index)
            if (m_fracOk[f][index] == 0)
                ++m_missCount[f][index];
}

void CStepFilter::SetFractionFlag(int f, int index, bool ok)
{
    if (f >= 0 && f < 3 && IsSatIndex(index))
        m_fracOk[f][index] = ok ? 1 : 0;
}

int CStepFilter::MissCount(int f, int index) const
{
    return (f >= 0 && f < 3 && IsSatIndex(index)) ? m_missCount[f][index] : 0;
}

int CStepFilter::CycleSum(int f, int index) const
{
    return (f >= 0 && f < 3 && IsSatIndex(index)) ? m_cycleSum[f][index] : 0;
}

void CStepFilter::CopySlotMap(const EphemerisStore& store)
{
    for (int index = 1; index <= kMaxSatIndex; ++index)
        SetJitterSlot(index, store.SlotOf(index));
}

int CStepFilterA::OnRoverEpoch(const tag_RtkEpoch_V3& epoch, tag_StepModel& step)
{
    CStepFilter& f = m_step;
    CRtkContext* context = f.GetContext();
    EphemerisStore& store = context->GetEphemerisStore();
    f.CopySlotMap(store);
    const int snrThreshold = SettingOf(context, 69);
    // A time outside the week (negative, or beyond what its milliseconds
    // can hold) cannot be stepped: the next epoch starts afresh.
    if (epoch.timeOfWeekS < -1e-20 || !(epoch.timeOfWeekS <= kWeekS)) {
        f.m_keptEpoch.Reset();
        return -1;
    }
    f.ClearFractionFlags();
    for (int k = 0; k < 3; ++k)
        step.basePosM[k] = epoch.basePosM[k];

    const Vec3 approx = ApproxPosition(epoch);
    const double distance = approx.Minus(m_stepPosition).Norm();
    bool restarted = false;
    if (distance > kResetDistanceM || (f.m_stepValid == 0 && distance > kResetDistanceNoStepM) ||
        (BeyondStepReach(f.m_keptEpoch.epoch, epoch) && distance > kReceiverErrorM)) {
        m_stepPosition = StepStartPosition(f.m_keptEpoch.epoch, epoch);
        f.RestartSteps();
        restarted = true;
        TraceOut("ResetStep, %.3lf\n", distance);
    }
    if (context->Settings().GetValue8() == kKnownBaseMode) {
        const SavedPosition& known = context->Settings().GetKnownBasePosition();
        m_stepPosition = Vec3{std::trunc((step.basePosM[0] + known.x) * 1000.0) / 1000.0,
                              std::trunc((step.basePosM[1] + known.y) * 1000.0) / 1000.0,
                              std::trunc((step.basePosM[2] + known.z) * 1000.0) / 1000.0};
    }
    f.ClearStepValid();
    RefreshEpochPositions(context->PosCache(), store, f.m_keptEpoch.epoch.timeOfWeekS, m_stepPosition, epoch);

    RtkEpochRecord& diff = *f.GetEpochRecord();
    f.m_keptEpoch.MakeDifferenceEpoch(false, snrThreshold, kStepElevationThreshold, epoch, diff);
    f.m_keptEpoch.KeepEpoch(epoch);

    // A step across a break (more than twice the steps' interval) that could
    // not be solved leaves the rover where the step position was, at the
    // kept epoch's place when it restarted there: the car of the shared
    // data after 40 s missing while it drove stayed 45 m back, beyond what
    // the anchor may move it onto the held integers, and its fix came back
    // 13 epochs later. Farther from the receiver's own position than that
    // position's error can be, the rover has moved. Between regular epochs
    // a failed step keeps the step where it was: GEONET's receiver at 20
    // degrees (five satellites) lies farther off than that.
    const double interval = f.LastStepIntervalS();
    const bool acrossBreak = interval > 0.0 && diff.epoch.timeGapS > 2.0 * interval + kEpochTagSlackS;
    SolveIfUsable(f, diff, step, [&] { return SolveStep(diff.epoch, m_stepPosition, step); });
    if (f.m_stepValid == 0 && acrossBreak && (restarted || distance > kReceiverErrorM)) {
        m_stepPosition = approx;
        f.RestartSteps();
    }
    f.CountMisses();
    const double position[3] = {m_stepPosition.x, m_stepPosition.y, m_stepPosition.z};
    f.FillOutputEpoch(false, epoch, position, step);
    return 1;
}

int CStepFilterB::OnEpoch(const tag_RtkEpoch_V3& epoch, tag_StepModel& step)
{
    CStepFilter& f = m_step;
    CRtkContext* context = f.GetContext();
    EphemerisStore& store = context->GetEphemerisStore();
    f.CopySlotMap(store);
    const int snrThreshold = SettingOf(context, 69);
    double gap = epoch.timeOfWeekS - f.m_keptEpoch.epoch.timeOfWeekS;
    if (gap < 0.0)
        gap += kWeekS;
    Vec3 offset;
    if (f.m_stepValid == 0) {
        f.m_acceptedSteps = 0;
        if (!(gap > 60.0))
            offset = m_stepPosition.Minus(m_reference);
    } else {
        offset = m_stepPosition.Minus(m_reference);
    }
    m_reference = ApproxPosition(epoch);
    step.basePosM[0] = m_reference.x;
    step.basePosM[1] = m_reference.y;
    step.basePosM[2] = m_reference.z;
    m_stepPosition = Vec3{m_reference.x + offset.x, m_reference.y + offset.y, m_reference.z + offset.z};
    m_sourceByte = epoch.epochAux;
    f.ClearStepValid();
    RefreshEpochPositions(context->PosCache(), store, f.m_keptEpoch.epoch.timeOfWeekS, m_reference, epoch);
    RtkEpochRecord& diff = *f.GetEpochRecord();
    f.m_keptEpoch.MakeDifferenceEpoch(true, snrThreshold, kStepElevationThreshold, epoch, diff);
    f.m_keptEpoch.KeepEpoch(epoch);
    SolveIfUsable(f, diff, step, [&] { return SolveStep(true, diff.epoch, step); });
    f.CountMisses();
    const double position[3] = {m_stepPosition.x, m_stepPosition.y, m_stepPosition.z};
    f.FillOutputEpoch(true, epoch, position, step);
    return 1;
}

}  // namespace kinra
