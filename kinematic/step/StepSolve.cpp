// Engine A's carrier step: the receiver's displacement since the previous
// epoch from time-differenced carriers, solved and checked by least
// squares, optionally smoothed, accumulated into the step position and
// written into the step record with its per-satellite carrier residuals.
#include "step/StepFilter.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/EngineGeometry.h"
#include "engine/RtkEngine.h"
#include "intake/EphemerisStore.h"
#include "intake/SatPosCache.h"
#include "step/StepMath.h"
#include "step/StepRecordBytes.h"

#include <cmath>

namespace kinra {
namespace {

// Negative codes cannot be confused with a satellite count, which SolveStep returns on success.
constexpr int kIntervalTooLong = -7031;
constexpr int kStepCheckFailed = -7032;
constexpr double kDualSlipM = 0.05;       // geometry-free jump that marks a slip
constexpr double kMaxStepM = 300000.0;
constexpr double kGrossLimit = 333333.99;
constexpr int kUnknowns = 4;
constexpr int kStepCheckLevel = 64;
// Steps up to this long (s) leave the troposphere's change out: it stays
// within millimetres.
constexpr double kPlainStepS = 2.0;

// The casts come before the products because a carrier frequency in Hz squared overflows int32.
// For GPS L1 and L2 the ratio is (77/60)^2, about 1.647, the factor by which the ionosphere's
// delay is larger on L2.
double FreqSquareRatio(int f1, int f2)
{
    return static_cast<double>(f1) * f1 / (static_cast<double>(f2) * f2);
}

// The per-entry work of one step.
struct StepEntry {
    // Carrier change since the kept epoch in metres, ionosphere drift included. The solver
    // explains its difference from rangeChangeM by the receiver's displacement and the clock.
    double carrierStepM = 0.0;
    double rangeChangeM = 0.0;
    Vec3 partials;
    // Starts as slipped, so an entry is admitted only after a carrier branch has set it from the
    // lock count.
    uint8_t slip = 1;
    uint8_t snr = 0;
    bool dualConsistent = false;
    bool geometry = false;
};

// Entry o's satellite with its modelled range and line of sight at t from
// position p into the step record; false when the cache has no position.
bool PutEntryGeometry(const SatPosCache& cache, int sat, int o, double t, const Vec3& p, tag_StepModel& step,
                      Vec3& direction, double& range)
{
    // The lookup comes first so that a satellite without a position leaves its entry in the record
    // untouched.
    if (!cache.LookupCurrent(sat, t, p, direction, range))
        return false;
    Put<uint8_t>(step, 224 + o, static_cast<uint8_t>(sat));
    Put<uint8_t>(step, 1504 + o, 1);
    Put<double>(step, 1544 + 8 * o, range);
    Put<double>(step, 2184 + 8 * o, direction.x);
    Put<double>(step, 2504 + 8 * o, direction.y);
    Put<double>(step, 2824 + 8 * o, direction.z);
    return true;
}

// The troposphere along the lines of sight from the step position changes
// as the satellites move. Over a second that is a few millimetres; over the
// longer steps (up to a minute) it is centimetres on a low satellite, which
// the step check would take for an error of that satellite. The change is
// modelled as the engine models the troposphere.
class StepTroposphere {
public:
    // The station's geodetic position and trigonometry are computed once for all satellites. The
    // engine is held by reference and must outlive this object.
    StepTroposphere(const CRtkEngine& engine, const Vec3& p) : m_engine(engine)
    {
        m_blh.FromXyz(p.x, p.y, p.z);
        m_trig = StationTrig::Of(m_blh.latRad, m_blh.lonRad);
    }

    // The change (m) from the line of sight before to the one now, both
    // pointing from the satellite to the receiver.
    double Change(const Vec3& now, const Vec3& before) const { return Delay(now) - Delay(before); }

private:
    double Delay(const Vec3& lineOfSight) const
    {
        const double los[3] = {lineOfSight.x, lineOfSight.y, lineOfSight.z};
        double length = 0.0;
        double azimuth = 0.0;
        double elevation = 0.0;
        ComputeAzimuthElevation(m_trig, los, length, azimuth, elevation);
        double mapping = 1.0;
        return m_engine.TropoDelay(m_engine.GetMeteoModel(), m_blh.heightM, m_blh.latRad, elevation, mapping);
    }

