// The epoch intake: pairs the two stations' satellites, forms single
// differences, gates each pair with the epoch code solution and files the
// accepted epochs into the epoch table and the arcs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "TimeDifference.h"
#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr uint16_t kTypeEpoch = 11;
constexpr double kAbsent = 1e-20;
constexpr double kWeek = 604800.0;
constexpr double kMinPairMask = 0.3490658503988659;   // 20 degrees: the pair intake never goes lower
constexpr double kRadToDeg = 57.29577951308232;
constexpr uint8_t kPhaseBits = kPhase0 | kPhase1 | kPhase2;
constexpr int kLastPairedIndex = 203;                  // the last BDS satellite, GEO included

enum IntakeCounter { kSatsUsed = 0, kObsRejected = 1, kPairsTried = 2, kPairsRejected = 3 };

// Process-wide by design; each solution starts it afresh, so that no solve
// depends on what the process solved before.
uint16_t g_ditherCounter = 0;

// Seconds of week rounded half away from zero to the millisecond; NaN
// (rejected by the caller's range test) when the time is not a number.
double RoundToMillisecond(double t) { return std::round(t * 1000.0) / 1000.0; }

bool InWeek(double t) { return t >= 0.0 && t <= kWeek; }

int SlotCount(const tag_StaticEpoch& e) { return e.satCount < 0 ? 0 : e.satCount > kEpochSlots ? kEpochSlots : e.satCount; }

double Distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

void DitherObservations(CEpoch& d)
{
    // A tiny, ever-changing offset keeps every formed value away from the
    // exact zero that means "absent"; it stays below 0.0001.
    for (int i = 0; i < kEpochSlots; ++i)
        for (int pass = 0; pass < 2; ++pass)
            for (int c = 0; c < 3; ++c) {
                const uint8_t bit = uint8_t(1u << (2 * c + pass));
                if (!(d.pairFlags[i] & bit)) continue;
                double& v = pass == 0 ? d.epoch.codeM[c][i] : d.epoch.phaseCycles[c][i];
                v += g_ditherCounter / 655360000.0;
                ++g_ditherCounter;
            }
}

bool CStaticModel::IsSystemEnabled(int s) const
{
    if (s >= 1 && s <= 37) return systemMask & (1u << 31);
    if (s >= 141 && s <= 203) return systemMask & (1u << 23);
    if (s >= 38 && s <= 61) return systemMask & (1u << 15);
    if (s >= 71 && s <= 106) return systemMask & (1u << 7);
    return false;
}

void XVectorSolve::ResetIntakeCounters()
{
    report.reportKind = 4;
    report.zero16 = 0;
    report.zero312 = 0;
    report.arcRows = report.slipRows = report.ionoRows = report.summaryRows = 0;
    report.ambRows5 = report.ambRows = 0;
    std::memset(report.intakeCounters, 0, sizeof report.intakeCounters);
    g_ditherCounter = 0;
    ResetTieCounter();
}

