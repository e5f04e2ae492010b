// Engine A's per-epoch pipeline: the steps before the solve (bridge fix
// demotion, elevation mask, hold ticks, base moves, geometry), the filter
// restart decisions, the start from the code position, the steps after
// the solve and one whole epoch through the result record.
#include "EngineFixture.h"
#include "EphemerisFixtures.h"
#include "SolverHandle.h"
#include "engine/StepFields.h"
#include "intake/EphemerisStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <string>
#include <vector>

namespace {

using kinra::CRtkEngine;
using kinra::Vec3;

const Vec3 kBase{-3749943.5172, 3683398.2394, 3600629.5295};
constexpr double kToe = 388800.0;

struct PipelineContext {
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    CRtkEngine& engine = ctx.EngineA();
    kinra::CSatModel& model = *engine.GetSatModel();
    std::string log = std::string(65536, '\0');

    PipelineContext() { engine.LogSink().Open(log.data(), static_cast<int>(log.size())); }
    std::string Log() const { return std::string(log.c_str()); }
    void AddSats(std::initializer_list<int> sats, double toe = kToe)
    {
        for (int sat : sats) {
            const kinra::BroadcastEphemeris e = ktest::KeplerRecord(sat, toe);
            ASSERT_EQ(ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e)), 1) << sat;
        }
    }
};

TEST(EnginePipeline, BeginEpochDemotesABridgeFixAndSetsTheMask)
{
    PipelineContext p;
    p.engine.SetSolutionType(21);
    p.engine.SetBaseDistanceM(27000);
    p.engine.AddEpochEventC(3, 5, false, 0.1);
    p.engine.SetHoldCounter(9, 2);
    tag_StepModel step{};
    step.epochTimeS = 1000.0;
    p.engine.BeginEpoch(step);
    EXPECT_EQ(p.engine.GetSolutionType(), 14);
    EXPECT_EQ(p.engine.GetDynamicElevationMaskDeg(), 13);
    EXPECT_EQ(p.engine.GetEventList(0).count, 0);
    EXPECT_EQ(p.engine.GetRowOfSat(5), 255);
    EXPECT_EQ(p.engine.GetHoldCounter(9), 1);  // a new tick of setting 82's length
    step.epochTimeS = 1000.1;                  // same 200 ms tick
    p.engine.BeginEpoch(step);
    EXPECT_EQ(p.engine.GetHoldCounter(9), 1);
    p.ctx.SendCommand(3, 20);  // a user mask above the dynamic one
    p.engine.BeginEpoch(step);
    EXPECT_EQ(p.engine.GetDynamicElevationMaskDeg(), 20);
}

TEST(EnginePipeline, AMovedOrdinaryBaseResetsTheStream)
{
    for (int baseMode : {0, 1}) {
        PipelineContext p;
        p.ctx.SendCommand(7, baseMode);
        ASSERT_EQ(p.model.GetBaseMode(), baseMode);
        p.model.SetBaseReference(kBase.x, kBase.y, kBase.z);
        p.model.SetBaseOffset(true, kBase, Vec3{});
        p.engine.SetSolutionType(4);
        p.engine.TakeBasePosition();
        EXPECT_EQ(p.engine.GetSolutionType(), baseMode == 0 ? 2 : 4) << baseMode;
        EXPECT_NEAR(p.engine.GetBasePos().x, kBase.x, 1e-9);
        const double* trig = p.engine.GetBaseTrig();
        const kinra::Blh b = p.model.CopyBasePosition();
        EXPECT_DOUBLE_EQ(trig[0], -std::sin(b.latRad));
        EXPECT_DOUBLE_EQ(trig[4], b.heightM);
    }
}

