// A break in a running fix's data: epochs whose base data are too old for a
// fix (a base gap, or beyond the age a fix is reported on) leave the filter
// and the held integers alone and report the step position; the first
// epoch after a break moves the step position to where the held integers
// put the rover before each of them is tested against it.
#include "FixCheckScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kinra::Vec3;
using ktest::FixCheckScene;

double Distance(const Vec3& a, const Vec3& b)
{
    return a.Minus(b).Norm();
}

// A running fix on GPS satellites 1..sats, every integer held, the step
// position where the ranges are modelled, 15 cm off the rover.
void RunningFix(FixCheckScene& scene, int sats = 8)
{
    scene.AddGpsSky(sats);
    for (int i = 1; i <= sats; ++i) {
        kinra::RtkSatState& s = *scene.engine.FindSatState(i);
        s.l1AmbValid = s.wlAmbValid = 1;
    }
    scene.engine.SetSolutionType(4);
    scene.engine.SetFixStreak(12);
    scene.engine.SetStepPosition(scene.predicted);
}

TEST(BreakInData, BaseDataOlderThanTheBaseIntervalOrTheFixAgeAreTooOldForAFix)
{
    struct Case {
        const char* name;
        std::vector<double> baseEpochs;   // s of week, in the order they came
        int ageMs;
        bool stale;
    };
    const double t0 = 100000.0;
    const std::vector<double> everySecond = {t0, t0 + 1, t0 + 2, t0 + 3};
    const std::vector<double> every30 = {t0, t0 + 30, t0 + 60, t0 + 90};
    const Case cases[] = {
        {"a base every second, its epoch's data", everySecond, 0, false},
        {"a base every second, one epoch missing", everySecond, 1000, true},
        {"receivers' milliseconds within the interval", every30, 29990, true},
        {"a base every 30 s, 19 s old", every30, 19000, false},
        {"a base every 30 s, beyond the 20 s a fix carries", every30, 20001, true},
        {"a base every 30 s, one epoch missing", every30, 30007, true},
        {"the base's interval not known yet", {t0}, 20000, false},
        {"the base's interval not known yet, beyond 20 s", {t0}, 20001, true},
        {"one interval is not yet the base's", {t0, t0 + 1}, 15000, false},
        {"a base gap is not its rate", {t0, t0 + 1, t0 + 2, t0 + 63, t0 + 64}, 1000, true},
        {"a stray epoch a second after another", {t0, t0 + 30, t0 + 31}, 15000, false},
        {"the interval after a stray epoch", {t0, t0 + 30, t0 + 31, t0 + 60}, 15000, false},
        {"1 s at first, then 30 s", {t0, t0 + 1, t0 + 2, t0 + 30}, 15000, false},
        {"30 s, then twice 5 s", {t0, t0 + 30, t0 + 35, t0 + 40}, 5000, true},
        {"30 s, then 5 s once", {t0, t0 + 30, t0 + 60, t0 + 65}, 5000, false},
        {"50 Hz, its epoch's data", {t0, t0 + 0.02, t0 + 0.04}, 0, false},
        {"50 Hz, one epoch missing", {t0, t0 + 0.02, t0 + 0.04}, 20, true},
        {"100 Hz, a receiver's 4 ms", {t0, t0 + 0.01, t0 + 0.02}, 4, false},
        {"40 Hz, its epoch's data", {t0, t0 + 0.025, t0 + 0.05}, 0, false},
    };
    for (const Case& c : cases) {
        FixCheckScene scene;
        for (const double t : c.baseEpochs)
            scene.engine.TakeBaseEpochTime(t);
        scene.engine.SetDataAgeMs(c.ageMs);
        EXPECT_EQ(scene.engine.StaleForFix(), c.stale) << c.name;
    }
}

TEST(BreakInData, AnEpochOnOldBaseDataLeavesTheFixAndTheFilterAndReportsTheStepPosition)
{
    FixCheckScene scene;
    RunningFix(scene);
    scene.engine.GetKalman().SetLastTime(FixCheckScene::kT - 30.0);
    const Vec3 step{scene.predicted.x + 0.2, scene.predicted.y, scene.predicted.z};
    scene.engine.SetStepPosition(step);
    const uint8_t sats[] = {1, 2, 3, 4, 5, 6, 7, 8};
    tag_RtkResult result{};
    scene.engine.HoldOverStaleBase(8, sats, FixCheckScene::kT, result);
    EXPECT_EQ(result.solutionType, 5);
    EXPECT_EQ(result.positionM[0], step.x);
    EXPECT_EQ(result.satCount, 8);
    EXPECT_EQ(scene.engine.GetSolutionType(), 4) << "the fix waits for fresh base data";
    EXPECT_EQ(scene.engine.GetFixStreak(), 12);
    EXPECT_EQ(scene.engine.GetKalman().GetLastTime(), FixCheckScene::kT - 30.0) << "the filter is not updated";
    EXPECT_TRUE(scene.engine.IsEpochDone());
    for (int sat = 1; sat <= 8; ++sat)
        EXPECT_EQ(scene.engine.FindSatState(sat)->l1AmbValid, 1) << sat;

    // Before the filter started, the epoch is Diff.
    scene.engine.SetSolutionType(2);
    tag_RtkResult waiting{};
    scene.engine.HoldOverStaleBase(8, sats, FixCheckScene::kT, waiting);
    EXPECT_EQ(waiting.solutionType, 2);
}