int XVectorSolve::AddEpochPair(uint16_t type, tag_StaticEpoch* b, tag_StaticEpoch* r)
{
    if (type != kTypeEpoch || !b || !r) return -1;
    if (int64_t(storedEpochs) >= 100 * int64_t(settings.maxEpochs)) return storedEpochs;
    const double mask = settings.elevationCutoffRad < kMinPairMask ? kMinPairMask : settings.elevationCutoffRad;
    const double t = RoundToMillisecond(b->secondOfWeek);
    if (!InWeek(t)) return -1;
    if (EstimateStationClock(basePosition[0], basePosition[1], basePosition[2], b) <= 0) return -1;
    if (EstimateStationClock(roverPosition[0], roverPosition[1], roverPosition[2], r) <= 0) return -1;

    auto d = std::make_unique<CEpoch>();
    ClearEpoch(*d);
    d->epoch.secondOfWeek = t;
    d->epoch.satCount = SlotCount(*b);
    d->baseClock = b->clockOffsetS;
    d->roverClock = r->clockOffsetS;
    d->roverTagOffset = r->secondOfWeek - t;
    const Xyz base{basePosition[0], basePosition[1], basePosition[2]};
    const Xyz rover{roverPosition[0], roverPosition[1], roverPosition[2]};
    const auto pairable = [this](int s) { return s >= 1 && s <= kLastPairedIndex && IsSystemEnabled(s); };

    bool anyPhase = false;
    const int bn = SlotCount(*b), rn = SlotCount(*r);
    for (int i = 0; i < bn; ++i) {
        const int s = b->satIndex[i];
        if (!pairable(s)) continue;
        int j = 0;
        while (j < rn && !(r->satIndex[j] == s && pairable(r->satIndex[j]))) ++j;
        if (j == rn) continue;
        ElevationAzimuthResult atBase, atRover;
        if (b->secondOfWeek == r->secondOfWeek) {
            // Epochs of the same time see the satellite at one position.
            Xyz sat;
            if (orbit.SatPosAt(s, b->secondOfWeek, leapSeconds, sat)) {
                atBase = ElevationAzimuthOf(s, sat, base);
                atRover = ElevationAzimuthOf(s, sat, rover);
            }
        } else {
            atBase = ElevationAzimuth(b->secondOfWeek, base, s);
            atRover = ElevationAzimuth(r->secondOfWeek, rover, s);
        }
        if (mask > atBase.elevation || mask > atRover.elevation) continue;
        d->epoch.satIndex[i] = uint16_t(s);
        double az = atBase.azimuth * kRadToDeg;
        if (az < 0.0) az += 360.0;
        d->epoch.azimuthDeg[i] = uint16_t(az);
        // The elevation that weighs the satellite and ranks it as a
        // reference is the two ends' mean, so that neither end decides it.
        d->epoch.elevationDeg[i] = uint8_t((atBase.elevation + atRover.elevation) / 2.0 * kRadToDeg);
        uint8_t flags = 0;
        for (int c = 0; c < 3; ++c) {
            const double bc = b->codeM[c][i], rc = r->codeM[c][j];
            if (std::fabs(bc) > kAbsent && std::fabs(rc) > kAbsent) {
                d->epoch.codeM[c][i] = rc - bc - stationBiasDiff;
                flags |= uint8_t(1u << (2 * c));
            }
            const double bp = b->phaseCycles[c][i], rp = r->phaseCycles[c][j];
            if (std::fabs(bp) > kAbsent && std::fabs(rp) > kAbsent) {
                d->epoch.phaseCycles[c][i] = rp - bp;
                flags |= uint8_t(1u << (2 * c + 1));
                if (c != 1) anyPhase = true;   // the second carrier alone does not carry an epoch
            }
        }
        d->pairFlags[i] = flags;
        d->epoch.cn0DbHz[0][i] = std::min(b->cn0DbHz[0][i], r->cn0DbHz[0][j]);
    }
    if (!anyPhase) return storedEpochs;

    DitherObservations(*d);
    double sigma = 0.0, p[3] = {};
    int used = 0, rejected = 0;
    const int solved = SolveDifferentialCode(d.get(), &sigma, &used, &rejected, base.x, base.y, base.z, rover.x,
                                             rover.y, rover.z, p);
    ++report.intakeCounters[kPairsTried];
    if (solved != 1 || used < 4 || sigma >= 3.0) {
        ++report.intakeCounters[kPairsRejected];
        return storedEpochs;
    }
    if (Distance(p, roverPosition) > 3.0) std::memcpy(roverPosition, p, sizeof roverPosition);
    double v[3], ref[3];
    for (int c = 0; c < 3; ++c) {
        v[c] = p[c] - basePosition[c];
        ref[c] = vectorCount > 0 ? vectorSum[c] / vectorCount : v[c];
    }
    const double limit = storedEpochs < 10 ? 50.0 : storedEpochs < 30 ? 10.0 : 5.0;
    if (!(Distance(v, ref) < limit)) {
        ++report.intakeCounters[kPairsRejected];
        return storedEpochs;
    }
    StoreEpochPair(storedEpochs, *d);
    report.intakeCounters[kSatsUsed] += used;
    report.intakeCounters[kObsRejected] += rejected;
    for (int c = 0; c < 3; ++c) vectorSum[c] += v[c];
    ++vectorCount;
    return ++storedEpochs;
}

