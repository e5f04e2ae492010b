#include "SatelliteGroup.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "StaticSolve.h"
#include "StaticTimeLoop.h"

namespace basalt {

namespace {

constexpr double kWeek = 604800.0;
constexpr int kJoinEpochs = 100;         // an epoch this far after an arc's last starts a new arc
constexpr double kMinArcSeconds = 600.0;

double Wrapped(double dt) { return dt < 0.0 ? dt + kWeek : dt; }

uint32_t RoundedSeconds(const CStaticTimeLoop& table, int k)
{
    return uint32_t(std::llround(table.EpochTime(k)));
}

}  // namespace

int GroupOf(int sat, uint32_t mask)
{
    struct Range { int lo, hi; uint32_t bit; int group; };
    static constexpr Range kRanges[] = {
        {1, 37, 1u << 31, 0}, {141, 343, 1u << 23, 1}, {38, 61, 1u << 15, 2}, {71, 106, 1u << 7, 3},
        {401, 801, 1u << 23, kFifthGroup},
    };
    for (const Range& r : kRanges)
        if (sat >= r.lo && sat <= r.hi) return (mask & r.bit) ? r.group : -1;
    return -1;
}

bool SatelliteGroup::Insert(std::unique_ptr<CDimension> arc, size_t at)
{
    try {
        arcs.insert(arcs.begin() + std::ptrdiff_t(std::min(at, arcs.size())), std::move(arc));
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++usableCount;
    return true;
}

CDimension* SatelliteGroup::FindOrCreate(int sat, int epoch, int capacity)
{
    // The epoch must also fall inside the arc's ring: one joined after a
    // pause could otherwise wrap onto, and overwrite, the arc's first epochs.
    for (const auto& a : arcs)
        if (a->sat == sat && epoch - a->lastEpoch < kJoinEpochs && a->lastEpoch - a->firstEpoch + 1 < capacity &&
            int64_t(epoch) - a->ring.firstIndex < a->ring.capacity)
            return a.get();
    std::unique_ptr<CDimension> arc(new (std::nothrow) CDimension(capacity));
    if (!arc) return nullptr;
    arc->ring.firstIndex = epoch;
    if (!arc->ring.At(epoch)) return nullptr;
    arc->firstEpoch = epoch;
    arc->lastEpoch = epoch;
    arc->sat = sat;
    CDimension* made = arc.get();
    return Insert(std::move(arc), arcs.size()) ? made : nullptr;
}

CDimension* SatelliteGroup::AddCopy(const CDimension& source, int capacity)
{
    std::unique_ptr<CDimension> arc(new (std::nothrow) CDimension(capacity));
    if (!arc) return nullptr;
    arc->CopyFrom(source);
    CDimension* made = arc.get();
    return Insert(std::move(arc), size_t(usableCount)) ? made : nullptr;
}

CDimension* SatelliteGroup::ItemAt(int i) const
{
    return i >= 0 && i < Size() ? arcs[size_t(i)].get() : nullptr;
}

void SatelliteGroup::Clear()
{
    // Deleted from the last to the first, as they were made.
    while (!arcs.empty()) arcs.pop_back();
    usableCount = 0;
}

int SatelliteGroup::PruneArcs(bool needReference, const CStaticTimeLoop& table, int epochCount)
{
    int limit = epochCount / 10;
    if (limit == 0) limit = 5;
    if (limit > 100) limit = 100;
    int usable = 0;
    bool removed = false;
    for (size_t i = arcs.size(); i-- > 0;) {
        const CDimension& a = *arcs[i];
        const int* p = a.ring.pairs;
        const double span = Wrapped(table.EpochTime(a.lastEpoch) - table.EpochTime(a.firstEpoch));
        const bool drop = a.disabled != 0 || a.sat == 0 || (needReference && a.refSat < 1) ||
                          (p[0] == 0 && p[1] == 0 && p[2] == 0) ||
                          (a.lastEpoch - a.firstEpoch < limit && span < kMinArcSeconds);
        if (drop) {
            arcs.erase(arcs.begin() + std::ptrdiff_t(i));
            removed = true;
        } else {
            ++usable;
        }
    }
    if (usable < 3 && removed) {
        Clear();
        usable = 0;
    }
    usableCount = usable;
    return usable;
}

void SatelliteGroup::SplitArcs(int a, int capacity, const CStaticTimeLoop& table, int gapSeconds)
{
    const double u = gapSeconds;
    for (int i = 0; i < usableCount && i < Size(); ++i) {
        CDimension* arc = arcs[size_t(i)].get();
        if (arc->disabled) continue;
        const bool both = arc->ring.CountPhase0(arc->firstEpoch, arc->lastEpoch) >= 1 &&
                          arc->ring.CountPhase1(arc->firstEpoch, arc->lastEpoch) >= 1;
        int ok1 = 0, ok2 = 0, miss1 = 0, miss2 = 0;
        double t1 = 0.0, t2 = 0.0, previous = 0.0;
        const auto reset = [&] { ok1 = ok2 = miss1 = miss2 = 0; };
        const auto cutBefore = [&](int j) {   // the arc restarts after epoch j
            arc->ClearRange(arc->firstEpoch, j);
            arc->firstEpoch = j + 1;
        };
        for (int j = arc->firstEpoch; j <= arc->lastEpoch; ++j) {
            const double t = table.EpochTime(j);
            const double gap = j == arc->firstEpoch ? 0.0 : Wrapped(t - previous);
            previous = t;
            const tag_ObsEntry* e = arc->ring.At(j);
            const uint8_t flags = e ? e->flags : 0;
            if (HasSlotPair(flags, 0)) { ++ok1; miss1 = 0; t1 = t; } else { ++miss1; }
            if (HasSlotPair(flags, 1)) { ++ok2; miss2 = 0; t2 = t; } else { ++miss2; }
            double d1 = t - t1, d2 = t - t2;
            if (d1 >= kWeek) d1 -= kWeek;
            if (d2 >= kWeek) d2 -= kWeek;
            const bool lost1 = miss1 > a && d1 > u;
            const bool lost2 = miss2 > a && d2 > u;
            if (gap > u) {
                if (ok1 > 3 * a || ok2 > 3 * a) SplitArc(*arc, capacity, j - 1, j);
                else cutBefore(j - 1);
                reset();
            } else if (both) {
                if ((lost1 || lost2) && arc->lastEpoch - j > a) {
                    if (ok1 > 3 * a && ok2 > 3 * a) SplitArc(*arc, capacity, j - a, j + 1);
                    else cutBefore(j);
                    reset();
                }
            } else if (lost1 && arc->lastEpoch - j > a) {
                if (ok1 > 3 * a) SplitArc(*arc, capacity, j - a, j + 1);
                else cutBefore(j);
                reset();
            }
        }
    }
}

CDimension* SatelliteGroup::SplitArc(CDimension& arc, int capacity, int oldEnd, int newStart)
{
    CDimension* made = nullptr;
    std::unique_ptr<CDimension> piece(new (std::nothrow) CDimension(capacity));
    if (piece) {
        piece->CopyFrom(arc);
        piece->firstEpoch = newStart;
        piece->ring.ClearRange(-1, newStart);
        made = piece.get();
        if (!Insert(std::move(piece), size_t(usableCount))) made = nullptr;
    }
    arc.lastEpoch = oldEnd;
    arc.ring.ClearToEnd(oldEnd);
    return made;
}

void SatelliteGroup::RecordSatelliteUsage(CStaticSolve& solver)
{
    for (const auto& arc : arcs) {
        if (arc->disabled || arc->sat == 0) continue;
        for (int k = arc->firstEpoch; k <= arc->lastEpoch; ++k) {
            const tag_ObsEntry* e = arc->ring.At(k);
            if (!e || !(HasSlotPair(e->flags, 0) || HasSlotPair(e->flags, 1))) continue;
            CSateMarker* m = solver.FindSatelliteMarker(arc->sat);
            if (!m) continue;
            const uint32_t c = RoundedSeconds(solver, k);
            uint16_t code = kUsageFirstStart;
            if (!m->values.empty()) {
                if (m->values.back() == RoundedSeconds(solver, k - 1)) {
                    m->values.back() = c;   // the open span grows
                    continue;
                }
                code = kUsageLaterStart;
                ++m->gaps;
            }
            m->codes.push_back(code);
            m->values.push_back(c);
            m->codes.push_back(kUsageEnd);
            m->values.push_back(c);
        }
    }
}

}  // namespace basalt
