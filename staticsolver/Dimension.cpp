#include "Dimension.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace basalt {

namespace {

constexpr double kAbsent = 1e-20;

// Scaled, truncated storage of a delay or mapping; an absurd value saturates
// instead of overflowing the integer.
int32_t ScaledInt(double v, double scale)
{
    const double s = std::trunc(v * scale);
    if (!(s > double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
    if (s >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(s);
}

}  // namespace

void CDimension::CopyFrom(const CDimension& other)
{
    disabled = other.disabled;
    ring.firstIndex = other.ring.firstIndex;
    firstEpoch = other.firstEpoch;
    lastEpoch = other.lastEpoch;
    sat = other.sat;
    refSat = other.refSat;
    std::copy(std::begin(other.ring.pairs), std::end(other.ring.pairs), ring.pairs);
    if (ring.capacity >= other.ring.capacity) {
        ring.capacity = other.ring.capacity;
        ring.CopyEntries(other.ring);
    }
}

void CDimension::SetSlot(int s, int k, uint8_t flags, double code, double phase)
{
    tag_ObsEntry* e = ring.At(k);
    if (!e || s < 0 || s > 2) return;
    if (HasSlotPair(flags, s)) {
        e->code[s] = code;
        e->phase[s] = phase;
        ++ring.pairs[s];
    } else {
        e->code[s] = e->phase[s] = 0.0;
    }
}

void CDimension::SetPair(int s, int k, double code, double phase)
{
    tag_ObsEntry* e = ring.At(k);
    if (!e || s < 0 || s > 2) return;
    if (std::fabs(code) > kAbsent && std::fabs(phase) > kAbsent) {
        e->code[s] = code;
        e->phase[s] = phase;
    } else {
        e->code[s] = e->phase[s] = 0.0;
    }
}

void CDimension::SetGeometry(int k, double sdRange, double roverRange, double baseSecond, double roverSecond,
                             double baseFirst, double roverFirst, double satX, double satY, double satZ,
                             double roverMapping)
{
    tag_ObsEntry* e = ring.At(k);
    if (!e) return;
    e->sdRange = sdRange;
    e->roverRange = roverRange;
    e->satX = satX;
    e->satY = satY;
    e->satZ = satZ;
    e->mapping = ScaledInt(roverMapping, 1e8);
    e->baseFirst = ScaledInt(baseFirst, 1e4);
    e->roverFirst = ScaledInt(roverFirst, 1e4);
    e->baseSecond = ScaledInt(baseSecond, 1e4);
    e->roverSecond = ScaledInt(roverSecond, 1e4);
}

void CDimension::SetFlags(int k, uint8_t flags)
{
    if (tag_ObsEntry* e = ring.At(k)) e->flags = flags;
}

EntryValues CDimension::ReadEntry(int k) const
{
    EntryValues v;
    const tag_ObsEntry* e = ring.At(k);
    if (!e) return v;
    for (int s = 0; s < 3; ++s) {
        v.pair[s] = HasSlotPair(e->flags, s);
        v.code[s] = e->code[s];
        v.phase[s] = e->phase[s];
    }
    return v;
}

EntryGeometry CDimension::ReadGeometry(int k, double x, double y, double z) const
{
    EntryGeometry g;
    const tag_ObsEntry* e = ring.At(k);
    if (!e) return g;
    g.sdRange = e->sdRange;
    const double p[3] = {x, y, z};
    const double sat3[3] = {e->satX, e->satY, e->satZ};
    const double ref3[3] = {e->refX, e->refY, e->refZ};
    // A range of zero means the entry was never filled (or never paired):
    // its direction term is left out rather than divided by zero.
    for (int c = 0; c < 3; ++c) {
        const double own = e->roverRange != 0.0 ? (p[c] - sat3[c]) / e->roverRange : 0.0;
        const double ref = e->refRange != 0.0 ? (p[c] - ref3[c]) / e->refRange : 0.0;
        g.los[c] = own - ref;
    }
    g.secondDelay = (e->roverSecond - double(e->baseSecond)) / 1e4;
    g.firstDelay = (e->roverFirst - double(e->baseFirst)) / 1e4;
    g.mapping = e->mapping / 1e8;
    return g;
}

void CDimension::DropPhase(int type, int k)
{
    tag_ObsEntry* e = ring.At(k);
    if (!e || type < 1 || type > 3) return;
    const int s = type - 1;
    e->flags &= uint8_t(~SlotBits(s));
    e->phase[s] = 0.0;
}

int CDimension::ArcSpan(int type, int minEpochs, int* first, int* usable) const
{
    int dummyFirst = 0, dummyUsable = 0;
    if (!first) first = &dummyFirst;
    if (!usable) usable = &dummyUsable;
    *first = firstEpoch;
    *usable = 0;
    const int* p = ring.pairs;
    switch (type) {
    case 1:
    case 2:
    case 3:
        if (minEpochs < p[type - 1]) *usable = p[type - 1];
        return 0;
    case 7:
        if (minEpochs >= p[0] || minEpochs >= p[1]) return 0;
        if (minEpochs < p[2]) *usable = std::min({p[0], p[1], p[2]});
        return 0;
    case 4:
    case 5:
    case 6:
    case 8:
        if (minEpochs >= p[0] || minEpochs >= p[1]) return 0;
        *usable = std::min(p[0], p[1]);
        return 0;
    default: return type - 1;
    }
}

void CDimension::NudgeFromZero(double& x, int n)
{
    if (std::fabs(x) < kAbsent) x = (n % 2 == 0 ? 1.0 : -1.0) * n * 2e-20;
}

}  // namespace basalt
