// The solver context: carrier plans, GLONASS channels and leap seconds,
// approximate position with per-satellite corrections, exclusions.
#include "RtkContext.h"
#include "RtkHandle.h"
#include "SolverHandle.h"

#include "CarrierMath.h"
#include "gnsssignals/testing/ObservedSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using ktest::Ctx;
using ktest::NewSolver;
using ktest::Solver;

// Carriers as multiples of the 10.23 MHz fundamental (IS-GPS-200, Galileo
// OS SIS ICD, BDS ICDs): factor x 10 to keep B1I's 152.6 whole.
constexpr int32_t F(int factorX10)
{
    return static_cast<int32_t>(1023000LL * factorX10);
}
constexpr int32_t kL1 = F(1540), kL2 = F(1200), kL5 = F(1150);
constexpr int32_t kB1I = F(1526), kB2I = F(1180), kB3I = F(1240);
constexpr int32_t kE5b = F(1180);

struct Carriers {
    int32_t f1, f2, f3;
};

Carriers EngineA(const Solver& s, int index)
{
    int out[3] = {-1, -1, -1};
    kinra::RtkGetBaselineFreq(s.get(), index, out);
    return {out[0], out[1], out[2]};
}

Carriers EngineB(const Solver& s, int index)
{
    int out[3] = {-1, -1, -1};
    kinra::RtkGetBaselineFreqB(s.get(), index, out);
    return {out[0], out[1], out[2]};
}

Carriers StepA(const Solver& s, int index)
{
    int32_t out[3];
    Ctx(s).StepFilterA().Step().GetCarriers(index, out);
    return {out[0], out[1], out[2]};
}

Carriers StepB(const Solver& s, int index)
{
    int32_t out[3];
    Ctx(s).StepFilterB().Step().GetCarriers(index, out);
    return {out[0], out[1], out[2]};
}

Carriers Bridge(const Solver& s, int index)
{
    int32_t out[3];
    Ctx(s).Bridge().GetCarriers(index, out);
    return {out[0], out[1], out[2]};
}

void ExpectCarriers(const Carriers& got, const Carriers& want, const char* where, int index)
{
    EXPECT_EQ(got.f1, want.f1) << where << " index " << index;
    EXPECT_EQ(got.f2, want.f2) << where << " index " << index;
    EXPECT_EQ(got.f3, want.f3) << where << " index " << index;
}

}  // namespace

TEST(SolverContext, InitialCarrierPlanFollowsEachSystem)
{
    struct Case {
        int index;
        Carriers engineA;
        Carriers engineB;
    };
    const Carriers gps{kL1, kL2, kL5};
    // BDS-2 and BDS-3 alike: B1I, B3I, then B2I (BDS-2) or B2b (BDS-3),
    // the signals the program's epochs carry in slots 0-2.
    const Carriers bds{kB1I, kB3I, kB2I};
    const Carriers galileo{kL1, kE5b, kL5};
    const Carriers none{0, 0, 0};
    const Case cases[] = {
        {1, gps, gps},         {37, gps, gps},         {131, gps, gps},   {140, gps, gps},
        {141, bds, bds},       {158, bds, bds},        {159, bds, bds},   {203, bds, bds},
        {71, galileo, galileo}, {106, galileo, galileo}, {38, none, none}, {61, none, none},
        {62, none, none},      {107, none, none},      {0, none, none},   {204, none, none},
    };
    Solver s = NewSolver();
    for (const Case& c : cases) {
        ExpectCarriers(EngineA(s, c.index), c.engineA, "engine A", c.index);
        ExpectCarriers(StepA(s, c.index), c.engineA, "step filter A", c.index);
        ExpectCarriers(Bridge(s, c.index), c.engineA, "bridge", c.index);
        ExpectCarriers(EngineB(s, c.index), c.engineB, "engine B", c.index);
        ExpectCarriers(StepB(s, c.index), c.engineB, "step filter B", c.index);
    }
}