TEST(EnginePipeline, GeometryAddsTheDifferentialTroposphere)
{
    PipelineContext p;
    p.AddSats({5, 9});
    const double t = kToe + 30.0;
    p.model.SetSystemTime(0, static_cast<int>(t * 1000.0));
    ASSERT_TRUE(p.model.Store(5, t, kBase, 0.0));
    ASSERT_TRUE(p.model.Store(9, t, kBase, 0.0));
    kinra::Blh base;
    base.FromXyz(kBase.x, kBase.y, kBase.z);
    tag_StepModel step{};
    step.epochTimeS = t;
    step.satCount = 3;
    const int sats[3] = {5, 9, 7};  // 7 has no cache entry
    for (int i = 0; i < 3; ++i) {
        step.satIndex[i] = static_cast<uint8_t>(sats[i]);
        kinra::step::Put<uint8_t>(step, kinra::step::kValid + i, 1);
        kinra::step::PutDouble(step, kinra::step::kRange, i, 100.0);
        Vec3 dir{0.3, 0.5, std::sqrt(1.0 - 0.34)};
        if (sats[i] != 7) {
            ASSERT_TRUE(p.model.Lookup(t, sats[i], dir));
        }
        kinra::step::PutDouble(step, kinra::step::kLosX, i, dir.x);
        kinra::step::PutDouble(step, kinra::step::kLosY, i, dir.y);
        kinra::step::PutDouble(step, kinra::step::kLosZ, i, dir.z);
    }
    // Rover at the base: no differential troposphere.
    tag_StepModel same = step;
    p.engine.UpdateSatGeometry(same, base, base);
    EXPECT_NEAR(kinra::step::Double(same, kinra::step::kRange, 0), 100.0, 1e-9);
    EXPECT_EQ(p.model.GetGeometryTimeMs(p.engine.SlotOfSat(5)), static_cast<int>(t * 1000.0));
    // Rover 300 m higher: less troposphere above it, a shorter range.
    kinra::Blh high = base;
    high.heightM += 300.0;
    p.engine.UpdateSatGeometry(step, high, base);
    const double d0 = kinra::step::Double(step, kinra::step::kRange, 0) - 100.0;
    EXPECT_LT(d0, -0.03);
    EXPECT_GT(d0, -0.5);
    EXPECT_EQ(kinra::step::Double(step, kinra::step::kRange, 2), 100.0);  // no cache entry: untouched
}

// Epochs of 1, 5 and 10 Hz data: a truncation would take the millisecond
// of 266430.6 s and 266430.1 s one short (neither is an exact double). The
// ranges the epoch solve models from the step position carry the
// troposphere the epoch geometry modelled between the stations at each.
TEST(EnginePipeline, TheModelledRangesCarryTheTroposphereAtSubSecondEpochs)
{
    constexpr double kToeOfTenths = 266400.0;
    for (const double t : {kToeOfTenths + 30.0, kToeOfTenths + 30.6, kToeOfTenths + 30.1}) {
        SCOPED_TRACE(testing::Message() << std::setprecision(10) << t);
        PipelineContext p;
        p.AddSats({9}, kToeOfTenths);  // 17 degrees high at the base
        p.model.SetSystemTime(0, static_cast<int>(t * 1000.0));
        ASSERT_TRUE(p.model.Store(9, t, kBase, 0.0));
        kinra::Blh base;
        base.FromXyz(kBase.x, kBase.y, kBase.z);
        kinra::Blh high = base;
        high.heightM += 300.0;
        tag_StepModel step{};
        step.epochTimeS = t;
        step.satCount = 1;
        step.satIndex[0] = 9;
        kinra::step::Put<uint8_t>(step, kinra::step::kValid, 1);
        Vec3 dir;
        ASSERT_TRUE(p.model.Lookup(t, 9, dir));
        kinra::step::PutDouble(step, kinra::step::kLosX, 0, dir.x);
        kinra::step::PutDouble(step, kinra::step::kLosY, 0, dir.y);
        kinra::step::PutDouble(step, kinra::step::kLosZ, 0, dir.z);
        p.engine.SetStepPosition(kBase);
        kinra::RtkSatState& sat = *p.engine.GetOrCreateSatState(9);
        // The step's range grows by the troposphere difference the geometry
        // modelled; the modelled range of the solve is returned beside it.
        const auto modelled = [&](const kinra::Blh& rover, double& added) {
            tag_StepModel s = step;
            p.engine.UpdateSatGeometry(s, rover, base);
            added = kinra::step::Double(s, kinra::step::kRange, 0);
            sat.timed.time = t;
            p.engine.MoveRangesToRover(t);
            return sat.timed.modelRange;
        };
        double none = 0.0;
        double tropo = 0.0;
        const double level = modelled(base, none);
        const double raised = modelled(high, tropo);
        ASSERT_EQ(none, 0.0);
        ASSERT_LT(tropo, -0.03);
        EXPECT_NEAR(raised - level, tropo, 1e-9);
        EXPECT_EQ(p.engine.TropoDifferenceAt(9, t), tropo);
    }
}

