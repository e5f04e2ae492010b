// Phase repair by geometry, arc trimming and the single-entry ring edits, on
// synthetic series whose geometry and jumps are known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ArcTestSupport.h"
#include "SatelliteNumbering.h"

namespace basalt {
namespace {

using arctest::EpochValues;
using arctest::FillArc;
using arctest::FillTimes;
using arctest::MakeSolver;

constexpr double kLambda1 = kSpeedOfLight / 1575.42e6;
constexpr double kLambda2 = kSpeedOfLight / 1227.60e6;

TEST(ObsRingEdits, SetPhaseWritesOrDropsTheCarrierItNames)
{
    struct Case { int carrier; bool good; uint8_t flagsAfter; int slot; };   // slot 3: the wide lane
    const Case cases[] = {
        {1, true, 0xFF, 0}, {2, true, 0xFF, 1}, {5, true, 0xFF, 2}, {7, true, 0xFF, 3},
        {1, false, 0xFD, 0}, {2, false, 0xF7, 1}, {5, false, 0xDF, 2}, {3, false, 0x7F, 3},
    };
    for (const Case& c : cases) {
        CObsRing ring(4);
        ring.firstIndex = 10;
        tag_ObsEntry& e = *ring.At(12);
        e.flags = 0xFF;
        e.phase[0] = e.phase[1] = e.phase[2] = e.wideLane = 9.0;
        ring.SetPhase(12, c.good, c.carrier, 4.5);
        EXPECT_EQ(e.flags, c.flagsAfter) << c.carrier << c.good;
        const double values[4] = {e.phase[0], e.phase[1], e.phase[2], e.wideLane};
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(values[s], s == c.slot ? (c.good ? 4.5 : 0.0) : 9.0) << c.carrier << c.good << s;
        EXPECT_EQ(ring.At(11)->flags, 0);   // neighbours untouched
    }
    CObsRing ring(4);
    ring.SetFlags(3, 0x2B);
    EXPECT_EQ(ring.At(3)->flags, 0x2B);
}

TEST(ObsRingEdits, SubtractEntryDifferencesRangesAndModelTermsAndKeepsTheReference)
{
    CObsRing a(8), r(8);
    a.firstIndex = 0;
    r.firstIndex = 3;   // the same epoch sits at another position of the reference's ring
    tag_ObsEntry& e = *a.At(5);
    e.sdRange = 10.5;
    e.mapping = 100;
    e.baseFirst = 7, e.roverFirst = 8, e.baseSecond = 9, e.roverSecond = 10;
    e.roverRange = 2.1e7;
    tag_ObsEntry& f = *r.At(5);
    f.sdRange = 0.25;
    f.mapping = 30;
    f.baseFirst = 1, f.roverFirst = 2, f.baseSecond = 3, f.roverSecond = -4;
    f.roverRange = 2.3e7;
    f.satX = 1.0, f.satY = 2.0, f.satZ = 3.0;
    a.SubtractEntry(5, r);
    EXPECT_EQ(e.sdRange, 10.25);
    EXPECT_EQ(e.mapping, 70);
    EXPECT_EQ(e.baseFirst, 6);
    EXPECT_EQ(e.roverFirst, 6);
    EXPECT_EQ(e.baseSecond, 6);
    EXPECT_EQ(e.roverSecond, 14);
    EXPECT_EQ(e.roverRange, 2.1e7);
    EXPECT_EQ(e.refRange, 2.3e7);
    EXPECT_EQ(e.refX, 1.0);
    EXPECT_EQ(e.refY, 2.0);
    EXPECT_EQ(e.refZ, 3.0);
}

TEST(ObsRingEdits, MarksAtGivesMetresExceptAtPositionZero)
{
    CObsRing ring(5);
    ring.firstIndex = 20;
    ring.At(22)->mark[0] = 30000;
    ring.At(22)->mark[1] = -12345;
    ring.At(22)->mark[2] = 7;
    ring.At(25)->mark[0] = 500;   // epoch 25 wraps onto position 0
    double m0 = 1, m1 = 1, m2 = 1;
    EXPECT_TRUE(ring.MarksAt(22, &m0, &m1, &m2));
    EXPECT_DOUBLE_EQ(m0, 3.0);
    EXPECT_DOUBLE_EQ(m1, -1.2345);
    EXPECT_DOUBLE_EQ(m2, 0.0007);
    EXPECT_FALSE(ring.MarksAt(25, &m0, &m1, &m2));
    EXPECT_EQ(m0, 0.0);
    EXPECT_EQ(m1, 0.0);
    EXPECT_EQ(m2, 0.0);
}

// A single-difference series whose phase follows the geometry: the range
// term grows 13.7 m per epoch, the epoch vector moves along the line of
// sight, and the between-epoch check adds a common 4 mm per epoch.
struct Series {
    std::unique_ptr<XVectorSolve> solver = MakeSolver(5, 400, 4);
    CDimension* arc = nullptr;
    int epochs = 0;