// Each recorded signal's slot holds, in every table that differences it,
// the carrier it was observed on. GLONASS: the step filters take the
// channel's carriers (R01: +1), the engines the nominal ones and handle the
// channel in their differences.
TEST(SolverContext, EverySlotHoldsTheCarrierItsSignalsAreObservedOn)
{
    Solver s = NewSolver();
    Ctx(s).SetGlonassChannel(sigtest::kGlonass, 1 + 7, 46800, 36018, 0.0);
    for (const sigtest::ObservedSignal& o : sigtest::kObservedSignals) {
        if (o.slot < 0 || o.slot > 2)
            continue;
        SCOPED_TRACE(std::string(1, o.system) + o.code);
        const auto slot = [&](const Carriers& c) { return o.slot == 0 ? c.f1 : o.slot == 1 ? c.f2 : c.f3; };
        const int32_t hz = static_cast<int32_t>(o.hz);
        const int32_t nominal = o.system != 'R' ? hz : o.slot == 0 ? 1602000000 : 1246000000;  // channel 0
        EXPECT_EQ(slot(StepA(s, o.satIndex)), hz) << "step filter A";
        EXPECT_EQ(slot(StepB(s, o.satIndex)), hz) << "step filter B";
        EXPECT_EQ(slot(EngineA(s, o.satIndex)), nominal) << "engine A";
        EXPECT_EQ(slot(EngineB(s, o.satIndex)), nominal) << "engine B";
        if (o.system != 'R') {
            EXPECT_EQ(slot(Bridge(s, o.satIndex)), hz) << "bridge";
        }
    }
}

TEST(SolverContext, BaselineFrequencyUsesTheLowByteAndNeverLeavesTheTables)
{
    Solver s = NewSolver();
    kinra::RtkSetBaselineFreq(s.get(), 256 + 150, 1, 2, 3);  // low byte 150
    ExpectCarriers(EngineA(s, 150), {1, 2, 3}, "engine A", 150);
    ExpectCarriers(StepA(s, 150), {1, 2, 3}, "step filter A", 150);
    ExpectCarriers(EngineB(s, 150), {kB1I, kB3I, kB2I}, "engine B", 150);
    kinra::RtkSetBaselineFreqB(s.get(), 150, 4, 5, 6);
    ExpectCarriers(EngineB(s, 150), {4, 5, 6}, "engine B", 150);
    ExpectCarriers(StepB(s, 150), {4, 5, 6}, "step filter B", 150);

    for (int index = 204; index <= 255; ++index) {
        kinra::RtkSetBaselineFreq(s.get(), index, 7, 8, 9);
        kinra::RtkSetBaselineFreqB(s.get(), index, 7, 8, 9);
    }
    ExpectCarriers(EngineA(s, 203), {kB1I, kB3I, kB2I}, "engine A", 203);
    ExpectCarriers(EngineA(s, 0), {0, 0, 0}, "engine A", 0);
    ExpectCarriers(EngineA(s, 1), {kL1, kL2, kL5}, "engine A", 1);
    ExpectCarriers(EngineB(s, 1), {kL1, kL2, kL5}, "engine B", 1);
}