// A base of coarser rate than the rover: the rover epoch lies seconds after
// the base data. The modelled single difference is the rover's range at the
// epoch less the base's at the time of its data, each with its own signal
// travel time (the rover 3 km from the base).
TEST(EnginePipeline, EachStationIsModelledAtItsOwnTime)
{
    const Vec3 rover{kBase.x + 2000.0, kBase.y - 1500.0, kBase.z + 1800.0};
    const double t = kToe + 60.0;
    for (const double age : {0.0, 1.0, 10.0, 30.0}) {
        SCOPED_TRACE(testing::Message() << "base data " << age << " s old");
        PipelineContext p;
        p.AddSats({9});
        const double baseTime = t - age;
        p.model.SetSystemTime(0, static_cast<int>(std::lround(baseTime * 1000.0)));
        ASSERT_TRUE(p.model.Store(9, baseTime, kBase, 0.0));
        p.engine.SetStepPosition(rover);
        kinra::RtkSatState& sat = *p.engine.GetOrCreateSatState(9);
        sat.timed.time = t;
        p.engine.MoveRangesToRover(t);
        kinra::EphemerisStore& store = *p.model.Store();
        Vec3 roverDir;
        Vec3 baseDir;
        double roverRange = 0.0;
        double baseRange = 0.0;
        ASSERT_TRUE(store.ComputeSatPosition(9, rover, t, 0.0, roverDir, roverRange));
        ASSERT_TRUE(store.ComputeSatPosition(9, kBase, baseTime, 0.0, baseDir, baseRange));
        EXPECT_NEAR(sat.timed.modelRange, roverRange - baseRange, 1e-6);
        EXPECT_EQ(sat.timed.losPartial[0], roverDir.x);
        EXPECT_EQ(sat.timed.losPartial[2], roverDir.z);
    }
}

