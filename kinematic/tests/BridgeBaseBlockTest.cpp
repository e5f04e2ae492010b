// The base block of message 1570: decoding into slot B and the export of
// slot B in the same layout.
#include "BridgeFixtures.h"
#include "ambiguity/BridgeSolver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using kinra::CBridgeSolver;
using kinra::kKindEwl;
using kinra::kKindL1;
using kinra::kKindWl;

// One satellite's entry as plain test values; PutEntry gives each field its place in the block.
// Signal strength and weight are not among them, so the values the decode test finds for those
// come from the decoder.
struct EntryFields {
    uint8_t sat, flags;
    int32_t n1, n2, n3, l1, wl, ewl;
    double carrier[3], code, range, los[3];
};

// Copies the bytes with memcpy because the fields are not aligned: carrier[0] of entry 0 sits at
// 56 + 28 = 84, no multiple of 8. The type of v sets the width written, and nothing checks that
// offset + sizeof v stays inside b.
template <class T>
void Put(std::vector<uint8_t>& b, int offset, T v)
{
    std::memcpy(&b[offset], &v, sizeof v);
}

// Reads a field back the way Put wrote it. T cannot be deduced from the arguments, so the caller
// names the field's type, and a wrong one reads the wrong number of bytes.
template <class T>
T Get(const std::vector<uint8_t>& b, int offset)
{
    T v;
    std::memcpy(&v, &b[offset], sizeof v);
    return v;
}

// Entries of 92 bytes follow a 56-byte header, so entry 3 starts at 56 + 92 * 3 = 332. The last
// field, los[2], takes bytes 84 to 91 and fills the entry to its end. Bytes 2 and 3 are not
// written and keep what b held.
void PutEntry(std::vector<uint8_t>& b, int i, const EntryFields& e)
{
    const int o = 56 + 92 * i;
    b[o] = e.sat;
    b[o + 1] = e.flags;
    Put(b, o + 4, e.n1);
    Put(b, o + 8, e.n2);
    Put(b, o + 12, e.n3);
    Put(b, o + 16, e.l1);
    Put(b, o + 20, e.wl);
    Put(b, o + 24, e.ewl);
    for (int k = 0; k < 3; ++k) {
        Put(b, o + 28 + 8 * k, e.carrier[k]);
        Put(b, o + 68 + 8 * k, e.los[k]);
    }
    Put(b, o + 52, e.code);
    Put(b, o + 60, e.range);
}

// Zero-filled, so every entry has satellite 0 and counts as empty until PutEntry fills it. The six
// coordinates all differ, so a swapped axis or a mix-up of rover and base would show in the
// decoded slot.
std::vector<uint8_t> Block(int32_t timeMs)
{
    std::vector<uint8_t> b(4096, 0);
    Put<int32_t>(b, 4, timeMs);
    for (int k = 0; k < 3; ++k) {
        Put<double>(b, 8 + 8 * k, 1000.0 + k);
        Put<double>(b, 32 + 8 * k, 2000.0 + k);
    }
    return b;
}

// With these flags the decoder reports frequencies 2 and 3 valid and WL and EWL fixed; kBare, with
// no flag set, is left with frequency 1 and L1.
const EntryFields kFull{12, 0x0F, 5, -6, 7, 1234, -56, 3, {1.5e7, 1.2e7, 1.1e7}, 2.2e7, 2.19e7, {0.6, 0.0, 0.8}};
const EntryFields kBare{150, 0x00, 0, 0, 0, 9, 0, 0, {3.0e7, 0, 0}, 2.4e7, 2.39e7, {0.0, 1.0, 0.0}};

}  // namespace