TEST(SolverContext, GlonassChannelSetsCarriersAndLeapSeconds)
{
    Solver s = NewSolver();
    kinra::CRtkContext& ctx = Ctx(s);
    // Channel k + 7 = 8: k = 1 (GLONASS ICD: G1 1602 + k x 0.5625 MHz, G2 1246 + k x 0.4375 MHz).
    ctx.SetGlonassChannel(45, 8, 46800, 2 * 86400 + 36018, 1.5e-9);
    ExpectCarriers(StepA(s, 45), {1602562500, 1246437500, 0}, "step filter A", 45);
    ExpectCarriers(StepB(s, 45), {1602562500, 1246437500, 0}, "step filter B", 45);
    ExpectCarriers(EngineA(s, 45), {1602000000, 1246000000, 0}, "engine A", 45);
    ExpectCarriers(EngineB(s, 45), {1602000000, 1246000000, 0}, "engine B", 45);
    EXPECT_EQ(ctx.Settings().GetWordAt(45), 1);
    EXPECT_EQ(ctx.Settings().GetSatByte(45), 4);
    // The broadcast delay is the second code's delay behind the first: the
    // group-delay table holds it on the second frequency only (whole mm).
    constexpr double kC = 299792458.0;
    EXPECT_EQ(ctx.EngineA().GetSatTableValue(0, 45), 0.0);
    EXPECT_NEAR(ctx.EngineA().GetSatTableValue(2, 45), 1.5e-9 * kC, 0.001);
    // The code ionosphere takes it off the second code.
    const double code1 = 2.1e7, code2 = 2.1e7 + 3.0;
    const double factor = kinra::IonoFactor(1602000000, 1246000000);
    EXPECT_NEAR(ctx.EngineA().IonoFromCodes(45, 1602000000, 1246000000, code1, code2),
                (3.0 - ctx.EngineA().GetSatTableValue(2, 45)) * factor, 1e-6);
    ExpectCarriers(EngineA(s, 46), {0, 0, 0}, "engine A", 46);

    ctx.SetGlonassChannel(38, 0, 46800, 36018, 0.0);  // k = -7
    ExpectCarriers(StepA(s, 38), {1598062500, 1242937500, 0}, "step filter A", 38);

    // Refused: not a GLONASS index, or a channel beyond 20.
    ctx.SetGlonassChannel(62, 8, 46800, 36018, 0.0);
    ctx.SetGlonassChannel(39, 21, 46800, 36018, 0.0);
    ExpectCarriers(StepA(s, 62), {0, 0, 0}, "step filter A", 62);
    ExpectCarriers(StepA(s, 39), {0, 0, 0}, "step filter A", 39);
    EXPECT_EQ(ctx.Settings().GetSatByte(39), 0);
    ctx.SetGlonassChannel(40, 21, 46800, 36018, 1.5e-9);
    EXPECT_EQ(ctx.EngineA().GetSatTableValue(2, 40), 0.0) << "a refused channel leaves the delays alone";
}

TEST(SolverContext, LeapSecondsFromGlonassTimes)
{
    // GLONASS time is UTC(SU) + 3 h; GPS time was UTC + 18 s when these
    // ephemerides were broadcast. tb is the GLONASS time of day, msgTime the
    // GPS second of week of the message.
    struct Case {
        int utcSecOfDay;   // UTC time of tb
        int ageSec;        // message time minus tb, whole 15-minute steps
        int day;           // GPS day of week of the message
    };
    const Case cases[] = {{36000, 0, 2}, {36000, 900, 2}, {81000, 1800, 5}, {86390, 0, 6}, {0, 2700, 0}};
    for (const Case& c : cases) {
        Solver s = NewSolver();
        const int tb = (c.utcSecOfDay + 10800) % 86400;
        const int gpsSecOfWeek = (c.day * 86400 + c.utcSecOfDay + c.ageSec + 18) % 604800;
        Ctx(s).SetGlonassChannel(50, 30, tb, gpsSecOfWeek, 0.0);  // leap seconds even when refused
        EXPECT_EQ(Ctx(s).Settings().GetLeapSeconds(), 18) << c.utcSecOfDay << " + " << c.ageSec;
    }
}

