// The fix check's constraints besides the carriers: the known height
// (commands 77 and 78) that holds the rover's geocentric radius while it
// stands still, and the code filter (command 68) that gives the checked
// position.
#include "FixCheckScene.h"

#include "RtkContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kinra::Vec3;
using ktest::FixCheckScene;

// A Fix epoch of ten GPS satellites whose filter holds the true integers,
// after streak accepted Fix epochs.
void FixedSky(FixCheckScene& scene, int streak)
{
    scene.AddGpsSky(10);
    for (int i = 1; i <= 10; ++i) {
        kinra::RtkSatState& s = *scene.engine.FindSatState(i);
        s.l1AmbValid = s.wlAmbValid = 1;
    }
    scene.engine.SetSolutionType(4);
    scene.engine.SetFixStreak(streak);
    scene.engine.SetStepCount(1, 5);
    scene.engine.SetStepPosition(scene.predicted);
}

struct CheckOutcome {
    int code = 0;
    Vec3 position;
};

CheckOutcome Check(FixCheckScene& scene, double stepRms)
{
    CheckOutcome out;
    Vec3 correction;
    double rms = 0.0;
    double pdop = 0.0;
    double clocks[5] = {};
    tag_RtkResult result{};
    out.code = scene.engine.CheckFix(stepRms, out.position, correction, rms, pdop, clocks, result);
    return out;
}

TEST(KnownHeight, AFirstFixSeedsTheHeldRadiusUnlessTheRoverClimbs)
{
    struct Case {
        double verticalStep;
        bool seeded;
    };
    for (const Case c : {Case{0.0, true}, Case{0.09, true}, Case{0.2, false}}) {
        FixCheckScene scene;
        FixedSky(scene, 0);
        scene.engine.SetHeightConstraintOn(true);
        scene.engine.SetStepValue(1, c.verticalStep);
        const CheckOutcome out = Check(scene, 0.01);
        // A climbing rover's first fix is refused before its position is
        // taken; the later first-fix tests are not this one's.
        const bool positioned = scene.Log().find("LSQ    Result:") != std::string::npos;
        EXPECT_EQ(positioned, c.seeded) << "vertical step " << c.verticalStep << "\n" << scene.Log();
        if (c.seeded) {
            EXPECT_NEAR(scene.engine.GetKnownRadius(), scene.Truth().Norm(), 0.005);
        } else {
            EXPECT_EQ(out.code, 0);
            EXPECT_EQ(scene.engine.GetKnownRadius(), 0.0);
        }
    }
}

TEST(KnownHeight, ARunningFixOfAStillRoverIsHeldToTheKnownRadius)
{
    // The held radius lies 3 cm above the one the carriers give.
    auto radiusOf = [](int weightTenths, double stepRms) {
        FixCheckScene scene;
        FixedSky(scene, 3);
        scene.engine.SetHeightWeightTenths(weightTenths);
        scene.engine.SetKnownRadius(scene.Truth().Norm() + 0.03);
        const CheckOutcome out = Check(scene, stepRms);
        EXPECT_GT(out.code, 0) << scene.Log();
        return out.position.Norm() - scene.Truth().Norm();
    };
    const double freeRadius = radiusOf(0, 0.01);
    const double heldRadius = radiusOf(10, 0.01);
    const double movingRadius = radiusOf(10, 0.05);
    EXPECT_NEAR(freeRadius, 0.0, 0.003);
    EXPECT_GT(heldRadius, freeRadius + 0.002) << "the known height pulls the fix up";
    EXPECT_LT(heldRadius, 0.03);
    EXPECT_DOUBLE_EQ(movingRadius, freeRadius) << "a moving rover's height is free";
}

TEST(CodeFilterPosition, TheSwitchTakesTheFiltersPosition)
{
    for (const bool on : {false, true}) {
        FixCheckScene scene;
        FixedSky(scene, 2);
        scene.engine.SetCodeFilterOn(on);
        const CheckOutcome out = Check(scene, 0.01);
        ASSERT_GT(out.code, 0) << scene.Log();
        EXPECT_LT(out.position.Minus(scene.Truth()).Norm(), 0.005);
        EXPECT_EQ(scene.engine.CodeFilter().Counter(), on ? 1 : 0);
        if (on) {
            const Vec3 filtered{scene.engine.CodeFilter().State(0), scene.engine.CodeFilter().State(1),
                                scene.engine.CodeFilter().State(2)};
            EXPECT_LT(filtered.Minus(out.position).Norm(), 1e-9) << "the check's position is the filter's";
        }
    }
}

}  // namespace
