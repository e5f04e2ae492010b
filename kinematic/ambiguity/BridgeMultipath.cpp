// The multipath check of a fixed solution: the engine's fixed double
// differences run through the bridge's float filter with one carrier error
// state per satellite and frequency, kept from epoch to epoch and
// published as per-satellite statistics.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "SatIndex.h"

#include <cmath>

namespace kinra {

namespace {

constexpr int kGlonass = 4;
constexpr double kReferenceErrorLimit = 0.1;  // cycles
constexpr double kErrorLimit = 0.3;           // cycles
// A state under this (cycles) is quiet, as the states' rating counts it,
// and is pulled to zero as one of full count is.
constexpr double kQuietError = 0.025;
constexpr double kQuietPull = 0.01;           // cycles^2 at the zenith
constexpr double kPositionVariance = 0.25;    // m^2
constexpr double kCarrierNoise = 1e-4;        // m^2 at weight 1
constexpr int kMinFirstUpdates = 4;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

enum MultipathFlag : uint8_t { kHasL1 = 1, kHasWide = 2 };

struct MultipathEntry {
    int sat = 0;
    int elevation = 0;
    uint8_t flags = 0;
};

uint8_t FlagsOf(const BridgeSatReading& r)
{
    if (!r.valid[0] || !r.fixed[kKindL1])
        return 0;
    return (r.valid[1] && r.fixed[kKindWl]) ? kHasL1 | kHasWide : kHasL1;
}

// The fixed-ambiguity carrier of a frequency, cycles: L1 minus N1, or L2
// minus N2 = N1 - NW.
double FixedCarrier(const BridgeSatReading& r, int freq)
{
    return freq == 0 ? r.carrier[0] - r.l1Value : r.carrier[1] - (r.l1Value - r.wlValue);
}

// "++ MultiPath:" and one line per checked satellite: its error states and
// the reference's with their quality counts, the residual after the
// update and the error state's variance.
void LogMultipath(CBridgeSolver& bridge, const IBridgeSatSource& src, double t, const MultipathEntry* list, int count,
                  const bool* processed, const int* systemRef)
{
    const CFloatAmbFilter& f = bridge.FloatFilter();
    bridge.Log("++ MultiPath: \n");
    for (int j = 0; j < count; ++j) {
        if (!processed[j])
            continue;
        const MultipathEntry& e = list[j];
        const int ref = systemRef[SatSystemOf(e.sat)];
        const int ks = f.SlotOf(e.sat);
        const int kr = f.SlotOf(ref);
        BridgeSatReading rs;
        BridgeSatReading rr;
        if (!src.ReadSat(e.sat, t, rs) || !src.ReadSat(ref, t, rr))
            continue;
        int32_t fr[3];
        bridge.GetCarriers(e.sat, fr);
        bridge.Log("  id: %3d[%d]", e.sat, e.flags);
        for (int freq = 0; freq < 2; ++freq) {
            const uint8_t bit = freq == 0 ? kHasL1 : kHasWide;
            if (!(e.flags & bit) || fr[freq] == 0)
                continue;
            const double lambda = kSpeedOfLight / fr[freq];
            const int off = freq == 0 ? 2 : 32;
            double v = lambda * (FixedCarrier(rs, freq) - FixedCarrier(rr, freq)) -
                       (rs.modelRange - rr.modelRange) - lambda * (f.GetState(ks + off) - f.GetState(kr + off));
            for (int i = 0; i < 3; ++i)
                v -= (rs.lineOfSight[i] - rr.lineOfSight[i]) * f.GetDelta(i);
            bridge.Log(";    m%d: %6.3lf(%3d)  r%d: %6.3lf(%3d)  v%d: %6.3lf  Q%d: %8.3lf", freq + 1, f.GetState(ks + off),
                f.GetCount(ks + off), freq + 1, f.GetState(kr + off), f.GetCount(kr + off), freq + 1, v, freq + 1,
                f.GetCov(ks + off, ks + off));
        }
        bridge.Log("\n");
    }
}

}  // namespace

void CBridgeSolver::PullErrorStatesToZero(int count, const int* states, const int* elevationsDeg)
{
    // Multipath has no lasting mean, and the double differences cannot
    // tell a pattern of the error states from a shift of the rover. A
    // state held at its value (and seeded with it again after each
    // restart) would pass any offset it once took up, say from a low
    // satellite whose carriers miss by centimetres, on to every later fix.
    // Each state is therefore observed as zero: a quiet one (high count,
    // small variance) returns to zero within a few epochs, a large one
    // (low count) keeps the multipath its satellite shows.
    //
    // A quiet state is pulled as one of full count whatever its count:
    // the count rises by one an epoch, so in a filter just started (or
    // started again) every state was pulled as loosely as a large one,
    // and between them they left the position free to move by centimetres
    // (the GEONET pair with its base data missing from 00:04 to 00:24: the
    // fix of 00:27:30 moved from 24 to 44 mm off).
    //
    // These observations are what sets each satellite's say in the
    // position (the error states take up whatever the pull leaves them).
    // A carrier's error grows as its satellite sinks, as 1 / sin e: the
    // near field, diffraction and the atmosphere's residue along a longer
    // path. Pulled as hard as a high one, a satellite at 12 degrees whose
    // carriers drift 6 cm before it loses lock moves every fix by as much;
    // with the variance scaled by 1 / sin² e its own states take it up.
    CFloatAmbFilter& f = m_filter;
    for (int i = 0; i < count; ++i) {
        const double state = f.GetState(states[i]);
        const double sinE = std::sin(elevationsDeg[i] * kDegToRad);
        if (std::fabs(state) > kErrorLimit || !(sinE > 0.0))
            continue;
        const int index[1] = {states[i]};
        const double h[1] = {1.0};
        const double pull = std::fabs(state) < kQuietError ? kQuietPull : f.CountWeight(states[i]);
        f.Update(1, index, h, -state, pull / (sinE * sinE));
    }
}

int CBridgeSolver::CheckMultipath(double t, const Vec3& p, const Vec3& modelledAt)
{
    CFloatAmbFilter& f = m_filter;
    if (!f.HasStatus(1))
        f.Restart(1, CFloatAmbFilter::kStates);
    f.AgeSatellites();
    f.ClearCorrections();
    if (m_satSource == nullptr)
        return 0;
    IBridgeSatSource& src = *m_satSource;

    // Listing: every fixed double-difference satellite and each builder's
    // reference once.
    const int n = src.CountDDSats();
    const int floorDeg = n > 30 ? 15 : 0;
    MultipathEntry list[kMaxEpochSats];
    int count = 0;
    int references = 0;
    int lastReference = -1;
    int systemRef[kSystemCount] = {};
    BridgeSatReading reading;
    auto append = [&](int sat, const BridgeSatReading& r) {
        const uint8_t flags = FlagsOf(r);
        if (flags == 0 || count >= kMaxEpochSats)
            return;
        list[count++] = MultipathEntry{sat, r.stateWords[0], flags};
        f.AddSatellite(sat);
    };
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int ref = 0;
        if (!src.DDSatAt(i, sat, ref) || !IsSatIndex(sat) || !src.ReadSat(sat, t, reading))
            continue;
        const int g = SatSystemOf(sat);
        if (g < 0 || g >= kSystemCount || g == kGlonass || reading.stateWords[0] < floorDeg)
            continue;
        if (ref != lastReference) {
            lastReference = ref;
            BridgeSatReading refReading;
            if (IsSatIndex(ref) && src.ReadSat(ref, t, refReading))
                append(ref, refReading);
            systemRef[g] = ref;
            ++references;
        }
        append(sat, reading);
    }
    if (count < references + 4)
        return 0;

