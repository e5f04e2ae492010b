// The handle operations that the exported class does not call: the bridge
// base-block export, the step entry of an epoch record, the base-position
// check, the message 961 entry and the store's satellite list.
#include "RtkContext.h"
#include "RtkHandle.h"
#include "RtkStepHandle.h"
#include "engine/RtkEngine.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class HandleOps : public ::testing::Test {
protected:
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
};

TEST_F(HandleOps, BridgeQueryExportsTheBaseSlot)
{
    std::vector<uint8_t> out(4096, 0xEE);
    // Nothing in slot B: nothing written.
    EXPECT_EQ(kinra::RtkBridgeQuery(solver.get(), 10000, out.data(), 4096), 0);
    EXPECT_EQ(out[0], 0xEE);

    // A base block with one fixed satellite taken in, then sent on.
    std::vector<uint8_t> block(4096, 0);
    const int32_t timeMs = 20000;
    std::memcpy(block.data() + 4, &timeMs, 4);
    block[56] = 7;      // satellite
    block[57] = 0x05;   // valid F2, fixed WL
    const int32_t l1 = 12;
    std::memcpy(block.data() + 56 + 16, &l1, 4);
    const double carrier = 1.5e7;
    std::memcpy(block.data() + 56 + 28, &carrier, 8);
    kinra::RtkAddBridgeBlock(solver.get(), block.data(), 4096);
    ASSERT_EQ(ctx.Bridge().SlotB().count, 1);

    EXPECT_EQ(kinra::RtkBridgeQuery(solver.get(), 12000, out.data(), 4096), 0);
    EXPECT_EQ(kinra::RtkBridgeQuery(solver.get(), 20000, out.data(), 4094), 0);
    ASSERT_EQ(kinra::RtkBridgeQuery(solver.get(), 20000, out.data(), 4096), 3736);
    EXPECT_EQ(out[56], 7);
    for (int i = 56 + 92; i < 3736; ++i)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[3736], 0xEE);
}

TEST_F(HandleOps, StepFromEpochDropsExcludedSatellites)
{
    tag_RtkEpoch_V3 epoch;
    std::memset(&epoch, 0, sizeof epoch);
    epoch.msgId = 919;
    epoch.satCount = 4;
    const uint8_t sats[4] = {3, 5, 71, 0};
    std::memcpy(epoch.satId, sats, 4);
    kinra::RtkToggleSatExclusion(solver.get(), 5);
    kinra::RtkToggleSatExclusion(solver.get(), 71);
    kinra::RtkToggleSatExclusion(solver.get(), 71);   // toggled back
    tag_StepModel* step = ctx.StepHandle();
    step->epochTimeS = 123.0;
    char log[4096] = {};
    EXPECT_EQ(kinra::RtkStepFromEpoch(solver.get(), &epoch, step, log, sizeof log), 0);
    EXPECT_EQ(epoch.satId[0], 3);
    EXPECT_EQ(epoch.satId[1], 0);
    EXPECT_EQ(epoch.satId[2], 71);
    // Step filter A ran: the step record was cleared for the epoch and the
    // store's slot map opened the log.
    EXPECT_EQ(step->epochTimeS, 0.0);
    EXPECT_NE(std::string(log).size(), 0u);
    EXPECT_EQ(kinra::RtkStepFromEpoch(solver.get(), nullptr, step, log, sizeof log), 0);
}

TEST_F(HandleOps, CheckBasePositionReportsAMovedBase)
{
    tag_RtkEpoch_V3 epoch;
    std::memset(&epoch, 0, sizeof epoch);
    epoch.msgId = 918;
    epoch.satCount = 8;
    epoch.timeOfWeekS = 1000.0;
    epoch.basePosM[0] = 4157177.0;
    epoch.basePosM[1] = 671230.0;
    epoch.basePosM[2] = 4774767.0;
    char log[4096] = {};
    kinra::RtkCheckBasePosition(solver.get(), &epoch, log, sizeof log);   // the first base position
    epoch.timeOfWeekS = 1001.0;
    log[0] = 0;
    EXPECT_EQ(kinra::RtkCheckBasePosition(solver.get(), &epoch, log, sizeof log), 0) << log;
    EXPECT_EQ(std::string(log).find("Base position was modified!"), std::string::npos) << log;
    epoch.timeOfWeekS = 1002.0;
    epoch.basePosM[0] += 25.0;
    log[0] = 0;
    const int moved = kinra::RtkCheckBasePosition(solver.get(), &epoch, log, sizeof log);
    EXPECT_EQ(moved, 1) << log;
    EXPECT_NE(std::string(log).find("Base position was modified!\n"), std::string::npos) << log;
    EXPECT_EQ(kinra::RtkCheckBasePosition(solver.get(), nullptr, log, sizeof log), 0);
}

TEST_F(HandleOps, EphemerisOpAndStoreList)
{
    kinra::EphemerisStore& store = ctx.GetEphemerisStore();
    // Without a slot for the satellite nothing is stored.
    kinra::RtkEphemerisOp(solver.get(), 9, 9, 0x81, 1, 2, 3, 4, 5, 6, 7, 8);
    for (int slot = 0; slot < 40; ++slot)
        EXPECT_EQ(store.SlotSat961(slot), 0);

    store.ClearList();
    for (int sat : {12, 7, 12, 88})
        store.AddToList(sat);
    uint8_t buf[8] = {};
    EXPECT_EQ(kinra::RtkCopyStoreBytes(solver.get(), 8, buf), 3);
    EXPECT_EQ(buf[0], 12);
    EXPECT_EQ(buf[2], 88);
    uint8_t two[2] = {};
    EXPECT_EQ(kinra::RtkCopyStoreBytes(solver.get(), 2, two), 2);
    EXPECT_EQ(kinra::RtkCopyStoreBytes(solver.get(), 0, two), 0);
}

TEST_F(HandleOps, CodeRoadTakesItsTimeReference)
{
    struct Case {
        double t;
        double offset;
        double reference;
    };
    for (const Case& c : {Case{1000.0, 0.25, 999.75}, Case{0.1, 0.5, 604799.6}, Case{50.0, -2.0, 52.0}}) {
        tag_StepModel* step = ctx.StepHandle();
        std::memset(step, 0, sizeof *step);
        step->systemStatus[0] = 1;   // code only: the code road
        step->systemStatus[1] = 1;
        step->systemStatus[3] = 1;
        step->epochTimeS = c.t;
        step->codeTimeOffsetS = c.offset;
        char log[4096] = {};
        EXPECT_EQ(kinra::RtkAddStep(solver.get(), step, ctx.ResultHandle(), log, sizeof log), 0);
        EXPECT_NEAR(ctx.EngineA().GetCodeRoadTimeRef(), c.reference, 1e-9) << c.t;
        EXPECT_EQ(ctx.EngineA().GetEpochTime(), c.t);
    }
}

}  // namespace