// A rover epoch whose base data are older holds, in its single
// differences, the ionosphere's change since the base epoch (the carriers
// advanced, the codes delayed by it). The base's own two carriers give its
// rate, and the differences lose the change: they are those of a base
// observing at the rover's time. The rover's carriers say nothing of it: a
// car that turns winds both its carriers on by the same part of a cycle
// (a geometry-free move of 54 mm a turn on GPS L1/L2) and its multipath
// moves one carrier within seconds; taken for the ionosphere (here a
// quarter turn every 5 s and 2 cm of multipath on L1), they had moved
// these differences by up to 0.29 cycles on L1 and 92 mm on L2's code.
// GPS L1/L2, the ionosphere growing 3 mm/s on L1; a base logging every
// 10 s, rover epochs every second for 30 s from its first.
TEST(EnginePipeline, SingleDifferencesOnOlderBaseDataLoseTheIonosphereChange)
{
    constexpr double kC = 299792458.0;
    constexpr double kF1 = 1575420000.0;
    constexpr double kF2 = 1227600000.0;
    const double firstBase = kToe + 60.0;
    auto iono = [&](double at) { return 4.0 + 0.003 * (at - firstBase); };
    PipelineContext p;
    p.AddSats({9});
    p.model.SetBaseReference(kBase.x, kBase.y, kBase.z);
    // The base's range: the satellite's modelled range at its first epoch
    // (the base check takes the code for the signal's travel time).
    Vec3 direction;
    double baseRange = 0.0;
    ASSERT_TRUE(p.model.Store()->ComputeSatPosition(9, kBase, firstBase, 0.0, direction, baseRange));
    // One receiver's carriers (cycles) and codes (m) at a time.
    struct Signals {
        double carrier[2];
        double code[2];
    };
    auto observe = [&](double range, double at, double turns) {
        const double i1 = iono(at);
        const double i2 = i1 * (kF1 / kF2) * (kF1 / kF2);
        return Signals{{(range - i1) * kF1 / kC + turns, (range - i2) * kF2 / kC + turns}, {range + i1, range + i2}};
    };
    auto baseRecord = [&](double at) {
        const Signals b = observe(baseRange, at, 0.0);
        // The base's carriers as the messages count them: -256 per cycle.
        tag_RtkEpoch_V3 r{};
        r.msgId = 918;
        r.timeOfWeekS = at;
        r.timeMs = static_cast<int32_t>(std::lround(at * 1000.0));
        r.satCount = 1;
        r.satId[0] = 9;
        for (int f = 0; f < 2; ++f) {
            r.sigFlags[f][0] = 1;
            r.code[f][0] = b.code[f];
            r.carrier[f][0] = static_cast<double>(static_cast<uint32_t>(-std::llround(b.carrier[f] * 256.0)));
        }
        return r;
    };
    for (int k = 0; k < 3; ++k) {
        const double baseTime = firstBase + 10.0 * k;
        p.engine.CheckBaseCorrection(false, baseRecord(baseTime));
        ASSERT_EQ(p.model.GetSystemTime(0), static_cast<int>(std::lround(baseTime * 1000.0)));
        for (int age = 1; age <= 9; ++age) {
            const double t = baseTime + age;
            // The car turns a quarter turn every 5 s, and L1's multipath
            // swings by 2 cm.
            Signals rover = observe(2.1e7, t, 1000.0 + 0.05 * (t - firstBase));
            rover.carrier[0] += 0.1 * std::sin(t);
            tag_StepModel step{};
            step.epochTimeS = t;
            step.satCount = 1;
            step.satIndex[0] = 9;
            step.systemStatus[0] = 4;
            for (int f = 0; f < 2; ++f) {
                kinra::step::Put<uint8_t>(step, kinra::step::kStatus1 + kinra::step::kByteFreqStride * f, 1);
                kinra::step::PutDouble(step, kinra::step::kCode1 + kinra::step::kFreqStride * f, 0, rover.code[f]);
                kinra::step::PutDouble(step, kinra::step::kCarrier1 + kinra::step::kFreqStride * f, 0,
                                       rover.carrier[f]);
            }
            ASSERT_EQ(p.engine.ScreenEpochSats(step, 1200), 1);
            if (k == 0)
                continue;  // one base epoch gives no rate
            // The differences against a base observing at t (the carriers up
            // to the whole turns of the base's 32-bit count of 1/256 cycle,
            // whose rounding leaves the rate a tenth of a mm/s).
            const Signals now = observe(baseRange, t, 0.0);
            for (int f = 0; f < 2; ++f) {
                double off = kinra::step::Carrier(step, f, 0) - (rover.carrier[f] - now.carrier[f]);
                off -= std::round(off / 16777216.0) * 16777216.0;
                EXPECT_NEAR(off, 0.0, 0.005) << "carrier " << f + 1 << " at " << t - firstBase << " s";
                EXPECT_NEAR(kinra::step::Code(step, f, 0), rover.code[f] - now.code[f], 0.002)
                    << "code " << f + 1 << " at " << t - firstBase << " s";
            }
        }
    }
}

