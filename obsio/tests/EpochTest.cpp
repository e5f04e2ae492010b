/*
 * Exercises CEpoch, a table of satellites by signal slot, through its calls for adding, storing,
 * comparing, sorting and copying. Tests mix the setters with direct writes through Record(), which
 * returns a reference to the live data, so a record held by reference shows later changes. Sorting
 * is checked on one small case and then on random epochs against SortedThePlainWay, a slow
 * reference that must match byte for byte.
 */
#include "model/Epoch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

TEST(Epoch, SixtyFirstSatelliteIsRefused) {
    CEpoch epoch;
    // Indexes 101 to 160 are all new, so each takes the next place, counted from 0.
    for (int sat = 1; sat <= 60; ++sat) ASSERT_EQ(epoch.FindOrAddSatellite(sat + 100), sat - 1);
    // A satellite already held is found even when the table is full; only a new one is refused.
    EXPECT_EQ(epoch.FindOrAddSatellite(105), 4);  // already held
    EXPECT_EQ(epoch.SetSignal(5, 0, 2.1e7, 1.1e8, 40, 0), -1);
    EXPECT_EQ(epoch.Record().satCount, 60);
    for (int i = 0; i < 60; ++i) EXPECT_NE(epoch.Record().satIndex[i], 5);
}

// Slots 0 and 2-8 keep the first complete observation; slot 1 keeps the
// last; a signal without C/N0 blocks nothing.
TEST(Epoch, StoreRulesPerSlot) {
    struct Case {
        unsigned slot;
        int firstCn0;
        double expectedRange;
    } cases[] = {{0, 40, 1.0e7}, {2, 40, 1.0e7}, {8, 40, 1.0e7}, {1, 40, 2.0e7}, {0, 0, 2.0e7}};
    for (const Case& c : cases) {
        CEpoch epoch;
        epoch.SetSignal(7, c.slot, 1.0e7, 5.0e7, c.firstCn0, 11);
        // SetSignal takes no flag, so one is planted directly. A second store that goes through
        // resets it to 0, and one that is refused leaves 0x81.
        epoch.Record().signalFlag[c.slot][0] = 0x81;
        epoch.SetSignal(7, c.slot, 2.0e7, 6.0e7, 45, 12);
        const tag_StaticEpoch& r = epoch.Record();
        EXPECT_EQ(r.codeM[c.slot][0], c.expectedRange) << "slot " << c.slot << " cn0 " << c.firstCn0;
        // The expected range also tells which store won, so range, lock count and flag must all
        // come from the same observation.
        const bool replaced = c.expectedRange == 2.0e7;
        EXPECT_EQ(r.lockCount[c.slot][0], replaced ? 12 : 11);
        EXPECT_EQ(r.signalFlag[c.slot][0], replaced ? 0 : 0x81);
    }
    CEpoch epoch;
    EXPECT_EQ(epoch.SetSignal(7, 9, 1.0e7, 5.0e7, 40, 0), 0);  // satellite added, slot 9 stores nothing
    EXPECT_EQ(epoch.Record().satCount, 1);
}

TEST(Epoch, SameEpochNeedsTimeWeekAndCount) {
    CEpoch a, b;
    for (CEpoch* e : {&a, &b}) {
        e->Record().gpsWeek = 2100;
        e->SetSatelliteCount(7);
    }
    a.Record().secondOfWeek = 1000.0;
    // The tolerance lies between this 5e-8 s, still the same epoch, and the 2e-7 s used below.
    b.Record().secondOfWeek = 1000.0 + 5e-8;
    EXPECT_TRUE(a.IsSameEpoch(b));
    b.SetSatelliteCount(8);
    EXPECT_FALSE(a.IsSameEpoch(b));
    // The count is put back first, so that only the time can make the next comparison fail.
    b.SetSatelliteCount(7);
    b.Record().secondOfWeek = 1000.0 + 2e-7;
    EXPECT_FALSE(a.IsSameEpoch(b));
    // A count above the capacity is cut to 60.
    b.SetSatelliteCount(75);
    EXPECT_EQ(b.Record().satCount, 60);
}

TEST(Epoch, SortBySystemOrdersAndDropsExcluded) {
    CEpoch epoch;
    const int sats[] = {38, 5, 150, 80, 0, 405};
    for (int i = 0; i < 6; ++i) {
        // Each value carries its position i, so after sorting it shows where a satellite came
        // from: cn0 33 belongs to position 3, satellite 80.
        epoch.SetThreeSignalsAt(i, sats[i], 100.0 + i, 200.0 + i, 30 + i, 0, 0, 0, 0, 0, 0);
        epoch.Record().elevationDeg[i] = static_cast<uint8_t>(10 + i);
    }
    epoch.SetSatelliteCount(6);
    epoch.SortBySystem();
    const tag_StaticEpoch& r = epoch.Record();
    const int expected[] = {5, 150, 80, 38, 405, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.satIndex[i], expected[i]) << i;
    // The count stays 6 although index 0 belongs to no system; its place is moved to the end and
    // cleared.
    EXPECT_EQ(r.satCount, 6);
    EXPECT_EQ(r.codeM[0][1], 102.0);  // satellite 150 came from position 2
    EXPECT_EQ(r.cn0DbHz[0][2], 33);
    EXPECT_EQ(r.elevationDeg[3], 10);
    EXPECT_EQ(r.codeM[0][5], 0.0);
}

