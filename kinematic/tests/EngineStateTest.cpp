// The engines' and their neighbours' state after a context reset, the
// satellite-state slots and the commands that reach them.
#include "RtkContext.h"
#include "RtkHandle.h"
#include "SolverHandle.h"
#include "engine/CheckSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using ktest::Ctx;
using ktest::NewSolver;
using ktest::Solver;

}  // namespace

TEST(EngineState, ContextResetLeavesEnginesReadyToStart)
{
    Solver s = NewSolver();
    kinra::CRtkContext& ctx = Ctx(s);
    const kinra::CRtkEngine& a = ctx.EngineA();
    const kinra::CHeadingEngine& b = ctx.EngineB();

    EXPECT_EQ(a.GetContext(), &ctx);
    EXPECT_EQ(b.GetContext(), &ctx);
    EXPECT_EQ(a.GetModeByte(), 0);
    EXPECT_EQ(b.GetModeByte(), 1);
    EXPECT_EQ(a.GetDynamics(), 3);
    EXPECT_EQ(b.GetDynamics(), 2);
    EXPECT_NE(a.GetSatModel(), nullptr);
    EXPECT_EQ(b.GetSatModel(), nullptr);
    EXPECT_EQ(a.GetSatIndexMap(), ctx.GetEphemerisStore().SlotIndexTable());
    EXPECT_EQ(b.GetSatIndexMap(), ctx.GetEphemerisStore().SlotIndexTable());
    for (const kinra::CRtkEngine* e : {static_cast<const kinra::CRtkEngine*>(&a),
                                       static_cast<const kinra::CRtkEngine*>(&b)}) {
        EXPECT_EQ(e->GetSolutionType(), 2);
        EXPECT_DOUBLE_EQ(e->GetPdop(), 99.9);
        EXPECT_EQ(e->GetDataAgeMs(), 3600000);
        EXPECT_EQ(e->GetIcheck(), 5);
        EXPECT_EQ(e->GetSavedFixType(), -1);
        EXPECT_DOUBLE_EQ(e->GetFixStartTime(), -1.0);
        EXPECT_DOUBLE_EQ(e->GetWideFixStartTime(), -1.0);
        EXPECT_DOUBLE_EQ(e->GetLastCodeRms(), 99.0);
        EXPECT_DOUBLE_EQ(e->GetStepValue(0), 999.999);
        EXPECT_EQ(e->GetDynamicElevationMaskDeg(), 10);
        EXPECT_EQ(e->GetRowOfSat(1), 255);
        EXPECT_EQ(e->GetRowOfSat(203), 255);
        EXPECT_EQ(e->CountDDSats(), 0);
        for (int i = 0; i < kinra::CRtkEngine::kEventLists; ++i) {
            EXPECT_EQ(e->GetEventList(i).count, 0);
            EXPECT_EQ(e->GetEventList(i).code[0], 0xFF);
            EXPECT_EQ(e->GetEventList(i).code[39], 0xFF);
        }
        // Builders in storage order 0, 1, 2, 4, 3, each without a reference.
        const int systems[] = {0, 1, 2, 4, 3};
        for (int i = 0; i < kinra::CRtkEngine::kBuilders; ++i) {
            EXPECT_EQ(e->GetBuilder(i).GetSystem(), systems[i]);
            EXPECT_EQ(e->GetBuilder(i).GetRefIndex(), -1);
        }
    }
    EXPECT_EQ(a.GetMeteoModel(), 2);
    EXPECT_DOUBLE_EQ(a.GetTemperatureC(), 18.0);
    EXPECT_DOUBLE_EQ(a.GetPressureHpa(), 1013.25);
    EXPECT_DOUBLE_EQ(a.GetHumidityPct(), 50.0);
    EXPECT_EQ(b.GetSetupCode(), 1);
    EXPECT_EQ(b.GetElevationRangeDeg(), 30);
    EXPECT_EQ(b.GetSeededCount(0), 0);
    EXPECT_EQ(b.GetSeededCount(5), 0);
}