TEST(SolverContext, ApproximatePositionMovesClearCorrections)
{
    struct Case {
        double dx, dy, dz;
        bool kept;
    };
    const Case cases[] = {{3000, 3000, 0, false}, {4000, 0, 0, true}, {-2500, 0, 2500, true},
                          {0, -2500.5, 2500, false}};
    for (const Case& c : cases) {
        Solver s = NewSolver();
        kinra::CRtkContext& ctx = Ctx(s);
        const double x = -2148744.0, y = 4426641.0, z = 4044655.0;
        ctx.SetApproxPosition(0.0, x - 0.7, y + 0.2, z + 0.9);  // stored toward zero
        EXPECT_EQ(ctx.ApproxPosition(0), -2148744);
        EXPECT_EQ(ctx.ApproxPosition(1), 4426641);
        EXPECT_EQ(ctx.ApproxPosition(2), 4044655);
        ASSERT_TRUE(ctx.SetSatCorrection(5, 345600.0, 150.0));
        ASSERT_TRUE(ctx.SetSatCorrection(6, 345600.0, -150.0));
        ctx.SetApproxPosition(0.0, x + c.dx, y + c.dy, z + c.dz);
        double corr = -1.0;
        EXPECT_EQ(ctx.GetSatCorrection(345700, 5, corr), c.kept) << c.dx << ", " << c.dy << ", " << c.dz;
        EXPECT_DOUBLE_EQ(corr, c.kept ? 0.150 : 0.0);
    }
}

TEST(SolverContext, CorrectionsOfASystemAreCheckedTogether)
{
    Solver s = NewSolver();
    kinra::CRtkContext& ctx = Ctx(s);
    const double t = 345600.0;
    ASSERT_TRUE(ctx.SetSatCorrection(1, t, 190.0));
    ASSERT_TRUE(ctx.SetSatCorrection(2, t, -190.0));
    ASSERT_TRUE(ctx.SetSatCorrection(3, t, 190.0));
    EXPECT_FALSE(ctx.SetSatCorrection(4, t, -400.0));
    EXPECT_FALSE(ctx.SetSatCorrection(4, t, 200.0));
    EXPECT_FALSE(ctx.SetSatCorrection(204, t, 10.0));
    EXPECT_FALSE(ctx.SetSatCorrection(0, t, 10.0));
    ASSERT_TRUE(ctx.SetSatCorrection(141, t, 123.0));
    // Spread 380 mm and mean 63 mm stay within the limits.
    kinra::RtkSetApproxPosition(s.get(), 1.0, 2.0, 3.0);
    double corr = 0.0;
    EXPECT_TRUE(ctx.GetSatCorrection(345610, 1, corr));
    EXPECT_DOUBLE_EQ(corr, 0.190);
    EXPECT_TRUE(ctx.GetSatCorrection(345610, 2, corr));
    EXPECT_DOUBLE_EQ(corr, -0.190);
    EXPECT_FALSE(ctx.GetSatCorrection(345610, 4, corr));
    EXPECT_EQ(kinra::RtkGetSatCorrectionMm(s.get(), 345610, 141), 123);

    ctx.ClearSatCorrectionsOfSystem(0);
    EXPECT_EQ(kinra::RtkGetSatCorrectionMm(s.get(), 345610, 1), 0);
    EXPECT_EQ(kinra::RtkGetSatCorrectionMm(s.get(), 345610, 141), 123);
}

TEST(SolverContext, CorrectionsExpireAfterTenMinutesAcrossTheWeek)
{
    struct Case {
        double setS;
        int askS;
        bool valid;
    };
    const Case cases[] = {
        {100.0, 699, true},  {100.0, 700, false}, {100.0, 100, true},
        {604790.0, 10, true}, {604790.0, 590, false}, {0.5, 600, true},
    };
    for (const Case& c : cases) {
        Solver s = NewSolver();
        kinra::CRtkContext& ctx = Ctx(s);
        ASSERT_TRUE(ctx.SetSatCorrection(20, c.setS, -75.0));
        double corr = 1.0;
        EXPECT_EQ(ctx.GetSatCorrection(c.askS, 20, corr), c.valid) << c.setS << " -> " << c.askS;
        EXPECT_DOUBLE_EQ(corr, c.valid ? -0.075 : 0.0) << c.setS << " -> " << c.askS;
    }
    Solver s = NewSolver();
    double corr = 1.0;
    EXPECT_FALSE(Ctx(s).GetSatCorrection(100, 204, corr));
    EXPECT_EQ(corr, 0.0);
}

