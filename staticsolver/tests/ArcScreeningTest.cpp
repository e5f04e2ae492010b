// Arc screening on synthetic arcs (carriers per mode, rejections, the
// satellite count limits, the report rows) and on the real GEONET pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ArcTestSupport.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/ObsReader.h"

namespace basalt {
namespace {

using arctest::EpochValues;
using arctest::FillArc;
using arctest::FillTimes;
using arctest::MakeSolver;

constexpr int kEpochs = 120;

// Arcs of GPS satellites 1.. over 120 epochs at 30 s, paired with a
// reference 9, clean constant phases; flags per satellite.
std::unique_ptr<XVectorSolve> ScreenSetup(int mode, const std::vector<uint8_t>& flags)
{
    auto s = MakeSolver(5, 400, mode);
    FillTimes(*s, kEpochs, 1000.0, 30.0);
    for (size_t i = 0; i < flags.size(); ++i) {
        CDimension* arc = FillArc(*s, int(i) + 1, 0, kEpochs - 1, [&](int) {
            EpochValues v;
            v.flags = flags[i];
            return v;
        });
        arc->refSat = 9;
    }
    s->solutionEpochs = kEpochs;
    return s;
}

TEST(ArcScreening, CarriersScannedAndRowsWrittenFollowTheMode)
{
    struct Case {
        int mode;
        int result;
        int slipRows;
        int ionoRows;
        int thirdCarrierRows;   // rows of carrier 3, whose scan fails here
    };
    const Case cases[] = {
        {1, 4, 4, 0, 0},    // first carrier only, no ionosphere check
        {2, 4, 4, 0, 0},
        {4, 4, 12, 4, 4},   // a failed third-carrier scan still gets its row
        {6, 4, 12, 4, 4},
        {7, 4, 12, 8, 4},   // first/third combination too
        {3, -1001, 0, 0, 0},   // the third carrier decides: every arc rejected
    };
    for (const Case& c : cases) {
        auto s = ScreenSetup(c.mode, {0x0F, 0x0F, 0x0F, 0x0F});
        EXPECT_EQ(s->ScreenArcs(), c.result) << c.mode;
        const tag_BaselineReport& r = s->report;
        EXPECT_EQ(r.statusCode, 30500);
        EXPECT_EQ(s->settings.statusWord, 30500);
        EXPECT_EQ(r.slipRows, c.slipRows) << c.mode;
        EXPECT_EQ(r.ionoRows, c.ionoRows) << c.mode;
        int third = 0;
        for (int k = 0; k < r.slipRows; ++k) {
            EXPECT_EQ(r.slipRefSat[k], 9);
            EXPECT_EQ(r.slipFirst[k], 0);
            EXPECT_EQ(r.slipLast[k], kEpochs - 1);
            if (r.slipCarrier[k] == 3) {
                ++third;
                EXPECT_EQ(r.slipUsable[k], 0);
            } else {
                EXPECT_EQ(r.slipUsable[k], kEpochs) << c.mode;
                EXPECT_EQ(r.slipRepaired[k], 0);
                EXPECT_EQ(r.slipMarked[k], 0);
                EXPECT_GE(r.slipPasses[k], 1);
                EXPECT_NEAR(r.slipRmsCycles[k], 0.0, 1e-9);
            }
        }
        EXPECT_EQ(third, c.thirdCarrierRows) << c.mode;
        for (int k = 0; k < r.ionoRows; ++k) {
            EXPECT_EQ(r.ionoCombination[k], c.mode == 7 ? k % 2 : 0);
            EXPECT_EQ(r.ionoRejected[k], 0);
            EXPECT_EQ(r.ionoLast[k], kEpochs - 1);
            EXPECT_NEAR(r.ionoRangeM[k], 0.0, 1e-9);
        }
        if (c.result < 0) {
            EXPECT_EQ(r.errorCode, -1001);
            EXPECT_EQ(r.errorValue, 0);
        }
    }
}

TEST(ArcScreening, AFailedScanOfTheFirstOrSecondCarrierRejectsTheArc)
{
    // Satellite 4 has no second carrier: its first-carrier row stays, the
    // second scan fails, the arc goes; three satellites remain.
    auto s = ScreenSetup(4, {0x3F, 0x3F, 0x3F, 0x03});
    EXPECT_EQ(s->ScreenArcs(), 3);
    const tag_BaselineReport& r = s->report;
    int rowsOf4 = 0;
    for (int k = 0; k < r.slipRows; ++k)
        if (r.slipSat[k] == 4) {
            ++rowsOf4;
            EXPECT_EQ(r.slipCarrier[k], 1);
        }
    EXPECT_EQ(rowsOf4, 1);
    EXPECT_EQ(r.slipRows, 10);
    EXPECT_EQ(r.ionoRows, 3);
    EXPECT_EQ(s->groups[kSysGps].usableCount, 3);
    for (int k = 0; k < 3; ++k) EXPECT_NE(s->groups[kSysGps].ItemAt(k)->sat, 4);
}

TEST(ArcScreening, UnpairedAndRejectedArcsAreNotScannedAndTooFewFail)
{
    auto s = ScreenSetup(1, {0x0F, 0x0F, 0x0F});
    s->groups[kSysGps].ItemAt(0)->refSat = -1;
    EXPECT_EQ(s->ScreenArcs(), -1001);
    EXPECT_EQ(s->report.slipRows, 2);
    EXPECT_EQ(s->report.errorCode, -1001);
    EXPECT_EQ(s->report.errorValue, 0);   // a group left below three is emptied
}

TEST(ArcScreening, TheIonosphereCheckCanLeaveTooFewSatellites)
{
    // A 0.5-cycle step in the second carrier of three arcs: the geometry-free
    // check rejects them, and their rows say so.
    auto s = ScreenSetup(5, {0x0F, 0x0F, 0x0F, 0x0F});
    for (int i = 0; i < 3; ++i) {
        CDimension* arc = s->groups[kSysGps].ItemAt(i);
        for (int k = 60; k < kEpochs; ++k) arc->ring.At(k)->phase[1] = 0.5 + (k == 60 ? 0.8 : 0.0);
    }
    EXPECT_EQ(s->ScreenArcs(), -1001);
    EXPECT_EQ(s->report.errorValue, 0);
    int rejected = 0;
    for (int k = 0; k < s->report.ionoRows; ++k) rejected += s->report.ionoRejected[k];
    EXPECT_EQ(s->report.ionoRows, 4);
    EXPECT_EQ(rejected, 3);
}

TEST(ArcScreening, TheAbortWordEndsTheSolutionAtTheMessage)
{
    auto s = ScreenSetup(1, {0x0F, 0x0F, 0x0F});
    s->settings.cancelWord = 1;
    EXPECT_THROW(s->ScreenArcs(), int);
    EXPECT_EQ(s->report.slipRows, 0);
}

TEST(ArcScreening, FullReportTablesTakeNoMoreRows)
{
    auto s = MakeSolver();
    for (int k = 0; k < 605; ++k) {
        s->AddSlipRow(k % 200 + 1, 3, 2, 1, k, k + 10, 11, 0, 1, 0.01 * k);
        s->AddIonoRow(k % 200 + 1, 1, k, k + 10, 0.5, 0.001, 1);
    }
    const tag_BaselineReport& r = s->report;
    EXPECT_EQ(r.slipRows, 600);
    EXPECT_EQ(r.ionoRows, 600);
    EXPECT_EQ(r.slipSat[599], 200);
    EXPECT_EQ(r.slipFirst[599], 599);
    EXPECT_EQ(r.slipLast[599], 609);
    EXPECT_DOUBLE_EQ(r.slipRmsCycles[599], 5.99);
    EXPECT_EQ(r.ionoCombination[599], 1);
    EXPECT_EQ(r.ionoRejected[599], 1);
    EXPECT_EQ(r.ionoFirst[599], 599);
}

}  // namespace
}  // namespace basalt

