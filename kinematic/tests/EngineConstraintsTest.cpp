// Engine A's known baseline length (command 8): a constraint linearised at
// the rover position, and the Kalman update's row that holds the filter's
// baseline on the length.
#include "EngineFixture.h"
#include "RtkContext.h"
#include "engine/RtkEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using kinra::CRtkEngine;
using kinra::Vec3;

constexpr double kT = 7000.0;

struct LengthRig : ktest::ContextEngine {
    LengthRig()
    {
        // Mode 1 lets the update run without any carrier row.
        context->SendCommand(4, 1);
        Bind();
        base.FromBlh(35.0 * M_PI / 180.0, 135.0 * M_PI / 180.0, 50.0);
        baseline = Vec3{300.0, -200.0, 150.0};
        engine->SetBasePos(base);
        engine->SetDynamics(2);
        engine->InitKalman(kT - 1.0, 390, 20, 0);
        engine->GetKalman().SetStartState(baseline, Vec3{});
        engine->SetRoverPosition(Vec3{base.x + baseline.x, base.y + baseline.y, base.z + baseline.z});
        engine->SetSolutionType(5);
        engine->SetEpochTime(kT);
        engine->SetDataAgeMs(1000);
    }

    Vec3 base, baseline;
};

TEST(EngineLengthConstraint, TheConstraintIsLinearisedAtTheRoverOrDropped)
{
    struct Case {
        const char* name;
        double lengthOffsetM;   // known length minus the rover's distance
        bool constrained;
    };
    const Case cases[] = {
        {"half a metre short", -0.5, true},
        {"just under a metre long", 0.99, true},
        {"just over a metre off: the vector cannot be normalised on it", 1.01, false},
        {"beyond the 3 m window", 3.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LengthRig rig;
        const double length = rig.baseline.Norm() + c.lengthOffsetM;
        rig.engine->SetKnownLengthMm(static_cast<int>(std::lround(length * 1000.0)));
        const double known = rig.engine->GetKnownLength();
        // An earlier constraint must not survive a failed test.
        rig.engine->ApplyStoredLength(Vec3{rig.base.x + known, rig.base.y, rig.base.z}, rig.base);
        ASSERT_GT(rig.engine->GetLengthWeight(), 0.0);
        const Vec3 rover{rig.base.x + rig.baseline.x, rig.base.y + rig.baseline.y, rig.base.z + rig.baseline.z};
        rig.engine->ApplyStoredLength(rover, rig.base);
        if (!c.constrained) {
            EXPECT_EQ(rig.engine->GetLengthWeight(), 0.0);
            EXPECT_EQ(rig.engine->GetLengthMisclosure(), 0.0);
            EXPECT_EQ(rig.engine->GetLengthUnit().Norm(), 0.0);
            continue;
        }
        EXPECT_EQ(rig.engine->GetLengthWeight(), 10.0);
        const double d = rig.baseline.Norm();
        EXPECT_NEAR(rig.engine->GetLengthMisclosure(), (known - d * d / known) / 2.0, 1e-9);
        const Vec3 u = rig.engine->GetLengthUnit();
        EXPECT_NEAR(u.x, rig.baseline.x / known, 1e-12);
        EXPECT_NEAR(u.y, rig.baseline.y / known, 1e-12);
        EXPECT_NEAR(u.z, rig.baseline.z / known, 1e-12);
    }
}

// The Kalman update with the known length on takes the length as a row:
// the filter's baseline moves onto it. Off, or too far from it, the
// baseline stays where the filter had it.
TEST(EngineLengthConstraint, TheUpdateHoldsTheBaselineOnTheKnownLength)
{
    struct Case {
        const char* name;
        double lengthOffsetM;
        bool lengthOn;
        bool moves;
    };
    const Case cases[] = {
        {"a known length 0.8 m longer pulls the baseline out", 0.8, true, true},
        {"a known length 0.6 m shorter pulls it in", -0.6, true, true},
        {"without the known length nothing moves", 0.8, false, false},
        {"a known length 5 m off is no constraint", 5.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LengthRig rig;
        const double before = rig.baseline.Norm();
        const double length = before + c.lengthOffsetM;
        rig.engine->SetKnownLengthMm(c.lengthOn ? static_cast<int>(std::lround(length * 1000.0)) : 0);
        double checkRms = 9.999;
        tag_RtkResult result{};
        rig.engine->UpdateAndResolve(0, 0, 0, nullptr, &checkRms, result);
        const double after = rig.engine->GetKalman().GetPosition().Norm();
        if (c.moves) {
            EXPECT_LT(std::fabs(after - length), 0.2 * std::fabs(c.lengthOffsetM)) << after;
            EXPECT_GT(std::fabs(after - before), 0.5 * std::fabs(c.lengthOffsetM));
        } else {
            EXPECT_NEAR(after, before, 1e-6);
        }
    }
}

// Command 8 is the way in: a length in millimetres switches the constraint
// on, anything out of range switches it off.
TEST(EngineLengthConstraint, CommandEightSetsTheKnownLengthOfEngineA)
{
    kinra::CRtkContext context;
    context.Reset(0);
    context.SendCommand(8, 390500);
    EXPECT_EQ(context.GetSetting(8), 390500);
    EXPECT_DOUBLE_EQ(context.EngineA().GetKnownLength(), 390.5);
    context.SendCommand(8, 100);
    EXPECT_EQ(context.GetSetting(8), 0);
    EXPECT_EQ(context.EngineA().GetKnownLength(), 0.0);
}

}  // namespace
