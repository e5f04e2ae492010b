// Satellite arcs: the epoch ring, the entry setters, usable spans, pairing
// with a reference satellite, the wide-lane mean and the cycle-slip repair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ArcTestSupport.h"

namespace basalt {
namespace {

using arctest::EpochValues;
using arctest::FillArc;
using arctest::FillTimes;
using arctest::MakeSolver;

TEST(ObsRing, PositionsWrapBothWays)
{
    CObsRing ring(5);
    ring.firstIndex = 10;
    EXPECT_EQ(ring.Position(9), 4);
    EXPECT_EQ(ring.Position(16), 1);
    EXPECT_EQ(ring.Position(10), 0);
    // Exactly one ring below the first index must stay inside the array.
    EXPECT_EQ(ring.Position(5), 0);
    EXPECT_EQ(ring.Position(0), 0);
    EXPECT_EQ(CObsRing(0).capacity, 16);
    EXPECT_EQ(CObsRing(-3).capacity, 16);
}

TEST(ObsRing, DropPhasesCountsPresentPhasesWithoutWrapping)
{
    CObsRing ring(6);
    ring.firstIndex = 0;
    for (int p = 0; p < 6; ++p) {
        ring.At(p)->flags = 0x3F;
        ring.At(p)->phase[1] = p == 4 ? 0.0 : 3.0;
    }
    // Positions 3, 4, 5 (and no wrap to 0): two of them held a phase.
    EXPECT_EQ(ring.DropPhases(2, 5, 2), 2);
    for (int p = 0; p < 6; ++p) EXPECT_EQ(ring.At(p)->flags, p >= 3 ? 0x33 : 0x3F) << p;
    EXPECT_EQ(ring.At(0)->phase[1], 3.0);
    EXPECT_EQ(ring.DropPhases(4, 5, 0), 0);
    EXPECT_EQ(ring.CountPhase1(0, 5), 3);
    EXPECT_EQ(ring.CountPhase0(0, 5), 6);
    EXPECT_EQ(ring.CountPhase0(4, 1), 0);
}

// A ring at the default epoch limit holds entries only for the positions
// written (an arc of a few hundred epochs must not carry 9999 of them), and
// every other position reads, clears and counts as a zeroed entry.
TEST(ObsRing, HoldsOnlyThePositionsWritten)
{
    CDimension arc(9999);
    arc.ring.firstIndex = 100;
    for (int k = 100; k < 160; ++k) arc.SetSlot(0, k, 0x03, 20000.0 + k, 1e6 + k);
    EXPECT_GE(arc.ring.Held(), 60);
    EXPECT_LE(arc.ring.Held(), 128);
    const CObsRing& seen = arc.ring;
    EXPECT_EQ(seen.At(5000)->phase[0], 0.0);
    EXPECT_EQ(seen.At(99)->flags, 0) << "one before the first index wraps to the ring's last position";
    EXPECT_LE(arc.ring.Held(), 128) << "reading does not hold more";
    EXPECT_EQ(arc.ring.CountPhase0(100, 5000), 0) << "no phase bits were set by SetSlot";
    arc.ring.ClearRange(150, 120);   // wraps over the whole ring: all but 121..149
    EXPECT_EQ(arc.ReadEntry(149).phase[0], 1e6 + 149);
    EXPECT_EQ(arc.ReadEntry(150).phase[0], 0.0);
    EXPECT_EQ(arc.ReadEntry(120).phase[0], 0.0);
    EXPECT_LE(arc.ring.Held(), 128) << "clearing does not hold more";

    CDimension copy(9999);
    copy.CopyFrom(arc);
    // The copy holds the written epochs but not the zeroed ones behind them
    // (the arc's 150..159 were cleared), and reads the same everywhere.
    EXPECT_EQ(copy.ring.Held(), 50);
    const CObsRing& copied = copy.ring;
    for (int k = 90; k < 300; ++k)
        EXPECT_EQ(std::memcmp(copied.At(k), seen.At(k), sizeof(tag_ObsEntry)), 0) << k;
    copy.ring.SetFlags(155, 0x03);
    EXPECT_GE(copy.ring.Held(), 56) << "a write behind the held entries holds them again";
    EXPECT_EQ(seen.At(155)->flags, 0);
    EXPECT_EQ(copy.ReadEntry(130).code[0], 20130.0);
    arc.ring.ClearToEnd(-1);
    EXPECT_EQ(arc.ReadEntry(130).code[0], 0.0);
    EXPECT_EQ(copy.ReadEntry(130).code[0], 20130.0) << "the copy owns its entries";
}

TEST(Dimension, SettersStoreOnlyCompletePairs)
{
    CDimension arc(8);
    arc.ring.firstIndex = 0;
    for (int s = 0; s < 3; ++s) arc.SetSlot(s, 2, 0x03, 10.0 + s, 20.0 + s);
    const EntryValues v = arc.ReadEntry(2);
    EXPECT_EQ(v.code[0], 10.0);
    EXPECT_EQ(v.phase[0], 20.0);
    EXPECT_EQ(v.code[1], 0.0);
    EXPECT_EQ(v.phase[2], 0.0);
    EXPECT_EQ(arc.ring.pairs[0], 1);
    EXPECT_EQ(arc.ring.pairs[1], 0);

    arc.SetPair(1, 3, 5.0, 1e-21);   // a phase within 1e-20 of zero is absent
    EXPECT_EQ(arc.ReadEntry(3).code[1], 0.0);
    arc.SetPair(1, 3, 5.0, 6.0);
    EXPECT_EQ(arc.ReadEntry(3).phase[1], 6.0);

    arc.SetFlags(2, 0x3F);
    arc.DropPhase(1, 2);
    EXPECT_EQ(arc.ring.At(2)->flags, 0x3C);
    EXPECT_EQ(arc.ReadEntry(2).phase[0], 0.0);
    EXPECT_EQ(arc.ReadEntry(2).code[0], 10.0);

    double x = 0.0;
    CDimension::NudgeFromZero(x, 3);
    EXPECT_DOUBLE_EQ(x, -6e-20);
    x = 0.0;
    CDimension::NudgeFromZero(x, 2);
    EXPECT_DOUBLE_EQ(x, 4e-20);
}

TEST(Dimension, GeometryIsScaledAndAbsurdValuesSaturate)
{
    CDimension arc(4);
    arc.ring.firstIndex = 0;
    arc.SetGeometry(1, 12.5, 2.0e7, 1.23456, 2.5, 3.0, 4.25, 2.0e7, 0.0, 0.0, 3.123456789);
    const tag_ObsEntry& e = *arc.ring.At(1);
    EXPECT_EQ(e.mapping, 312345678);
    EXPECT_EQ(e.baseSecond, 12345);
    const EntryGeometry g = arc.ReadGeometry(1, 0.0, 0.0, 0.0);
    EXPECT_NEAR(g.secondDelay, 2.5 - 1.2345, 1e-12);
    EXPECT_NEAR(g.firstDelay, 1.25, 1e-12);
    EXPECT_NEAR(g.los[0], -1.0, 1e-12);   // unpaired: no reference direction
    arc.SetGeometry(2, 0, 1, 1e300, -1e300, NAN, 0, 0, 0, 0, 1e12);
    EXPECT_EQ(arc.ring.At(2)->baseSecond, INT32_MAX);
    EXPECT_EQ(arc.ring.At(2)->roverSecond, INT32_MIN);
    EXPECT_EQ(arc.ring.At(2)->mapping, INT32_MAX);
}

TEST(Dimension, ArcSpanByProcessingMode)
{
    struct Case { int type; int pairs[3]; int minEpochs; int usable; int result; };
    const Case cases[] = {
        {1, {50, 40, 0}, 5, 50, 0},  {2, {50, 40, 0}, 5, 40, 0},  {3, {50, 40, 0}, 5, 0, 0},
        {2, {50, 40, 0}, 40, 0, 0},  {7, {50, 50, 0}, 5, 0, 0},   {7, {50, 50, 30}, 5, 30, 0},
        {4, {50, 40, 0}, 5, 40, 0},  {8, {50, 40, 0}, 5, 40, 0},  {6, {50, 4, 0}, 5, 0, 0},
        {0, {50, 40, 0}, 5, 0, -1},  {9, {50, 40, 0}, 5, 0, 8},
    };
    for (const Case& c : cases) {
        CDimension arc(4);
        arc.firstEpoch = 17;
        std::copy(c.pairs, c.pairs + 3, arc.ring.pairs);
        int first = -1, usable = -1;
        EXPECT_EQ(arc.ArcSpan(c.type, c.minEpochs, &first, &usable), c.result) << c.type;
        EXPECT_EQ(first, 17);
        EXPECT_EQ(usable, c.usable) << "type " << c.type << " pairs " << c.pairs[0] << "," << c.pairs[2];
    }
}

TEST(Dimension, CopyTakesEntriesOnlyIntoALargeEnoughRing)
{
    CDimension source(10);
    source.ring.firstIndex = 3;
    source.firstEpoch = 3;
    source.lastEpoch = 8;
    source.sat = 12;
    source.refSat = 5;
    source.SetSlot(0, 4, 0x03, 1.5, 2.5);
    CDimension big(20), small(4);
    big.CopyFrom(source);
    small.CopyFrom(source);
    EXPECT_EQ(big.ring.capacity, 10);
    EXPECT_EQ(big.ReadEntry(4).phase[0], 2.5);
    EXPECT_EQ(big.sat, 12);
    EXPECT_EQ(big.refSat, 5);
    EXPECT_EQ(big.ring.pairs[0], 1);
    EXPECT_EQ(small.ring.capacity, 4);
    EXPECT_EQ(small.lastEpoch, 8);
    EXPECT_EQ(small.ReadEntry(4).phase[0], 0.0);
}

// The reference's phase is carried to the satellite's own wavelength: with
// two GLONASS carriers the double difference stays an integer-cycle quantity
// plus the satellites' own geometry.
TEST(ReferencePairs, DifferencesAcrossGlonassWavelengths)
{
    auto s = MakeSolver();
    s->carriers.SetGlonassChannel(38, 1 + 7);
    s->carriers.SetGlonassChannel(40, 2 + 7);
    const double f38 = 1602e6 + 562500.0, f40 = 1602e6 + 2 * 562500.0;
    const double l38 = kSpeedOfLight / f38, l40 = kSpeedOfLight / f40;
    // One range difference rho seen by both satellites, plus whole cycles.
    const auto values = [&](double lambda, double rho, double n) {
        EpochValues v;
        v.flags = 0x03;
        v.code[0] = rho;
        v.phase[0] = rho / lambda + n;
        return v;
    };
    CDimension* a = FillArc(*s, 38, 0, 9, [&](int k) { return values(l38, 100.0 + k, 7.0); });
    CDimension* r = FillArc(*s, 40, 0, 9, [&](int k) { return values(l40, 60.0 + 2 * k, -3.0); });
    ASSERT_TRUE(a && r);
    s->DifferenceArcs(a, r);
    for (int k = 0; k <= 9; ++k) {
        const EntryValues v = a->ReadEntry(k);
        ASSERT_TRUE(v.pair[0]);
        EXPECT_NEAR(v.code[0], 40.0 - k, 1e-9);
        // The range difference in this satellite's cycles plus the two
        // satellites' whole cycles, whatever the reference's wavelength.
        EXPECT_NEAR(v.phase[0], (40.0 - k) / l38 + 7.0 - (-3.0), 1e-6) << k;
    }
}

TEST(ReferencePairs, AutomaticChoiceKeepsGlonassChannelsClose)
{
    auto s = MakeSolver();
    s->carriers.SetGlonassChannel(38, 1 + 7);
    s->carriers.SetGlonassChannel(39, -3 + 7);
    s->carriers.SetGlonassChannel(40, 2 + 7);
    for (int sat : {38, 39, 40}) ASSERT_TRUE(FillArc(*s, sat, 0, 49, arctest::Plain));
    SatelliteGroup& g = s->groups[kSysGlonass];
    s->FormReferencePairs(g, 400);
    // 38 and 40 (channels 1 apart) pair, once: 40's own choice would be
    // their double difference again. 39 is 4 and 5 away from both and gets
    // no pair.
    ASSERT_EQ(g.Size(), 4);
    EXPECT_EQ(g.ItemAt(3)->sat, 38);
    EXPECT_EQ(g.ItemAt(3)->refSat, 40);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.ItemAt(i)->refSat, -1);
}

TEST(ReferencePairs, ChannelsCountForGlonassOnly)
{
    // A channel value left at a GPS index (the table takes any index) must
    // not keep two GPS satellites apart.
    auto s = MakeSolver();
    s->carriers.SetGlonassChannel(3, 7 + 7);
    for (int sat : {3, 9}) ASSERT_TRUE(FillArc(*s, sat, 0, 49, arctest::Plain));
    SatelliteGroup& g = s->groups[kSysGps];
    s->FormReferencePairs(g, 400);
    ASSERT_EQ(g.Size(), 3) << "one pair: 9's choice of 3 would repeat it";
    EXPECT_EQ(g.ItemAt(2)->sat, 3);
    EXPECT_EQ(g.ItemAt(2)->refSat, 9);
}

TEST(ReferencePairs, HigherReferenceWinsAndChosenReferenceIsUsed)
{
    auto s = MakeSolver();
    const auto at = [](uint8_t elevation) {
        return [elevation](int) { EpochValues v; v.elevation = elevation; return v; };
    };
    FillArc(*s, 3, 0, 49, at(30));
    FillArc(*s, 7, 0, 49, at(20));
    FillArc(*s, 9, 0, 49, at(60));
    FillArc(*s, 12, 30, 49, at(80));   // overlaps 3's span by less than half
    SatelliteGroup& g = s->groups[kSysGps];
    s->FormReferencePairs(g, 400);
    ASSERT_GE(g.Size(), 5);
    EXPECT_EQ(g.ItemAt(4)->sat, 3);
    EXPECT_EQ(g.ItemAt(4)->refSat, 9);

    auto chosen = MakeSolver();
    chosen->settings.refSatellite = 7;
    FillArc(*chosen, 3, 0, 49, at(30));
    FillArc(*chosen, 7, 0, 49, at(20));
    FillArc(*chosen, 9, 0, 3, at(60));   // too few epochs: disabled
    SatelliteGroup& h = chosen->groups[kSysGps];
    chosen->FormReferencePairs(h, 400);
    EXPECT_EQ(h.Size(), 3);
    EXPECT_EQ(h.ItemAt(0)->refSat, 7);
    EXPECT_EQ(h.ItemAt(1)->refSat, -1);
    EXPECT_NE(h.ItemAt(2)->disabled, 0);
}

// Wide-lane values alternating +-0.4 cycles about a mean.
void FillWideLane(XVectorSolve& s, double mean)
{
    const double f1 = 1575.42e6, f2 = 1227.60e6;
    const double factor = (f1 - f2) / (f1 + f2);
    const double code = 3.0;
    const double narrow = factor * (code * f1 / kSpeedOfLight + code * f2 / kSpeedOfLight);
    FillArc(s, 5, 0, 149, [&](int k) {
        EpochValues v;
        v.code[0] = v.code[1] = code;
        v.phase[1] = 100.0;
        v.phase[0] = 100.0 + mean + narrow + (k % 2 ? 0.4 : -0.4);
        return v;
    });
}

TEST(WideLane, MeanNearAnIntegerIsAccepted)
{
    struct Case { double mean; int result; };
    for (const Case c : {Case{12.2, 1}, Case{12.4, 0}, Case{-3.1, 1}}) {
        auto s = MakeSolver();
        FillWideLane(*s, c.mean);
        WideLaneStats st;
        EXPECT_EQ(s->WideLaneMean(0, s->groups[kSysGps].ItemAt(0), st), c.result) << c.mean;
        EXPECT_NEAR(st.mean, c.mean, 1e-9);
        EXPECT_EQ(st.count, 150);
        EXPECT_NEAR(st.sigma, 0.4, 0.01);
        // The residual of the first epoch against the rounded mean, in 1/1000 cycle.
        const int16_t mark = s->groups[kSysGps].ItemAt(0)->ring.At(0)->mark[0];
        EXPECT_NEAR(mark, (c.mean - 0.4 - std::round(c.mean)) * 1000.0, 1.0);
    }
    auto s = MakeSolver();
    FillWideLane(*s, 12.2);
    WideLaneStats st;
    EXPECT_EQ(s->WideLaneMean(1, s->groups[kSysGps].ItemAt(0), st), 0);
    EXPECT_EQ(st.count, 0);
}

// A double-difference phase series of 120 epochs with no geometry (so the
// modelled range is zero) and one event between epochs 59 and 60.
struct SlipCase {
    const char* name;
    double step;        // s between epochs
    double gapAt60;     // s between epochs 59 and 60
    double jump;        // cycles added from epoch 60 on
    bool single;        // the jump at epoch 60 only
    int repaired;
    int removed;
    double shiftBelow;  // what the repair adds to epochs 0..59
};

class SlipRepair : public ::testing::TestWithParam<SlipCase> {};

TEST_P(SlipRepair, MendsWholeCyclesAndDropsTheRest)
{
    const SlipCase& c = GetParam();
    auto s = MakeSolver(5);
    ASSERT_TRUE(s->AllocateEpochTable(120));
    double t = 1000.0;
    for (int k = 0; k < 120; ++k) {
        s->Row(k)->time = t;
        t += k == 59 ? c.gapAt60 : c.step;
    }
    const auto base = [](int k) { return 0.3 + 0.01 * std::sin(k); };
    CDimension* arc = FillArc(*s, 5, 0, 119, [&](int k) {
        EpochValues v;
        v.phase[0] = base(k) + ((c.single ? k == 60 : k >= 60) ? c.jump : 0.0);
        return v;
    });
    ASSERT_TRUE(arc);
    SlipRepairStats st;
    ASSERT_EQ(s->CodeResidualSeries(1, arc, st), 0) << c.name;
    EXPECT_EQ(st.repaired, c.repaired) << c.name;
    EXPECT_EQ(st.removed, c.removed) << c.name;
    EXPECT_EQ(arc->lastEpoch, 119);
    for (int k = 0; k < 120; ++k) {
        const EntryValues v = arc->ReadEntry(k);
        if (c.single && k == 60 && c.removed) {
            EXPECT_FALSE(v.pair[0]);
            continue;
        }
        ASSERT_TRUE(v.pair[0]) << c.name << " " << k;
        const double expected = base(k) + (k >= 60 ? (c.single ? 0.0 : c.jump) : c.shiftBelow);
        EXPECT_NEAR(v.phase[0], expected, 1e-9) << c.name << " " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Series, SlipRepair,
    ::testing::Values(SlipCase{"clean", 5, 5, 0.0, false, 0, 0, 0.0},
                      SlipCase{"slip_of_2", 5, 5, 2.0, false, 1, 0, 2.0},
                      SlipCase{"slip_of_minus_7", 5, 5, -7.0, false, 1, 0, -7.0},
                      SlipCase{"slip_of_2_1", 5, 5, 2.1, false, 1, 0, 2.0},
                      SlipCase{"outlier_of_2_5", 5, 5, 2.5, true, 0, 1, 0.0},
                      // 0.8 cycles is a slip of one after 5 s but within the
                      // tolerance of 0.03 cycles per second after 30 s.
                      SlipCase{"jump_0_8_after_5_s", 5, 5, 0.8, false, 1, 0, 1.0},
                      SlipCase{"jump_0_8_after_30_s", 5, 30, 0.8, false, 0, 0, 0.0}),
    [](const ::testing::TestParamInfo<SlipCase>& i) { return std::string(i.param.name); });

TEST(SlipRepair, TooFewCleanEpochsCutTheArc)
{
    auto s = MakeSolver(5);
    FillTimes(*s, 60, 0.0, 5.0);
    // Epochs 57-59 sit 0.4 cycles apart from the rest: the clean run above
    // the break is shorter than the minimum, so the arc ends below it.
    CDimension* arc = FillArc(*s, 5, 0, 59, [](int k) {
        EpochValues v;
        v.phase[0] = k >= 57 ? 1.0 : 0.6;
        return v;
    });
    SlipRepairStats st;
    EXPECT_EQ(s->CodeResidualSeries(1, arc, st), 0);
    EXPECT_EQ(arc->lastEpoch, 56);
    EXPECT_GE(st.removed, 1);
    EXPECT_EQ(s->CodeResidualSeries(4, arc, st), -1);
}

}  // namespace
}  // namespace basalt
