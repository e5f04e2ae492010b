// The fix check's constraints besides the carriers: the known height
// (commands 77 and 78) that holds the rover's geocentric radius while it
// stands still, the code filter (command 68) that gives the checked
// position, and the multipath step (command 87) that replaces it on a
// running fix.
#include "FixCheckScene.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "ambiguity/BridgeSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kinra::Vec3;
using ktest::FixCheckScene;

constexpr int kSettingMultipath = 87;

// The check's own position: the multipath step, on by default, would
// replace it on a running fix.
void KeepTheChecksPosition(FixCheckScene& scene)
{
    ktest::Ctx(scene.solver).SendCommand(kSettingMultipath, 0);
}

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
    // The known radius lies 3 cm above the one the carriers give; the
    // check moves it a little toward the step position's radius (8.8 cm
    // above) and then holds the fix to it with the weight in tenths.
    struct Held {
        double radius;   // the fix's radius above the truth's
        double target;   // the held radius above the truth's
    };
    auto radiusOf = [](int weightTenths, double stepRms) {
        FixCheckScene scene;
        FixedSky(scene, 3);
        KeepTheChecksPosition(scene);
        scene.engine.SetHeightWeightTenths(weightTenths);
        scene.engine.SetKnownRadius(scene.Truth().Norm() + 0.03);
        const CheckOutcome out = Check(scene, stepRms);
        EXPECT_GT(out.code, 0) << scene.Log();
        return Held{out.position.Norm() - scene.Truth().Norm(), scene.engine.GetKnownRadius() - scene.Truth().Norm()};
    };
    const Held free = radiusOf(0, 0.01);
    const Held half = radiusOf(5, 0.01);
    const Held held = radiusOf(10, 0.01);
    const Held moving = radiusOf(10, 0.05);
    EXPECT_NEAR(free.radius, 0.0, 0.003);
    EXPECT_GT(half.radius, free.radius + 0.002) << "the known height pulls the fix up";
    EXPECT_GT(held.radius, half.radius) << "the more the heavier it weighs";
    EXPECT_LT(held.radius, held.target) << "but not beyond the held radius";
    EXPECT_DOUBLE_EQ(moving.radius, free.radius) << "a moving rover's height is free";
}

TEST(ElevationWeight, ACarrierWeighsTwoSinSquaredOverOnePlusSinSquared)
{
    struct Case {
        double elevationDeg;
        double weight;
    };
    for (const Case c : {Case{90.0, 1.0}, Case{30.0, 0.4}, Case{12.0, 0.082872}, Case{1.0, 6.0899e-4},
                         Case{0.0, 6.0899e-4}, Case{-5.0, 6.0899e-4}})
        EXPECT_NEAR(kinra::CarrierElevationWeight(c.elevationDeg), c.weight, 1e-4 * c.weight) << c.elevationDeg;
}

// A first-frequency error of a tenth of a cycle (19 mm) on one satellite
// of ten moves the checked position by how much that satellite weighs:
// the one at 15 degrees by 5.6 mm, the one at 80 degrees by 18.2 mm. At
// one weight each moved it by 11 to 12 mm. Without the error the position
// is the truth.
TEST(ElevationWeight, ALowSatellitesCarrierErrorMovesTheCheckedPositionLittle)
{
    auto shiftOf = [](int sat, double errorCycles) {
        FixCheckScene scene;
        FixedSky(scene, 2);
        KeepTheChecksPosition(scene);
        scene.engine.FindSatState(sat)->carrier[0] += errorCycles;
        const CheckOutcome out = Check(scene, 0.05);
        EXPECT_GT(out.code, 0) << scene.Log();
        return out.position.Minus(scene.Truth()).Norm();
    };
    const double none = shiftOf(9, 0.0);
    const double low = shiftOf(9, 0.1);     // 15 degrees
    const double high = shiftOf(1, 0.1);    // 80 degrees
    EXPECT_LT(none, 1e-6);
    EXPECT_LT(low, 0.008);
    EXPECT_LT(2.0 * low, high);
}

