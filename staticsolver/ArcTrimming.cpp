// Trimming of a group's arcs after the epoch intake: short pieces between
// outages are cleared, every carrier's phase is re-based to a whole-cycle
// offset, and runs shorter than the minimum epoch count are erased.
#include <cmath>

#include "SatelliteGroup.h"

namespace basalt {

namespace {

constexpr int kOutageEpochs = 5;     // consecutive unusable epochs that end a piece
constexpr int kPieceFactor = 3;      // a piece needs this many times the minimum epochs

bool Usable(uint8_t flags, int mode)
{
    switch (mode) {
    case 1: return HasSlotPair(flags, 0);
    case 2: return HasSlotPair(flags, 1);
    case 3: return HasSlotPair(flags, 2);
    default: return HasSlotPair(flags, 0) && HasSlotPair(flags, 1);
    }
}

bool Absent(double v) { return std::fabs(v) <= 1e-20; }

/// Zeroes code and phase of carrier slot s; the slot's bits go with them, so
/// that no later step takes the zeros for an observation.
void EraseSlot(tag_ObsEntry& e, int s)
{
    e.code[s] = 0.0;
    e.phase[s] = 0.0;
    e.flags &= uint8_t(~SlotBits(s));
}

void ClearShortPieces(CDimension& arc, int mode, int minEpochs)
{
    int start = arc.firstEpoch, usable = 0, outage = 0;
    for (int e = arc.firstEpoch; e <= arc.lastEpoch; ++e) {
        const tag_ObsEntry* entry = arc.ring.At(e);
        if (!entry) return;
        if (Usable(entry->flags, mode)) {
            ++usable;
            outage = 0;
            continue;
        }
        if (++outage < kOutageEpochs) continue;
        if (usable < kPieceFactor * minEpochs) arc.ring.ClearRange(start, e);
        start = e;
        usable = outage = 0;
    }
}

void RebaseAndEraseRuns(CDimension& arc, int mode, int minEpochs)
{
    const int slots = mode == 1 ? 1 : 2;
    bool haveOffset[2] = {};
    double offset[2] = {};
    int runStart = -1;
    for (int e = arc.firstEpoch; e <= arc.lastEpoch; ++e) {
        tag_ObsEntry* entry = arc.ring.At(e);
        if (!entry) return;
        for (int s = 0; s < slots; ++s) {
            if (!HasSlotPair(entry->flags, s)) continue;
            if (!haveOffset[s]) {
                offset[s] = std::round(entry->phase[s]);
                haveOffset[s] = true;
            }
            entry->phase[s] -= offset[s];
            if (Absent(entry->code[s]) || Absent(entry->phase[s])) EraseSlot(*entry, s);
        }
        const bool needed = HasSlotPair(entry->flags, 0) && (slots == 1 || HasSlotPair(entry->flags, 1));
        if (needed) {
            if (runStart < 0) runStart = e;
        } else if (runStart >= 0 && e - runStart < minEpochs) {
            for (int k = runStart; k <= e; ++k)
                if (tag_ObsEntry* erased = arc.ring.At(k))
                    for (int s = 0; s < slots; ++s) EraseSlot(*erased, s);
            runStart = -1;
        }
    }
}

}  // namespace

int SatelliteGroup::TrimArcs(int mode, int minEpochs)
{
    int processed = 0;
    for (auto& arc : arcs)
        if (!arc->disabled && arc->sat != 0) ClearShortPieces(*arc, mode, minEpochs);
    for (auto& arc : arcs) {
        if (arc->disabled || arc->sat == 0) continue;
        RebaseAndEraseRuns(*arc, mode, minEpochs);
        ++processed;
    }
    return processed;
}

}  // namespace basalt
