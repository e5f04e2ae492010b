#include "ObsRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace basalt {

namespace {

// What every position not held reads as.
const tag_ObsEntry kEmptyEntry{};

// Entries held at the first write: a short arc needs no more.
constexpr int kFirstHeld = 32;

// All bytes zero, as a position not held reads (padding included: the
// entries are zeroed and copied as whole blocks).
bool IsZeroEntry(const tag_ObsEntry& e)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&e);
    for (size_t i = 0; i < sizeof e; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

}  // namespace

CObsRing::CObsRing(int cap) : capacity(cap > 0 ? cap : 16) {}

int CObsRing::Position(int k) const
{
    // A true modulo: a plain remainder plus capacity would give `capacity`
    // itself for a difference of exactly minus one ring, one past the array.
    const int64_t r = (int64_t(k) - firstIndex) % capacity;
    return int(r < 0 ? r + capacity : r);
}

bool CObsRing::Hold(int p)
{
    if (p < held) return true;
    // Doubling keeps the copies of a growing arc to a few; only the new
    // part is zeroed, the held part is moved over.
    const int64_t wanted = std::max<int64_t>({int64_t(p) + 1, 2 * int64_t(held), kFirstHeld});
    const int n = int(std::min<int64_t>(wanted, capacity));
    std::unique_ptr<tag_ObsEntry[]> grown(new (std::nothrow) tag_ObsEntry[size_t(n)]);
    if (!grown) return false;
    if (held > 0) std::memcpy(grown.get(), entries.get(), sizeof(tag_ObsEntry) * size_t(held));
    std::memset(grown.get() + held, 0, sizeof(tag_ObsEntry) * size_t(n - held));
    entries = std::move(grown);
    held = n;
    return true;
}

bool CObsRing::CopyEntries(const CObsRing& other)
{
    entries.reset();
    held = 0;
    // Zeroed entries at the end need not be held: every position not held
    // reads as one, and a write there holds it again. A copy of an arc that
    // ends early so keeps no more than its epochs.
    int used = other.held;
    while (used > 0 && IsZeroEntry(other.entries[size_t(used - 1)])) --used;
    if (used == 0) return true;
    std::unique_ptr<tag_ObsEntry[]> copy(new (std::nothrow) tag_ObsEntry[size_t(used)]);
    if (!copy) return false;
    std::memcpy(copy.get(), other.entries.get(), sizeof(tag_ObsEntry) * size_t(used));
    entries = std::move(copy);
    held = used;
    return true;
}

tag_ObsEntry* CObsRing::At(int k)
{
    const int p = Position(k);
    return Hold(p) ? &entries[p] : nullptr;
}

const tag_ObsEntry* CObsRing::At(int k) const
{
    const int p = Position(k);
    return p < held ? &entries[p] : &kEmptyEntry;
}

uint8_t CObsRing::ElevationAt(int k) const { return At(k)->elevation; }

int CObsRing::CountFlag(uint8_t bit, int a, int b) const
{
    int n = 0;
    for (int p = Position(a), end = std::min(Position(b), held - 1); p <= end; ++p)
        if (entries[p].flags & bit) ++n;
    return n;
}

int CObsRing::DropPhases(int type, int count, int k)
{
    if (type < 1 || type > 3) return 0;
    const int slot = type - 1;
    int dropped = 0;
    for (int p = Position(k) + 1, n = 0; n < count && p < held; ++p, ++n) {
        tag_ObsEntry& e = entries[p];
        e.flags &= uint8_t(~SlotBits(slot));
        if (std::fabs(e.phase[slot]) > 1e-20) {
            e.phase[slot] = 0.0;
            ++dropped;
        }
    }
    return dropped;
}

void CObsRing::ClearPositions(int from, int to)
{
    to = std::min(to, held - 1);
    if (from <= to) std::memset(&entries[from], 0, sizeof(tag_ObsEntry) * size_t(to - from + 1));
}

void CObsRing::ClearRange(int a, int b)
{
    const int pa = a < 0 ? 0 : Position(a);
    const int pb = b < 0 ? capacity - 1 : Position(b);
    if (pa <= pb) {
        ClearPositions(pa, pb);
    } else {   // the range wraps past the end of the ring
        ClearPositions(pa, capacity - 1);
        ClearPositions(0, pb);
    }
}

void CObsRing::ClearToEnd(int k) { ClearPositions(k < 0 ? 0 : Position(k), capacity - 1); }

void CObsRing::ClearMarks()
{
    markStart = markEnd = -1;
    for (int p = 0; p < held; ++p) entries[p].mark[0] = entries[p].mark[1] = entries[p].mark[2] = 0;
}

}  // namespace basalt