TEST(CodeFilterPosition, TheSwitchTakesTheFiltersPosition)
{
    for (const bool on : {false, true}) {
        FixCheckScene scene;
        FixedSky(scene, 2);
        KeepTheChecksPosition(scene);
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

// The multipath step runs on a running fix while setting 87 is on: its
// position correction is taken against the ranges modelled at the step
// position, so the fixed position is the step position plus that
// correction, on the truth 15 cm away from it. A first fix, the setting
// off, or base data older than the epoch (a base of coarser rate, whose
// errors grow with the age and are no multipath) keep the check's own
// position and log no step.
TEST(MultipathStep, ARunningFixTakesTheStepPositionPlusTheFiltersCorrection)
{
    struct Case {
        const char* name;
        int streak;
        int setting;
        int baseAgeMs;
        bool runs;
    } cases[] = {{"running fix", 2, 1, 0, true},
                 {"first fix", 0, 1, 0, false},
                 {"setting off", 2, 0, 0, false},
                 {"base data 5 s old", 2, 1, 5000, false}};
    for (const Case& c : cases) {
        FixCheckScene scene;
        FixedSky(scene, c.streak);
        scene.engine.SetDataAgeMs(c.baseAgeMs);
        kinra::CRtkContext& ctx = ktest::Ctx(scene.solver);
        ctx.SendCommand(kSettingMultipath, c.setting);
        // The step's trace, which the pipeline copies into the log at the
        // end of the epoch.
        std::string trace(1 << 16, '\0');
        ctx.Bridge().SetTextBuffer(trace.data(), static_cast<int>(trace.size()));
        const CheckOutcome out = Check(scene, 0.01);
        const std::string text = ctx.Bridge().GetText();
        ctx.Bridge().ClearTextBuffer();
        EXPECT_EQ(text.find("++ MultiPath:") != std::string::npos, c.runs) << c.name << "\n" << text;
        // A first fix stops at the first-fix tests of this bare scene (its
        // epoch score); the step has been passed over by then.
        if (c.streak == 0)
            continue;
        ASSERT_GT(out.code, 0) << c.name << "\n" << scene.Log();
        EXPECT_LT(out.position.Minus(scene.Truth()).Norm(), 0.005) << c.name;
        if (c.runs) {
            const kinra::CFloatAmbFilter& f = ktest::Ctx(scene.solver).Bridge().FloatFilter();
            const Vec3 stepped{scene.predicted.x + f.GetDelta(0), scene.predicted.y + f.GetDelta(1),
                               scene.predicted.z + f.GetDelta(2)};
            EXPECT_LT(stepped.Minus(out.position).Norm(), 1e-9) << c.name;
        }
    }
}

}  // namespace

namespace {

// ---- the bridge's word on a fix --------------------------------------------

// The bridge fixed the epoch (state 4) at the truth moved by d metres east
// in ECEF x.
void BridgeFixedAt(FixCheckScene& scene, double d, uint8_t state = 4)
{
    // Signals strong enough for the first fix's score.
    for (int i = 1; i <= 10; ++i)
        scene.engine.FindSatState(i)->quality = 1;
    kinra::CBridgeSolver& bridge = ktest::Ctx(scene.solver).Bridge();
    bridge.SetState(state);
    const Vec3 truth = scene.Truth();
    bridge.SetSolvePosition(Vec3{truth.x + d, truth.y, truth.z});
}

// A first fix within 0.1 m of the bridge's position is confirmed (iCheck
// 99); beyond 0.22 m (squared distance above 0.05) it is refused with code
// 105; a bridge that has not fixed the epoch says nothing.
TEST(FixCheckBridge, TheBridgesPositionConfirmsOrRefusesAFirstFix)
{
    struct Case {
        double distance;
        uint8_t state;
        bool refused;
    } cases[] = {
        {0.08, 4, false},   // d² 0.0064
        {0.30, 4, true},    // d² 0.09
        {0.30, 2, false},   // the bridge is still resolving
    };
    for (const Case& c : cases) {
        FixCheckScene scene;
        FixedSky(scene, 0);
        BridgeFixedAt(scene, c.distance, c.state);
        const CheckOutcome out = Check(scene, 0.01);
        const std::string log = scene.Log();
        EXPECT_EQ(log.find("E0728, First fix check error: E105,") != std::string::npos, c.refused)
            << c.distance << log;
        if (c.refused) {
            EXPECT_EQ(out.code, 0);
            EXPECT_NE(scene.engine.GetIcheck(), 99);
        } else {
            // Confirmed: by the bridge, or (state 2) by the comparison with
            // the saved solutions alone.
            EXPECT_EQ(out.code, 1) << log;
            EXPECT_EQ(scene.engine.GetIcheck(), 99);
        }
        EXPECT_LT(out.position.Minus(scene.Truth()).Norm(), 0.005);
    }
}

// A first fix whose offset from the step position moved by half a metre
// since the last comparison is refused by the comparison with the saved
// solutions (code 102), unless the bridge fixed the epoch within 0.1 m of
// it.
TEST(FixCheckBridge, TheBridgeConfirmsAFirstFixTheComparisonRefuses)
{
    for (const uint8_t state : {0, 4}) {
        FixCheckScene scene;
        FixedSky(scene, 0);
        scene.engine.CompareWithSaved(0, 10, FixCheckScene::kT, nullptr,
                                      Vec3{scene.predicted.x + 0.5, scene.predicted.y, scene.predicted.z});
        BridgeFixedAt(scene, 0.08, state);
        const CheckOutcome out = Check(scene, 0.01);
        const bool refused = scene.Log().find("E0728, First fix check error: E102,") != std::string::npos;
        EXPECT_EQ(refused, state != 4) << scene.Log();
        EXPECT_EQ(out.code, state == 4 ? 1 : 0);
        EXPECT_EQ(scene.engine.GetIcheck(), state == 4 ? 99 : 5);
    }
}

// A running fix more than 0.2 m from the bridge's position (squared 0.04)
// is logged, and goes on.
TEST(FixCheckBridge, ARunningFixAwayFromTheBridgeIsLogged)
{
    for (const double d : {0.15, 0.25}) {
        FixCheckScene scene;
        FixedSky(scene, 3);
        scene.engine.SetIcheck(99);
        BridgeFixedAt(scene, d);
        const CheckOutcome out = Check(scene, 0.01);
        EXPECT_GT(out.code, 0) << scene.Log();
        EXPECT_EQ(scene.Log().find("LSQ and Bridge disagree!!\n") != std::string::npos, d > 0.2) << d;
    }
}

}  // namespace

namespace {

// Ten satellites in a narrow cone: a first fix whose satellites' DOP lies
// between 20 and 40 (the stored baseline length holds the check solve's
// own PDOP under 20) passes the first fix's DOP test only while the bridge
// holds a fix of the epoch.
TEST(FixCheckBridge, TheFirstFixDopLimitIsFortyWhileTheBridgeHoldsAFix)
{
    constexpr double kSpreadDeg = 15.0;
    for (const uint8_t state : {0, 4}) {
        FixCheckScene scene;
        for (int i = 0; i < 10; ++i) {
            const double az = 100.0 + kSpreadDeg * (i % 5) - 2.0 * kSpreadDeg;
            const double el = 60.0 + kSpreadDeg * (i / 5) - 0.5 * kSpreadDeg;
            scene.Add(ktest::SceneSat{i + 1, az, el, 100 + 7 * i, 80 - 3 * i, 50 + 5 * i, 0.0});
        }
        scene.SetReferences();
        for (int i = 1; i <= 10; ++i) {
            kinra::RtkSatState& s = *scene.engine.FindSatState(i);
            s.l1AmbValid = s.wlAmbValid = 1;
        }
        scene.engine.SetSolutionType(4);
        scene.engine.SetFixStreak(0);
        scene.engine.SetStepCount(1, 5);
        scene.engine.SetStepPosition(scene.predicted);
        uint8_t sats[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const double dop = scene.engine.ComputePdop(10, sats);
        ASSERT_GT(dop, 20.0);
        ASSERT_LE(dop, 40.0);
        const Vec3 base{scene.predicted.x + 800.0, scene.predicted.y - 600.0, scene.predicted.z + 300.0};
        scene.engine.SetKnownLengthMm(static_cast<int>(std::lround(scene.Truth().Minus(base).Norm() * 1000.0)));
        scene.engine.ApplyStoredLength(scene.Truth(), base);
        BridgeFixedAt(scene, 0.05, state);
        const CheckOutcome out = Check(scene, 0.01);
        const std::string log = scene.Log();
        ASSERT_EQ(log.find("E0722"), std::string::npos) << log;
        EXPECT_EQ(log.find("E0728, PDOP is overflow") != std::string::npos, state != 4) << "DOP " << dop << "\n" << log;
        EXPECT_EQ(out.code > 0, state == 4) << log;
    }
}

}  // namespace
