// Two variants of the multipath check of a fixed solution: one over the
// first frequency only with the builders' references, and one over single
// satellites against per-system carrier offsets, which also grades each
// satellite's residual into the published statistics.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "SatIndex.h"

#include <cmath>

namespace kinra {

namespace {

// System index that both checks leave out: the loops building the satellite lists pass over
// satellites of this system.
constexpr int kGlonass = 4;
// In metres, as the error states are added to range differences. A satellite whose stored error is
// beyond this sits out the L1 check.
constexpr double kErrorLimit = 0.3;
constexpr double kPositionVariance = 0.25;
// Variance in square metres, so a satellite of weight 1 counts with 1 cm. It is divided by the
// weight, and a difference of two satellites adds the shares of both.
constexpr double kCarrierNoise = 1e-4;
constexpr int kL1States = 33;
// States 0 to 2 take the position, 3 + g the first-frequency offset of system g and 8 + g the
// second-frequency one. With g up to 4 the highest index is 12, so a further system would need a
// new layout.
constexpr int kSingleStates = 13;

enum MultipathFlag : uint8_t { kHasL1 = 1, kHasWide = 2 };

struct Entry {
    int sat = 0;
    uint8_t flags = 0;
    bool isReference = false;
    int elevation = 0;  // whole degrees
};

// The wide bit comes only on top of the L1 bit, because the second carrier's ambiguity is derived
// from the L1 value as well as the wide-lane one. A result of 0 means there is nothing to check.
uint8_t FlagsOf(const BridgeSatReading& r, bool l1Only)
{
    if (!r.valid[0] || !r.fixed[kKindL1])
        return 0;
    if (l1Only)
        return kHasL1;
    return (r.valid[1] && r.fixed[kKindWl]) ? kHasL1 | kHasWide : kHasL1;
}

double FixedCarrier(const BridgeSatReading& r, int freq)
{
    // The wide-lane value is the L1 ambiguity minus that of the second carrier, so the latter is
    // l1Value - wlValue: 12 and 5 give 7, which comes off carrier[1]. The result is in cycles.
    return freq == 0 ? r.carrier[0] - r.l1Value : r.carrier[1] - (r.l1Value - r.wlValue);
}

}  // namespace

// Differences each fixed satellite against its system's reference and feeds the result to the
// filter, which holds one error state per satellite at slot + 2. The order matters: map the
// satellites, step, set the position and the loose starts, update, apply, then rate and snapshot.
// Returns 0 without a source or with too few satellites, and the filter has been aged by then.
int CBridgeSolver::CheckMultipathL1(double t, const Vec3& p)
{
    CFloatAmbFilter& f = m_filter;
    if (!f.HasStatus(1))
        f.Restart(1, kL1States);
    f.AgeSatellites();
    f.ClearCorrections();
    if (m_satSource == nullptr)
        return 0;
    IBridgeSatSource& src = *m_satSource;

    // Every double-difference satellite with its L1 fixed; each builder's
    // reference listed once, mapped only with a fix of its own.
    Entry list[kMaxEpochSats];
    int count = 0;
    int references = 0;
    int lastReference = -1;
    int systemRef[kSystemCount] = {};
    const int n = src.CountDDSats();
    // One pass can append two entries, a reference and its satellite, so the room is tested again
    // before the second one.
    for (int i = 0; i < n && count < kMaxEpochSats; ++i) {
        int sat = 0;
        int ref = 0;
        BridgeSatReading r;
        if (!src.DDSatAt(i, sat, ref) || !IsSatIndex(sat) || !src.ReadSat(sat, t, r))
            continue;
        const int g = SatSystemOf(sat);
        if (g < 0 || g >= kSystemCount || g == kGlonass)
            continue;
        // Only the previous reference is compared, so a reference is listed once per run of
        // satellites that share it.
        if (ref != lastReference) {
            lastReference = ref;
            BridgeSatReading rr;
            const uint8_t flags = IsSatIndex(ref) && src.ReadSat(ref, t, rr) ? FlagsOf(rr, true) : 0;
            // A reference without a fix still gets an entry, with flags 0. Count and references
            // thus grow together, which the size test after the loop relies on.
            list[count++] = Entry{ref, flags, true, rr.stateWords[0]};
            if (flags != 0)
                f.AddSatellite(ref);
            systemRef[g] = ref;
            ++references;
        }
        const uint8_t flags = FlagsOf(r, true);
        if (flags != 0 && count < kMaxEpochSats) {
            list[count++] = Entry{sat, flags, false, r.stateWords[0]};
            f.AddSatellite(sat);
        }
    }
    // At least four satellites besides the references must remain, so two references call for six
    // entries.
    if (count < references + 4)
        return 0;

    int startStates[kMaxEpochSats];
    double startValues[kMaxEpochSats];
    int startElevations[kMaxEpochSats];
    int starts = 0;
    for (int j = 0; j < count; ++j) {
        Entry& e = list[j];
        const int k = f.SlotOf(e.sat);
        if (k == 0 || e.flags == 0)
            continue;
        // A satellite with a large error carried over loses its flags here and gets no start
        // value, so it takes no part in the updates as a differenced satellite.
        if (std::fabs(f.GetState(k + 2)) > kErrorLimit) {
            e.flags = 0;
            continue;
        }
        startStates[starts] = k + 2;
        startElevations[starts] = e.elevation;
        // The increment belongs in the last of these assignments, so that state, elevation and
        // value of a satellite share one index.
        startValues[starts++] = StartingError(t, e.sat, 1);
    }
    f.Step(t);
    f.SetPosition(p, kPositionVariance);
    f.AddAmbsLoose(starts, startStates, startValues);

    bool processed[kMaxEpochSats] = {};
    for (int j = 0; j < count; ++j) {
        Entry& e = list[j];
        const int ref = systemRef[SatSystemOf(e.sat)];
        const int ks = f.SlotOf(e.sat);
        const int kr = f.SlotOf(ref);
        BridgeSatReading rs;
        BridgeSatReading rr;
        if (e.sat == ref || !(e.flags & kHasL1) || ks == 0 || kr == 0 || !src.ReadSat(e.sat, t, rs) ||
            !src.ReadSat(ref, t, rr))
            continue;
        int32_t fr[3];
        GetCarriers(e.sat, fr);
        if (fr[0] == 0)
            continue;
        processed[j] = true;
        const double lambda = kSpeedOfLight / fr[0];
        // Measured difference minus range difference minus what the states predict. The states
        // enter h with -1 and +1, so taking off their prediction adds the satellite's state and
        // subtracts the reference's.
        const double y = lambda * (FixedCarrier(rs, 0) - FixedCarrier(rr, 0)) - (rs.modelRange - rr.modelRange) +
                         (f.GetState(ks + 2) - f.GetState(kr + 2));
        // Beyond half a wavelength the residual is nearer to another integer. For GPS L1, at about
        // 0.19 m, the gate is 0.095 m.
        if (std::fabs(y) < 0.5 * lambda) {
            const int index[5] = {0, 1, 2, ks + 2, kr + 2};
            const double h[5] = {rs.lineOfSight[0] - rr.lineOfSight[0], rs.lineOfSight[1] - rr.lineOfSight[1],
                                 rs.lineOfSight[2] - rr.lineOfSight[2], -1.0, 1.0};
            f.Update(5, index, h, y, kCarrierNoise / rs.weight + kCarrierNoise / rr.weight);
        } else {
            // The fix is withdrawn at the source as well. The satellite stays marked as processed,
            // so it is still logged, with flags 0 and no values.
            e.flags = 0;
            src.ClearL1Fixed(e.sat);
        }
    }
    PullErrorStatesToZero(starts, startStates, startElevations);
    // The rating and the snapshot come after this call so that they work on the updated states.
    f.ApplyDelta();
    f.RateStates(starts, startStates);
    SnapshotFloatsA(RoundToInt(t));

    Log("++ MultiPath: \n");
    for (int j = 0; j < count; ++j) {
        if (!processed[j])
            continue;
        const Entry& e = list[j];
        const int ref = systemRef[SatSystemOf(e.sat)];
        const int ks = f.SlotOf(e.sat);
        const int kr = f.SlotOf(ref);
        BridgeSatReading rs;
        BridgeSatReading rr;
        if (!src.ReadSat(e.sat, t, rs) || !src.ReadSat(ref, t, rr))
            continue;
        int32_t fr[3];
        GetCarriers(e.sat, fr);
        const double lambda = kSpeedOfLight / fr[0];
        // The residual is formed anew from the updated states; the position part comes off through
        // the deltas in the loop below.
        double v = lambda * (FixedCarrier(rs, 0) - FixedCarrier(rr, 0)) - (rs.modelRange - rr.modelRange) +
                   (f.GetState(ks + 2) - f.GetState(kr + 2));
        for (int i = 0; i < 3; ++i)
            v -= (rs.lineOfSight[i] - rr.lineOfSight[i]) * f.GetDelta(i);
        Log("  id: %3d[%d]", e.sat, e.flags);
        if (e.flags & kHasL1)
            Log(";    m1: %6.3lf(%3d)  r1: %6.3lf(%3d)  v1: %6.3lf  Q1: %8.3lf", f.GetState(ks + 2), f.GetCount(ks + 2),
                f.GetState(kr + 2), f.GetCount(kr + 2), v, f.GetCov(ks + 2, ks + 2));
        Log("\n");
    }
    return 1;
}

// Works without differencing: the bias common to a system becomes a filter state per frequency,
// started from the mean over its satellites. Each satellite is then gated and fed in against that
// state, and after ApplyDelta its residual is turned into a grade. Returns 1 when the check ran,
// whatever the grades.
int CBridgeSolver::CheckMultipathSingle(double t, const Vec3& p)
{
    CFloatAmbFilter& f = m_filter;
    if (!f.HasStatus(1))
        f.Restart(1, kSingleStates);
    f.AgeSatellites();
    if (m_satSource == nullptr)
        return 0;
    IBridgeSatSource& src = *m_satSource;

    Entry list[kMaxEpochSats];
    int count = 0;
    int referenceBits = 0;
    int lastReference = -1;
    const int n = src.CountDDSats();
    auto append = [&](int sat, const BridgeSatReading& r, bool isReference) {
        const uint8_t flags = FlagsOf(r, false);
        // A reference counts once per usable frequency, so one with both bits adds 2.
        if (isReference)
            referenceBits += ((flags & kHasL1) ? 1 : 0) + ((flags & kHasWide) ? 1 : 0);
        if (flags == 0 || count >= kMaxEpochSats)
            return;
        list[count++] = Entry{sat, flags, isReference};
        f.AddSatellite(sat);
    };
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int ref = 0;
        BridgeSatReading r;
        if (!src.DDSatAt(i, sat, ref) || !IsSatIndex(sat) || !src.ReadSat(sat, t, r))
            continue;
        const int g = SatSystemOf(sat);
        if (g < 0 || g >= kSystemCount || g == kGlonass)
            continue;
        if (ref != lastReference) {
            lastReference = ref;
            BridgeSatReading rr;
            if (IsSatIndex(ref) && src.ReadSat(ref, t, rr))
                append(ref, rr, true);
        }
        append(sat, r, false);
    }
    // Two references with both bits give 4 and so ask for eight entries; a single one with L1
    // alone asks for five.
    if (count < referenceBits + 4)
        return 0;

