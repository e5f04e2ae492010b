// AddOneStep's epoch entry and the message-driven step entry: the step
// kind, what the result record takes from the step record, the ephemeris
// protection counters and the step record's caller word.
#include "EpochEntry.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

// Each row of the step-kind table pairs the status bytes and the too-old mark going in with the
// kind and the bytes expected back, because the call under test may rewrite the step record as
// well as return a value.
struct KindCase {
    uint8_t status[4];   // GPS, BDS, GLONASS, Galileo
    bool tooOld;
    int kind;
    uint8_t after[4];
};

// GoogleTest finds this overload through the namespace of KindCase, so the two must stay together.
// The casts matter because a uint8_t would be streamed as a character, not a number.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << int(c.status[0]) << int(c.status[1]) << int(c.status[2]) << int(c.status[3]) << (c.tooOld ? " old" : "");
}

class StepKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(StepKind, FollowsTheSystemStatusBytes)
{
    const KindCase& c = GetParam();
    tag_StepModel step;
    std::memset(&step, 0, sizeof step);
    // The bytes are copied because ChooseStepKind changes them in place and the parameter is
    // const.
    std::memcpy(step.systemStatus, c.status, 4);
    EXPECT_EQ(kinra::ChooseStepKind(step, c.tooOld), c.kind);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(step.systemStatus[k], c.after[k]) << "byte " << k;
}

// The last two rows share their input: GLONASS at 4 gives kind 1 either way, but only a too-old
// base turns that byte into 1. A zero for GLONASS, as in the first row, does not force kind 0,
// while a zero for GPS does.
INSTANTIATE_TEST_SUITE_P(
    Table, StepKind,
    ::testing::Values(KindCase{{4, 1, 0, 1}, false, 4, {4, 1, 0, 1}},   // base corrections: RTK
                      KindCase{{4, 1, 0, 1}, true, 1, {1, 1, 0, 1}},    // too old: code, bytes rewritten
                      KindCase{{1, 1, 3, 1}, false, 3, {1, 1, 3, 1}},   // GLONASS counts for kind 3
                      KindCase{{2, 2, 2, 2}, false, 0, {2, 2, 2, 2}},
                      KindCase{{0, 4, 4, 4}, false, 0, {0, 4, 4, 4}},   // a silent system wins
                      KindCase{{1, 1, 4, 1}, true, 1, {1, 1, 1, 1}},    // GLONASS downgraded too
                      KindCase{{1, 1, 4, 1}, false, 1, {1, 1, 4, 1}}));

// Lists satellites 5 and 12 only, so 7 can serve as the unlisted one. The time is a whole second,
// which leaves room for fractional steps, and each axis differs (1000, 2000, 3000 and -10, -20,
// -30) so that swapped coordinates would show.
tag_StepModel FilledStep()
{
    tag_StepModel step;
    std::memset(&step, 0, sizeof step);
    step.stepCountA = 17;
    step.stepCountB = 9;
    step.epochTimeS = 345600.0;
    for (int k = 0; k < 3; ++k) {
        step.basePosM[k] = 1000.0 * (k + 1);
        step.roverApproxPosM[k] = -10.0 * (k + 1);
    }
    step.satCount = 2;
    step.satIndex[0] = 5;
    step.satIndex[1] = 12;
    return step;
}

TEST(EpochEntry, ResultTakesTheStepHeaderAfterBeingCleared)
{
    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(s);
    tag_StepModel step = FilledStep();
    tag_RtkResult result;
    // A non-zero fill makes a field that was never cleared differ from one set to zero.
    std::memset(&result, 0x5A, sizeof result);
    char log[2048] = {};
    ctx.AddOneStepEntry(&step, &result, log, sizeof log);
    EXPECT_EQ(result.stepCountA, 17);
    EXPECT_EQ(result.stepCountB, 9);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(result.basePosM[k], 1000.0 * (k + 1));
        EXPECT_DOUBLE_EQ(result.roverApproxPosM[k], -10.0 * (k + 1));
    }
    // Everything else is cleared: no solution, no stale satellites.
    EXPECT_EQ(result.flags, 0);
    EXPECT_EQ(result.solutionType, 0);
    // Zero although the step lists satellite 5 first: the step's list is not carried into the
    // result here.
    EXPECT_EQ(result.satIndex[0], 0);
    EXPECT_DOUBLE_EQ(result.positionM[0], 0.0);
}

