// The result smoothing that ties the dead-reckoned step position to each
// RTK result after AddOneStep.
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using kinra::Vec3;

constexpr double kBase[3] = {-3962108.0, 3381309.0, 3668678.0};

tag_RtkResult Result(int type, double t, const Vec3& offset)
{
    tag_RtkResult r;
    std::memset(&r, 0, sizeof r);
    r.flags = 16;
    r.solutionType = static_cast<uint8_t>(type);
    r.timeS = t;
    r.positionM[0] = kBase[0] + offset.x;
    r.positionM[1] = kBase[1] + offset.y;
    r.positionM[2] = kBase[2] + offset.z;
    r.smoothingExponent = 30;   // the blending weight stays negligible
    return r;
}

class ResultSmoothing : public ::testing::Test {
protected:
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);

    Vec3 StepOffset() { return ctx.StepFilterA().GetStepPosition().Minus(Vec3{kBase[0], kBase[1], kBase[2]}); }
    void Anchor(double t)
    {
        // A fix makes the step position the fixed position.
        tag_RtkResult fix = Result(4, t, Vec3{});
        ctx.SmoothResultA(fix);
    }
};

TEST_F(ResultSmoothing, OldFixIsReportedAndSmoothedAsFloat)
{
    ctx.SendCommand(14, 20);
    tag_RtkResult r = Result(4, 1000.0, Vec3{0.3, 0.0, 0.0});
    r.dataAgeMs = 21000;
    ctx.SmoothResultA(r);
    EXPECT_EQ(r.solutionType, 5);
    EXPECT_EQ(ctx.StepFilterA().Step().StepType(), 5);

    tag_RtkResult fresh = Result(4, 1001.0, Vec3{0.3, 0.0, 0.0});
    fresh.dataAgeMs = 20000;
    ctx.SmoothResultA(fresh);
    // Within the limit the smoothing takes the fix as one; with no fix on
    // base data of the epoch's own time since the stream began it is
    // still reported Float.
    EXPECT_EQ(fresh.solutionType, 5);
    EXPECT_NEAR(StepOffset().x, 0.3, 1e-9);   // the fix re-anchors
    EXPECT_EQ(ctx.StepFilterA().Step().SmoothCount(), 1);
}

TEST_F(ResultSmoothing, SixtySecondAverageMovesOnlyBeyondItsLimit)
{
    struct Case {
        double offsetM;
        bool moves;
    };
    for (const Case c : {Case{6.0, true}, Case{4.0, false}}) {
        SCOPED_TRACE(c.offsetM);
        ktest::Solver s = ktest::NewSolver();
        kinra::CRtkContext& x = ktest::Ctx(s);
        tag_RtkResult fix = Result(4, 2000.0, Vec3{});
        x.SmoothResultA(fix);
        x.StepFilterA().Step().SetStepType(5);
        const Vec3 start = x.StepFilterA().GetStepPosition();
        for (int k = 1; k <= 60; ++k) {
            tag_RtkResult r = Result(5, 2000.0 + k, Vec3{0.0, c.offsetM, 0.0});
            x.SmoothResultA(r);
            const double moved = x.StepFilterA().GetStepPosition().Minus(start).Norm();
            if (k < 60 || !c.moves)
                EXPECT_LT(moved, 1e-3) << "epoch " << k;
            else
                EXPECT_NEAR(moved, c.offsetM, 1e-6);
        }
    }
}

TEST_F(ResultSmoothing, LargeDifferenceMovesAtOnce)
{
    Anchor(3000.0);
    ctx.StepFilterA().Step().SetStepType(5);
    tag_RtkResult r = Result(5, 3001.0, Vec3{11.0, 0.0, 0.0});
    ctx.SmoothResultA(r);
    EXPECT_NEAR(StepOffset().x, 11.0, 1e-9);
    EXPECT_NEAR(ctx.StepFilterA().Step().ResultDistance(), 11.0, 1e-9);
}

TEST_F(ResultSmoothing, InvalidResultAgesTheStepType)
{
    Anchor(4000.0);
    ASSERT_EQ(ctx.StepFilterA().Step().StepType(), 4);
    tag_RtkResult none;
    std::memset(&none, 0, sizeof none);

    ctx.StepFilterA().Step().SetLastStepTime(4003.0);   // 3 s: kept
    ctx.SmoothResultA(none);
    EXPECT_EQ(ctx.StepFilterA().Step().StepType(), 4);
    EXPECT_DOUBLE_EQ(ctx.StepFilterA().Step().ResultDistance(), 999.999);

    ctx.StepFilterA().Step().SetLastStepTime(4004.0);   // 4 s: cleared
    ctx.SmoothResultA(none);
    EXPECT_EQ(ctx.StepFilterA().Step().StepType(), 0);
}

TEST_F(ResultSmoothing, BridgeFixJumpsAndIsReportedAsHeld)
{
    Anchor(5000.0);
    tag_RtkResult r = Result(21, 5001.0, Vec3{0.0, 0.0, 2.0});
    ctx.SmoothResultA(r);
    EXPECT_EQ(r.solutionType, 14);
    EXPECT_NEAR(StepOffset().z, 2.0, 1e-9);
    EXPECT_EQ(ctx.StepFilterA().Step().StepType(), 14);
}

TEST_F(ResultSmoothing, FirstFloatAfterASingleTakesTheWholeDifference)
{
    // A step position of no kept type (after a reset) follows a float at
    // once; later floats only blend in by the exponent's weight.
    tag_RtkResult first = Result(5, 6000.0, Vec3{1.0, 0.0, 0.0});
    ctx.SmoothResultA(first);
    EXPECT_NEAR(StepOffset().x, 1.0, 1e-9);
    tag_RtkResult second = Result(5, 6001.0, Vec3{2.0, 0.0, 0.0});
    second.smoothingExponent = 1;   // weight 1 s / 2
    ctx.SmoothResultA(second);
    EXPECT_NEAR(StepOffset().x, 1.5, 1e-9);
}

TEST_F(ResultSmoothing, HeldFloatNeedsASmallSigma)
{
    for (int k = 0; k < 8; ++k) {
        tag_RtkResult fix = Result(4, 7000.0 + k, Vec3{});
        for (float& c : fix.covariance)
            c = 0.0f;
        fix.covariance[0] = fix.covariance[1] = fix.covariance[2] = 0.0001f;
        ctx.SmoothResultA(fix);
    }
    ASSERT_EQ(ctx.StepFilterA().Step().SmoothCount(), 8);
    // Sigma 0.017 m is below the 0.2 m default: a float far off is held.
    tag_RtkResult r = Result(5, 7008.0, Vec3{3.0, 0.0, 0.0});
    ctx.SmoothResultA(r);
    EXPECT_EQ(ctx.StepFilterA().Step().StepType(), 14);
    EXPECT_NEAR(StepOffset().Norm(), 0.0, 1e-9);
    // With a limit below the sigma the float breaks the hold.
    ctx.SendCommand(76, 10);
    tag_RtkResult again = Result(5, 7009.0, Vec3{3.0, 0.0, 0.0});
    ctx.SmoothResultA(again);
    EXPECT_EQ(ctx.StepFilterA().Step().StepType(), 5);
    EXPECT_EQ(ctx.StepFilterA().Step().SmoothCount(), 0);
}

}  // namespace