    static double Range(int k) { return 2.0e4 + 13.7 * k; }
    static double Along(int k) { return 0.02 * (k % 7); }   // m, epoch vector along u
    static double Clock(int k) { return 0.004 * k; }        // m, cumulative check values
    // Expected carrier-1 phase: range change minus the vector's move along u plus the clock.
    static double Phase(int k) { return (Range(k) - Along(k) + Clock(k)) / kLambda1 + 0.3; }

    explicit Series(int n, const std::function<double(int)>& extra = nullptr,
                    const std::function<bool(int)>& usable = nullptr)
        : epochs(n)
    {
        XVectorSolve& s = *solver;
        const double rover[3] = {-3976219.0, 3382371.0, 3652511.0};
        std::memcpy(s.roverPosition, rover, sizeof rover);
        FillTimes(s, n, 1000.0, 30.0);
        // The satellite straight above the rover along +z: u = (0, 0, -1).
        const double satRange = 2.0e7;
        for (int k = 0; k < n; ++k) {
            tag_EpochInfo& row = *s.Row(k);
            row.checkOk = 1;
            row.checkValue = k == 0 ? 0 : 4;
            row.vector[0] = 5.0, row.vector[1] = -2.0;
            row.vector[2] = -Along(k);
        }
        arc = FillArc(s, 5, 0, n - 1, [&](int k) {
            EpochValues v;
            v.flags = usable && !usable(k) ? 0x00 : 0x0F;
            v.phase[0] = Phase(k) + (extra ? extra(k) : 0.0);
            v.phase[1] = 0.5;
            return v;
        });
        for (int k = 0; k < n; ++k) {
            tag_ObsEntry& e = *arc->ring.At(k);
            e.sdRange = Range(k);
            e.roverRange = satRange;
            e.satX = rover[0], e.satY = rover[1], e.satZ = rover[2] + satRange;
        }
    }
};

TEST(PhaseRepair, WholeCycleJumpsAreTakenOutSoTheSeriesStaysContinuous)
{
    struct Case { const char* name; int at; double jump; int secondAt; double secondJump; };
    const Case cases[] = {
        {"none", 40, 0.0, 60, 0.0},
        {"plus_3", 40, 3.0, 60, 0.0},
        {"minus_7", 40, -7.0, 60, 0.0},
        {"two_slips", 40, 5.0, 60, -2.0},
        {"near_whole", 40, 2.1, 60, 0.0},   // 0.1 over a whole cycle: within tolerance
    };
    for (const Case& c : cases) {
        const auto extra = [&](int k) { return (k >= c.at ? c.jump : 0.0) + (k >= c.secondAt ? c.secondJump : 0.0); };
        Series s(80, extra);
        EXPECT_EQ(s.solver->RepairPhaseByGeometry(1), 0) << c.name;
        for (int k = 0; k < 80; ++k) {
            const EntryValues v = s.arc->ReadEntry(k);
            ASSERT_TRUE(v.pair[0]) << c.name << " " << k;
            // What is left of a jump is its fraction beyond the whole cycles.
            const double left =
                extra(k) - std::round(c.jump) * (k >= c.at) - std::round(c.secondJump) * (k >= c.secondAt);
            EXPECT_NEAR(v.phase[0], Series::Phase(k) + left, 1e-6) << c.name << " " << k;
            EXPECT_EQ(v.phase[1], 0.5);   // another carrier is not touched
        }
    }
}

TEST(PhaseRepair, AFractionalJumpBeyondTheToleranceMarksTheEpoch)
{
    // A step from epoch 5 on, no geometry; exact binary values so that the
    // comparison meets 0.15 exactly. The marked epoch's phase is dropped, the
    // epochs after it follow on from it with the whole cycles taken out.
    struct Case { double step; int bad; double later; };
    for (const Case c : {Case{0.15, 0, 0.15}, Case{0.16, 1, 0.16}, Case{1.25, 1, 0.25}, Case{0.125, 0, 0.125}}) {
        auto s = MakeSolver(5, 400, 4);
        FillTimes(*s, 10, 0.0, 30.0);
        for (int k = 0; k < 10; ++k) s->Row(k)->checkOk = 1;
        CDimension* arc = FillArc(*s, 5, 0, 9, [&](int k) {
            EpochValues v;
            v.phase[0] = k >= 5 ? c.step : 0.0;
            return v;
        });
        for (int k = 0; k < 10; ++k) arc->ring.At(k)->roverRange = 2.0e7;
        EXPECT_EQ(s->RepairPhaseByGeometry(1), c.bad) << c.step;
        const EntryValues v = arc->ReadEntry(5);
        EXPECT_EQ(v.pair[0], c.bad == 0) << c.step;
        EXPECT_EQ(v.phase[0], c.bad ? 0.0 : c.step) << c.step;
        for (int k = 6; k < 10; ++k) {
            EXPECT_TRUE(arc->ReadEntry(k).pair[0]);
            EXPECT_EQ(arc->ReadEntry(k).phase[0], c.later) << c.step << " " << k;
        }
    }
}

TEST(PhaseRepair, ALongGapOrAFailedCheckRestartsTheComparison)
{
    struct Case { const char* name; int gap; bool failCheck; bool repaired; };
    const Case cases[] = {
        {"gap_10", 10, false, true},
        {"gap_11", 11, false, false},
        {"failed_check", 0, true, false},
    };
    for (const Case& c : cases) {
        const int resume = 30 + c.gap;
        Series s(70, [&](int k) { return k >= resume ? 4.0 : 0.0; },
                 [&](int k) { return k < 30 || k >= resume; });
        if (c.failCheck) s.solver->Row(resume)->checkOk = 0;
        s.solver->RepairPhaseByGeometry(1);
        for (int k = resume; k < 70; ++k)
            EXPECT_NEAR(s.arc->ReadEntry(k).phase[0], Series::Phase(k) + (c.repaired ? 0.0 : 4.0), 1e-6)
                << c.name << " " << k;
    }
}

TEST(PhaseRepair, ThirdCarrierIsCarrierFive)
{
    auto s = MakeSolver(5, 400, 7);
    FillTimes(*s, 20, 0.0, 30.0);
    for (int k = 0; k < 20; ++k) s->Row(k)->checkOk = 1;
    CDimension* arc = FillArc(*s, 5, 0, 19, [](int k) {
        EpochValues v;
        v.flags = 0x3F;
        v.phase[2] = k >= 10 ? 6.25 : 0.25;
        return v;
    });
    for (int k = 0; k < 20; ++k) arc->ring.At(k)->roverRange = 2.0e7;
    EXPECT_EQ(s->RepairPhaseByGeometry(3), 0);   // not a carrier number: nothing changes
    EXPECT_EQ(arc->ReadEntry(15).phase[2], 6.25);
    EXPECT_EQ(s->RepairPhaseByGeometry(5), 0);
    for (int k = 0; k < 20; ++k) EXPECT_NEAR(arc->ReadEntry(k).phase[2], 0.25, 1e-12) << k;
    EXPECT_EQ(arc->ReadEntry(15).phase[0], 0.5);
}

// Trimming: usable epochs per a pattern, both carriers, distinct phases.
CDimension* TrimmedArc(XVectorSolve& s, int n, const std::function<bool(int)>& usable)
{
    return FillArc(s, 5, 0, n - 1, [&](int k) {
        EpochValues v;
        v.flags = usable(k) ? 0x0F : 0x00;
        v.code[0] = v.code[1] = 20.0 + k;
        v.phase[0] = 1234.7 + 0.01 * k;
        v.phase[1] = -88.2 - 0.01 * k;
        return v;
    });
}

TEST(ArcTrimming, ShortPiecesBeforeAnOutageAreCleared)
{
    struct Case { int piece; bool cleared; };
    for (const Case c : {Case{29, true}, Case{30, false}}) {
        auto s = MakeSolver(10, 400, 4);
        // A piece of `piece` usable epochs, 5 unusable ones, then 40 usable.
        const int resume = c.piece + 5;
        CDimension* arc = TrimmedArc(*s, resume + 40, [&](int k) { return k < c.piece || k >= resume; });
        EXPECT_EQ(s->groups[kSysGps].TrimArcs(4, 10), 1);
        for (int k = 0; k < c.piece; ++k) EXPECT_EQ(arc->ReadEntry(k).pair[0], !c.cleared) << c.piece << " " << k;
        for (int k = resume; k < resume + 40; ++k) ASSERT_TRUE(arc->ReadEntry(k).pair[1]) << c.piece << " " << k;
    }
}

TEST(ArcTrimming, PhasesAreRebasedToWholeCycleOffsets)
{
    struct Case { int mode; bool second; };
    for (const Case c : {Case{4, true}, Case{1, false}}) {
        auto s = MakeSolver(5, 400, c.mode);
        // The first epochs lack the second carrier: its offset comes later.
        CDimension* arc = FillArc(*s, 5, 0, 39, [](int k) {
            EpochValues v;
            v.flags = k < 3 ? 0x03 : 0x0F;
            v.code[0] = v.code[1] = 20.0;
            v.phase[0] = 1234.7 + 0.01 * k;
            v.phase[1] = -88.2 - 0.01 * k;
            return v;
        });
        s->groups[kSysGps].TrimArcs(c.mode, 1);
        for (int k = 3; k < 40; ++k) {
            const EntryValues v = arc->ReadEntry(k);
            EXPECT_NEAR(v.phase[0], 1234.7 + 0.01 * k - 1235.0, 1e-9) << k;
            EXPECT_NEAR(v.phase[1], c.second ? -88.2 - 0.01 * k + 88.0 : -88.2 - 0.01 * k, 1e-9) << k;
        }
    }
}

TEST(ArcTrimming, RunsShorterThanTheMinimumAreErasedWithTheirBits)
{
    struct Case { int run; bool erased; };
    for (const Case c : {Case{9, true}, Case{10, false}}) {
        auto s = MakeSolver(10, 400, 4);
        CDimension* arc = TrimmedArc(*s, 60, [&](int k) { return k != c.run; });
        s->groups[kSysGps].TrimArcs(4, 10);
        for (int k = 0; k <= c.run; ++k) {
            const EntryValues v = arc->ReadEntry(k);
            for (int slot = 0; slot < 2; ++slot) {
                // An erased observation must not stay flagged usable with zeros.
                EXPECT_EQ(v.pair[slot], !c.erased && k < c.run) << c.run << " " << k;
                if (c.erased) {
                    EXPECT_EQ(v.phase[slot], 0.0);
                    EXPECT_EQ(v.code[slot], 0.0);
                }
            }
        }
        EXPECT_TRUE(arc->ReadEntry(c.run + 1).pair[0]);
        EXPECT_TRUE(arc->ReadEntry(59).pair[1]);
    }
}

TEST(ArcTrimming, AWholeCyclePhaseRebasedToZeroIsDropped)
{
    auto s = MakeSolver(1, 400, 4);
    CDimension* arc = FillArc(*s, 5, 0, 19, [](int k) {
        EpochValues v;
        v.code[0] = v.code[1] = 20.0;
        v.phase[0] = k == 0 ? 17.0 : 17.0 + 0.1 * k;
        v.phase[1] = 3.2;
        return v;
    });
    FillArc(*s, 6, 0, 19, arctest::Plain)->disabled = 1;
    EXPECT_EQ(s->groups[kSysGps].TrimArcs(4, 1), 1);   // the disabled arc is not processed
    const EntryValues v = arc->ReadEntry(0);
    EXPECT_FALSE(v.pair[0]);
    EXPECT_EQ(v.code[0], 0.0);
    EXPECT_TRUE(v.pair[1]);
    EXPECT_NEAR(arc->ReadEntry(5).phase[0], 0.5, 1e-12);
}

}  // namespace
}  // namespace basalt
