// Engine B's result smoothing: the heading engine's results against
// engine B's step position.
#include "RtkContext.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using kinra::Vec3;

tag_RtkResult Result(int type, double t, const Vec3& at)
{
    tag_RtkResult r;
    std::memset(&r, 0, sizeof r);
    r.flags = 16;
    r.solutionType = static_cast<uint8_t>(type);
    r.timeS = t;
    r.positionM[0] = at.x;
    r.positionM[1] = at.y;
    r.positionM[2] = at.z;
    r.smoothingExponent = 1;   // weight = gap / 2
    return r;
}

class StepBSmoothing : public ::testing::Test {
protected:
    Vec3 Smooth(tag_RtkResult r, int limitMm = 200)
    {
        EXPECT_EQ(filter().SmoothResult(r, limitMm), 1);
        return filter().GetStepPosition();
    }
    kinra::CStepFilterB& filter() { return ctx.StepFilterB(); }
    const kinra::CStepFilter& step() { return ctx.StepFilterB().Step(); }

    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
};

TEST_F(StepBSmoothing, BeforeAFixResultsPullByTheirWeight)
{
    struct Case {
        int type;
        double gap;            // s since the previous result
        int stepTypeBefore;    // set by a first result of this type
        double expectedShare;  // of the difference taken
        int stepTypeAfter;
    };
    const Case cases[] = {
        {5, 1.0, 5, 0.5, 5},    // follows a float already: gap / 2^1
        {5, 1.0, 2, 1.0, 5},    // a new kind takes the whole difference
        {2, 1.0, 2, 0.5, 2},
        {1, 1.0, 1, 0.5, 13},   // a single follows as 13
        {1, 6.0, 1, 0.0, 13},   // more than 5 s: no weight
        {3, 1.0, 3, 1.0, 3},    // any other type takes it all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.stepTypeBefore);
        ctx.Reset(0);
        Smooth(Result(c.stepTypeBefore, 100.0, Vec3{1.0, 2.0, 3.0}));
        ASSERT_EQ(step().SmoothCount(), 0);
        const Vec3 before = filter().GetStepPosition();
        const Vec3 p = Smooth(Result(c.type, 100.0 + c.gap, Vec3{before.x + 0.8, before.y, before.z}));
        EXPECT_NEAR(p.x - before.x, 0.8 * c.expectedShare, 1e-9);
        EXPECT_EQ(step().StepType(), c.stepTypeAfter);
    }
}

TEST_F(StepBSmoothing, FixAnchorsAndLaterResultsOnlyNameTheType)
{
    Smooth(Result(4, 200.0, Vec3{10.0, 20.0, 30.0}));
    EXPECT_EQ(step().SmoothCount(), 1);
    EXPECT_EQ(filter().GetStepPosition().x, 10.0);
    // A float 0.5 m away moves nothing once anchored.
    const Vec3 p = Smooth(Result(5, 201.0, Vec3{10.5, 20.0, 30.0}));
    EXPECT_EQ(p.x, 10.0);
    EXPECT_EQ(step().StepType(), 5);
    Smooth(Result(1, 202.0, Vec3{10.5, 20.0, 30.0}));
    EXPECT_EQ(step().StepType(), 13);

    // Ten fixes with a small covariance: a float is then held (14).
    for (int i = 0; i < 9; ++i) {
        tag_RtkResult fix = Result(4, 203.0 + i, Vec3{10.0, 20.0, 30.0});
        fix.covariance[0] = fix.covariance[1] = fix.covariance[2] = 0.0001f;
        Smooth(fix);
    }
    ASSERT_EQ(step().SmoothCount(), 10);
    tag_RtkResult fl = Result(5, 213.0, Vec3{10.5, 20.0, 30.0});
    fl.covariance[0] = fl.covariance[1] = fl.covariance[2] = 0.0001f;
    Smooth(fl);
    EXPECT_EQ(step().StepType(), 14);
    fl.timeS = 214.0;
    Smooth(fl, 10);  // sigma 17 mm above a 10 mm limit
    EXPECT_EQ(step().StepType(), 5);
}

TEST_F(StepBSmoothing, HoldByteJumpsAndInvalidResults)
{
    // Three pulls count the hold counter up; a held result halves it and
    // takes the difference once it reaches 0.
    for (int i = 0; i < 3; ++i)
        Smooth(Result(5, 300.0 + i, Vec3{1.0, 0.0, 0.0}));
    ASSERT_EQ(step().HoldCounter(), 3);
    tag_RtkResult held = Result(5, 303.0, Vec3{2.0, 0.0, 0.0});
    held.holdByte = 1;
    EXPECT_EQ(Smooth(held).x, 1.0);   // 3 -> 1
    EXPECT_EQ(Smooth(held).x, 2.0);   // 1 -> 0: taken
    // More than 100 m away: taken at once whatever the weight.
    EXPECT_EQ(Smooth(Result(5, 304.0, Vec3{150.0, 0.0, 0.0})).x, 150.0);

    tag_RtkResult none;
    std::memset(&none, 0, sizeof none);
    ctx.StepFilterB().Step().SetLastStepTime(307.0);   // 3 s after the result: kept
    Smooth(none);
    EXPECT_EQ(step().StepType(), 5);
    EXPECT_DOUBLE_EQ(step().ResultDistance(), 999.999);
    ctx.StepFilterB().Step().SetLastStepTime(308.0);
    Smooth(none);
    EXPECT_EQ(step().StepType(), 0);
}

}  // namespace
