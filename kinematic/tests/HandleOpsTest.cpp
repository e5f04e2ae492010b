// The handle operations that the exported class does not call: the bridge
// base-block export, the step entry of an epoch record, the base-position
// check, the message 961 entry and the store's satellite list.
#include "RtkContext.h"
#include "RtkHandle.h"
#include "RtkStepHandle.h"
#include "engine/RtkEngine.h"
#include "engine/RtkKalman.h"
#include "engine/SystemDDBuilder.h"
#include "intake/EphemerisSlot.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets a new fixture and with it a new solver, so exclusions, stored ephemerides and
// base positions do not carry over. The context reference is declared after the solver because
// members are initialised in declaration order and it is taken from the solver.
class HandleOps : public ::testing::Test {
protected:
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
};

TEST_F(HandleOps, BridgeQueryExportsTheBaseSlot)
{
    // The fill value 0xEE makes any byte written by the export visible, both here and past its
    // end.
    std::vector<uint8_t> out(4096, 0xEE);
    // Nothing in slot B: nothing written.
    EXPECT_EQ(kinra::RtkBridgeQuery(solver.get(), 10000, out.data(), 4096), 0);
    EXPECT_EQ(out[0], 0xEE);

    // A base block with one fixed satellite taken in, then sent on.
    std::vector<uint8_t> block(4096, 0);
    // Fields are copied by byte offset: the time at 4, the first satellite record at 56. The
    // carrier lands at 56 + 28 = 84, not a multiple of 8, so memcpy is used instead of a double
    // pointer.
    const int32_t timeMs = 20000;
    std::memcpy(block.data() + 4, &timeMs, 4);
    block[56] = 7;      // satellite
    block[57] = 0x05;   // valid F2, fixed WL
    const int32_t l1 = 12;
    std::memcpy(block.data() + 56 + 16, &l1, 4);
    const double carrier = 1.5e7;
    std::memcpy(block.data() + 56 + 28, &carrier, 8);
    kinra::RtkAddBridgeBlock(solver.get(), block.data(), 4096);
    // The zero-filled records after the first carry no satellite and are not counted.
    ASSERT_EQ(ctx.Bridge().SlotB().count, 1);

    // The stored block is for 20000 ms, so a query for 12000 ms exports nothing. The next call has
    // the right time but a buffer of 4094 bytes, which is refused although the block takes only
    // 3736.
    EXPECT_EQ(kinra::RtkBridgeQuery(solver.get(), 12000, out.data(), 4096), 0);
    EXPECT_EQ(kinra::RtkBridgeQuery(solver.get(), 20000, out.data(), 4094), 0);
    ASSERT_EQ(kinra::RtkBridgeQuery(solver.get(), 20000, out.data(), 4096), 3736);
    EXPECT_EQ(out[56], 7);
    // One satellite record takes 92 bytes, and 56 + 40 * 92 = 3736 is the whole block. Everything
    // after the first record must be written as zero, and the byte at 3736 must keep its fill.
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
    // Each call flips the exclusion: 5 is flipped once and stays out, 71 is flipped twice and is
    // back in.
    kinra::RtkToggleSatExclusion(solver.get(), 5);
    kinra::RtkToggleSatExclusion(solver.get(), 71);
    kinra::RtkToggleSatExclusion(solver.get(), 71);   // toggled back
    tag_StepModel* step = ctx.StepHandle();
    // A nonzero time that must be gone after the call, as proof that the step record was cleared.
    step->epochTimeS = 123.0;
    char log[4096] = {};
    EXPECT_EQ(kinra::RtkStepFromEpoch(solver.get(), &epoch, step, log, sizeof log), 0);
    // An excluded satellite has its id zeroed in the caller's epoch record. The list is not closed
    // up, so 71 keeps index 2.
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
    // Same position one second later: the check compares with the position stored by the first
    // call and must stay silent.
    epoch.timeOfWeekS = 1001.0;
    // Emptying the string first makes the search below see only the text of this call.
    log[0] = 0;
    EXPECT_EQ(kinra::RtkCheckBasePosition(solver.get(), &epoch, log, sizeof log), 0) << log;
    EXPECT_EQ(std::string(log).find("Base position was modified!"), std::string::npos) << log;
    epoch.timeOfWeekS = 1002.0;
    // A shift of 25 m in one coordinate is enough to return 1 and write the message.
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
    // The second 12 is not added again, so the list is 12, 7, 88 in order of arrival and the copy
    // returns 3.
    for (int sat : {12, 7, 12, 88})
        store.AddToList(sat);
    uint8_t buf[8] = {};
    EXPECT_EQ(kinra::RtkCopyStoreBytes(solver.get(), 8, buf), 3);
    EXPECT_EQ(buf[0], 12);
    EXPECT_EQ(buf[2], 88);
    uint8_t two[2] = {};
    // The return value is the number of bytes copied, limited by the room given: 2 of the 3
    // entries here, 0 for no room.
    EXPECT_EQ(kinra::RtkCopyStoreBytes(solver.get(), 2, two), 2);
    EXPECT_EQ(kinra::RtkCopyStoreBytes(solver.get(), 0, two), 0);
}

