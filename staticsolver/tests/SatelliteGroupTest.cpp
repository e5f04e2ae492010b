// Satellite groups: finding and creating arcs, enumeration, pruning,
// splitting at gaps, usage spans, and the per-arc checks.
#include <gtest/gtest.h>

#include <cmath>

#include "ArcTestSupport.h"

namespace basalt {
namespace {

using arctest::EpochValues;
using arctest::FillArc;
using arctest::FillTimes;
using arctest::MakeSolver;
using arctest::Plain;

TEST(SatelliteGroup, GroupOfIndexFollowsTheSystemMask)
{
    struct Case { int sat; uint32_t mask; int group; };
    const Case cases[] = {
        {1, 0x80808080u, 0},   {37, 0x80808080u, 0},  {38, 0x80808080u, 2},  {61, 0x80808080u, 2},
        {71, 0x80808080u, 3},  {141, 0x80808080u, 1}, {203, 0x80808080u, 1}, {343, 0x80808080u, 1},
        {401, 0x80808080u, 4}, {801, 0x80808080u, 4}, {401, 0x80008080u, -1}, {5, 0x00808080u, -1},
        {0, 0x80808080u, -1},  {62, 0x80808080u, -1}, {107, 0x80808080u, -1}, {350, 0x80808080u, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GroupOf(c.sat, c.mask), c.group) << c.sat;
}

TEST(SatelliteGroup, EpochsJoinAnArcWithinOneHundredEpochsAndTheCapacity)
{
    SatelliteGroup g;
    CDimension* a = g.FindOrCreate(7, 10, 200);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ring.firstIndex, 10);
    EXPECT_EQ(a->firstEpoch, 10);
    a->lastEpoch = 20;
    EXPECT_EQ(g.FindOrCreate(7, 119, 200), a);       // 99 epochs after the last
    CDimension* b = g.FindOrCreate(7, 120, 200);     // 100 after: a new arc
    EXPECT_NE(b, a);
    EXPECT_EQ(g.usableCount, 2);
    a->lastEpoch = 209;                              // spans 200 epochs: full
    b->sat = 8;
    EXPECT_NE(g.FindOrCreate(7, 210, 200), a);
    EXPECT_EQ(g.Size(), 3);
    EXPECT_EQ(g.ItemAt(3), nullptr);
    EXPECT_EQ(g.ItemAt(-1), nullptr);
}

TEST(SatelliteGroup, AnEpochBeyondTheRingStartsANewArc)
{
    // An arc of 46 epochs in a 50-epoch ring, resumed 55 epochs later: the
    // epoch would wrap onto the arc's own first entries, so it starts anew.
    SatelliteGroup g;
    CDimension* a = g.FindOrCreate(7, 0, 50);
    ASSERT_TRUE(a);
    a->lastEpoch = 45;
    a->SetSlot(0, 0, 0x03, 1.0, 2.0);
    CDimension* b = g.FindOrCreate(7, 100, 50);
    EXPECT_NE(b, a);
    EXPECT_EQ(a->ReadEntry(0).phase[0], 2.0);
    EXPECT_EQ(g.FindOrCreate(7, 49, 50), a);   // still inside the ring
}

TEST(SatelliteGroup, ArcAtEnumeratesEnabledGroupsButNeverTheFifth)
{
    auto s = MakeSolver();
    for (int sat : {3, 5}) FillArc(*s, sat, 0, 9, Plain);
    FillArc(*s, 150, 0, 9, Plain);
    FillArc(*s, 40, 0, 9, Plain);
    FillArc(*s, 450, 0, 9, Plain);
    ASSERT_EQ(s->groups[kFifthGroup].Size(), 1);
    const int expected[] = {3, 5, 150, 40};
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(s->ArcAt(k)) << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s->ArcAt(k)->sat, expected[k]);
    EXPECT_EQ(s->ArcAt(4), nullptr);
    s->systemMask &= ~(1u << 23);   // without BDS its arcs take no index
    EXPECT_EQ(s->ArcAt(2)->sat, 40);
    s->ClearSatelliteGroups();
    EXPECT_EQ(s->groups[kSysGps].Size(), 0);
    EXPECT_EQ(s->groups[kSysBds].Size(), 1);   // not enabled: kept
}

TEST(SatelliteGroup, PruneRemovesShortEmptyAndUnreferencedArcs)
{
    struct Case { const char* name; int epochCount; int arcLast; double step; bool needReference; int usable; };
    const Case cases[] = {
        // 4 epochs: span limit 5 with no epoch count.
        {"limit_5_short", 0, 3, 30.0, false, 3},
        {"limit_5_long_enough", 0, 5, 30.0, false, 4},
        // 2000 epochs: limit 100; 60 epochs at 30 s are still short.
        {"limit_100", 2000, 59, 9.0, false, 3},
        // 4 epochs spanning 600 s or more survive.
        {"four_epochs_600_s", 2000, 3, 200.0, false, 4},
        {"needs_reference", 0, 20, 30.0, true, 3},
    };
    for (const Case& c : cases) {
        auto s = MakeSolver();
        FillTimes(*s, 400, 0.0, c.step);
        for (int sat : {1, 2, 3}) FillArc(*s, sat, 0, 200, Plain)->refSat = 9;
        FillArc(*s, 4, 0, c.arcLast, Plain);
        SatelliteGroup& g = s->groups[kSysGps];
        EXPECT_EQ(g.PruneArcs(c.needReference, *s, c.epochCount), c.usable) << c.name;
        EXPECT_EQ(g.usableCount, c.usable);
        EXPECT_EQ(g.Size(), c.usable);
    }
}

TEST(SatelliteGroup, PruneEmptiesAGroupLeftBelowThreeArcs)
{
    auto s = MakeSolver();
    FillTimes(*s, 400, 0.0, 30.0);
    for (int sat : {1, 2, 3, 4}) FillArc(*s, sat, 0, 100, Plain);
    SatelliteGroup& g = s->groups[kSysGps];
    g.ItemAt(1)->disabled = 1;
    g.ItemAt(3)->sat = 0;
    EXPECT_EQ(g.PruneArcs(false, *s, 100), 0);
    EXPECT_EQ(g.Size(), 0);

    // Fewer than three arcs but none removed: they stay.
    auto t = MakeSolver();
    FillTimes(*t, 400, 0.0, 30.0);
    for (int sat : {1, 2}) FillArc(*t, sat, 0, 100, Plain);
    EXPECT_EQ(t->groups[kSysGps].PruneArcs(false, *t, 100), 2);
}

struct GapCase { double gap; int arcs; int firstOfOld; int lastOfOld; };

TEST(SatelliteGroup, SplitAtDataGapsLongerThanTheLimit)
{
    const GapCase cases[] = {
        {120.0, 1, 0, 99},   // exactly the limit: one arc
        {121.0, 2, 0, 49},   // longer: split, both sides long enough
    };
    for (const GapCase& c : cases) {
        auto s = MakeSolver(5);
        ASSERT_TRUE(s->AllocateEpochTable(100));
        for (int k = 0; k < 100; ++k) s->Row(k)->time = 1000.0 + 30.0 * k + (k >= 50 ? c.gap - 30.0 : 0.0);
        FillArc(*s, 6, 0, 99, Plain);
        SatelliteGroup& g = s->groups[kSysGps];
        g.SplitArcs(5, 400, *s, 120);
        ASSERT_EQ(g.Size(), c.arcs) << c.gap;
        EXPECT_EQ(g.ItemAt(0)->firstEpoch, c.firstOfOld);
        EXPECT_EQ(g.ItemAt(0)->lastEpoch, c.lastOfOld);
        if (c.arcs == 2) {
            const CDimension& piece = *g.ItemAt(1);
            EXPECT_EQ(piece.firstEpoch, 50);
            EXPECT_EQ(piece.lastEpoch, 99);
            // Both pieces lose the entry at their boundary epoch.
            EXPECT_EQ(g.ItemAt(0)->ring.At(49)->flags, 0);
            EXPECT_EQ(piece.ring.At(50)->flags, 0);
            EXPECT_EQ(piece.ring.At(51)->flags, 0x0F);
            EXPECT_EQ(g.ItemAt(0)->ring.At(48)->flags, 0x0F);
        }
    }
}

TEST(SatelliteGroup, ShortStartBeforeAGapIsCutNotSplit)
{
    auto s = MakeSolver(5);
    ASSERT_TRUE(s->AllocateEpochTable(100));
    for (int k = 0; k < 100; ++k) s->Row(k)->time = 30.0 * k + (k >= 10 ? 600.0 : 0.0);
    FillArc(*s, 6, 0, 99, Plain);
    SatelliteGroup& g = s->groups[kSysGps];
    g.SplitArcs(5, 400, *s, 120);
    ASSERT_EQ(g.Size(), 1);
    EXPECT_EQ(g.ItemAt(0)->firstEpoch, 10);
    EXPECT_EQ(g.ItemAt(0)->lastEpoch, 99);
    EXPECT_EQ(g.ItemAt(0)->ring.At(9)->flags, 0);
}

TEST(SatelliteGroup, LostSecondCarrierSplitsADualCarrierArc)
{
    auto s = MakeSolver(5);
    FillTimes(*s, 100, 0.0, 30.0);
    // Slot 1 is missing for epochs 40-49 (300 s): lost once more than 5
    // epochs and 120 s have passed.
    FillArc(*s, 6, 0, 99, [](int k) {
        EpochValues v;
        if (k >= 40 && k < 50) v.flags = 0x03;
        return v;
    });
    SatelliteGroup& g = s->groups[kSysGps];
    g.SplitArcs(5, 400, *s, 120);
    ASSERT_EQ(g.Size(), 2);
    // Lost at epoch 45 (6 missing, 180 s): the old arc ends 5 epochs back.
    EXPECT_EQ(g.ItemAt(0)->lastEpoch, 40);
    EXPECT_EQ(g.ItemAt(1)->firstEpoch, 46);
}

TEST(SatelliteGroup, SplitKeepsTheOldPieceWhenEpochIndexesExceedTheRing)
{
    // Epoch indexes 500-579 in a ring of 100: the old piece is cleared from
    // its new end onwards only, not from the ring's start.
    SatelliteGroup g;
    CDimension* arc = nullptr;
    for (int k = 500; k < 580; ++k) {
        arc = g.FindOrCreate(6, k, 100);
        ASSERT_TRUE(arc);
        arc->lastEpoch = k;
        arc->SetFlags(k, 0x0F);
    }
    CDimension* piece = g.SplitArc(*arc, 100, 539, 541);
    ASSERT_TRUE(piece);
    EXPECT_EQ(arc->lastEpoch, 539);
    for (int k = 500; k < 539; ++k) EXPECT_EQ(arc->ring.At(k)->flags, 0x0F) << k;
    EXPECT_EQ(arc->ring.At(539)->flags, 0);
    EXPECT_EQ(piece->firstEpoch, 541);
    EXPECT_EQ(piece->ring.At(541)->flags, 0);
    EXPECT_EQ(piece->ring.At(542)->flags, 0x0F);
    EXPECT_EQ(piece->ring.At(579)->flags, 0x0F);
}

TEST(SatelliteGroup, UsageSpansGrowAndRestartAfterGaps)
{
    auto s = MakeSolver();
    FillTimes(*s, 40, 100.0, 30.0);
    const uint16_t sats[] = {9, 265};
    ASSERT_EQ(s->CreateSatArray(2, sats), 1);
    FillArc(*s, 9, 0, 29, [](int k) {
        EpochValues v;
        if (k >= 10 && k < 15) v.flags = 0x30;   // only the third carrier: not used
        return v;
    });
    s->groups[kSysGps].RecordSatelliteUsage(*s);
    const CSateMarker* m = s->FindSatelliteMarker(9);
    ASSERT_TRUE(m);
    const std::vector<uint16_t> codes = {0, 1, 2, 1};
    const std::vector<uint32_t> values = {100, 370, 550, 970};
    EXPECT_EQ(m->codes, codes);
    EXPECT_EQ(m->values, values);
    EXPECT_EQ(m->gaps, 1);
    // Usage is kept per full index: 265 shares the low byte of 9 but not its spans.
    EXPECT_TRUE(s->FindSatelliteMarker(265)->codes.empty());
}

TEST(ArcChecks, GeometryFreeSpanMeasuresTheIonosphereDrift)
{
    auto s = MakeSolver();
    FillTimes(*s, 100, 0.0, 30.0);
    const double l1 = kSpeedOfLight / 1575.42e6;
    // The geometry-free combination grows by 1 mm per epoch (30 s).
    CDimension* arc = FillArc(*s, 6, 0, 99, [&](int k) {
        EpochValues v;
        v.phase[0] = 10.0 + 0.001 * k / l1;
        v.phase[1] = 20.0;
        return v;
    });
    double range = 0, rate = 0;
    EXPECT_EQ(s->GeometryFreeSpan(*arc, 1, &range, &rate), 0);
    EXPECT_NEAR(range, 0.099, 1e-9);
    EXPECT_NEAR(rate, 0.099 / (99 * 30.0), 1e-12);
    EXPECT_EQ(arc->gfRange01, range);
    EXPECT_EQ(arc->disabled, 0);

    // Shorter than 60 s: no range, no rate.
    CDimension* brief = FillArc(*s, 7, 0, 2, [&](int k) {
        EpochValues v;
        v.phase[0] = 10.0 + 0.001 * k / l1;
        return v;
    });
    EXPECT_EQ(s->GeometryFreeSpan(*brief, 1, &range, &rate), 0);
    EXPECT_EQ(range, 0.0);
    EXPECT_EQ(rate, 0.0);

    // A jump of more than 0.1 m disables the arc.
    CDimension* jumpy = FillArc(*s, 8, 0, 99, [&](int k) {
        EpochValues v;
        v.phase[1] = k == 50 ? 21.0 : 20.0;   // 1 cycle of L2: 0.24 m
        return v;
    });
    s->GeometryFreeSpan(*jumpy, 1, &range, &rate);
    EXPECT_NE(jumpy->disabled, 0);
}

TEST(ArcChecks, DdGeometryRowUsesTheEpochVectorDeviation)
{
    auto s = MakeSolver();
    FillTimes(*s, 10, 0.0, 30.0);
    s->basePosition[0] = 6378137.0;
    s->roverPosition[0] = 6378137.0 + 1000.0;
    s->Row(3)->vector[0] = 1000.5;   // the epoch's code vector is 0.5 m longer in X
    s->tropoUnknown = 0.2;
    CDimension* arc = FillArc(*s, 6, 0, 9, Plain);
    tag_ObsEntry& e = *arc->ring.At(3);
    e.sdRange = 7.0;
    e.roverRange = 2.0e7;
    e.satX = 6378137.0 + 1000.0 + 2.0e7;   // straight up X from the rover
    e.refRange = 2.0e7;
    e.refZ = 2.0e7;
    e.refX = 6378137.0 + 1000.0;
    e.mapping = 150000000;                 // 1.5
    e.roverFirst = 5000;                   // 0.5 m
    e.baseSecond = -2000;                  // -0.2 m
    const DdRow r = s->DdGeometryRow(true, *arc, 3);
    EXPECT_NEAR(r.row[0], -1.0, 1e-12);
    EXPECT_NEAR(r.row[2], 1.0, 1e-12);
    EXPECT_NEAR(r.row[3], 1.5, 1e-12);
    EXPECT_NEAR(r.computed, 0.2 * 1.5 + 7.0 + 0.5 - (-1.0 * 0.5), 1e-9);
    EXPECT_NEAR(r.secondDelay, 0.2, 1e-12);
    EXPECT_EQ(s->DdGeometryRow(false, *arc, 3).secondDelay, 0.0);
}

TEST(ArcChecks, AnalysePairClassesAndValues)
{
    auto s = MakeSolver();
    const auto values = [](double c0) {
        return [c0](int) {
            EpochValues v;
            v.flags = 0x3F;
            v.code[0] = c0;
            v.code[1] = 3.0;
            v.code[2] = 0.0;
            v.phase[0] = 11.0;
            return v;
        };
    };
    CDimension* ref = FillArc(*s, 4, 0, 3, values(5.0));
    CDimension* arc = FillArc(*s, 9, 0, 3, values(5.0));
    CDimension* high = FillArc(*s, 34, 0, 3, values(5.0));
    PairAnalysisRecord rec{};
    EXPECT_EQ(s->AnalysePair(ref, arc, 604000.0, 100.0, 2, &rec), 1);
    EXPECT_EQ(rec.kind, 7);
    EXPECT_EQ(rec.refSat, 4);
    EXPECT_EQ(rec.sat, 9);
    EXPECT_EQ(rec.seconds, 900);
    const int codes[] = {101, 105, 103, 106, 107, 108};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rec.codes[i], codes[i]);
    EXPECT_EQ(rec.values[0], 1e-9);   // identical codes: not a missing value
    EXPECT_EQ(rec.values[2], 0.0);    // code slot 2 absent
    EXPECT_EQ(rec.values[3], 1e-9);

    PairAnalysisRecord none{};
    EXPECT_EQ(s->AnalysePair(high, arc, 0.0, 1.0, 2, &none), 0);   // GPS reference above 32
    EXPECT_EQ(none.kind, 0);
    PairAnalysisRecord untouched{};
    untouched.sat = 77;
    EXPECT_EQ(s->AnalysePair(nullptr, arc, 0.0, 1.0, 2, &untouched), 0);
    EXPECT_EQ(untouched.sat, 77);
}

}  // namespace
}  // namespace basalt
