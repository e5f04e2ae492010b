// The satellite-history check of a held step: a held solution is dropped
// when the epoch's satellites or signal strength fall well below the
// recent history.
#include "SolverHandle.h"

#include <gtest/gtest.h>

namespace {

class SatHistory : public ::testing::Test {
protected:
    kinra::CStepFilterA& filter() { return ktest::Ctx(solver).StepFilterA(); }
    // Ten epochs one second apart with n satellites of mean strength snr.
    void Fill(int startMs, int n, int snr)
    {
        for (int k = 0; k < 10; ++k)
            filter().CheckSatHistory(startMs + 1000 * k, n, static_cast<double>(n) * snr, 28);
    }
    ktest::Solver solver = ktest::NewSolver();
};

TEST_F(SatHistory, OnlyAHeldStepIsChecked)
{
    Fill(1000, 12, 45);
    filter().Step().SetStepType(5);
    EXPECT_TRUE(filter().CheckSatHistory(20000, 3, 3 * 20.0, 28));
}

TEST_F(SatHistory, HeldStepFollowsStrengthAndCount)
{
    struct Case {
        int n;
        int snr;
        bool ok;
    };
    const Case cases[] = {
        {12, 28, false},   // at the threshold
        {4, 39, true},     // strong signals always pass
        {5, 30, false},    // 7 fewer than the 12 seen, strength 15 below
        {5, 40, true},
        {9, 30, true},     // 3 fewer: within max(n/2, 5)
        {5, 38, true},     // 7 fewer but strength only 7 below
    };
    int t = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " sats, " << c.snr);
        ktest::Solver fresh = ktest::NewSolver();
        kinra::CStepFilterA& f = ktest::Ctx(fresh).StepFilterA();
        for (int k = 0; k < 10; ++k)
            f.CheckSatHistory(t + 1000 * k, 12, 12 * 45.0, 28);
        f.Step().SetStepType(14);
        EXPECT_EQ(f.CheckSatHistory(t + 10000, c.n, static_cast<double>(c.n) * c.snr, 28), c.ok);
    }
}

TEST_F(SatHistory, EntriesCloserThanHalfASecondAreNotRecorded)
{
    Fill(1000, 12, 45);
    filter().Step().SetStepType(14);
    // 400 ms after the last entry: passes without being looked at.
    EXPECT_TRUE(filter().CheckSatHistory(10400, 2, 2 * 20.0, 28));
    EXPECT_FALSE(filter().CheckSatHistory(10600, 2, 2 * 20.0, 28));
}

}  // namespace