TEST(BridgeBaseBlock, DecodesIntoSlotB)
{
    auto bridge = std::make_unique<CBridgeSolver>();
    std::vector<uint8_t> b = Block(345678900);
    PutEntry(b, 0, kFull);
    PutEntry(b, 3, kBare);  // entries 1, 2 carry no satellite
    b[56 + 92 * 5] = 204;   // not a satellite index
    const kinra::BridgeEpochSlot* slot = bridge->DecodeBaseBlock(b.data(), 4096);
    ASSERT_EQ(slot, &bridge->SlotB());
    EXPECT_EQ(slot->id, 2);
    EXPECT_DOUBLE_EQ(slot->time, 345678.9);
    EXPECT_EQ(slot->roverPos.z, 1002.0);
    EXPECT_EQ(slot->basePos.x, 2000.0);
    // Block entries 0 and 3 remain; the empty ones and satellite 204 are passed over. The kept
    // entries are packed, so block entry 3 becomes entries[1].
    EXPECT_EQ(slot->count, 2);
    EXPECT_EQ(slot->dualCount, 1);
    EXPECT_EQ(slot->systems, 2);
    // kBare has its L1 fixed as well but is not counted here: a fixed L1 on a single frequency is
    // not enough.
    EXPECT_EQ(slot->fixedCount, 1);

    const kinra::BridgeSatEntry& full = slot->entries[0];
    EXPECT_EQ(full.satellite, 12);
    EXPECT_EQ(full.used, 1);
    EXPECT_EQ(full.valid[1] + full.valid[2], 2);
    EXPECT_EQ(full.fixed[kKindWl] + full.fixed[kKindEwl] + full.fixed[kKindL1], 3);
    EXPECT_EQ(full.signal[2], 33);
    EXPECT_EQ(full.integers[1], -6);
    EXPECT_EQ(full.l1Value, 1234.0);
    EXPECT_EQ(full.wlValue, -56.0);
    EXPECT_EQ(full.ewlInteger, 3);
    EXPECT_EQ(full.carrier[2], 1.1e7);
    EXPECT_EQ(full.code[2], 2.2e7);
    EXPECT_EQ(full.range, 2.19e7);
    EXPECT_EQ(full.lineOfSight[2], 0.8);
    EXPECT_EQ(full.weight, 1.0);

    // Flags 0: frequency 1 only, fixed L1 only, signals 33/0/0.
    const kinra::BridgeSatEntry& bare = slot->entries[1];
    EXPECT_EQ(bare.satellite, 150);
    // The flags are read as decimal digits, so one comparison checks all three and a failure shows
    // which one differs: 1, 0, 0 gives 100.
    EXPECT_EQ(bare.valid[0] * 100 + bare.valid[1] * 10 + bare.valid[2], 100);
    EXPECT_EQ(bare.fixed[kKindL1] * 100 + bare.fixed[kKindWl] * 10 + bare.fixed[kKindEwl], 100);
    EXPECT_EQ(bare.signal[0] * 10000 + bare.signal[1] * 100 + bare.signal[2], 330000);
    EXPECT_EQ(bare.status[0] + bare.status[1], 0);

    // Slot B is taken: a second block is ignored.
    std::vector<uint8_t> other = Block(1000);
    PutEntry(other, 0, kBare);
    EXPECT_EQ(bridge->DecodeBaseBlock(other.data(), 4096), nullptr);
    EXPECT_DOUBLE_EQ(bridge->SlotB().time, 345678.9);
}

TEST(BridgeBaseBlock, ShortBodiesAreRefused)
{
    auto bridge = std::make_unique<CBridgeSolver>();
    std::vector<uint8_t> b = Block(1000);
    PutEntry(b, 0, kFull);
    // 4095 is the shortest length taken. The refused calls must leave slot B empty, or the last
    // call would be ignored as a second block.
    EXPECT_EQ(bridge->DecodeBaseBlock(b.data(), 4094), nullptr);
    EXPECT_EQ(bridge->DecodeBaseBlock(nullptr, 4096), nullptr);
    EXPECT_EQ(bridge->SlotB().count, 0);
    EXPECT_NE(bridge->DecodeBaseBlock(b.data(), 4095), nullptr);
}