TEST(EnginePipeline, FilterRestartDecisions)
{
    struct Case {
        int type;
        bool pdopGate;
        bool streakShort;
        double t, lastTime;
        int maxGap;
        int expected;
        int iCheck;
    };
    const Case cases[] = {
        {5, true, false, 100.0, 95.0, 20, 5, 5},      // float goes on
        {5, false, false, 100.0, 95.0, 20, 2, 5},     // PDOP gate failed outside Fix
        {4, false, false, 100.0, 95.0, 20, 4, 3},     // a fix survives a failed gate
        {4, true, true, 100.0, 95.0, 20, 2, 3},       // short fix streak
        {5, true, false, 100.0, 79.0, 20, 2, 5},      // gap 21 s above 20
        {5, true, false, 100.0, 80.0, 20, 5, 5},      // gap 20 s
        {5, true, false, 10.0, 604795.0, 20, 5, 5},   // gap across the week's end: 15 s
        // Two intervals of 30 s between epochs a receiver dates milliseconds
        // off the second (one epoch missing) are still two intervals.
        {5, true, false, 1060.001, 1000.0, 60, 5, 5},
        {5, true, false, 1060.001, 999.999, 60, 5, 5},  // whole seconds would make it 61 s
        {5, true, false, 1060.03, 1000.0, 60, 2, 5},     // beyond the receivers' milliseconds
        {1, true, false, 100.0, 99.0, 20, 2, 5},      // type below 2
    };
    for (const Case& c : cases) {
        ktest::EngineFixture f;
        f.engine->SetSolutionType(c.type);
        f.engine->SetPdopGate(c.pdopGate);
        f.engine->SetIcheck(3);
        f.engine->DecideFilterRestart(c.t, c.lastTime, c.maxGap, c.streakShort);
        EXPECT_EQ(f.engine->GetSolutionType(), c.expected) << c.type << " " << c.t << " " << c.lastTime;
        EXPECT_EQ(f.engine->GetIcheck(), c.iCheck);
        if (c.expected == 2 && !c.pdopGate) {
            EXPECT_TRUE(f.engine->PdopGatePassed());
        }
    }
}

// The filter carries a break of ten minutes; data sparser than five
// minutes widens its gap to two of the data's intervals, the interval
// before each epoch. An interval up to a minute is the data's own at once,
// a longer one only when it repeats: a single longer one is a break, not
// the data's rate.
TEST(EnginePipeline, TheFilterGapFollowsTheDataInterval)
{
    struct Step {
        double t;
        int maxGap;      // the filter's gap for the epoch at t
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"every 30 s", {{1000.0, 600}, {1030.0, 600}, {1060.0, 600}, {1090.0, 600}}},
        {"every 30 s, ten epochs missing", {{1000.0, 600}, {1030.0, 600}, {1360.0, 600}, {1390.0, 600}}},
        {"every 400 s, two epochs missing",
         {{1000.0, 600}, {1400.0, 600}, {1800.0, 800}, {2200.0, 800}, {3400.0, 800}, {3800.0, 800}}},
    };
    for (const Case& c : cases) {
        ktest::EngineFixture f;
        f.engine->GetKalman().SetMaxGap(20);
        for (const Step& s : c.steps) {
            f.engine->TakeSampleInterval(s.t);
            EXPECT_EQ(f.engine->GetKalman().GetMaxGap(), s.maxGap) << c.name << ", t = " << s.t;
            f.engine->SetSolutionType(5);
            f.engine->SetEpochTime(s.t);
            tag_RtkResult r{};
            f.engine->FinishSolvedEpoch(0, s.t, 1.0, 0, Vec3{}, r);
        }
    }
}

// A running fix is carried over a break of minutes; a float run starts
// again after a gap of more than two of the data's intervals.
TEST(EnginePipeline, OnlyARunningFixIsCarriedOverABreak)
{
    const struct {
        int type;
        int gap;
    } cases[] = {{4, 600}, {5, 60}, {14, 60}, {3, 60}, {2, 60}};
    for (const auto& c : cases) {
        ktest::EngineFixture f;
        f.engine->GetKalman().SetMaxGap(20);
        f.engine->GetKalman().SetSampleInterval(30.0);
        f.engine->SetSolutionType(c.type);
        EXPECT_EQ(f.engine->FilterGap(), c.gap) << c.type;
    }
}