    // Per-system offsets: the mean of (carrier - fixed ambiguity) x
    // wavelength - range over the systems with more than one satellite.
    double sum[2][kSystemCount] = {};
    int members[2][kSystemCount] = {};
    BridgeSatReading readings[kMaxEpochSats];
    bool readable[kMaxEpochSats] = {};
    for (int j = 0; j < count; ++j) {
        // The readings are kept so that averaging, updates and residuals use the same values.
        readable[j] = src.ReadSat(list[j].sat, t, readings[j]);
        if (!readable[j])
            continue;
        int32_t fr[3];
        GetCarriers(list[j].sat, fr);
        const int g = SatSystemOf(list[j].sat);
        for (int freq = 0; freq < 2; ++freq) {
            const uint8_t bit = freq == 0 ? kHasL1 : kHasWide;
            if (!(list[j].flags & bit) || fr[freq] == 0)
                continue;
            sum[freq][g] += FixedCarrier(readings[j], freq) * kSpeedOfLight / fr[freq] - readings[j].modelRange;
            ++members[freq][g];
        }
    }
    double offsets[2][kSystemCount] = {};
    for (int freq = 0; freq < 2; ++freq)
        for (int g = 0; g < kSystemCount; ++g)
            offsets[freq][g] = members[freq][g] > 1 ? sum[freq][g] / members[freq][g] : 0.0;
    for (int j = 0; j < count; ++j) {
        const int g = SatSystemOf(list[j].sat);
        // A lone satellite would define the offset by itself and show no misfit, so its bit is
        // cleared for that frequency.
        if (members[0][g] <= 1)
            list[j].flags &= static_cast<uint8_t>(~kHasL1);
        if (members[1][g] <= 1)
            list[j].flags &= static_cast<uint8_t>(~kHasWide);
    }
    f.Step(t);
    f.SetPosition(p, kPositionVariance);
    // These states are read back as predictions in the update loop, so they must be set before it.
    f.SetSystemStates(offsets[0], offsets[1]);