TEST_F(HandleOps, CodeRoadTakesItsTimeReference)
{
    struct Case {
        double t;
        double offset;
        // Epoch time minus code time offset, wrapped into the week: 0.1 - 0.5 = -0.4 becomes
        // 604799.6, and 50 - (-2) = 52.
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
        // The offset goes into the time reference only; the engine's epoch time stays as given.
        EXPECT_EQ(ctx.EngineA().GetEpochTime(), c.t);
    }
}

// Engine and store operations reached through the context.
TEST_F(HandleOps, KalmanVelocityAccelerationAndTroposphere)
{
    // Buffer handed to each filter in turn. It is created outside the loop so that it outlives all
    // of them.
    std::unique_ptr<double[]> cov(new double[kinra::CRtkKalman::kScratchSide * kinra::CRtkKalman::kScratchSide]);
    struct Case {
        // Number of kinematic states: 3 for position, 6 with velocity, 9 with acceleration. A part
        // the filter does not carry is read as 0.
        int kin;
        bool velocity;
        bool acceleration;
    };
    for (const Case& c : {Case{3, false, false}, Case{6, true, false}, Case{9, true, true}}) {
        kinra::CRtkKalman kf(cov.get());
        kf.Init(c.kin, 1000, 10.0, 10.0, 1.1, 10.0, 10.0, 10.0, 1.0, 0.001);
        // State i holds 1 + i, so each value tells its index: velocity x is state 3 (4.0),
        // velocity z state 5 (6.0), acceleration y state 7 (8.0).
        for (int i = 0; i < kf.GetStateCount(); ++i)
            kf.GetStates()[i] = 1.0 + i;
        EXPECT_EQ(kf.GetVelocity().x, c.velocity ? 4.0 : 0.0) << c.kin;
        EXPECT_EQ(kf.GetVelocity().z, c.velocity ? 6.0 : 0.0) << c.kin;
        EXPECT_EQ(kf.GetAcceleration().y, c.acceleration ? 8.0 : 0.0) << c.kin;

        // Without a troposphere state: 0 reported, the state created after
        // the kinematic states for the next call.
        const int before = kf.GetStateCount();
        // Nonzero start values show that the call really writes the zeros.
        double value = 9.0;
        double variance = 9.0;
        EXPECT_EQ(kf.GetTropo(100.0, &value, &variance), 1);
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(variance, 0.0);
        EXPECT_EQ(kf.GetTropoIndex(), c.kin);
        EXPECT_EQ(kf.GetStateCount(), before + 1);
        // Only one troposphere state can exist; a second request gives -1.
        EXPECT_EQ(kf.AddTropoState(101.0), -1);
        kf.GetStates()[c.kin] = 0.12;
        EXPECT_EQ(kf.GetTropo(102.0, &value, &variance), 1);
        EXPECT_EQ(value, 0.12);
        EXPECT_EQ(variance, kf.GetCovariance().At(c.kin, c.kin));
    }
}