    // References re-chosen by elevation among the quiet satellites; each
    // satellite's error states start from its published statistics.
    int best[kSystemCount] = {};
    int startStates[2 * kMaxEpochSats];
    double startValues[2 * kMaxEpochSats];
    int startElevations[2 * kMaxEpochSats];
    int starts = 0;
    for (int j = 0; j < count; ++j) {
        MultipathEntry& e = list[j];
        const int k = f.SlotOf(e.sat);
        if (k == 0)
            continue;
        const int g = SatSystemOf(e.sat);
        const double e1 = f.GetState(k + 2);
        const double e2 = f.GetState(k + 32);
        if (e.elevation > best[g] && e.flags == (kHasL1 | kHasWide) && std::fabs(e1) < kReferenceErrorLimit &&
            std::fabs(e2) < kReferenceErrorLimit) {
            systemRef[g] = e.sat;
            best[g] = e.elevation;
        }
        if (std::fabs(e1) > kErrorLimit || std::fabs(e2) > kErrorLimit) {
            e.flags = 0;
            continue;
        }
        if (e.flags & kHasL1) {
            startStates[starts] = k + 2;
            startElevations[starts] = e.elevation;
            startValues[starts++] = StartingError(t, e.sat, 1);
        }
        if (e.flags & kHasWide) {
            startStates[starts] = k + 32;
            startElevations[starts] = e.elevation;
            startValues[starts++] = StartingError(t, e.sat, 2);
        }
    }
    // A held state drifts as its satellite's carrier errors do, which grow
    // as 1 / sin e: its noise a second grows as 1 / sin² e, as the pull's
    // variance does. With the noise of a high satellite on every state,
    // the pulls of each epoch piled up until every state was held as
    // tight as its satellite's carriers are not: a low satellite whose
    // carriers began to drift after some epochs of a running check could
    // no longer move its own states, and its drift went into the position
    // and the states of the others (G08 setting at 13 degrees on the
    // GEONET pair, 2 to 4 cm: 37.9 mm where the check solved 20.5 mm).
    double startNoise[2 * kMaxEpochSats];
    for (int i = 0; i < starts; ++i) {
        const double sinE = std::sin(startElevations[i] * kDegToRad);
        startNoise[i] = sinE > 0.0 ? 1.0 / (sinE * sinE) : 1.0;
    }
    f.Step(t);
    f.SetPosition(p, kPositionVariance);
    f.AddAmbs(starts, startStates, startValues, startNoise);
    // The ranges are modelled at modelledAt, the step position, which a
    // carrier step over a long interval can leave a decimetre or two off
    // the receiver. A right integer misses the ranges there by as much;
    // measured at the checked position p, which the fixed carriers gave,
    // only a wrong one misses by half a wavelength.
    const Vec3 checkedOffset = p.Minus(modelledAt);

