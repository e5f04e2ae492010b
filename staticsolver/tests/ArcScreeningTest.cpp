// Arc screening on synthetic arcs (carriers per mode, rejections, the
// satellite count limits, the report rows) and on the real GEONET pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ArcTestSupport.h"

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