TEST(BridgeBaseBlock, ExportWritesQualifyingSatellitesEveryFiveSeconds)
{
    auto bridge = std::make_unique<CBridgeSolver>();
    std::vector<uint8_t> in = Block(10000);
    for (int i = 0; i < 12; ++i) {
        EntryFields e = kFull;
        e.sat = static_cast<uint8_t>(i + 1);
        e.l1 = 100 + i;
        PutEntry(in, i, e);
    }
    ASSERT_NE(bridge->DecodeBaseBlock(in.data(), 4096), nullptr);

    // Filled with 0xFF so that a byte the export leaves alone can be told from one it zeroes.
    std::vector<uint8_t> out(4096, 0xFF);
    // 12000 ms is no multiple of 5000, and a length of 4094 is one byte short; both calls return 0
    // without touching the buffer.
    EXPECT_EQ(bridge->ExportBaseBlock(12000, out.data(), 4096), 0);
    EXPECT_EQ(bridge->ExportBaseBlock(10000, out.data(), 4094), 0);
    EXPECT_EQ(out[0], 0xFF);
    // 3736 = 56 + 92 * 40: the block has its full 40 entries however many satellites qualify.
    ASSERT_EQ(bridge->ExportBaseBlock(10000, out.data(), 4095), 3736);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);     // spare bytes are zeroed, not left from the buffer
    EXPECT_EQ(Get<int32_t>(out, 4), 10000);
    EXPECT_EQ(Get<double>(out, 32 + 16), 2002.0);
    // All twelve round-trip field by field (decoded signal 33 >= 28).
    for (int i = 0; i < 12; ++i) {
        const int o = 56 + 92 * i;
        EXPECT_EQ(out[o], i + 1);
        EXPECT_EQ(out[o + 1], 0x0F);
        EXPECT_EQ(Get<int32_t>(out, o + 16), 100 + i);
        EXPECT_EQ(Get<int32_t>(out, o + 8), -6);
        EXPECT_EQ(Get<double>(out, o + 44), 1.1e7);
        EXPECT_EQ(Get<double>(out, o + 52), 2.2e7);
        EXPECT_EQ(Get<double>(out, o + 84), 0.8);
    }
    // Entries past the last are zeroed so that no stale satellite is sent;
    // bytes after the block are not the block's.
    for (int o = 56 + 92 * 12; o < 3736; ++o)
        ASSERT_EQ(out[o], 0) << o;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Get<uint16_t>(out, 56 + 92 * i + 2), 0);
    EXPECT_EQ(out[3736], 0xFF);
    EXPECT_EQ(out[4095], 0xFF);

    // Decoding the export gives the same slot.
    auto second = std::make_unique<CBridgeSolver>();
    const kinra::BridgeEpochSlot* copy = second->DecodeBaseBlock(out.data(), 4096);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 12);  // 0xFF is not a satellite index
    EXPECT_EQ(copy->entries[11].l1Value, 111.0);
}

TEST(BridgeBaseBlock, ExportSkipsWeakAndUnfixedSatellites)
{
    // A rover save in slot B: signal 27 is skipped, 28 written.
    ktest::FakeSatSource src;
    auto bridge = std::make_unique<CBridgeSolver>();
    bridge->SetSatSource(&src);
    for (int sat = 1; sat <= 8; ++sat)
        src.Add(sat);
    src.sats[2].signal[0] = 27;
    src.sats[3].signal[0] = 28;
    src.sats[4].fixed[kKindL1] = 0;
    src.sats[5].l1Value = -2.5;
    const uint8_t sats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 4; ++i)
        bridge->SaveEpoch(8, sats, ktest::MakeStep(1000.0 + i, 1.0, 2.0, 3.0), {});
    for (int i = 0; i < 4; ++i)  // a later reference pushes the first to B
        bridge->SaveEpoch(8, sats, ktest::MakeStep(1010.0 + i, 1.0, 2.0, 3.0), {});
    ASSERT_EQ(bridge->SlotB().count, 8);
    std::vector<uint8_t> out(4096, 0);
    ASSERT_EQ(bridge->ExportBaseBlock(1005000, out.data(), 4096), 3736);
    std::vector<int> written;
    // Written satellites are packed at the front, so the first zero satellite byte ends the list.
    for (int i = 0; i < 40 && out[56 + 92 * i] != 0; ++i)
        written.push_back(out[56 + 92 * i]);
    EXPECT_EQ(written, (std::vector<int>{1, 3, 5, 6, 7, 8}));
    // Satellite 5 is the third one written, as 2 and 4 are skipped, hence entry 2.
    EXPECT_EQ(Get<int32_t>(out, 56 + 92 * 2 + 16), -3);  // -2.5 rounds away from zero
}