// The order by system written the plain way: for each range and each index
// in it, the first place holding that index. Every other place is cleared,
// the rest of the record kept.
tag_StaticEpoch SortedThePlainWay(const tag_StaticEpoch& from) {
    // The order of the rows is the order of the result: 80 comes before 38 because its row is
    // earlier. No two rows overlap, so a place is copied at most once and next cannot pass count.
    static constexpr int kRanges[][2] = {{1, 37},  {141, 158}, {159, 203}, {71, 106},
                                         {38, 61}, {211, 273}, {281, 343}, {401, 801}};
    // Starting from a full copy keeps the fields outside the satellite places, which the caller's
    // memcmp also compares.
    auto to = std::make_unique<tag_StaticEpoch>(from);
    CEpoch blank;
    const auto copyPlace = [](tag_StaticEpoch& t, int tp, const tag_StaticEpoch& f, int fp) {
        t.satIndex[tp] = f.satIndex[fp];
        t.azimuthDeg[tp] = f.azimuthDeg[fp];
        t.elevationDeg[tp] = f.elevationDeg[fp];
        for (int s = 0; s < kEpochSignalSlots; ++s) {
            t.signalFlag[s][tp] = f.signalFlag[s][fp];
            t.codeM[s][tp] = f.codeM[s][fp];
            t.phaseCycles[s][tp] = f.phaseCycles[s][fp];
            t.modelValue[s][tp] = f.modelValue[s][fp];
            t.cn0DbHz[s][tp] = f.cn0DbHz[s][fp];
            t.lockCount[s][tp] = f.lockCount[s][fp];
        }
    };
    // All places are blanked, not just those below count, so leftovers behind the count must
    // vanish too. The blank values come from a new CEpoch, not from assumed zeros.
    for (int p = 0; p < kEpochMaxSatellites; ++p) copyPlace(*to, p, blank.Record(), p);
    const int count = std::min(from.satCount, kEpochMaxSatellites);
    int next = 0;
    for (const auto& range : kRanges)
        for (int index = range[0]; index <= range[1]; ++index)
            for (int i = 0; i < count; ++i)
                if (from.satIndex[i] == index) {
                    // Reads from the untouched source, since the places in the copy are already
                    // blank. The break drops later entries of the same index.
                    copyPlace(*to, next++, from, i);
                    break;
                }
    return *to;
}

// Epochs in order and out of it, with satellites listed twice, indexes
// outside every range and leftovers behind the count.
TEST(Epoch, SortBySystemMatchesThePlainOrderOnRandomEpochs) {
    std::mt19937 rng(38);
    // Reaches 0, the gaps between systems and values above 801, all of which the sort has to drop.
    std::uniform_int_distribution<int> anyIndex(0, 820);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int round = 0; round < 400; ++round) {
        CEpoch epoch;
        tag_StaticEpoch& r = epoch.Record();
        const int count = std::uniform_int_distribution<int>(0, kEpochMaxSatellites)(rng);
        std::vector<int> indexes;
        for (int i = 0; i < kEpochMaxSatellites; ++i) indexes.push_back(anyIndex(rng));
        if (round % 3 == 0) std::sort(indexes.begin(), indexes.begin() + count);
        // Done after the sorting, so the repeated index survives in rounds that do both.
        if (round % 5 == 0 && count > 1) indexes[count - 1] = indexes[0];
        for (int i = 0; i < kEpochMaxSatellites; ++i) {
            epoch.SetThreeSignalsAt(i, indexes[size_t(i)], 2e7 + i, 1e8 + round, anyByte(rng), 2e7 - i, 1e8 - round,
                                    anyByte(rng), 0, 0, 0);
            r.elevationDeg[i] = uint8_t(anyByte(rng));
            // Slot 4 is filled as well, so a sort that moved only the first slots would be
            // noticed.
            r.lockCount[4][i] = anyByte(rng);
        }
        r.satCount = count;
        r.gpsWeek = round;
        // Must be computed before the sort, because r refers to the record that SortBySystem
        // rearranges in place.
        const tag_StaticEpoch expected = SortedThePlainWay(r);
        epoch.SortBySystem();
        ASSERT_EQ(std::memcmp(&r, &expected, sizeof r), 0) << "round " << round;
    }
}

TEST(Epoch, GlonassBiasTouchesPresentGlonassRangesOnly) {
    CEpoch epoch;
    // The range in slot 1 is 0, meaning absent; it must stay 0 and not become -2.5. The bias 2.5
    // is exact in float, so the results can be compared for equality.
    epoch.SetThreeSignals(40, 2.0e7, 1.0e8, 40, 0.0, 0.0, 0, 2.1e7, 1.1e8, 40);
    epoch.SetThreeSignals(5, 2.0e7, 1.0e8, 40, 2.0e7, 1.0e8, 40, 0, 0, 0);
    epoch.SubtractGlonassBias(2.5f);
    const tag_StaticEpoch& r = epoch.Record();
    EXPECT_EQ(r.codeM[0][0], 2.0e7 - 2.5);
    EXPECT_EQ(r.codeM[1][0], 0.0);
    EXPECT_EQ(r.codeM[2][0], 2.1e7 - 2.5);
    EXPECT_EQ(r.codeM[0][1], 2.0e7);
}

TEST(Epoch, CopiesTheWholeRecord) {
    CEpoch a;
    a.SetSignal(12, 0, 2.2e7, 1.2e8, 44, 9);
    // A field outside the satellite arrays, so a copy of the arrays alone would not pass. Copy
    // construction and assignment are checked separately.
    a.Record().headerCode = 211;
    CEpoch b(a);
    CEpoch c;
    c = a;
    EXPECT_EQ(std::memcmp(&a.Record(), &b.Record(), sizeof(tag_StaticEpoch)), 0);
    EXPECT_EQ(std::memcmp(&a.Record(), &c.Record(), sizeof(tag_StaticEpoch)), 0);
}
