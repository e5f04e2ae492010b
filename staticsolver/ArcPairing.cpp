// Arcs of the solver's groups: lookup and enumeration, and the pairing of
// each arc with a reference satellite into double differences.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr int kPairedGroups = 4;   // the fifth group takes part in no solution step
constexpr uint32_t kGroupBits[kPairedGroups] = {1u << 31, 1u << 23, 1u << 15, 1u << 7};

bool SameBdsGeneration(int a, int b) { return (a <= 159) == (b <= 159); }

bool IsGlonass(int sat) { return sat >= 38 && sat <= 61; }

// Whether the group already holds the pair of `sat` with `ref` as its
// reference over epochs that reach into first..last.
bool HasPairOver(const SatelliteGroup& group, int sat, int ref, int first, int last)
{
    for (int i = 0; i < group.Size(); ++i) {
        const CDimension* d = group.ItemAt(i);
        if (d && d->sat == sat && d->refSat == ref && d->firstEpoch <= last && d->lastEpoch >= first) return true;
    }
    return false;
}

}  // namespace

bool XVectorSolve::Wavelengths(int sat, double lambda[3], double f[3]) const
{
    CarrierTriple c{};
    if (!carriers.CarrierOf(sat, c) || c.f1Hz <= 0.0 || c.f2Hz <= 0.0 || c.f3Hz <= 0.0) return false;
    f[0] = c.f1Hz;
    f[1] = c.f2Hz;
    f[2] = c.f3Hz;
    for (int s = 0; s < 3; ++s) lambda[s] = kSpeedOfLight / f[s];
    return true;
}

CDimension* XVectorSolve::FindOrCreateArc(int sat, int epoch, int capacity)
{
    const int g = GroupOf(sat, systemMask);
    return g < 0 ? nullptr : groups[g].FindOrCreate(sat, epoch, capacity);
}

CDimension* XVectorSolve::ArcAt(int k)
{
    if (k < 0) return nullptr;
    for (int g = 0; g < kPairedGroups; ++g) {
        if (!(systemMask & kGroupBits[g])) continue;
        const int n = groups[g].usableCount;
        if (k < n) return groups[g].ItemAt(k);
        k -= n;
    }
    return nullptr;
}

void XVectorSolve::ClearSatelliteGroups()
{
    for (int g = 0; g < kPairedGroups; ++g)
        if (systemMask & kGroupBits[g]) groups[g].Clear();
}

void XVectorSolve::ClearGroupMarks(SatelliteGroup& group)
{
    for (const auto& arc : group.arcs) arc->ClearMarks();
}

void XVectorSolve::ForEachGroupPairs(int capacity)
{
    for (int g = 0; g < kPairedGroups; ++g) FormReferencePairs(groups[g], capacity);
}

void XVectorSolve::FormReferencePairs(SatelliteGroup& group, int capacity)
{
    const int chosen = settings.refSatellite;
    const int mode = settings.processingMode;
    const int minEpochs = settings.minEpochs;
    const int count = group.Size();   // pairs appended below are not visited again

    if (chosen != 0) {
        CDimension* reference = nullptr;
        for (int i = 0; i < count && !reference; ++i)
            if (group.ItemAt(i)->sat == chosen) reference = group.ItemAt(i);
        if (reference) {
            for (int i = 0; i < count; ++i) {
                CDimension* a = group.ItemAt(i);
                if (a == reference || a->sat == 0) continue;
                int first = 0, usable = 0;
                a->ArcSpan(mode, minEpochs, &first, &usable);
                if (usable == 0) {
                    a->disabled = 1;
                } else if (a->sat != chosen) {
                    a->refSat = chosen;
                    DifferenceArcs(a, reference);
                }
            }
            return;
        }
    }

    for (int i = 0; i < count; ++i) {
        CDimension* a = group.ItemAt(i);
        if (!a || a->sat == 0) break;
        int aFirst = 0, aUsable = 0;
        a->ArcSpan(mode, minEpochs, &aFirst, &aUsable);
        if (aUsable == 0) {
            a->disabled = 1;
            continue;
        }
        const int aEnd = aFirst + aUsable - 1;
        // Frequency channels count for GLONASS only; every other system is 0.
        const auto channel = [this](int sat) { return IsGlonass(sat) ? carriers.GloChannel(sat) : 0; };
        const int aChannel = channel(a->sat);
        CDimension* winner = nullptr;
        int bestOverlap = 0, bestScore = 0;
        for (int j = 0; j < count; ++j) {
            CDimension* b = group.ItemAt(j);
            if (b == a || b->sat < 1 || b->sat == a->sat || b->refSat >= 1) continue;
            if (!SameBdsGeneration(a->sat, b->sat)) continue;
            if (std::abs(channel(b->sat) - aChannel) > 3) continue;
            int bFirst = 0, bUsable = 0;
            b->ArcSpan(mode, minEpochs, &bFirst, &bUsable);
            const int start = std::max(aFirst, bFirst);
            const int end = std::min(aEnd, bFirst + bUsable - 1);
            const int overlap = end - start + 1;
            if (2 * overlap < aUsable || overlap < bestOverlap) continue;
            const int score = b->ring.ElevationAt(aFirst) + b->ring.ElevationAt(aEnd);
            if (!winner || score > bestScore) {
                winner = b;
                bestScore = score;
                bestOverlap = overlap;
            }
        }
        if (!winner) continue;
        // The winner chose this satellite as its own reference: their double
        // difference is there already, and a second one, with the other
        // sign, would count its observations twice.
        if (HasPairOver(group, winner->sat, a->sat, aFirst, aEnd)) continue;
        CDimension* pair = group.AddCopy(*a, capacity);
        if (!pair) continue;
        pair->refSat = winner->sat;
        DifferenceArcs(pair, winner);
    }
}

void XVectorSolve::DifferenceArcs(CDimension* a, const CDimension* r)
{
    if (!a || !r || a->disabled || r->disabled || a->lastEpoch < a->firstEpoch) return;
    double la[3], lr[3], fa[3], fr[3];
    if (!Wavelengths(a->sat, la, fa) || !Wavelengths(r->sat, lr, fr)) return;
    for (int k = a->firstEpoch; k <= a->lastEpoch; ++k) {
        const EntryValues va = a->ReadEntry(k);
        const EntryValues vr = r->ReadEntry(k);
        uint8_t flags = 0;
        double code[3] = {}, phase[3] = {};
        for (int s = 0; s < 3; ++s) {
            if (!va.pair[s] || !vr.pair[s]) continue;
            flags |= SlotBits(s);
            code[s] = va.code[s] - vr.code[s];
            // The reference's phase is carried to this satellite's wavelength
            // (they differ for GLONASS); its code absorbs the ambiguity term.
            phase[s] = va.phase[s] - vr.phase[s] * (lr[s] / la[s]) -
                       (vr.phase[s] - vr.code[s] / lr[s]) * (la[s] - lr[s]) / la[s];
        }
        a->SetFlags(k, flags);
        for (int s = 0; s < 3; ++s) a->SetPair(s, k, code[s], phase[s]);
        a->ring.SubtractEntry(k, r->ring);
    }
}

}  // namespace basalt