    // One update per satellite and frequency against its system's offset,
    // weighted by how well the satellite graded before.
    double residualOf[kMaxEpochSats][2] = {};
    bool hasResidual[kMaxEpochSats][2] = {};
    const int second = RoundToInt(t);
    for (int j = 0; j < count; ++j) {
        if (!readable[j])
            continue;
        Entry& e = list[j];
        const BridgeSatReading& r = readings[j];
        const int g = SatSystemOf(e.sat);
        int32_t fr[3];
        GetCarriers(e.sat, fr);
        for (int freq = 0; freq < 2; ++freq) {
            const uint8_t bit = freq == 0 ? kHasL1 : kHasWide;
            if (!(e.flags & bit) || fr[freq] == 0)
                continue;
            const double lambda = kSpeedOfLight / fr[freq];
            const int offsetState = (freq == 0 ? 3 : 8) + g;
            const double y = lambda * FixedCarrier(r, freq) - f.GetState(offsetState) - r.modelRange;
            if (std::fabs(y) >= 0.5 * lambda) {
                e.flags &= static_cast<uint8_t>(~bit);
                // A misfit on the first frequency also withdraws the L1 fix at the source; on the
                // second it costs just the bit here.
                if (freq == 0)
                    src.ClearL1Fixed(e.sat);
                continue;
            }
            int counter = 0;
            GetSatByte(second, e.sat, freq + 1, counter);
            // No grade, or one above 100, counts as full weight, which also keeps the division
            // below from meeting zero. A grade of 50 doubles the variance and a grade of 1 makes
            // it a hundredfold.
            if (counter == 0 || counter > 100)
                counter = 100;
            const int index[4] = {0, 1, 2, offsetState};
            const double h[4] = {r.lineOfSight[0], r.lineOfSight[1], r.lineOfSight[2], 1.0};
            f.Update(4, index, h, y, kCarrierNoise / r.weight / (counter / 100.0));
            hasResidual[j][freq] = true;
        }
    }
    f.ApplyDelta();

