#include "ObsRing.h"

#include <cmath>
#include <cstring>
#include <new>

namespace basalt {

CObsRing::CObsRing(int cap) : capacity(cap > 0 ? cap : 16)
{
    entries.reset(new (std::nothrow) tag_ObsEntry[size_t(capacity)]);
    if (entries) std::memset(entries.get(), 0, sizeof(tag_ObsEntry) * size_t(capacity));
}

int CObsRing::Position(int k) const
{
    // A true modulo: a plain remainder plus capacity would give `capacity`
    // itself for a difference of exactly minus one ring, one past the array.
    const int64_t r = (int64_t(k) - firstIndex) % capacity;
    return int(r < 0 ? r + capacity : r);
}

tag_ObsEntry* CObsRing::At(int k) { return entries ? &entries[Position(k)] : nullptr; }
const tag_ObsEntry* CObsRing::At(int k) const { return entries ? &entries[Position(k)] : nullptr; }

uint8_t CObsRing::ElevationAt(int k) const
{
    const tag_ObsEntry* e = At(k);
    return e ? e->elevation : 0;
}

int CObsRing::CountFlag(uint8_t bit, int a, int b) const
{
    if (!entries) return 0;
    int n = 0;
    for (int p = Position(a), end = Position(b); p <= end; ++p)
        if (entries[p].flags & bit) ++n;
    return n;
}

int CObsRing::DropPhases(int type, int count, int k)
{
    if (!entries || type < 1 || type > 3) return 0;
    const int slot = type - 1;
    int dropped = 0;
    for (int p = Position(k) + 1, n = 0; n < count && p < capacity; ++p, ++n) {
        tag_ObsEntry& e = entries[p];
        e.flags &= uint8_t(~SlotBits(slot));
        if (std::fabs(e.phase[slot]) > 1e-20) {
            e.phase[slot] = 0.0;
            ++dropped;
        }
    }
    return dropped;
}

void CObsRing::ClearRange(int a, int b)
{
    if (!entries) return;
    const int pa = a < 0 ? 0 : Position(a);
    const int pb = b < 0 ? capacity - 1 : Position(b);
    for (int p = pa;; p = (p + 1) % capacity) {
        std::memset(&entries[p], 0, sizeof(tag_ObsEntry));
        if (p == pb) break;
    }
}

void CObsRing::ClearToEnd(int k)
{
    if (!entries) return;
    for (int p = k < 0 ? 0 : Position(k); p < capacity; ++p) std::memset(&entries[p], 0, sizeof(tag_ObsEntry));
}

void CObsRing::ClearMarks()
{
    markStart = markEnd = -1;
    if (!entries) return;
    for (int p = 0; p < capacity; ++p) entries[p].mark[0] = entries[p].mark[1] = entries[p].mark[2] = 0;
}

}  // namespace basalt