void XVectorSolve::StoreEpochPair(int k, CEpoch& d)
{
    if (tag_EpochInfo* row = Row(k)) {
        row->time = d.epoch.secondOfWeek;
        row->baseClock = d.baseClock;
        row->roverClock = d.roverClock;
        std::memcpy(row->vector, d.epoch.receiverXyzM, sizeof row->vector);
    }
    for (int i = 0; i < kEpochSlots; ++i) {
        const int s = d.epoch.satIndex[i];
        if (s < 1 || s > kLastPairedIndex || !orbitSatFlags[s]) continue;
        if (!(d.pairFlags[i] & kPhaseBits) || d.geometryReady[i] != 1) continue;
        CDimension* arc = FindOrCreateArc(s, k, settings.maxEpochs);
        if (!arc) continue;
        arc->lastEpoch = k;
        arc->SetGeometry(k, d.sdRange[i], d.roverRange[i], d.baseSecondDelay[i], d.roverSecondDelay[i],
                         d.baseFirstDelay[i], d.roverFirstDelay[i], d.satX[i], d.satY[i], d.satZ[i],
                         d.roverMapping[i]);
        tag_ObsEntry* e = arc->ring.At(k);
        if (!e) continue;
        e->elevation = d.epoch.elevationDeg[i];
        e->azimuth = d.epoch.azimuthDeg[i];
        for (int c = 0; c < 3; ++c) e->snr[c] = d.epoch.cn0DbHz[c][i];
        e->flags = d.pairFlags[i];
        for (int c = 0; c < 3; ++c) arc->SetSlot(c, k, e->flags, d.epoch.codeM[c][i], d.epoch.phaseCycles[c][i]);
    }
    DifferenceInTime(&prevEpoch, &d, &deltaEpoch);
    int rejected = 0;
    double sigma = 0.0, common = 0.0;
    const int u = CheckTimeDifferences(&deltaEpoch, &rejected, &sigma, &common);
    if (tag_EpochInfo* row = Row(k)) {
        const bool ok = u >= 1 && sigma <= 0.1;
        row->checkOk = ok ? 1 : 0;
        row->checkValue = ok ? int32_t(std::round(common * 1000.0)) : 0;
    }
}

int XVectorSolve::AddDifferencedEpoch(uint16_t type, const tag_StaticEpoch* e)
{
    if (type != kTypeEpoch || !e) return -1;
    if (int64_t(storedEpochs) >= 100 * int64_t(settings.maxEpochs)) return 0;
    const double t = RoundToMillisecond(e->secondOfWeek);
    if (!InWeek(t)) return -1;
    const int k = storedEpochs;
    if (tag_EpochInfo* row = Row(k)) {
        row->time = t;
        row->baseClock = e->clockOffsetS;
        row->roverClock = 0.0;
    }
    const Xyz base{basePosition[0], basePosition[1], basePosition[2]};
    for (int i = 0; i < kEpochSlots; ++i) {
        const int s = e->satIndex[i];
        if (s == 0 || !IsTableIndex(s) || !orbitSatFlags[s]) continue;
        bool phase = false;
        for (int slot = 0; slot < 3; ++slot) phase = phase || std::fabs(e->phaseCycles[slot][i]) >= kAbsent;
        if (!phase) continue;
        if (ElevationAzimuth(t, base, s).elevation < settings.elevationCutoffRad) continue;
        CDimension* arc = FindOrCreateArc(s, k, settings.maxEpochs);
        if (!arc) continue;
        arc->lastEpoch = k;
        uint8_t flags = 0;
        for (int slot = 0; slot < 3; ++slot)
            if (std::fabs(e->codeM[slot][i]) > kAbsent && std::fabs(e->phaseCycles[slot][i]) > kAbsent)
                flags |= SlotBits(slot);
        arc->SetFlags(k, flags);
        for (int slot = 0; slot < 3; ++slot) arc->SetSlot(slot, k, flags, e->codeM[slot][i], e->phaseCycles[slot][i]);
    }
    return ++storedEpochs;
}

}  // namespace basalt