    const CRtkEngine& m_engine;
    Blh m_blh;
    StationTrig m_trig;
};

}  // namespace

// Modes outside 1..5 take a tenth of the reference noise; with the 10.0 set by Reset that is 1.0,
// the same as mode 3.
double CStepFilterA::NoiseLevel(int index) const
{
    switch (index) {
    case 1: return 0.01;
    case 2: return 0.1;
    case 3: return 1.0;
    case 4: return 10.0;
    case 5: return 0.01;
    default: return m_step.ReferenceNoise() * 0.1;
    }
}

// Only a held solution (type 14) can fail this check, but the history is recorded for the other
// types too, so it is already filled when a hold begins.
bool CStepFilterA::CheckSatHistory(int timeMs, int count, double snrSum, int snrThreshold)
{
    int elapsed = timeMs - m_historyMs;
    // Time of week wraps at 604800000 ms. From 604799000 to 0 the raw difference is -604799000,
    // which becomes 1000; a small step backwards stays negative and returns true below.
    if (elapsed < -302400000)
        elapsed += 604800000;
    // Epochs less than half a second after the last recorded one are not stored, so high rates
    // cannot flush the twenty-entry history within a second or two.
    if (elapsed < 500)
        return true;
    const int mean = count > 0 ? static_cast<int>(snrSum / count) : 0;
    m_historyIndex = static_cast<uint8_t>((m_historyIndex + 1) % kHistory);
    m_historyCount[m_historyIndex] = static_cast<uint8_t>(count < 0 ? 0 : (count > 255 ? 255 : count));
    m_historySnr[m_historyIndex] = static_cast<uint8_t>(mean < 0 ? 0 : (mean > 255 ? 255 : mean));
    m_historyMs = timeMs;
    if (m_step.m_stepType != 14)
        return true;
    if (mean <= snrThreshold)
        return false;
    if (mean > 38)
        return true;
    int mostSats = 0;
    int bestSnr = 0;
    // Walks from the newest entry, which is the current epoch, to older ones and stops at the
    // first empty slot, so unused slots never count as history.
    for (int back = 0; back < kHistory; ++back) {
        const int i = (m_historyIndex + kHistory - back) % kHistory;
        if (m_historyCount[i] == 0 || m_historySnr[i] == 0)
            break;
        if (m_historyCount[i] > mostSats)
            mostSats = m_historyCount[i];
        if (m_historySnr[i] > bestSnr)
            bestSnr = m_historySnr[i];
    }
    // A loss of satellites fails the hold only together with a signal drop. With 8 satellites now,
    // 5 may be missing; if the history shows 14, the mean strength must lie less than 8 below the
    // best one.
    const int allowed = count / 2 > 5 ? count / 2 : 5;
    if (mostSats - count > allowed)
        return bestSnr - mean < 8;
    return true;
}

// Works on a difference epoch, whose carriers are already changes since the kept epoch. Candidates
// start reserved and are released once their geometry is complete; the least squares then solves
// displacement and clock. The step position, velocity and cycle sums change only after the step
// check has passed, so both error returns leave them alone.
int CStepFilterA::SolveStep(tag_RtkEpoch_V3& d, Vec3 p, tag_StepModel& step)
{
    CStepFilter& f = m_step;
    CRtkContext* context = f.GetContext();
    EphemerisStore& store = context->GetEphemerisStore();
    SatPosCache& cache = context->PosCache();
    CLogSink& log = f.LogSink();
    int snrThreshold = 0;
    context->Settings().Query(69, snrThreshold);

    const CStepFilter::StepTiming timing = f.BeginStep(d, step);
    const double t = timing.t;
    const double dt = timing.dt;
    const int tms = timing.tms;
    const double t0 = timing.t0;
    if (!WithinStepReach(dt)) {
        // Once the filter has stepped, an epoch it cannot step from (after
        // an outage longer than a step spans) is still complete: the caller
        // must solve it, and the engine needs the epoch's geometry.
        if (f.KeptStepTime() > 0.0)
            step.epochReady |= 1;
        const int count = d.satCount < 0 ? 0 : (d.satCount > kMaxEpochSats ? kMaxEpochSats : d.satCount);
        for (int o = 0; o < count; ++o) {
            int32_t freq[3] = {};
            bool has1 = false, has2 = false;
            // StepCandidate has marked the entry reserved; a position in the cache is enough here
            // to release it, since no step is differenced.
            Vec3 direction;
            double range = 0.0;
            if (f.StepCandidate(d, o, store, freq, has1, has2) &&
                PutEntryGeometry(cache, d.satId[o], o, t, p, step, direction, range))
                d.satReserved[o] = 0;
        }
        return kIntervalTooLong;
    }
    // The limit is 0.01 m up to 0.2 s and then grows with the interval, to 0.05 m at 1 s.
    const double l1Limit = dt > 0.2 ? 0.01 * dt / 0.2 : 0.01;

    // Carrier steps of the usable entries with their geometry.
    StepEntry work[kMaxEpochSats];
    const StepTroposphere troposphere(context->EngineA(), p);
    const int count = d.satCount < 0 ? 0 : (d.satCount > kMaxEpochSats ? kMaxEpochSats : d.satCount);
    int withGeometry = 0;
    int dualCount = 0;
    double snrSum = 0.0;
    for (int o = 0; o < count; ++o) {
        const int sat = d.satId[o];
        int32_t freq[3] = {};
        bool has1 = false, has2 = false;
        if (!f.StepCandidate(d, o, store, freq, has1, has2))
            continue;
        const int32_t f1 = freq[0], f2 = freq[1];
        StepEntry& w = work[o];
        // Copied before UpdateSlotRate runs below, so this step is corrected with the drift learnt
        // from earlier epochs, not from its own carriers.
        const double rate = store.GetSlotRate(sat);
        double s = 0.0;
        if (has1 && has2) {
            s = d.carrier[0][o] * kLightSpeed / f1;
            w.snr = d.snr[0][o];
            w.slip = d.lockCount[0][o] != 0;
            // Displacement and clock affect both frequencies alike and cancel here, leaving the
            // ionosphere's change or a slip. One lost GPS L1 cycle is about 0.19 m, well over the
            // 0.05 m limit.
            const double g = (d.carrier[0][o] / f1 - d.carrier[1][o] / f2) * kLightSpeed;
            if (std::fabs(g) > kDualSlipM) {
                s += rate * dt;
                // Both frequencies are marked because the difference cannot tell which one
                // slipped. The drift store is not updated on this path, so the jump does not enter
                // the rate.
                d.lockCount[0][o] = 1;
                d.lockCount[1][o] = 1;
                w.slip = 1;
            } else {
                const double iono = g * IonoFactor(f1, f2);
                store.UpdateSlotRate(false, store.SlotOf(sat), tms, static_cast<int>(dt * 1000.0), iono, 10);
                s += rate * dt;
                w.dualConsistent = std::fabs(iono) <= l1Limit;
                if (w.dualConsistent)
                    ++dualCount;
            }
        } else if (has1) {
            s = d.carrier[0][o] * kLightSpeed / f1 + rate * dt;
            w.slip = d.lockCount[0][o] != 0;
            w.snr = d.snr[0][o];
        } else if (has2) {
            // The stored rate refers to the first frequency; the ionosphere's delay goes with the
            // inverse square of the frequency, hence the ratio.
            s = d.carrier[1][o] * kLightSpeed / f2 + FreqSquareRatio(f1, f2) * rate * dt;
            w.slip = d.lockCount[1][o] != 0;
            w.snr = d.snr[1][o];
        }
        // The negated form also rejects NaN, which fails both comparisons. The lower bound drops
        // entries without a carrier change.
        if (!(std::fabs(s) >= 1e-20 && std::fabs(s) <= kMaxStepM))
            continue;
        w.carrierStepM = s;
        Vec3 direction;
        double range = 0.0;
        if (!PutEntryGeometry(cache, sat, o, t, p, step, direction, range))
            continue;
        w.partials = direction;
        Vec3 previousDirection;
        double previousRange = 0.0;
        // Without a position at the kept epoch there is no range change, so the entry stays
        // reserved even though its current geometry is already in the record.
        if (!cache.LookupPrevious(sat, t0, p, previousDirection, previousRange))
            continue;
        w.rangeChangeM = range - previousRange;
        if (dt > kPlainStepS)
            w.rangeChangeM += troposphere.Change(direction, previousDirection);
        w.geometry = true;
        snrSum += w.snr;
        ++withGeometry;
        d.satReserved[o] = 0;
    }

    // A failed history check ends the smoothing run and the hold, but the step itself is still
    // solved.
    if (!CheckSatHistory(tms, withGeometry, snrSum, snrThreshold)) {
        f.m_smoothCount = 0;
        f.m_stepType = 5;
    }
    step.epochReady |= 1;

    int dualOnlyMode = 0;
    context->Settings().Query(67, dualOnlyMode);
    // Restricting the step to consistent dual-frequency entries needs more than 12 of them and a
    // majority: 13 of 25 qualify, 13 of 26 do not.
    const bool dualOnly = dualOnlyMode == 0 && dualCount > 3 * kUnknowns && dualCount > withGeometry / 2;

    CCheckSolver solver;
    solver.Reset(kUnknowns, 1, kGrossLimit, 0.03, 0.002, 0.005, 0.03);
    const int elevationThreshold = d.satCount < 15 ? 10 : 20;
    int entryOfObs[CCheckSolver::kMaxObs];
    int dualMarked = 0;
    for (int o = 0; o < count; ++o) {
        StepEntry& w = work[o];
        if (!w.geometry || w.slip != 0 || w.snr < snrThreshold || d.satElevation[o] < elevationThreshold)
            continue;
        // The entry is still handed to the solver, with a non-zero mark, so it gets a residual;
        // dualMarked remembers how many were set aside for this reason alone.
        if (dualOnly && !w.dualConsistent) {
            w.slip = 2;
            ++dualMarked;
        }
        const double row[kUnknowns] = {w.partials.x, w.partials.y, w.partials.z, 1.0};
        if (std::fabs(w.carrierStepM - w.rangeChangeM) > kGrossLimit)
            w.slip = 1;
        const uint8_t jitter = f.JitterValueOf(d.satId[o]);
        // The weight falls linearly with the jitter: 1 at 0, 0.5 at 25, 0.02 at 49, then 0.01 from
        // 50 on, so it never reaches zero.
        const double weight = jitter >= 50 ? 0.01 : (50.0 - jitter) / 50.0;
        // Stored before AddObs, while the count is still the index of the new observation; the
        // residuals are mapped back to their entries through it.
        entryOfObs[solver.GetObsCount()] = o;
        solver.AddObs(d.satId[o], w.carrierStepM, w.rangeChangeM, weight, w.slip, 0, kUnknowns, row);
    }

    int bad = solver.Solve(kUnknowns);
    // Entries set aside above are not errors and come off the bad count before the check. If the
    // solver reports fewer than were marked, nothing is taken off and dualMarked is cleared so the
    // final count does not subtract them either.
    if (dualOnly) {
        if (dualMarked <= bad)
            bad -= dualMarked;
        else
            dualMarked = 0;
    }
    // Bad counts 0, 1, 2, 3 give 0, 2, 3, 4, and the step needs more than that beyond its four
    // unknowns. With one bad satellite 7 observations pass (2 < 3) and 6 do not.
    const int k = bad <= 1 ? 2 * bad : bad + 1;
    const int m = solver.GetObsCount();
    Vec3 stepM = solver.GetPosition();
    // Mind the getter names: the value of GetVariance is used as sigma and that of GetSigma as
    // PDOP.
    const double sigma = solver.GetVariance();
    const double pdop = solver.GetSigma();
    double clock = solver.GetSolution(3);
    if (pdop * sigma > 0.1 || k >= m - kUnknowns) {
        log.Printf(kStepCheckLevel, "E0531, Step Check, t=%10.2lf, Sat=%d, System=%d, Bad=%d, Sigma=%6.3lf, PDOP=%4.1lf\n",
                   t, m, kUnknowns, bad, sigma, pdop);
        return kStepCheckFailed;
    }

    double entryResidual[kMaxEpochSats] = {};
    for (int i = 0; i < m; ++i) {
        solver.GetObsInfo(i, nullptr, nullptr, nullptr, &entryResidual[entryOfObs[i]]);
    }
    // Must precede the accumulation, since it may replace the displacement and clock. Sigma, PDOP
    // and the covariance below remain those of the unsmoothed solution.
    f.SmoothCheckedStep(solver, kUnknowns, false, dt, p, stepM, clock);

    AddToStepPosition(stepM);
    // Marked before WriteStep, which copies the step counts into the record.
    f.MarkStep(t);
    double cov9[9];
    solver.GetCovariance(cov9);
    // Reorders the row-by-row 3 x 3 matrix into the record's six terms: xx, yy, zz, xy, xz, yz.
    const double cov6[6] = {cov9[0], cov9[4], cov9[8], cov9[1], cov9[2], cov9[5]};
    f.WriteStep(step, true, t, m, sigma, pdop, clock, stepM.Norm(), ProjectOn(stepM, m_stepPosition), cov6);

    // A velocity needs a positive interval; otherwise the velocity filter, the speeds and the
    // record's velocity keep their earlier values.
    if (dt > 0.0) {
        const double r[9] = {cov9[0], cov9[1], cov9[2], cov9[3], cov9[4], cov9[5], cov9[6], cov9[7], cov9[8]};
        m_velocity.Update(NoiseLevel(m_stepModelMode), t, dt, stepM.x, stepM.y, stepM.z, r);
        double velocity[3];
        double velocityCov[9];
        const double acceleration = m_velocity.GetVelocity(velocity, velocityCov);
        const Vec3 v{velocity[0], velocity[1], velocity[2]};
        m_verticalSpeed = std::fabs(ProjectOn(v, m_stepPosition));
        m_speed = v.Norm();
        const double out[4] = {velocity[0], velocity[1], velocity[2], acceleration};
        const float outCov[6] = {static_cast<float>(velocityCov[0]), static_cast<float>(velocityCov[4]),
                                 static_cast<float>(velocityCov[8]), static_cast<float>(velocityCov[1]),
                                 static_cast<float>(velocityCov[2]), static_cast<float>(velocityCov[5])};
        CStepFilter::WriteVelocity(step, out, outCov);
    }

    // Carrier residuals against the solved step: whole cycles go to the
    // cycle sums, fractions far from a whole cycle mark the carrier.
    uint8_t slipBits[kMaxEpochSats] = {};
    for (int o = 0; o < count; ++o) {
        const StepEntry& w = work[o];
        // Entries that did not take part are reserved again, so they carry no residual and the
        // record writer skips them.
        if (!w.geometry || d.satReserved[o] == 1) {
            d.satReserved[o] = 1;
            continue;
        }
        // The stored range was modelled from the position before the step. The partials point from
        // satellite to receiver, so motion along them lengthens the range and is added.
        const double moved = Dot3(w.partials, stepM);
        Put<double>(step, 1544 + 8 * o, Take<double>(step, 1544 + 8 * o) + moved);
        slipBits[o] = f.BookCarrierResiduals(d, o, w.rangeChangeM + moved + clock, step);
    }

    if (m > kUnknowns && HasAllBits(log.GetMask(), kStepCheckLevel)) {
        CStepFilter::StepReport report;
        report.step = f.m_acceptedSteps;
        report.time = t;
        report.sats = m;
        report.slips = bad;
        report.rms = sigma;
        report.pdop = pdop;
        report.clock = clock;
        report.shift = stepM.Norm();
        report.dh = ProjectOn(stepM, m_stepPosition);
        report.h = m_stepPosition.EllipsoidalHeight();
        report.xyz[0] = stepM.x;
        report.xyz[1] = stepM.y;
        report.xyz[2] = stepM.z;
        report.sigma[0] = std::sqrt(std::fabs(cov9[0]));
        report.sigma[1] = std::sqrt(std::fabs(cov9[4]));
        report.sigma[2] = std::sqrt(std::fabs(cov9[8]));
        report.record = &step;
        report.residuals = entryResidual;
        report.slipBits = slipBits;
        f.PrintResiduals(report);
    }

    // dualMarked was taken out of bad above, so it is subtracted separately: with 20 observations,
    // 5 reported bad and 3 of them marked, bad is 2 and good is 15.
    const int good = m - bad - dualMarked;
    if (good > 0) {
        // Only a filter without a type yet becomes 13; a held or fixed type survives an accepted
        // step.
        if (f.m_stepType == 0)
            f.m_stepType = 13;
        step.epochReady |= 2;
    }
    return good;
}

}  // namespace kinra