    int firstUpdates = 0;
    bool processed[kMaxEpochSats] = {};
    for (int j = 0; j < count; ++j) {
        MultipathEntry& e = list[j];
        const int g = SatSystemOf(e.sat);
        const int ref = systemRef[g];
        const MultipathEntry* refEntry = nullptr;
        for (int i = 0; i < count; ++i) {
            if (list[i].sat == ref)
                refEntry = &list[i];
        }
        const int ks = f.SlotOf(e.sat);
        const int kr = f.SlotOf(ref);
        BridgeSatReading rs;
        BridgeSatReading rr;
        if (e.sat == ref || refEntry == nullptr || ks == 0 || kr == 0 || !src.ReadSat(e.sat, t, rs) ||
            !src.ReadSat(ref, t, rr))
            continue;
        processed[j] = true;
        int32_t fr[3];
        GetCarriers(e.sat, fr);
        // Each carrier's noise grows as its satellite sinks, as the fix
        // check weighs it: held at a high one's, a setting satellite's
        // drift went into the position and the states of the others.
        const double variance = kCarrierNoise / (rs.weight * CarrierElevationWeight(e.elevation)) +
                                kCarrierNoise / (rr.weight * CarrierElevationWeight(refEntry->elevation));
        for (int freq = 0; freq < 2; ++freq) {
            const uint8_t bit = freq == 0 ? kHasL1 : kHasWide;
            if (!(e.flags & bit) || !(refEntry->flags & bit) || fr[freq] == 0)
                continue;
            const double lambda = kSpeedOfLight / fr[freq];
            const int stateOffset = freq == 0 ? 2 : 32;
            const double y = lambda * (FixedCarrier(rs, freq) - FixedCarrier(rr, freq)) -
                             (rs.modelRange - rr.modelRange) -
                             lambda * (f.GetState(ks + stateOffset) - f.GetState(kr + stateOffset));
            const double h[5] = {rs.lineOfSight[0] - rr.lineOfSight[0], rs.lineOfSight[1] - rr.lineOfSight[1],
                                 rs.lineOfSight[2] - rr.lineOfSight[2], lambda, -lambda};
            const double atChecked = y - (h[0] * checkedOffset.x + h[1] * checkedOffset.y + h[2] * checkedOffset.z);
            if (std::fabs(atChecked) < 0.5 * lambda) {
                const int index[5] = {0, 1, 2, ks + stateOffset, kr + stateOffset};
                f.Update(5, index, h, y, variance);
                if (freq == 0)
                    ++firstUpdates;
            } else {
                e.flags &= static_cast<uint8_t>(~bit);
                if (freq == 0)
                    src.ClearL1Fixed(e.sat);
            }
        }
    }
    if (firstUpdates < kMinFirstUpdates)
        return 0;

    PullErrorStatesToZero(starts, startStates, startElevations);
    f.ApplyDelta();
    f.RateStates(starts, startStates);
    SnapshotFloatsAB(RoundToInt(t));
    LogMultipath(*this, src, t, list, count, processed, systemRef);
    return 1;
}

}  // namespace kinra
