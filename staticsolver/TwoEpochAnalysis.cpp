// The observation-analysis road: base and rover epochs of one time are
// differenced without a code solution, filed into the arcs, and every
// satellite is compared with the reference of its class; each filled
// comparison goes straight to the caller through the callback.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr uint16_t kTypeAnalyse = 12;
constexpr int kCallbackRecord = 1;      // a = the address of one filled record
constexpr double kAbsent = 1e-20;
constexpr double kWeek = 604800.0;
constexpr double kRadToDeg = 57.29577951308232;
constexpr int kLastPairIndex = 800;
constexpr int kLastAnalysedIndex = 801;
constexpr int kNoOrbitNeeded = 203;     // from here on a satellite needs no orbit of its own
constexpr int kFirstFurtherSlot = 401;  // further slots are kept below the elevation mask

// Satellite classes, each with its own reference; a reference is chosen
// among refLo..refHi only (BDS-3 satellites never serve as the BDS reference).
struct AnalysisClass {
    int lo, hi, refLo, refHi;
};
constexpr AnalysisClass kClasses[] = {
    {1, 37, 1, 37},       {141, 203, 141, 159}, {38, 61, 38, 61},    {71, 106, 71, 106},
    {211, 273, 211, 273}, {281, 343, 281, 343}, {401, 801, 401, 801},
};
constexpr int kClassCount = int(std::size(kClasses));
constexpr int kFurtherClass = kClassCount - 1;

int ClassOf(int sat)
{
    for (int c = 0; c < kClassCount; ++c)
        if (sat >= kClasses[c].lo && sat <= kClasses[c].hi) return c;
    return -1;
}

bool Present(double v) { return std::fabs(v) > kAbsent; }

int SlotCount(int32_t n) { return n < 0 ? 0 : std::min(n, kEpochSlots); }

// The index whose orbit gives the geometry of a satellite: the second and
// third BDS sets share the orbits of 141-203.
int GeometryIndex(int s)
{
    if (s >= 211 && s <= 273) return s - 70;
    if (s >= 281 && s <= 343) return s - 140;
    return s;
}

// One differenced epoch of the analysis and what it keeps per slot.
struct AnalysisEpoch {
    double time = 0.0;
    int sat[kEpochSlots] = {};
    double code[3][kEpochSlots] = {};
    double phase[3][kEpochSlots] = {};
    uint8_t snr[3][kEpochSlots] = {};
    int elevation[kEpochSlots] = {};   // mean of base and rover, whole degrees
};

bool AnyPhase(const AnalysisEpoch& d, int i)
{
    return Present(d.phase[0][i]) || Present(d.phase[1][i]) || Present(d.phase[2][i]);
}

}  // namespace