    Log("++ MultiPath: \n");
    double vmax = 0.0;
    double vmin = 999.9;
    for (int j = 0; j < count; ++j) {
        if (!readable[j] || !(hasResidual[j][0] || hasResidual[j][1]))
            continue;
        const BridgeSatReading& r = readings[j];
        const int g = SatSystemOf(list[j].sat);
        int32_t fr[3];
        GetCarriers(list[j].sat, fr);
        Log("  id: %3d[%d]", list[j].sat, list[j].flags);
        for (int freq = 0; freq < 2; ++freq) {
            if (!hasResidual[j][freq])
                continue;
            const double lambda = kSpeedOfLight / fr[freq];
            // After ApplyDelta the states hold the update: the residual is
            // the carrier range against the solved offset and position.
            double v = lambda * FixedCarrier(r, freq) - f.GetState((freq == 0 ? 3 : 8) + g) - r.modelRange;
            for (int i = 0; i < 3; ++i)
                v -= r.lineOfSight[i] * f.GetDelta(i);
            residualOf[j][freq] = v;
            vmax = std::fmax(vmax, std::fabs(v));
            vmin = std::fmin(vmin, std::fabs(v));
            Log(freq == 0 ? ";    v1: %6.3lf" : ";    v2: %6.3lf", v);
        }
        Log("\n");
    }
    // The margin keeps the divisor below at 0.005 or more and leaves the worst satellite a share
    // above zero.
    vmax += 0.005;
    for (int j = 0; j < count; ++j) {
        for (int freq = 0; freq < 2; ++freq) {
            if (!hasResidual[j][freq])
                continue;
            const double v = residualOf[j][freq];
            const double a = std::fabs(v);
            // With residuals from 0.002 to 0.040 m, vmax is 0.045, and 0.020 gives 0.025 / 0.043 =
            // 0.58. Under 5 mm the result is 1 and over 5 cm it is 0.01, whatever the spread.
            double d = 0.0;
            if (a < 0.005)
                d = 1.0;
            else if (a > 0.05)
                d = 0.01;
            else
                d = (vmax - a) / (vmax - vmin);
            // Grades go out in percent and residuals in millimetres, both truncated: 0.58 becomes
            // 58 and 0.0234 m becomes 23.
            if (freq == 0)
                NoteStatA(second, list[j].sat, TruncToInt(d * 100.0), TruncToInt(v * 1000.0));
            else
                NoteStatB(second, list[j].sat, TruncToInt(d * 100.0), TruncToInt(v * 1000.0));
        }
    }
    return 1;
}

}  // namespace kinra