TEST(EngineState, NeighboursOfTheEnginesAfterReset)
{
    Solver s = NewSolver();
    kinra::CRtkContext& ctx = Ctx(s);

    const kinra::EphemerisStore& store = ctx.GetEphemerisStore();
    EXPECT_TRUE(store.IonoValid());
    EXPECT_TRUE(store.RateFresh());
    EXPECT_DOUBLE_EQ(store.IonoCoefficients()[0], 1.1176e-8);
    EXPECT_DOUBLE_EQ(store.IonoCoefficients()[7], -131070.0);
    for (int index : {0, 1, 141, 203}) {
        EXPECT_EQ(store.SlotOf(index), -1) << index;
        EXPECT_EQ(store.SeenCount(index), 30) << index;
    }
    EXPECT_EQ(store.SlotOf(204), -1);
    EXPECT_EQ(ctx.PosCache().Store(), &store);

    const kinra::CBridgeSolver& bridge = ctx.Bridge();
    EXPECT_EQ(bridge.GetContext(), &ctx);
    EXPECT_EQ(bridge.SlotA().id, 1);
    EXPECT_EQ(bridge.SlotB().id, 2);
    EXPECT_EQ(bridge.SlotD().id, 3);
    EXPECT_EQ(bridge.GetFlag(4), 1);
    EXPECT_EQ(bridge.GetFlag(5), 1);
    EXPECT_EQ(bridge.GetFlag(0), 0);
    EXPECT_EQ(bridge.GetState(), 0);

    kinra::CStepFilterA& stepA = ctx.StepFilterA();
    EXPECT_EQ(stepA.GetStepModelMode(), 3);
    EXPECT_EQ(stepA.Step().GetContext(), &ctx);
    EXPECT_EQ(stepA.Step().GetEpochRecord(), &ctx.EpochRecord());
    EXPECT_EQ(ctx.StepFilterB().Step().GetEpochRecord(), &ctx.EpochRecord());
    EXPECT_TRUE(stepA.Step().RestartPending());
    EXPECT_DOUBLE_EQ(stepA.Step().ReferenceNoise(), 10.0);
    for (int i = 0; i < kinra::CStepVelocityFilter::kStates; ++i) {
        EXPECT_DOUBLE_EQ(stepA.Velocity().ProcessValue(i), 0.1);
        for (int j = 0; j < kinra::CStepVelocityFilter::kStates; ++j)
            EXPECT_DOUBLE_EQ(stepA.Velocity().Covariance(i, j), i == j ? 1.0 : 0.0);
    }
    EXPECT_EQ(stepA.Step().LogSink().GetMask(), 125);
}

TEST(EngineState, MeteoValuesOutsideTheirRangeFallBackToStandardAir)
{
    struct Case {
        double t, p, h;
        double wantT, wantP, wantH;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {25.0, 1000.0, 60.0, 25.0, 1000.0, 60.0},
        {-49.9, 500.1, 0.1, -49.9, 500.1, 0.1},
        {-50.0, 500.0, 0.0, 18.0, 1013.25, 50.0},
        {100.0, 2000.0, 100.0, 18.0, 1013.25, 50.0},
        {nan, nan, nan, 18.0, 1013.25, 50.0},
    };
    auto engine = std::make_unique<kinra::CRtkEngine>();
    for (const Case& c : cases) {
        engine->SetMeteo(1, c.t, c.p, c.h);
        EXPECT_EQ(engine->GetMeteoModel(), 1);
        EXPECT_DOUBLE_EQ(engine->GetTemperatureC(), c.wantT) << c.t;
        EXPECT_DOUBLE_EQ(engine->GetPressureHpa(), c.wantP) << c.p;
        EXPECT_DOUBLE_EQ(engine->GetHumidityPct(), c.wantH) << c.h;
    }
}

TEST(EngineState, SatelliteSlotsBelongToOneSatelliteAtATime)
{
    auto engine = std::make_unique<kinra::CRtkEngine>();
    engine->Reset(nullptr, 0, nullptr, nullptr);
    int32_t map[kinra::kSatTableSize];
    for (int32_t& slot : map)
        slot = -1;
    map[5] = 3;
    map[7] = 3;
    map[9] = 40;  // not a slot
    engine->SetSatIndexMap(map);

    EXPECT_EQ(engine->SlotOfSat(5), 3);
    EXPECT_EQ(engine->SlotOfSat(0), -1);
    EXPECT_EQ(engine->SlotOfSat(204), -1);
    EXPECT_EQ(engine->SlotOfSat(250), -1);
    EXPECT_EQ(engine->FindSatState(5), nullptr);

    kinra::RtkSatState* five = engine->GetOrCreateSatState(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->satId, 5);
    five->l1AmbValid = 1;
    five->ambL1 = 12.0;
    five->carrier[0] = 1234.5;
    five->l1Removed = 1;
    five->codeResDeci[2] = 17;
    EXPECT_EQ(engine->FindSatState(5), five);
    EXPECT_EQ(engine->GetOrCreateSatState(5), five);
    EXPECT_EQ(five->l1AmbValid, 1);
    EXPECT_EQ(engine->FindSatState(7), nullptr);

    // Satellite 7 takes the slot over: the fix state goes, the observation stays.
    kinra::RtkSatState* seven = engine->GetOrCreateSatState(7);
    ASSERT_EQ(seven, five);
    EXPECT_EQ(seven->satId, 7);
    EXPECT_EQ(seven->l1AmbValid, 0);
    EXPECT_DOUBLE_EQ(seven->ambL1, 0.0);
    EXPECT_DOUBLE_EQ(seven->timed.time, -1.0);
    EXPECT_EQ(seven->l1Removed, 0);
    EXPECT_EQ(seven->codeResDeci[2], 0);
    EXPECT_DOUBLE_EQ(seven->carrier[0], 1234.5);
    EXPECT_EQ(engine->FindSatState(5), nullptr);

    EXPECT_EQ(engine->GetOrCreateSatState(9), nullptr);
    EXPECT_EQ(engine->GetOrCreateSatState(11), nullptr);
    EXPECT_EQ(engine->GetOrCreateSatState(204), nullptr);
    int slot = 0;
    EXPECT_EQ(engine->SlotPointerOf(7, slot), seven);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(engine->SlotPointerOf(300, slot), nullptr);
    EXPECT_EQ(slot, -1);
}

