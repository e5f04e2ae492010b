// The heading engine's per-system offsets (seeded once, running mean with
// a floor on the weight, shifted by receiver clock jumps), its base-move
// test and the exceed gate of a new fix.
#include "RtkContext.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

namespace {

using ktest::Ctx;
using ktest::NewSolver;
using ktest::Solver;

// A seed fills only systems that have none yet, and a value as good as zero does not count as a
// seed. The first call leaves systems 1 (0.0) and 3 (1e-21) open, so the second call fills just
// those with 0.75 and 0.5, and its 9.0 values are ignored.
TEST(HeadingOffsets, SeededOnceUntilCleared)
{
    Solver s = NewSolver();
    kinra::CHeadingEngine& e = Ctx(s).EngineB();
    const double first[5] = {0.25, 0.0, -1.5, 1e-21, 2.0};
    e.SeedOffsets(first);
    const double second[5] = {9.0, 0.75, 9.0, 0.5, 9.0};
    e.SeedOffsets(second);
    const double expected[5] = {0.25, 0.75, -1.5, 0.5, 2.0};
    for (int sys = 0; sys < 5; ++sys) {
        EXPECT_EQ(e.GetSeededCount(sys), 1) << sys;
        EXPECT_DOUBLE_EQ(e.GetSeededOffset(sys), expected[sys]) << sys;
    }
    e.ClearSystemOffsets();
    EXPECT_EQ(e.GetSeededCount(0), 0);
}

TEST(HeadingOffsets, RunningMeanKeepsItsWeightFloorAndRestartsOnJumps)
{
    Solver s = NewSolver();
    kinra::CHeadingEngine& e = Ctx(s).EngineB();
    double v[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    // Brings the count to 999, so that the next value is the 1000th and weighs 1/1000.
    for (int i = 0; i < 999; ++i)
        e.AverageOffsets(v);
    ASSERT_EQ(e.GetAveragedCount(0), 999);
    ASSERT_NEAR(e.GetAveragedOffset(0), 1.0, 1e-12);

    // 0.29 from the mean is still averaged in: 1.0 + 0.29/1000 = 1.00029.
    v[0] = 1.29;
    e.AverageOffsets(v);
    EXPECT_EQ(e.GetAveragedCount(0), 1000);
    EXPECT_NEAR(e.GetAveragedOffset(0), 1.00029, 1e-12);

    // Now 1.31 - 1.00029 = 0.30971, which is too far from the mean, so the average restarts from
    // the new value with a count of 1.
    v[0] = 1.31;
    e.AverageOffsets(v);
    EXPECT_EQ(e.GetAveragedCount(0), 1);
    EXPECT_DOUBLE_EQ(e.GetAveragedOffset(0), 1.31);

    // Early values weigh 1/(count + 1).
    const double a[5] = {0.0, 0.1, 0.0, 0.0, 0.0}, b[5] = {0.0, 0.2, 0.0, 0.0, 0.0};
    e.AverageOffsets(a);
    e.AverageOffsets(b);
    // The count is 2 although system 1 was passed 0.0 in every earlier call: zeros are not
    // averaged. The mean is 0.1 + (0.2 - 0.1)/2 = 0.15.
    EXPECT_EQ(e.GetAveragedCount(1), 2);
    EXPECT_NEAR(e.GetAveragedOffset(1), 0.15, 1e-15);
}

// A running mean would give 0.45 with a count of 2. The step of 0.1 is well inside what system 0
// averages in above, so the replacement is not a jump restart.
TEST(HeadingOffsets, GlonassValueAlwaysReplaces)
{
    Solver s = NewSolver();
    kinra::CHeadingEngine& e = Ctx(s).EngineB();
    double v[5] = {0.0, 0.0, 0.0, 0.0, 0.4};
    e.AverageOffsets(v);
    v[4] = 0.5;
    e.AverageOffsets(v);
    EXPECT_EQ(e.GetAveragedCount(4), 1);
    EXPECT_DOUBLE_EQ(e.GetAveragedOffset(4), 0.5);
}

TEST(HeadingOffsets, ClockJumpShiftsOnlyActiveOffsets)
{
    Solver s = NewSolver();
    kinra::CHeadingEngine& e = Ctx(s).EngineB();
    const double seed[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    const double avg[5] = {0.0, 0.0, 2.0, 0.0, 0.0};
    e.SeedOffsets(seed);
    e.AverageOffsets(avg);
    // A counter going from 255 to 1 is a jump of +2 units.
    e.ApplyClockJump(static_cast<int8_t>(static_cast<uint8_t>(1) - static_cast<uint8_t>(255)));
    // 1 - 255 is -254, which becomes +2 as a signed byte, so a wrapped counter still gives the
    // short way round. Two units move an offset by 23.98339664, one by 11.99169832. Offsets that
    // were never set stay exactly zero.
    EXPECT_NEAR(e.GetSeededOffset(0), 1.0 + 23.98339664, 1e-8);
    EXPECT_NEAR(e.GetAveragedOffset(2), 2.0 + 23.98339664, 1e-8);
    EXPECT_DOUBLE_EQ(e.GetSeededOffset(2), 0.0);
    EXPECT_DOUBLE_EQ(e.GetAveragedOffset(0), 0.0);
    e.ApplyClockJump(-2);
    EXPECT_NEAR(e.GetSeededOffset(0), 1.0, 1e-9);
}

TEST(HeadingBase, MovesOnlyBeyondOneMillimetre)
{
    Solver s = NewSolver();
    const kinra::CHeadingEngine& e = Ctx(s).EngineB();
    // A fresh engine's base compares as the origin. Exactly one millimetre still counts as
    // unmoved, and the sign of the move does not matter.
    EXPECT_FALSE(e.BaseMoved(0.001, 0.0, 0.0));
    EXPECT_TRUE(e.BaseMoved(0.0011, 0.0, 0.0));
    EXPECT_TRUE(e.BaseMoved(0.0, 0.0, -0.0011));
}

TEST(HeadingExceedGate, CodesByPreviousType)
{
    Solver s = NewSolver();
    const kinra::CHeadingEngine& e = Ctx(s).EngineB();
    ASSERT_NE(e.GetSolutionType(), 4);
    struct Case {
        int previousType;
        double shift, rdop, ratio;
        int otherCount;
        double shiftLimit;
        int code;
    };
    // Code 0 means that no limit was exceeded, and a value equal to its limit passes. Previous
    // types 2 and 4 use the shiftLimit given, while type 3 is held to 0.3 even when shiftLimit is
    // 3.0. Type 5 has separate codes for ratio (-5), rdop (-3) and shift (-6).
    const Case cases[] = {
        {2, 1.1, 1.0, 9.0, 1, 1.0, -7}, {2, 1.0, 1.0, 9.0, 1, 1.0, 0},  {2, 2.9, 1.0, 9.0, 1, 3.0, 0},
        {3, 0.31, 1.0, 9.0, 1, 3.0, -1}, {3, 0.3, 1.0, 9.0, 1, 3.0, 0},
        {5, 0.1, 10.0, 2.5, 0, 1.0, -5},  // ratio 2.5 without another kind: printed 05
        {5, 0.1, 31.0, 9.0, 1, 1.0, -3}, {5, 1.5, 10.0, 9.0, 1, 1.0, -6}, {5, 0.1, 10.0, 3.0, 0, 1.0, 0},
        {4, 1.5, 1.0, 9.0, 1, 1.0, -7},
    };
    for (const Case& c : cases) {
        kinra::AmbSearchResult r;
        r.scaledShift = c.shift;
        r.rdop = c.rdop;
        r.ratio = c.ratio;
        r.otherCount = c.otherCount;
        EXPECT_EQ(e.JudgeShift(r, c.previousType, c.shiftLimit), c.code)
            << "previous " << c.previousType << " shift " << c.shift;
    }
}

}  // namespace