TEST(BreakInData, TheFirstEpochAfterABreakAnchorsTheStepOnTheHeldIntegers)
{
    // The step position lies 15 cm off the rover (carrier steps over a
    // break); every held integer fits the rover: the step moves onto it.
    {
        FixCheckScene scene;
        RunningFix(scene);
        scene.engine.AnchorStepOnHeldIntegers(FixCheckScene::kT);
        EXPECT_LT(Distance(scene.engine.GetStepPosition(), scene.Truth()), 0.001) << scene.Log();
        EXPECT_NE(scene.Log().find("Step anchored on 7 held integers"), std::string::npos) << scene.Log();
    }
    // One integer a cycle off (a slip over the break, its carriers' move
    // not known): it misfits where the six others put the rover by the
    // whole cycle, the step moves onto the six, and its integers are
    // dropped, to be solved afresh.
    {
        FixCheckScene scene;
        RunningFix(scene);
        scene.engine.FindSatState(5)->ambL1 += 1.0;
        scene.engine.ConfirmHeldIntegersAfterBreak(FixCheckScene::kT);
        EXPECT_LT(Distance(scene.engine.GetStepPosition(), scene.Truth()), 0.001) << scene.Log();
        EXPECT_NE(scene.Log().find("Step anchored on 6 held integers"), std::string::npos) << scene.Log();
        EXPECT_EQ(scene.engine.FindSatState(5)->l1AmbValid, 0);
    }
    // Three held double differences leave no row to check the position.
    {
        FixCheckScene scene;
        RunningFix(scene, 4);
        scene.engine.AnchorStepOnHeldIntegers(FixCheckScene::kT);
        EXPECT_EQ(Distance(scene.engine.GetStepPosition(), scene.predicted), 0.0);
    }
    // Five satellites whose sky leaves one direction barely fixed (the
    // GEONET pair's at 00:58 at a 15 degree mask: G24 and G28 close
    // together, PDOP 28): the rows cannot place the rover, the step stays.
    // A sixth satellite lower in the east gives them a geometry of PDOP 4.
    for (const bool sixth : {false, true}) {
        FixCheckScene scene;
        const ktest::SceneSat sky[] = {{7, 311, 36, 101, 80, 50, 0.0},  {11, 51, 48, 108, 77, 55, 0.0},
                                       {20, 125, 70, 115, 74, 60, 0.0}, {24, 277, 53, 122, 71, 65, 0.0},
                                       {28, 264, 59, 129, 68, 70, 0.0}, {19, 91, 29, 136, 65, 75, 0.0}};
        for (int i = 0; i < (sixth ? 6 : 5); ++i)
            scene.Add(sky[i]).l1AmbValid = 1;
        scene.SetReferences();
        scene.engine.SetSolutionType(4);
        scene.engine.SetFixStreak(12);
        scene.engine.SetStepPosition(scene.predicted);
        scene.engine.AnchorStepOnHeldIntegers(FixCheckScene::kT);
        if (sixth)
            EXPECT_LT(Distance(scene.engine.GetStepPosition(), scene.Truth()), 0.001) << scene.Log();
        else
            EXPECT_EQ(Distance(scene.engine.GetStepPosition(), scene.predicted), 0.0) << scene.Log();
    }
    // A float engine holds no integers to anchor on.
    {
        FixCheckScene scene;
        RunningFix(scene);
        scene.engine.SetSolutionType(5);
        scene.engine.AnchorStepOnHeldIntegers(FixCheckScene::kT);
        EXPECT_EQ(Distance(scene.engine.GetStepPosition(), scene.predicted), 0.0);
    }
}

TEST(BreakInData, ABreakIsMoreThanOneOfTheDataIntervalsSinceTheFiltersLastUpdate)
{
    FixCheckScene scene;
    scene.engine.GetKalman().SetLastTime(1000.0);
    scene.engine.GetKalman().SetSampleInterval(30.0);
    EXPECT_FALSE(scene.engine.EndsBreak(1030.004)) << "receivers' milliseconds";
    EXPECT_TRUE(scene.engine.EndsBreak(1060.0)) << "one epoch missing";
    scene.engine.GetKalman().SetSampleInterval(0.0);
    EXPECT_FALSE(scene.engine.EndsBreak(1060.0)) << "no interval known yet";
}

}  // namespace
