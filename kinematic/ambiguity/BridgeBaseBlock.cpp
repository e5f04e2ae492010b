// The base block (body of message 1570): a saved bridge epoch that one
// solver hands to another. Little-endian, no padding: a 56-byte header
// (time in ms of week, rover and base positions) and 40 satellite entries
// of 92 bytes.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "SatIndex.h"
#include "intake/RawFrame.h"

#include <cstring>

namespace kinra {

namespace {

constexpr int kHeaderSize = 56;
constexpr int kEntrySize = 92;
// The block carries no signal strengths; a decoded satellite gets a level
// that passes every signal floor of the bridge.
constexpr uint8_t kAssumedSignal = 33;
// Exported satellites: L1 fixed at the save and a usable signal.
constexpr uint8_t kExportSignalFloor = 28;
constexpr int kExportPeriodMs = 5000;

enum EntryFlag : uint8_t { kHasF2 = 1, kHasF3 = 2, kFixedWl = 4, kFixedEwl = 8 };

void WriteI32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void WriteF64(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }

Vec3 ReadVec3(const uint8_t* p) { return Vec3{ReadF64(p), ReadF64(p + 8), ReadF64(p + 16)}; }

void WriteVec3(uint8_t* p, const Vec3& v)
{
    WriteF64(p, v.x);
    WriteF64(p + 8, v.y);
    WriteF64(p + 16, v.z);
}

void DecodeEntry(const uint8_t* p, BridgeSatEntry& e)
{
    const uint8_t flags = p[1];
    e.Clear();
    e.satellite = p[0];
    e.used = 1;
    e.valid[0] = 1;
    e.valid[1] = (flags & kHasF2) ? 1 : 0;
    e.valid[2] = (flags & kHasF3) ? 1 : 0;
    e.fixed[kKindL1] = 1;
    e.fixed[kKindWl] = (flags & kFixedWl) ? 1 : 0;
    e.fixed[kKindEwl] = (flags & kFixedEwl) ? 1 : 0;
    e.signal[0] = kAssumedSignal;
    e.signal[1] = e.valid[1] ? kAssumedSignal : 0;
    e.signal[2] = e.valid[2] ? kAssumedSignal : 0;
    for (int k = 0; k < 3; ++k) {
        e.integers[k] = ReadI32(p + 4 + 4 * k);
        e.carrier[k] = ReadF64(p + 28 + 8 * k);
        e.lineOfSight[k] = ReadF64(p + 68 + 8 * k);
    }
    e.l1Value = ReadI32(p + 16);
    e.wlValue = ReadI32(p + 20);
    e.ewlInteger = ReadI32(p + 24);
    e.code[0] = e.code[1] = e.code[2] = ReadF64(p + 52);
    e.range = ReadF64(p + 60);
    e.weight = 1.0;
}

void EncodeEntry(const BridgeSatEntry& e, uint8_t* p)
{
    p[0] = e.satellite;
    p[1] = static_cast<uint8_t>((e.valid[1] ? kHasF2 : 0) | (e.valid[2] ? kHasF3 : 0) |
                                (e.fixed[kKindWl] ? kFixedWl : 0) | (e.fixed[kKindEwl] ? kFixedEwl : 0));
    for (int k = 0; k < 3; ++k) {
        WriteI32(p + 4 + 4 * k, e.integers[k]);
        WriteF64(p + 28 + 8 * k, e.carrier[k]);
        WriteF64(p + 68 + 8 * k, e.lineOfSight[k]);
    }
    WriteI32(p + 16, RoundToInt(e.l1Value));
    WriteI32(p + 20, RoundToInt(e.wlValue));
    WriteI32(p + 24, e.ewlInteger);
    WriteF64(p + 52, e.code[0]);
    WriteF64(p + 60, e.range);
}

}  // namespace

static_assert(CBridgeSolver::kBaseBlockSize == kHeaderSize + kMaxEpochSats * kEntrySize);

const BridgeEpochSlot* CBridgeSolver::DecodeBaseBlock(const uint8_t* body, int length)
{
    if (body == nullptr || length < kBaseBlockMinLength || m_slotB.count > 0)
        return nullptr;
    ClearSlot(m_slotB);
    m_slotB.time = ReadI32(body + 4) / 1000.0;
    m_slotB.roverPos = ReadVec3(body + 8);
    m_slotB.basePos = ReadVec3(body + 32);

    // Entries without a satellite are left out and the rest packed: the
    // sender fills only the satellites it has, and a slot counted as 40
    // would demand 34 shared satellites before any match.
    bool present[kSystemCount] = {};
    int count = 0;
    int dual = 0;
    int fixedWl = 0;
    for (int i = 0; i < kMaxEpochSats; ++i) {
        const uint8_t* p = body + kHeaderSize + i * kEntrySize;
        const int sat = p[0];
        const int g = SatSystemOf(sat);
        if (!IsSatIndex(sat) || g < 0)
            continue;
        BridgeSatEntry& e = m_slotB.entries[count++];
        DecodeEntry(p, e);
        present[g] = true;
        if (e.valid[1])
            ++dual;
        if (e.fixed[kKindWl])
            ++fixedWl;
    }
    int systems = 0;
    for (bool b : present)
        systems += b ? 1 : 0;
    m_slotB.count = static_cast<uint8_t>(count);
    m_slotB.dualCount = static_cast<uint8_t>(dual);
    m_slotB.systems = static_cast<uint8_t>(systems);
    m_slotB.fixedCount = static_cast<uint8_t>(fixedWl);
    m_slotB.statusMean = 0;
    m_slotB.state = 0;
    return &m_slotB;
}

int CBridgeSolver::ExportBaseBlock(int timeMs, uint8_t* buffer, int length) const
{
    if (buffer == nullptr || length < kBaseBlockMinLength || timeMs % kExportPeriodMs != 0 || m_slotB.count == 0)
        return 0;
    // The whole block is written: a receiver decodes all 40 entries, and
    // bytes left from an earlier use of the buffer would read as satellites.
    std::memset(buffer, 0, kBaseBlockSize);
    buffer[0] = 1;
    WriteI32(buffer + 4, TruncToInt(m_slotB.time * 1000.0 + 0.5));
    WriteVec3(buffer + 8, m_slotB.roverPos);
    WriteVec3(buffer + 32, m_slotB.basePos);
    int written = 0;
    for (int i = 0; i < m_slotB.count && i < kMaxEpochSats; ++i) {
        const BridgeSatEntry& e = m_slotB.entries[i];
        if (!e.used || !e.valid[0] || !e.fixed[kKindL1] || e.signal[0] < kExportSignalFloor)
            continue;
        EncodeEntry(e, buffer + kHeaderSize + written * kEntrySize);
        ++written;
    }
    return kBaseBlockSize;
}

}  // namespace kinra