TEST(EngineState, MarkCommandsClearTheFixFlagsOfOneSatellite)
{
    Solver s = NewSolver();
    kinra::CRtkContext& ctx = Ctx(s);
    int32_t map[kinra::kSatTableSize];
    for (int32_t& slot : map)
        slot = -1;
    map[12] = 0;
    ctx.EngineA().SetSatIndexMap(map);
    ctx.EngineB().SetSatIndexMap(map);
    for (kinra::CRtkEngine* e : {static_cast<kinra::CRtkEngine*>(&ctx.EngineA()),
                                 static_cast<kinra::CRtkEngine*>(&ctx.EngineB())}) {
        kinra::RtkSatState* state = e->GetOrCreateSatState(12);
        ASSERT_NE(state, nullptr);
        state->wlAmbValid = state->l1AmbValid = state->ewAmbValid = 1;
    }
    kinra::RtkSendCommand(s.get(), 70, 12);
    const kinra::RtkSatState* a = ctx.EngineA().FindSatState(12);
    const kinra::RtkSatState* b = ctx.EngineB().FindSatState(12);
    EXPECT_EQ(a->wlAmbValid, 0);
    EXPECT_EQ(a->l1AmbValid, 0);
    EXPECT_EQ(a->ewAmbValid, 1);
    EXPECT_EQ(b->wlAmbValid, 1);
    kinra::RtkSendCommand(s.get(), 71, 12);
    EXPECT_EQ(b->wlAmbValid, 0);
    EXPECT_EQ(b->l1AmbValid, 0);
    kinra::RtkSendCommand(s.get(), 70, 250);  // no satellite: nothing happens
    kinra::RtkSendCommand(s.get(), 71, -1);
}

TEST(EngineState, FullRestartCommandKeepsSettingsButRestartsTheSolution)
{
    Solver s = NewSolver();
    kinra::CRtkContext& ctx = Ctx(s);
    kinra::RtkSendCommand(s.get(), 54, 5000);
    kinra::RtkSendCommand(s.get(), 58, 9);
    kinra::RtkSendCommand(s.get(), 7, 1);
    kinra::RtkSendCommand(s.get(), 3, 12);
    ctx.SetApproxPosition(0.0, 1000.0, 2000.0, 3000.0);
    ASSERT_TRUE(ctx.SetSatCorrection(3, 345600.0, 20.0));

    kinra::RtkSendCommand(s.get(), 5, 0);  // partial model reset keeps thresholds
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 54), 5000);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 58), 9);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 7), 0);

    kinra::RtkSendCommand(s.get(), 51, 0);  // full model reset
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 54), 10000);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 58), 50);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 3), 12);
    EXPECT_EQ(kinra::RtkGetSetting(s.get(), 51), 202);
    EXPECT_EQ(ctx.ApproxPosition(0), 1000);  // position kept, corrections cleared
    double corr = 1.0;
    EXPECT_FALSE(ctx.GetSatCorrection(345610, 3, corr));
    EXPECT_TRUE(ctx.StepFilterA().Step().RestartPending());
}

TEST(EngineState, CheckSolverStartsEmptyWithoutSystemClocks)
{
    auto solver = std::make_unique<kinra::CCheckSolver>();
    EXPECT_EQ(solver->GetObsCount(), 0);
    EXPECT_EQ(solver->GetUnknowns(), 0);
    EXPECT_EQ(solver->GetMinExtra(), 1);
    EXPECT_DOUBLE_EQ(solver->GetVariance(), 0.0);
    for (int system = 0; system < kinra::CCheckSolver::kSystems; ++system)
        EXPECT_EQ(solver->GetClockIndex(system), -1);
    solver->Reset(4, 1, 333333.99, 0.03, 0.002, 0.005, 0.03);
    EXPECT_EQ(solver->GetUnknowns(), 4);
    EXPECT_EQ(solver->GetClockIndex(5), -1);
}