namespace basalt {
namespace {

constexpr double kGeonetBase[3] = {-3976219.0 - 2022.958, 3382840.234, 3649900.853};   // 3040, RTKLIB's test base

struct Geonet {
    std::unique_ptr<XVectorSolve> solver;
    int stored = 0;
};

// Feeds every epoch pair of the 3.3 km GEONET baseline in mode 4.
Geonet FeedGeonet()
{
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    Geonet g;
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->maxEpochs = 400;
    info->minEpochs = 5;
    info->processingMode = 4;
    info->bdsTimeOffsetS = 14.0;
    info->elevationCutoffRad = 15.0 * 0.017453292519943295;
    g.solver.reset(XVectorSolve::Create(*info, nullptr));
    XVectorSolve& s = *g.solver;
    for (const auto& e : vtest::ReadNav(dir / "30400920.05n", 13).broadcast) s.AddBroadcastEphemeris(e);
    vtest::ObsFile base = vtest::ReadObs(dir / "30400920.05o");
    vtest::ObsFile rover = vtest::ReadObs(dir / "07590920.05o");
    std::memcpy(s.basePosition, kGeonetBase, sizeof kGeonetBase);
    std::memcpy(s.roverPosition, rover.approx, sizeof s.roverPosition);
    EXPECT_TRUE(s.AllocateEpochTable(info->maxEpochs));
    s.ResetIntakeCounters();
    for (size_t k = 0; k < base.epochs.size() && k < rover.epochs.size(); ++k)
        g.stored = std::max(g.stored, s.AddEpochPair(11, base.epochs[k].get(), rover.epochs[k].get()));
    s.solutionEpochs = g.stored;
    return g;
}

TEST(ArcScreening, RealBaselineSlipsAreRepairedAndTheArcsScreenClean)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    Geonet g = FeedGeonet();
    XVectorSolve& s = *g.solver;
    ASSERT_GE(g.stored, 110);
    SatelliteGroup& gps = s.groups[kSysGps];
    gps.PruneArcs(false, s, g.stored);
    EXPECT_EQ(gps.TrimArcs(4, 5), gps.Size());