TEST_F(HandleOps, SatStatesStepVectorAndIonoText)
{
    kinra::CRtkEngine& engine = ctx.EngineA();
    // The clearing works in place, so this reference remains usable and shows the reset values
    // afterwards.
    kinra::RtkSatState& s = engine.SlotAt(7);
    s.inUse = 1;
    s.hasFreq[2] = 1;
    s.snr[1] = 44;
    s.quality = 3;
    s.l1AmbValid = 1;
    engine.ClearAllSatStates();
    EXPECT_EQ(s.inUse, 0);
    EXPECT_EQ(s.hasFreq[2], 0);
    EXPECT_EQ(s.snr[1], 0);
    EXPECT_EQ(s.quality, 0);
    EXPECT_EQ(s.l1AmbValid, 0);

    const double a[4] = {5, 6, 7, 8};
    const double b[4] = {1, 1, 2, 10};
    double out[4];
    kinra::CRtkEngine::Difference4(out, a, b);
    EXPECT_EQ(out[3], -2.0);
    engine.SetStepVector(kinra::Vec3{1.0, -2.0, 3.0});
    EXPECT_EQ(engine.GetStepVector().y, -2.0);

    // The text is cut to the room given and always terminated.
    char text[64];
    // Three values of width 6 with three decimals make 31 characters, the terminator not counted.
    EXPECT_EQ(kinra::CRtkEngine::AppendIonoValues(text, sizeof text, 1.5, -0.25, 12.0), 31);
    EXPECT_STREQ(text, ", $IaIs:  1.500, -0.250, 12.000");
    char small[12];
    std::memset(small, 'x', sizeof small);
    // Returns the characters actually stored, 11 plus the terminator in 12 bytes, and not the full
    // length of 31 as snprintf would.
    EXPECT_EQ(kinra::CRtkEngine::AppendIonoValues(small, sizeof small, 1.5, -0.25, 12.0), 11);
    EXPECT_STREQ(small, ", $IaIs:  1");
    EXPECT_EQ(kinra::CRtkEngine::AppendIonoValues(nullptr, 10, 1, 2, 3), 0);
}

TEST_F(HandleOps, RowsCountedOverTheBuilders)
{
    kinra::CRtkEngine& engine = ctx.EngineA();
    for (int system = 0; system < 5; ++system) {
        kinra::CSystemDDBuilder* b = engine.BuilderOfSystem(system);
        ASSERT_NE(b, nullptr);
        // Each of the five builders gets one row in tables 0, 3 and 8 and two in table 2.
        for (int table : {0, 2, 2, 3, 8})
            b->IncrementRowCount(table);
    }
    struct Case {
        int kind;
        int rows;
    };
    // Summed over five builders, kind 2 gives 5 * 1 = 5 and kind 5 gives 5 * 2 = 10. Kinds 14 and
    // 4 come to 4, one less than one row from every builder.
    for (const Case& c : {Case{2, 5}, Case{5, 10}, Case{6, 5}, Case{3, 0}, Case{14, 4}, Case{4, 4}, Case{7, 0}})
        EXPECT_EQ(engine.CountRows(c.kind), c.rows) << c.kind;
}

TEST_F(HandleOps, EphemerisSlotValidity)
{
    kinra::EphemerisSlot slot;
    slot.used = 1;
    slot.satId = 12;
    slot.refTime = 3600;
    struct Case {
        int index;
        double t;
        bool valid;
    };
    // The age must stay below 10800 s on either side. The third time is 597601 s, late in the
    // week; across the week change it is only 10799 s before the reference time, so it is valid.
    for (const Case& c : {Case{12, 3600.0 + 10799.0, true}, Case{12, 3600.0 + 10800.0, false},
                          Case{12, 3600.0 - 10799.0 + 604800.0, true}}) {
        EXPECT_EQ(slot.IsValidAt(c.index, c.t), c.valid) << c.t;
    }
    // Asked for another satellite: not valid, and the slot is cleared.
    EXPECT_FALSE(slot.IsValidAt(13, 3600.0));
    // Asking with the wrong index changes the slot, so this check comes last: satellite 12 is no
    // longer in it.
    EXPECT_EQ(slot.satId, 0);
    EXPECT_EQ(slot.used, 0);
}

}  // namespace