TEST(EnginePipeline, StartFromTheCodePosition)
{
    PipelineContext p;
    p.model.SetBaseReference(kBase.x, kBase.y, kBase.z);
    p.engine.TakeBasePosition();
    tag_StepModel step{};
    step.stepCountA = 1;
    step.roverApproxPosM[0] = kBase.x + 300.0;
    step.roverApproxPosM[1] = kBase.y + 400.0;
    step.roverApproxPosM[2] = kBase.z;
    for (int k = 0; k < 3; ++k)
        kinra::step::Put<int32_t>(step, kinra::step::kVelocity + 4 * k, k == 0 ? 301000 : 0);
    p.engine.TakeStepModel(step);
    p.engine.TakeEpochValues(step);
    Vec3 v = p.engine.StartFromCodePosition();
    EXPECT_EQ(v.x, 0.0);  // 301 m/s is no rover speed
    EXPECT_EQ(p.engine.GetSolutionType(), 5);
    EXPECT_EQ(p.engine.GetBaseDistanceM(), 500);
    EXPECT_NEAR(p.engine.GetRoverPosition().x, kBase.x + 300.0, 1e-9);

    kinra::step::Put<int32_t>(step, kinra::step::kVelocity, 299000);
    p.engine.TakeEpochValues(step);
    v = p.engine.StartFromCodePosition();
    EXPECT_EQ(v.x, 299.0);

    // The start baseline carries the RTD offset; a known length 20 m off
    // is dropped, one within 20 m stays.
    p.engine.SetRtdOffset(Vec3{0.0, 0.0, 1200.0});
    p.ctx.SendCommand(8, 1300000 - 20000);
    p.engine.TakeStartBaseline();
    EXPECT_NEAR(p.engine.GetStartBaseline().z, 1200.0, 1e-9);
    EXPECT_EQ(p.engine.GetBaseDistanceM(), 1300);
    EXPECT_TRUE(p.engine.IsKnownLengthOn());
    p.ctx.SendCommand(8, 1300000 - 20001);
    p.engine.TakeStartBaseline();
    EXPECT_FALSE(p.engine.IsKnownLengthOn());
    EXPECT_DOUBLE_EQ(p.engine.GetLastCodeRms(), 99.9);
}

TEST(EnginePipeline, AfterTheSolve)
{
    {
        ktest::EngineFixture f;
        f.engine->SetSolutionType(5);
        tag_RtkResult r{};
        f.engine->FinishSolvedEpoch(-4, 10.0, 0.01, 4, Vec3{1, 2, 3}, r);
        EXPECT_EQ(f.engine->GetSolutionType(), 2);  // an error beats the bridge
        EXPECT_EQ(std::string(f.Log()), "Kalman Error, E04\n");
        EXPECT_TRUE(f.engine->IsEpochDone());
    }
    for (int type : {5, 14, 2}) {
        ktest::EngineFixture f;
        f.engine->SetSolutionType(type);
        tag_RtkResult r{};
        f.engine->FinishSolvedEpoch(0, 10.0, 0.01, 4, Vec3{1, 2, 3}, r);
        EXPECT_EQ(f.engine->GetSolutionType(), 21);
        EXPECT_EQ(r.solutionType, 21);
        EXPECT_EQ(r.positionM[2], 3.0);
    }
    for (double sigma : {0.03, 0.0299}) {
        // A fix without fixed satellites does not survive its validation:
        // Float, so no saved baseline and the bridge's fix is not taken
        // either without a bridge fix.
        ktest::EngineFixture f;
        f.engine->SetSolutionType(4);
        tag_RtkResult r{};
        r.positionM[0] = 7.0;
        f.engine->FinishSolvedEpoch(0, 10.0, sigma, 4, Vec3{1, 2, 3}, r);
        // Without satellites the fix fails its validation: the epoch falls
        // to Float, the bridge's fix is taken and no baseline is saved.
        EXPECT_EQ(f.engine->GetSolutionType(), 21);
        EXPECT_EQ(r.solutionType, 21);
        EXPECT_FALSE(f.engine->HasSavedFixedBaseline()) << sigma;
        EXPECT_NE(std::string(f.Log()).find(">>> E0301: Fix solve fail. t =       10.0"), std::string::npos);
    }
}