    // The recorded hour has no slips. Put whole-cycle jumps into the trimmed
    // phases of two satellites; the repair must give back the recorded series.
    ASSERT_GE(gps.usableCount, 4);
    std::vector<std::vector<double>> recorded;
    for (const auto& arc : gps.arcs)
        for (int k = arc->firstEpoch; k <= arc->lastEpoch; ++k)
            recorded.push_back({arc->ReadEntry(k).phase[0], arc->ReadEntry(k).phase[1]});
    struct Jump { int arc, slot, from; double cycles; };
    const Jump jumps[] = {{0, 0, 60, 5.0}, {1, 1, 40, -3.0}, {1, 1, 90, 1.0}, {2, 0, 30, -12.0}};
    for (const Jump& j : jumps) {
        CDimension& arc = *gps.arcs[size_t(j.arc)];
        for (int k = std::max(j.from, arc.firstEpoch); k <= arc.lastEpoch; ++k)
            if (arc.ReadEntry(k).pair[j.slot]) arc.ring.At(k)->phase[j.slot] += j.cycles;
    }
    EXPECT_EQ(s.RepairPhaseByGeometry(1), 0);
    EXPECT_EQ(s.RepairPhaseByGeometry(2), 0);
    size_t i = 0;
    for (const auto& arc : gps.arcs)
        for (int k = arc->firstEpoch; k <= arc->lastEpoch; ++k, ++i)
            for (int slot = 0; slot < 2; ++slot)
                EXPECT_NEAR(arc->ReadEntry(k).phase[slot], recorded[i][size_t(slot)], 1e-6) << arc->sat << " " << k;

    s.ForEachGroupPairs(400);
    gps.SplitArcs(5, 400, s, 120);
    const int paired = gps.PruneArcs(true, s, g.stored);
    ASSERT_GE(paired, 4);
    EXPECT_EQ(s.ScreenArcs(), paired);
    EXPECT_EQ(gps.usableCount, paired);
    const tag_BaselineReport& r = s.report;
    EXPECT_EQ(r.slipRows, 3 * paired);   // mode 4 scans the third carrier too, which this data lacks
    for (int k = 0; k < r.slipRows; ++k) {
        EXPECT_NE(r.slipRefSat[k], 0);
        EXPECT_NE(r.slipRefSat[k], r.slipSat[k]);
        EXPECT_EQ(r.slipRepaired[k], 0) << int(r.slipSat[k]);
        EXPECT_EQ(r.slipMarked[k], 0) << int(r.slipSat[k]);
        if (r.slipCarrier[k] == 3) {
            EXPECT_EQ(r.slipUsable[k], 0);
            continue;
        }
        EXPECT_EQ(r.slipUsable[k], r.slipLast[k] - r.slipFirst[k] + 1);
        EXPECT_GE(r.slipUsable[k], 60);
        EXPECT_LT(r.slipRmsCycles[k], 0.25);
    }
    // On 3.3 km the double-difference ionosphere hardly moves in an hour.
    ASSERT_EQ(r.ionoRows, paired);
    for (int k = 0; k < r.ionoRows; ++k) {
        EXPECT_EQ(r.ionoRejected[k], 0);
        EXPECT_EQ(r.ionoCombination[k], 0);
        EXPECT_GT(r.ionoRangeM[k], 0.0);
        EXPECT_LT(r.ionoRangeM[k], 0.05);
        EXPECT_LT(std::fabs(r.ionoRateMS[k]), 1e-3);
    }
}

}  // namespace
}  // namespace basalt