TEST(SolverContext, ExclusionMaskAndRunValues)
{
    Solver s = NewSolver();
    for (int index : {5, 203, 204, 0, -3, 77, 5})
        kinra::RtkToggleSatExclusion(s.get(), index);
    uint8_t list[40] = {};
    ASSERT_EQ(kinra::RtkListExcludedSats(s.get(), list, 40), 2);
    EXPECT_EQ(list[0], 77);
    EXPECT_EQ(list[1], 203);
    EXPECT_EQ(kinra::RtkListExcludedSats(s.get(), list, 1), 1);
    EXPECT_TRUE(Ctx(s).IsExcluded(77));
    EXPECT_FALSE(Ctx(s).IsExcluded(5));
    kinra::RtkReset(s.get(), 0);
    EXPECT_EQ(kinra::RtkListExcludedSats(s.get(), list, 40), 0);

    EXPECT_EQ(kinra::RtkGetCounterA(s.get(), 8), 0);
    EXPECT_EQ(kinra::RtkGetCounterB(s.get(), -1), 0);
    EXPECT_EQ(kinra::RtkGetRunValue(s.get()), 0);
    uint8_t a[4] = {}, b[4] = {}, c[4] = {}, d[4] = {};
    EXPECT_EQ(kinra::RtkTakeEpochList(s.get(), 4, a, b, c, d), 0);
    EXPECT_EQ(kinra::RtkGetPoolFree(s.get()), 32);
    EXPECT_EQ(kinra::RtkGetPoolCounter(s.get()), 0);

    int32_t slots[300];
    EXPECT_EQ(kinra::RtkCopySlotIndexTable(s.get(), slots, 300), 204);
    EXPECT_EQ(kinra::RtkCopySlotIndexTable(s.get(), slots, 10), 10);
    EXPECT_EQ(slots[9], -1);
    EXPECT_EQ(kinra::RtkCopySlotIndexTable(s.get(), slots, 0), 0);
}

TEST(SolverContext, KnownBaseIsAFlaggedPosition)
{
    Solver s = NewSolver();
    kinra::RtkSetKnownBase(s.get(), 12.5, -3.25, 0.001);
    const kinra::SavedPosition& known = Ctx(s).Settings().GetKnownBasePosition();
    EXPECT_EQ(known.flag, 1);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 48), 1);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 64), 12500);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 65), -3250);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 66), 1);
}

TEST(SolverContext, BaseMovesShiftTheStepPositionAndAddToTheSums)
{
    Solver s = NewSolver();
    kinra::CRtkContext& ctx = Ctx(s);
    ctx.SetBaseFromMessage({100.0, 200.0, 300.0}, {101.5, 198.0, 300.25});
    ctx.SetBaseFromMessage({101.5, 198.0, 300.25}, {102.5, 199.0, 300.25});
    const kinra::Vec3 step = ctx.StepFilterA().GetStepPosition();
    EXPECT_DOUBLE_EQ(step.x, 2.5);
    EXPECT_DOUBLE_EQ(step.y, -1.0);
    EXPECT_DOUBLE_EQ(step.z, 0.25);
    const kinra::RtkPosSum& sums = ctx.EngineA().PosSum();
    EXPECT_DOUBLE_EQ(sums.total.x, 204.0);
    EXPECT_DOUBLE_EQ(sums.running.y, 397.0);
    EXPECT_EQ(kinra::RtkRemoveSatEphemeris(s.get(), 5), -1);  // no slot yet
    EXPECT_EQ(kinra::RtkRemoveSatEphemeris(s.get(), 204), -1);
}