TEST(EnginePipeline, BaselineFlagsNeedEnoughCarriers)
{
    struct Case {
        int systems, c1, c12;
        bool lb;
        bool longBaseline, l1Only;
    };
    // Flags before each case: long baseline set, L1-only clear.
    const Case cases[] = {
        {2, 6, 6, false, false, false},  // dual frequency: the decision counts
        {2, 6, 6, true, true, false},
        {2, 6, 5, true, false, true},    // too few dual: L1 only
        {2, 5, 5, false, true, false},   // too few satellites: both kept
    };
    for (const Case& c : cases) {
        ktest::EngineFixture f;
        const int32_t seed[7] = {2, 9, 9, 0, 9, 9, 0};
        f.engine->SetSystemStats(seed);
        f.engine->UpdateBaselineFlags(true);
        const int32_t stats[7] = {c.systems, 0, 0, 0, c.c1, c.c12, 0};
        f.engine->SetSystemStats(stats);
        f.engine->UpdateBaselineFlags(c.lb);
        EXPECT_EQ(f.engine->IsLongBaseline(), c.longBaseline) << c.c1 << " " << c.c12;
        EXPECT_EQ(f.engine->IsL1Only(), c.l1Only);
    }
}

// An epoch at t = 1000 s with GPS satellites 1..count, a code position
// 5 m from the base.
tag_StepModel EpochOf(int count)
{
    tag_StepModel step{};
    step.epochTimeS = 1000.0;
    step.stepCountA = 1;
    step.stepSigmaM = 1.0;
    step.roverApproxPosM[0] = kBase.x + 3.0;
    step.roverApproxPosM[1] = kBase.y + 4.0;
    step.roverApproxPosM[2] = kBase.z;
    step.satCount = count;
    for (int i = 0; i < count; ++i)
        step.satIndex[i] = static_cast<uint8_t>(i + 1);
    return step;
}

TEST(EnginePipeline, FourSatellitesEndTheEpochBeforeTheResult)
{
    PipelineContext p;
    p.model.SetBaseReference(kBase.x, kBase.y, kBase.z);
    tag_StepModel step = EpochOf(5);
    step.satIndex[3] = 0;  // four satellites left
    tag_RtkResult r{};
    p.engine.ProcessEpoch(0, step, r);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.solutionType, 0);
    EXPECT_TRUE(p.model.BaseMoved());  // the end-of-epoch clear did not run
    // The new base reset the stream before the screening; nothing after.
    EXPECT_EQ(p.Log(), "t =      0.0, Solve stream reset! Error =   0\n");
}

TEST(EnginePipeline, SatellitesWithoutBaseObservationsEndTheEpoch)
{
    // The rover's satellites have no base observations to difference
    // with: the screening drops them all and nothing is solved, so a
    // known base alone does not start the filter on code positions.
    PipelineContext p;
    p.model.SetBaseReference(kBase.x, kBase.y, kBase.z);
    tag_StepModel step = EpochOf(6);
    for (uint8_t& status : step.systemStatus)
        status = 4;
    tag_RtkResult r{};
    p.engine.ProcessEpoch(0, step, r);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.solutionType, 0);
    EXPECT_FALSE(p.engine.IsEpochDone());
    EXPECT_TRUE(p.engine.PdopGatePassed());
    // The correction states were taken: none is left at "present".
    for (uint8_t status : step.systemStatus)
        EXPECT_NE(status, 4);
}

}  // namespace