int XVectorSolve::AnalyseEpochPair(uint16_t type, const tag_StaticEpoch* b, const tag_StaticEpoch* r)
{
    if (type != kTypeAnalyse || !b || !r) return -1;
    // The station records' offset holds always on this road, whatever the
    // receiver kinds.
    const double codeOffset = (settings.rover.codeBias - settings.base.codeBias) / 100.0;
    if (int64_t(storedEpochs) >= 100 * int64_t(settings.maxEpochs)) return 0;
    const double mask = settings.elevationCutoffRad;
    const double t = std::round(b->secondOfWeek * 1000.0) / 1000.0;
    if (!(t >= 0.0 && t <= kWeek)) return -1;

    auto d = std::make_unique<AnalysisEpoch>();
    d->time = t;
    const Xyz base{basePosition[0], basePosition[1], basePosition[2]};
    const Xyz rover{roverPosition[0], roverPosition[1], roverPosition[2]};
    bool anyPhase = false;
    const int bn = SlotCount(b->satCount), rn = SlotCount(r->satCount);
    for (int i = 0; i < bn; ++i) {
        const int s = b->satIndex[i];
        if (s < 1 || s > kLastPairIndex) continue;
        int j = 0;
        while (j < rn && r->satIndex[j] != s) ++j;
        if (j == rn) continue;
        const int g = GeometryIndex(s);
        const ElevationAzimuthResult atBase = ElevationAzimuth(b->secondOfWeek, base, g);
        const ElevationAzimuthResult atRover = ElevationAzimuth(r->secondOfWeek, rover, g);
        if ((mask > atBase.elevation || mask > atRover.elevation) && g < kFirstFurtherSlot) continue;
        d->sat[i] = s;
        const auto difference = [](double baseValue, double roverValue, double offset) {
            return Present(baseValue) && Present(roverValue) ? roverValue - baseValue - offset : 0.0;
        };
        // A formed difference that comes out at zero must not read as absent.
        const int nudge = i % 2 == 0 ? -1 : 1;
        const auto formed = [nudge](double& v, bool wasFormed) {
            if (wasFormed) CDimension::NudgeFromZero(v, nudge);
        };
        d->code[0][i] = difference(b->codeM[0][i], r->codeM[0][j], codeOffset);
        for (int c = 0; c < 3; ++c) {
            d->phase[c][i] = difference(b->phaseCycles[c][i], r->phaseCycles[c][j], 0.0);
            formed(d->phase[c][i], Present(b->phaseCycles[c][i]) && Present(r->phaseCycles[c][j]));
        }
        for (int c = 1; c < 3; ++c) {
            d->code[c][i] = difference(b->codeM[c][i], r->codeM[c][j], codeOffset);
            formed(d->code[c][i], Present(b->codeM[c][i]) && Present(r->codeM[c][j]));
        }
        if (Present(d->phase[0][i]) || Present(d->phase[2][i])) anyPhase = true;
        for (int c = 0; c < 3; ++c) d->snr[c][i] = r->cn0DbHz[c][j];
        d->elevation[i] = int((atBase.elevation + atRover.elevation) * kRadToDeg / 2.0);
    }
    if (!anyPhase) return 0;

    const int k = storedEpochs;
    if (tag_EpochInfo* row = Row(k)) {
        row->time = t;
        row->baseClock = b->clockOffsetS;
        row->roverClock = r->clockOffsetS;
    }
    const tag_EpochInfo* first = Row(0);
    const double startTime = first ? first->time : 0.0;

    const auto store = [&](int i) -> CDimension* {
        CDimension* arc = FindOrCreateArc(d->sat[i], k, settings.maxEpochs);
        if (!arc) return nullptr;
        arc->lastEpoch = k;
        uint8_t flags = 0;
        for (int c = 0; c < 3; ++c)
            if (Present(d->code[c][i]) && Present(d->phase[c][i])) flags |= uint8_t(3u << (2 * c));
        arc->SetFlags(k, flags);
        for (int c = 0; c < 3; ++c) arc->SetSlot(c, k, flags, d->code[c][i], d->phase[c][i]);
        return arc;
    };
    const auto eligible = [&](int i) {
        const int s = d->sat[i];
        if (s < 1 || s > kLastAnalysedIndex || !AnyPhase(*d, i)) return false;
        return s >= kNoOrbitNeeded || orbitSatFlags[s] != 0;
    };

    int refSat[kClassCount] = {};
    CDimension* refArc[kClassCount] = {};
    const int r0 = settings.refSatellite;
    const int r0Class = ClassOf(r0);
    if (r0 != 0) {
        for (int i = 0; i < kEpochSlots; ++i) {
            if (d->sat[i] != r0 || !eligible(i)) continue;
            if (r0Class >= 0) {
                refArc[r0Class] = store(i);
                refSat[r0Class] = r0;
            }
            break;
        }
    } else {
        int refSlot[kClassCount];
        std::fill(std::begin(refSlot), std::end(refSlot), -1);
        int bestSnr[kClassCount] = {}, bestElevation[kClassCount] = {};
        for (int i = 0; i < kEpochSlots; ++i) {
            if (!eligible(i) || !FindOrCreateArc(d->sat[i], k, settings.maxEpochs)) continue;
            const int s = d->sat[i];
            const int c = ClassOf(s);
            if (c < 0 || s < kClasses[c].refLo || s > kClasses[c].refHi) continue;
            int snr = d->snr[0][i];
            if (c == kFurtherClass) snr = std::max({d->snr[0][i], d->snr[1][i], d->snr[2][i]});
            if (snr > bestSnr[c]) {
                bestSnr[c] = snr;
                refSlot[c] = i;
            }
            if (d->elevation[i] > bestElevation[c]) {
                bestElevation[c] = d->elevation[i];
                refSlot[c] = i;
            }
        }
        for (int c = 0; c < kClassCount; ++c)
            if (refSlot[c] >= 0) {
                refArc[c] = store(refSlot[c]);
                refSat[c] = d->sat[refSlot[c]];
            }
    }

    for (int i = 0; i < kEpochSlots; ++i) {
        if (!eligible(i)) continue;
        const int s = d->sat[i];
        const int c = ClassOf(s);
        if (r0 != 0 && (c < 0 || c != r0Class)) continue;
        if (c >= 0 && refSat[c] == s) continue;
        CDimension* arc = store(i);
        if (!arc || c < 0 || !refArc[c]) continue;
        PairAnalysisRecord record{};
        if (AnalysePair(refArc[c], arc, startTime, t, k, &record) > 0)
            Notify(kCallbackRecord, reinterpret_cast<uintptr_t>(&record), 0);
    }
    return ++storedEpochs;
}

}  // namespace basalt
