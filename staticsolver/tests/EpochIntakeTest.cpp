// The epoch intake on a real 3.3 km baseline (GEONET 3040 -> 0759, 2005,
// 30 s, GPS L1/L2): pairing, single differences, the acceptance gates, the
// epoch table and the arcs; and the differenced-epoch road, the epoch limit
// and the dither on synthetic epochs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/ObsReader.h"

namespace basalt {
namespace {

constexpr double kBase[3] = {-3976219.0 - 2022.958, 3382840.234, 3649900.853};   // 3040, RTKLIB's test base
// RTKLIB's fixed solution of this pair (reference/rnx2rtkp_static_ecef.pos).
constexpr double kPeer[3] = {-3976219.1880, 3382371.6059, 3652511.1427};
constexpr double kDeg = 0.017453292519943295;

double Distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct Baseline {
    std::unique_ptr<XVectorSolve> solver;
    vtest::ObsFile base, rover;

    int Feed(size_t k) { return solver->AddEpochPair(11, base.epochs[k].get(), rover.epochs[k].get()); }
};

Baseline Load(double cutoffDeg = 15.0, const double* roverStart = nullptr)
{
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    Baseline b;
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->maxEpochs = 400;
    info->minEpochs = 5;
    info->bdsTimeOffsetS = 14.0;
    info->elevationCutoffRad = cutoffDeg * kDeg;
    b.solver.reset(XVectorSolve::Create(*info, nullptr));
    for (const auto& e : vtest::ReadNav(dir / "30400920.05n", 13).broadcast) b.solver->AddBroadcastEphemeris(e);
    b.base = vtest::ReadObs(dir / "30400920.05o");
    b.rover = vtest::ReadObs(dir / "07590920.05o");
    XVectorSolve& s = *b.solver;
    std::memcpy(s.basePosition, kBase, sizeof kBase);
    std::memcpy(s.roverPosition, roverStart ? roverStart : b.rover.approx, sizeof s.roverPosition);
    EXPECT_TRUE(s.AllocateEpochTable(info->maxEpochs));
    s.ResetIntakeCounters();
    return b;
}

#define REQUIRE_GEONET() VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"))

TEST(EpochIntake, RealPairsFillTheTableAndTheArcs)
{
    REQUIRE_GEONET();
    Baseline bl = Load();
    XVectorSolve& s = *bl.solver;
    ASSERT_EQ(bl.base.epochs.size(), bl.rover.epochs.size());
    // Keep copies of one epoch pair to check its single differences.
    const size_t probe = 40;
    const tag_StaticEpoch b40 = *bl.base.epochs[probe], r40 = *bl.rover.epochs[probe];
    int stored = 0;
    for (size_t k = 0; k < bl.base.epochs.size(); ++k) {
        const int n = bl.Feed(k);
        ASSERT_GE(n, stored);
        stored = n;
    }
    EXPECT_GE(stored, 110);
    EXPECT_EQ(s.storedEpochs, stored);
    const int* counters = s.report.intakeCounters;
    EXPECT_EQ(counters[2] - counters[3], stored);   // tried minus rejected
    EXPECT_GE(counters[0], 4 * stored);

    // The mean epoch vector is the code baseline: within half a metre of
    // RTKLIB's fixed solution.
    double mean[3];
    for (int c = 0; c < 3; ++c) mean[c] = kBase[c] + s.vectorSum[c] / s.vectorCount;
    EXPECT_LT(Distance(mean, kPeer), 0.5);

    // Rows: times on the 30 s grid, clocks of both receivers, vectors close
    // to the baseline, and the between-epoch check passing nearly everywhere.
    int passed = 0, close = 0;
    for (int k = 0; k < stored; ++k) {
        const tag_EpochInfo& row = *s.Row(k);
        // The base receiver tags its epochs a millisecond early: the time is
        // that tag to the millisecond, near the 30 s grid.
        EXPECT_EQ(row.time * 1000.0, std::round(row.time * 1000.0)) << k;
        EXPECT_NEAR(row.time, 30.0 * std::round(row.time / 30.0), 0.01) << k;
        if (k > 0) {
            EXPECT_GT(row.time, s.Row(k - 1)->time);
        }
        EXPECT_NE(row.baseClock, 0.0);
        EXPECT_NE(row.roverClock, 0.0);
        const double v[3] = {kBase[0] + row.vector[0], kBase[1] + row.vector[1], kBase[2] + row.vector[2]};
        // Single epochs of code above 20 degrees scatter by metres; a few
        // with poor geometry go farther.
        if (Distance(v, kPeer) < 5.0) ++close;
        EXPECT_LT(Distance(v, kPeer), 50.0) << k;
        passed += row.checkOk;
        if (!row.checkOk) {
            EXPECT_EQ(row.checkValue, 0);
        }
    }
    EXPECT_GE(passed, stored * 9 / 10);
    EXPECT_GE(close, stored * 9 / 10);

    // Arcs: GPS only, every entry at or above the 20-degree floor of the
    // pair intake, and the probe epoch's single differences as formed.
    const SatelliteGroup& gps = s.groups[kSysGps];
    ASSERT_GE(gps.Size(), 5);
    for (int g = 1; g < kGroupCount; ++g) EXPECT_EQ(s.groups[g].Size(), 0);
    std::set<int> sats;
    int checked = 0;
    const int probeIndex = [&] {
        for (int k = 0; k < stored; ++k)
            if (s.Row(k)->time == std::round(b40.secondOfWeek * 1000.0) / 1000.0) return k;
        return -1;
    }();
    ASSERT_GE(probeIndex, 0);
    for (const auto& arc : gps.arcs) {
        EXPECT_TRUE(sats.insert(arc->sat).second) << "one arc per satellite here: " << arc->sat;
        EXPECT_LE(arc->firstEpoch, arc->lastEpoch);
        for (int k = arc->firstEpoch; k <= arc->lastEpoch; ++k) {
            const tag_ObsEntry& e = *arc->ring.At(k);
            if (e.flags == 0) continue;
            EXPECT_GE(e.elevation, 20) << arc->sat << " " << k;
            EXPECT_LT(e.azimuth, 360);
            EXPECT_GT(e.roverRange, 1.9e7);
        }
        if (probeIndex < arc->firstEpoch || probeIndex > arc->lastEpoch) continue;
        const EntryValues v = arc->ReadEntry(probeIndex);
        for (int i = 0; i < b40.satCount; ++i) {
            if (b40.satIndex[i] != arc->sat) continue;
            for (int j = 0; j < r40.satCount; ++j) {
                if (r40.satIndex[j] != arc->sat) continue;
                ASSERT_TRUE(v.pair[0]);
                // Dither offsets stay below 0.0001.
                EXPECT_NEAR(v.phase[0], r40.phaseCycles[0][j] - b40.phaseCycles[0][i], 1e-4);
                EXPECT_NEAR(v.code[0], r40.codeM[0][j] - b40.codeM[0][i], 1e-4);
                EXPECT_NE(v.phase[0], r40.phaseCycles[0][j] - b40.phaseCycles[0][i]);
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 5);
}

TEST(EpochIntake, CutoffBelowTwentyDegreesIsRaisedForPairs)
{
    REQUIRE_GEONET();
    // With a 10-degree setting the pair intake still keeps 20 degrees; the
    // same data at a 25-degree setting keeps 25.
    struct Case { double cutoff; int floor; };
    for (const Case c : {Case{10.0, 20}, Case{25.0, 25}}) {
        Baseline bl = Load(c.cutoff);
        for (size_t k = 0; k < 20; ++k) bl.Feed(k);
        int lowest = 90;
        for (const auto& arc : bl.solver->groups[kSysGps].arcs)
            for (int k = arc->firstEpoch; k <= arc->lastEpoch; ++k)
                if (arc->ring.At(k)->flags) lowest = std::min<int>(lowest, arc->ring.At(k)->elevation);
        EXPECT_GE(lowest, c.floor) << c.cutoff;
        EXPECT_LT(lowest, c.floor + 10) << c.cutoff;
    }
}

TEST(EpochIntake, RoverStartIsReplacedOnlyWhenMoreThanThreeMetresOff)
{
    REQUIRE_GEONET();
    // The first epoch's code position, then starts 4 m and 2 m away from it.
    double first[3];
    {
        Baseline bl = Load(15.0, kPeer);
        ASSERT_EQ(bl.Feed(0), 1);
        for (int c = 0; c < 3; ++c) first[c] = kBase[c] + bl.solver->vectorSum[c];
    }
    struct Case { double offset; bool replaced; };
    for (const Case c : {Case{4.0, true}, Case{2.0, false}}) {
        const double start[3] = {first[0], first[1] + c.offset, first[2]};
        Baseline bl = Load(15.0, start);
        ASSERT_EQ(bl.Feed(0), 1);
        const bool moved = std::memcmp(bl.solver->roverPosition, start, sizeof start) != 0;
        EXPECT_EQ(moved, c.replaced) << c.offset;
        if (c.replaced) {
            EXPECT_LT(Distance(bl.solver->roverPosition, first), 0.01);
        }
    }
}

TEST(EpochIntake, VectorGateNarrowsAfterTenAndThirtyEpochs)
{
    REQUIRE_GEONET();
    // After n stored epochs the mean is moved by `shift` metres; the next
    // pair is accepted only within the limit for n.
    struct Case { int stored; double shift; bool accepted; };
    const Case cases[] = {{5, 45.0, true}, {5, 55.0, false}, {10, 9.0, true},
                          {10, 11.0, false}, {30, 4.0, true}, {30, 6.0, false}};
    for (const Case& c : cases) {
        Baseline bl = Load();
        XVectorSolve& s = *bl.solver;
        size_t k = 0;
        while (s.storedEpochs < c.stored) bl.Feed(k++);
        s.vectorSum[1] += c.shift * s.vectorCount;
        const int before = s.storedEpochs, rejectedBefore = s.report.intakeCounters[3];
        const int n = bl.Feed(k);
        EXPECT_EQ(n, before + (c.accepted ? 1 : 0)) << c.stored << " " << c.shift;
        EXPECT_EQ(s.report.intakeCounters[3], rejectedBefore + (c.accepted ? 0 : 1));
    }
}

TEST(EpochIntake, PairsWithoutFirstCarrierPhaseAreNeitherStoredNorCounted)
{
    REQUIRE_GEONET();
    Baseline bl = Load();
    for (auto* file : {&bl.base, &bl.rover})
        for (auto& e : file->epochs) std::memset(e->phaseCycles[0], 0, sizeof e->phaseCycles[0]);
    EXPECT_EQ(bl.Feed(0), 0);
    EXPECT_EQ(bl.solver->report.intakeCounters[2], 0);
    EXPECT_EQ(bl.solver->Row(0)->time, 0.0);
}

TEST(EpochIntake, BadCallsAndTimes)
{
    REQUIRE_GEONET();
    Baseline bl = Load();
    tag_StaticEpoch& b = *bl.base.epochs[0];
    tag_StaticEpoch& r = *bl.rover.epochs[0];
    EXPECT_EQ(bl.solver->AddEpochPair(10, &b, &r), -1);
    EXPECT_EQ(bl.solver->AddEpochPair(11, &b, nullptr), -1);
    for (double t : {-0.001, 604800.0006, std::nan("")}) {
        tag_StaticEpoch copy = b;
        copy.secondOfWeek = t;
        EXPECT_EQ(bl.solver->AddEpochPair(11, &copy, &r), -1) << t;
    }
    // A station without any code range has no clock.
    tag_StaticEpoch empty = r;
    std::memset(empty.codeM, 0, sizeof empty.codeM);
    EXPECT_EQ(bl.solver->AddEpochPair(11, &b, &empty), -1);
    // A satellite count beyond the 60 slots is read as 60.
    tag_StaticEpoch wide = b;
    wide.satCount = 100000;
    EXPECT_EQ(bl.solver->AddEpochPair(11, &wide, &r), 1);
    // At 100 x the maximum epoch count nothing more is read.
    bl.solver->storedEpochs = 100 * 400;
    EXPECT_EQ(bl.solver->AddEpochPair(11, &b, &r), 40000);
}

// A differenced epoch with one GPS satellite (5) of two carriers.
tag_StaticEpoch Differenced(double t)
{
    tag_StaticEpoch e{};
    e.secondOfWeek = t;
    e.satCount = 2;
    e.clockOffsetS = 1e-4;
    e.satIndex[0] = 5;
    e.satIndex[1] = 7;   // no orbit flag: dropped
    for (int c = 0; c < 2; ++c) {
        e.codeM[c][0] = 3.0 + c;
        e.phaseCycles[c][0] = 10.0 + c;
        e.codeM[c][1] = 1.0;
        e.phaseCycles[c][1] = 1.0;
    }
    return e;
}

std::unique_ptr<XVectorSolve> DifferencedSolver(int maxEpochs, int tableRows)
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->maxEpochs = maxEpochs;
    info->elevationCutoffRad = -90.0 * kDeg;   // geometry plays no part here
    std::unique_ptr<XVectorSolve> s(XVectorSolve::Create(*info, nullptr));
    s->orbitSatFlags[5] = 1;
    EXPECT_TRUE(s->AllocateEpochTable(tableRows));
    return s;
}

TEST(EpochIntake, DifferencedEpochsFillRowsWithinTheTableAndArcsBeyondIt)
{
    auto s = DifferencedSolver(400, 3);
    for (int k = 0; k < 5; ++k) {
        const tag_StaticEpoch e = Differenced(1000.0 + 30.0 * k + 0.0004);
        EXPECT_EQ(s->AddDifferencedEpoch(11, &e), k + 1);
    }
    EXPECT_EQ(s->Row(0)->time, 1000.0);
    EXPECT_EQ(s->Row(2)->baseClock, 1e-4);
    EXPECT_EQ(s->Row(2)->roverClock, 0.0);
    EXPECT_EQ(s->Row(3), nullptr);
    const SatelliteGroup& gps = s->groups[kSysGps];
    ASSERT_EQ(gps.Size(), 1);
    const CDimension& arc = *gps.ItemAt(0);
    EXPECT_EQ(arc.sat, 5);
    EXPECT_EQ(arc.firstEpoch, 0);
    EXPECT_EQ(arc.lastEpoch, 4);
    EXPECT_EQ(arc.ring.pairs[0], 5);
    EXPECT_EQ(arc.ring.pairs[1], 5);
    const EntryValues v = arc.ReadEntry(4);
    EXPECT_EQ(v.code[1], 4.0);
    EXPECT_EQ(v.phase[1], 11.0);
    EXPECT_EQ(arc.ring.At(4)->flags, 0x0F);

    struct Case { double t; int result; };
    for (const Case c : {Case{604800.0004, 6}, Case{604800.0006, -1}, Case{-0.0006, -1}}) {
        const tag_StaticEpoch e = Differenced(c.t);
        EXPECT_EQ(s->AddDifferencedEpoch(11, &e), c.result) << c.t;
    }
    // An index beyond the satellite tables is skipped, not looked up.
    tag_StaticEpoch far = Differenced(3000.0);
    far.satIndex[1] = 60000;
    EXPECT_EQ(s->AddDifferencedEpoch(11, &far), 7);
    EXPECT_EQ(s->groups[kFifthGroup].Size(), 0);
    const tag_StaticEpoch e = Differenced(10.0);
    EXPECT_EQ(s->AddDifferencedEpoch(12, &e), -1);
    EXPECT_EQ(s->AddDifferencedEpoch(11, nullptr), -1);
}

TEST(EpochIntake, DifferencedEpochLimitIsOneHundredTimesTheMaximum)
{
    auto s = DifferencedSolver(1, 1);
    for (int k = 0; k < 100; ++k) {
        const tag_StaticEpoch e = Differenced(30.0 * k);
        ASSERT_EQ(s->AddDifferencedEpoch(11, &e), k + 1);
    }
    const tag_StaticEpoch e = Differenced(3000.0);
    EXPECT_EQ(s->AddDifferencedEpoch(11, &e), 0);
    EXPECT_EQ(s->storedEpochs, 100);
}

TEST(EpochIntake, DitherAddsAStepPerFormedValueInSlotOrder)
{
    CEpoch d{};
    ClearEpoch(d);
    d.pairFlags[0] = 0x03;   // code 0, phase 0
    d.pairFlags[2] = 0x0C;   // code 1, phase 1
    d.epoch.codeM[2][0] = 7.0;   // not flagged: untouched
    DitherObservations(d);
    const double step = 1.0 / 655360000.0;
    // Order: slot 0 code 0, slot 0 phase 0, slot 2 code 1, slot 2 phase 1.
    const double first = d.epoch.codeM[0][0];
    EXPECT_LT(first, 0.0001);
    EXPECT_NEAR(d.epoch.phaseCycles[0][0] - first, step, 1e-15);
    EXPECT_NEAR(d.epoch.codeM[1][2] - first, 2 * step, 1e-15);
    EXPECT_NEAR(d.epoch.phaseCycles[1][2] - first, 3 * step, 1e-15);
    EXPECT_EQ(d.epoch.codeM[2][0], 7.0);
    EXPECT_EQ(d.epoch.codeM[0][2], 0.0);
}

TEST(EpochIntake, SystemsEnabledByTheMask)
{
    CStaticSolve s;
    struct Case { int sat; uint32_t mask; bool enabled; };
    const Case cases[] = {{1, 0x80000000u, true},   {37, 0x80000000u, true}, {38, 0x80000000u, false},
                          {38, 0x00008000u, true},  {203, 0x00800000u, true}, {211, 0x00800000u, false},
                          {106, 0x00000080u, true}, {401, 0xFFFFFFFFu, false}, {0, 0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        s.systemMask = c.mask;
        EXPECT_EQ(s.IsSystemEnabled(c.sat), c.enabled) << c.sat;
    }
}

}  // namespace
}  // namespace basalt
