// Satellite numbering and carrier plans over the index boundaries. Expected
// wavelengths are the published signal values (c / f), not our own output.
#include <gtest/gtest.h>

#include "CarrierPlan.h"
#include "SatelliteNumbering.h"
#include "gnsssignals/testing/ObservedSignals.h"

namespace basalt {
namespace {

struct SystemCase { int index, system, folded; };

TEST(SatelliteNumbering, SystemAndFoldingAtEveryRangeEdge)
{
    const SystemCase cases[] = {
        {-1, kSysNone, -1}, {0, kSysNone, 0}, {1, kSysGps, 1}, {37, kSysGps, 37},
        {38, kSysGlonass, 38}, {61, kSysGlonass, 61}, {62, kSysNone, 62}, {70, kSysNone, 70},
        {71, kSysGalileo, 71}, {106, kSysGalileo, 106}, {107, kSysNone, 107}, {140, kSysNone, 140},
        {141, kSysBds, 141}, {203, kSysBds, 203}, {204, kSysNone, 204}, {210, kSysNone, 210},
        {211, kSysBds, 141}, {240, kSysBds, 170}, {273, kSysBds, 203}, {274, kSysNone, 274},
        {280, kSysNone, 280}, {281, kSysBds, 141}, {343, kSysBds, 203}, {344, kSysNone, 344},
        {401, kSysNone, 401}, {801, kSysNone, 801},
    };
    for (const SystemCase& c : cases) {
        EXPECT_EQ(SystemOf(c.index), c.system) << c.index;
        EXPECT_EQ(FoldIndex(c.index), c.folded) << c.index;
    }
}

struct PlanCase { int index; bool covered; double f1MHz, f2MHz, f3MHz; };

TEST(CarrierPlan, PlansByRangeAtEveryEdge)
{
    const CCarrierPlan plan;
    const PlanCase cases[] = {
        {0, false, 0, 0, 0},
        {1, true, 1575.42, 1227.60, 1176.45}, {37, true, 1575.42, 1227.60, 1176.45},
        // GLONASS reads the table, which holds the GPS carriers until an ephemeris sets a channel.
        {38, true, 1575.42, 1227.60, 1176.45}, {61, true, 1575.42, 1227.60, 1176.45},
        {62, false, 0, 0, 0}, {70, false, 0, 0, 0},
        {71, true, 1575.42, 1207.14, 1176.45}, {106, true, 1575.42, 1207.14, 1176.45},
        {107, false, 0, 0, 0}, {140, false, 0, 0, 0},
        {141, true, 1561.098, 1268.52, 1207.14}, {203, true, 1561.098, 1268.52, 1207.14},
        {204, false, 0, 0, 0}, {210, false, 0, 0, 0},
        {211, true, 1575.42, 1176.45, 1207.14}, {273, true, 1575.42, 1176.45, 1207.14},
        {274, false, 0, 0, 0}, {280, false, 0, 0, 0},
        {281, true, 1575.42, 1268.52, 1268.52}, {343, true, 1575.42, 1268.52, 1268.52},
        {344, false, 0, 0, 0}, {350, false, 0, 0, 0}, {400, false, 0, 0, 0},
        {401, true, 1522.224, 1202.025, 1268.52}, {801, true, 1522.224, 1202.025, 1268.52},
        {802, false, 0, 0, 0}, {-5, false, 0, 0, 0},
    };
    for (const PlanCase& c : cases) {
        CarrierTriple f{-1.0, -2.0, -3.0};
        EXPECT_EQ(plan.CarrierOf(c.index, f), c.covered) << c.index;
        if (c.covered) {
            EXPECT_NEAR(f.f1Hz, c.f1MHz * 1e6, 1e-3) << c.index;
            EXPECT_NEAR(f.f2Hz, c.f2MHz * 1e6, 1e-3) << c.index;
            EXPECT_NEAR(f.f3Hz, c.f3MHz * 1e6, 1e-3) << c.index;
        } else {   // outputs left as they were
            EXPECT_EQ(f.f1Hz, -1.0);
            EXPECT_EQ(f.f2Hz, -2.0);
            EXPECT_EQ(f.f3Hz, -3.0);
        }
    }
}

// The solver differences slot k of an epoch on its (k+1)-th carrier: each
// recorded signal's slot holds the carrier it was observed on. GLONASS's
// come from the ephemeris' frequency channel (R01: +1).
TEST(CarrierPlan, EverySlotHoldsTheCarrierItsSignalsAreObservedOn)
{
    CCarrierPlan plan;
    ASSERT_TRUE(plan.SetGlonassChannel(sigtest::kGlonass, 1 + 7));
    for (const sigtest::ObservedSignal& s : sigtest::kObservedSignals) {
        if (s.slot < 0 || s.slot > 2 || s.system == 'J') continue;   // the solver reads slots 0-2, no QZSS
        CarrierTriple f{};
        ASSERT_TRUE(plan.CarrierOf(s.satIndex, f)) << s.satIndex;
        const double carriers[3] = {f.f1Hz, f.f2Hz, f.f3Hz};
        EXPECT_EQ(carriers[s.slot], s.hz) << s.system << s.code;
    }
}

struct TableCase { int index; double f1MHz, lambda1M, lambda2M, wideLaneM, narrowLaneM; };

TEST(CarrierPlan, DefaultTableHoldsPublishedWavelengths)
{
    const CCarrierPlan plan;
    // GPS L1/L2: 0.190293673 m, 0.244210213 m, wide lane 0.861918400 m,
    // narrow lane 0.106953378 m. Galileo E1/E5b. BDS B1I/B3I.
    const TableCase cases[] = {
        {0, 1575.42, 0.190293673, 0.244210213, 0.861918400, 0.106953378},
        {12, 1575.42, 0.190293673, 0.244210213, 0.861918400, 0.106953378},
        {38, 1575.42, 0.190293673, 0.244210213, 0.861918400, 0.106953378},
        {204, 1575.42, 0.190293673, 0.244210213, 0.861918400, 0.106953378},
        {800, 1575.42, 0.190293673, 0.244210213, 0.861918400, 0.106953378},
        {71, 1575.42, 0.190293673, 0.248349370, 0.814034045, 0.107739800},
        {141, 1561.098, 0.192039486, 0.236332465, 1.024658238, 0.105948032},
        {203, 1561.098, 0.192039486, 0.236332465, 1.024658238, 0.105948032},
    };
    for (const TableCase& c : cases) {
        EXPECT_NEAR(plan.At(kColF1, c.index), c.f1MHz * 1e6, 1e-3) << c.index;
        EXPECT_NEAR(plan.At(kColLambda1, c.index), c.lambda1M, 1e-9) << c.index;
        EXPECT_NEAR(plan.At(kColLambda2, c.index), c.lambda2M, 1e-9) << c.index;
        EXPECT_NEAR(plan.At(kColWideLane, c.index), c.wideLaneM, 1e-9) << c.index;
        EXPECT_NEAR(plan.At(kColNarrowLane, c.index), c.narrowLaneM, 1e-9) << c.index;
        // GPS L1/L2: gamma = (77/60)^2
        if (c.f1MHz == 1575.42 && c.index != 71) {
            EXPECT_NEAR(plan.At(kColF1SqOverF2Sq, c.index), (77.0 / 60.0) * (77.0 / 60.0), 1e-12);
        }
        // The defaults leave the last three columns empty.
        EXPECT_EQ(plan.At(kColF1SqOverF2F3, c.index), 0.0);
        EXPECT_EQ(plan.At(kColLambda13, c.index), 0.0);
        EXPECT_EQ(plan.At(kColLambda13Narrow, c.index), 0.0);
        EXPECT_EQ(plan.GloChannel(c.index), 0);
    }
}

TEST(CarrierPlan, SetCarriersReachesTheTableButNotTheFixedPlans)
{
    CCarrierPlan plan;
    // GPS L1, L5, L2 order: (154/115)^2 = f1^2/f2^2.
    ASSERT_TRUE(plan.SetCarriers(5, 1575.42e6, 1176.45e6, 1227.60e6));
    EXPECT_NEAR(plan.At(kColLambda2, 5), 0.254828049, 1e-9);
    EXPECT_NEAR(plan.At(kColWideLane, 5), 0.751416041, 1e-9);
    EXPECT_NEAR(plan.At(kColF1SqOverF2Sq, 5), (154.0 / 115.0) * (154.0 / 115.0), 1e-12);
    EXPECT_NEAR(plan.At(kColLambda13, 5), 0.861918400, 1e-9);      // L1 - L2 wide lane
    EXPECT_NEAR(plan.At(kColLambda13Narrow, 5), 0.106953378, 1e-9);
    EXPECT_NEAR(plan.At(kColF1SqOverF2F3, 5), 1575.42 * 1575.42 / (1176.45 * 1227.60), 1e-12);
    CarrierTriple f{};
    ASSERT_TRUE(plan.CarrierOf(5, f));
    EXPECT_EQ(f.f2Hz, 1227.60e6);

    // Outside the table: refused and nothing around it changes.
    const double before = plan.At(kColF1, 800);
    EXPECT_FALSE(plan.SetCarriers(801, 1.0, 2.0, 3.0));
    EXPECT_FALSE(plan.SetCarriers(-1, 1.0, 2.0, 3.0));
    EXPECT_EQ(plan.At(kColF1, 800), before);
}

struct GloCase { int channelPlus7, k; double f1MHz, f2MHz; };

TEST(CarrierPlan, GlonassChannelsSetTheTableThatCarrierOfReads)
{
    const GloCase cases[] = {
        {0, -7, 1598.0625, 1242.9375},
        {7, 0, 1602.0, 1246.0},
        {13, 6, 1605.375, 1248.625},
    };
    for (const GloCase& c : cases) {
        CCarrierPlan plan;
        ASSERT_TRUE(plan.SetGlonassChannel(45, c.channelPlus7));
        EXPECT_EQ(plan.GloChannel(45), c.k);
        CarrierTriple f{};
        ASSERT_TRUE(plan.CarrierOf(45, f));
        EXPECT_NEAR(f.f1Hz, c.f1MHz * 1e6, 1e-3);
        EXPECT_NEAR(f.f2Hz, c.f2MHz * 1e6, 1e-3);
        EXPECT_EQ(f.f3Hz, 1000.0e6);
        EXPECT_NEAR(plan.At(kColLambda1, 45), 299792458.0 / (c.f1MHz * 1e6), 1e-12);
    }
    CCarrierPlan plan;
    EXPECT_FALSE(plan.SetGlonassChannel(801, 7));
    plan.FillDefaultCarriers();
    EXPECT_EQ(plan.GloChannel(45), 0);
}

}  // namespace
}  // namespace basalt