TEST(EpochEntry, ListedSatellitesStayProtectedAndOthersCountDownOncePerSecond)
{
    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(s);
    kinra::EphemerisStore& store = ctx.GetEphemerisStore();
    const int start = store.SeenCount(7);
    tag_RtkResult result;
    tag_StepModel step = FilledStep();
    ctx.AddOneStepEntry(&step, &result, nullptr, 0);
    EXPECT_EQ(store.SeenCount(5), 30);
    const int afterFirst = store.SeenCount(7);
    // The first call may or may not count down, so the later checks start from the value after it.
    EXPECT_LE(afterFirst, start);

    step.epochTimeS += 0.5;   // the same second: no count-down
    ctx.AddOneStepEntry(&step, &result, nullptr, 0);
    EXPECT_EQ(store.SeenCount(7), afterFirst);
    // At 345600.999 the count must already drop, so the one-second test has to tolerate a
    // millisecond of shortfall.
    step.epochTimeS += 0.499;   // 0.999 s after the last count-down
    ctx.AddOneStepEntry(&step, &result, nullptr, 0);
    EXPECT_EQ(store.SeenCount(7), afterFirst - 1);
    EXPECT_EQ(store.SeenCount(5), 30);
}

// Without a step there is no header to copy, and the result is an input: it must not be cleared,
// and its position goes on to step filter A.
TEST(EpochEntry, NullStepStillSmoothsTheResult)
{
    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(s);
    tag_RtkResult result;
    std::memset(&result, 0, sizeof result);
    result.flags = 16;
    result.solutionType = 5;
    result.timeS = 100.0;
    result.positionM[0] = 6378137.0;
    ctx.AddOneStepEntry(nullptr, &result, nullptr, 0);
    EXPECT_EQ(result.solutionType, 5);   // left as it was
    EXPECT_NEAR(ctx.StepFilterA().GetStepPosition().x, 6378137.0, 1e-6);
    ctx.AddOneStepEntry(nullptr, nullptr, nullptr, 0);   // nothing to fill
}

TEST(EpochEntry, ExportReachesTheEntry)
{
    CKinradll kinra;
    tag_StepModel* step = kinra.QGetStepHandle();
    tag_RtkResult* result = kinra.QGetResultHandle();
    *step = FilledStep();
    kinra.AddOneStep(step, result, nullptr, 0);
    EXPECT_EQ(result->stepCountA, 17);
}

TEST(EpochEntry, MessageStepKeepsTheCallersWord)
{
    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(s);
    tag_StepModel step;
    // Every byte starts non-zero, so the zeros checked below prove clearing, and the caller word
    // differs from the fill so that its survival is distinguishable.
    std::memset(&step, 0x77, sizeof step);
    step.callerWord = 0xCAFEF00Du;
    tag_RtkEpoch_V3 epoch;
    std::memset(&epoch, 0, sizeof epoch);
    epoch.timeOfWeekS = 1000.0;
    ctx.StepFromMessageA(&epoch, &step, nullptr, 0);
    EXPECT_EQ(step.callerWord, 0xCAFEF00Du);
    EXPECT_EQ(step.epochReady, 0);   // cleared, and no satellites: no step
    EXPECT_EQ(step.stepCountA, 0);
    EXPECT_DOUBLE_EQ(step.epochTimeS, 1000.0);

    // A null step record stands for the context's own.
    ctx.StepHandle()->callerWord = 0x1234u;
    ctx.StepFromMessageA(&epoch, nullptr, nullptr, 0);
    EXPECT_EQ(ctx.StepHandle()->callerWord, 0x1234u);
    EXPECT_DOUBLE_EQ(ctx.StepHandle()->epochTimeS, 1000.0);
}

TEST(EpochEntry, MessageStepLogsTheSlotMapAtTheEngineLevel)
{
    ktest::Solver s = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(s);
    tag_RtkEpoch_V3 epoch;
    std::memset(&epoch, 0, sizeof epoch);
    epoch.timeOfWeekS = 10.0;
    tag_StepModel step;
    char log[4096] = {};
    ctx.StepFromMessageA(&epoch, &step, log, sizeof log);
    EXPECT_GT(std::strlen(log), 0u);
    // An empty mask on step filter A's sink must silence the same call that has just logged.
    ctx.StepFilterA().Step().LogSink().SetMask(0);
    // A fresh zeroed buffer, so that text from the first call cannot be mistaken for new output.
    char quiet[4096] = {};
    ctx.StepFromMessageA(&epoch, &step, quiet, sizeof quiet);
    EXPECT_EQ(std::strlen(quiet), 0u);
}

}  // namespace
