// The lane checks that no epoch step runs, on scenes of satellites whose
// carriers a rover at a known position would observe: the plain L1 and
// wide-lane checks, the extra-wide lane from ranges moved to a test point,
// the search at the saved fixed position, the count of locked satellites
// and the wide-lane consistency at a position.
#include "FixCheckScene.h"

#include "RtkContext.h"
#include "RtkHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kinra::RtkSatState;
using kinra::Vec3;
using ktest::FixCheckScene;

// The GPS extra-wide lane (second minus third carrier): 5.861 m.
const double kLambdaE = kinra::kSpeedOfLight / (1227600000.0 - 1176450000.0);

// The cached range of a satellite moved to a point.
double RangeAt(const RtkSatState& s, const Vec3& predicted, const Vec3& at)
{
    double range = 0.0;
    double term = 0.0;
    double row[4] = {};
    s.timed.Get(FixCheckScene::kT, range, term, row);
    const Vec3 d = at.Minus(predicted);
    return range + d.x * row[0] + d.y * row[1] + d.z * row[2];
}

// ---- plain L1 check ----------------------------------------------------------

// It finds the rover and keeps every consistent satellite, but leaves the
// satellites' L1 fix flags as they were.
TEST(CheckL1Plain, KeepsTheSatellitesWithoutTouchingTheirFixFlags)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    scene.engine.FindSatState(3)->l1Fixed = 1;
    scene.engine.FindSatState(3)->l1Amb = 77;
    uint8_t sats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double amb[8];
    for (int i = 0; i < 8; ++i)
        amb[i] = scene.engine.FindSatState(sats[i])->ambWL;
    Vec3 pos;
    double rms = 0.0;
    EXPECT_EQ(scene.engine.CheckL1Plain(0, 8, sats, amb, pos, rms), 8) << scene.Log();
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.002);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(scene.engine.FindSatState(i)->l1Fixed, i == 3 ? 1 : 0) << i;
    }
    EXPECT_EQ(scene.engine.FindSatState(3)->l1Amb, 77);
    EXPECT_NE(scene.Log().find("L1 check, Sat= 8, Sys=4, Bad= 0, Error= 0,"), std::string::npos) << scene.Log();
}

// A satellite a whole cycle off is left out by the solve and not kept; its
// fix flag stays, nothing is counted as removed, and the closing line gives
// the solve's outliers as both Bad and Error.
TEST(CheckL1Plain, AWholeCycleOffIsNotKept)
{
    FixCheckScene scene;
    scene.AddGpsSky(10);
    scene.engine.FindSatState(6)->carrier[0] += 1.0;
    scene.engine.FindSatState(6)->l1Fixed = 1;
    uint8_t sats[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    double amb[10];
    for (int i = 0; i < 10; ++i)
        amb[i] = scene.engine.FindSatState(sats[i])->ambWL;
    Vec3 pos;
    double rms = 0.0;
    const int kept = scene.engine.CheckL1Plain(0, 10, sats, amb, pos, rms);
    ASSERT_EQ(kept, 9) << scene.Log();
    for (int i = 0; i < kept; ++i) {
        EXPECT_NE(sats[i], 6);
    }
    EXPECT_EQ(scene.engine.FindSatState(6)->l1Fixed, 1);
    EXPECT_EQ(scene.engine.GetRemovedTotal(), 0);
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.005);
    EXPECT_NE(scene.Log().find("L1 check, Sat=10, Sys=4, Bad= 1, Error= 1,"), std::string::npos) << scene.Log();
}

// ---- plain wide-lane check ---------------------------------------------------

TEST(CheckLWPlain, TurnsExtraWideIntoWideLaneAmbiguities)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    uint8_t sats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double amb[8];
    for (int i = 0; i < 8; ++i)
        amb[i] = scene.engine.FindSatState(sats[i])->ambEWL;
    Vec3 pos;
    double rms = 0.0;
    ASSERT_EQ(scene.engine.CheckLWPlain(8, sats, amb, pos, rms), 8) << scene.Log();
    const double refWide = scene.engine.FindSatState(1)->ambWL;
    for (int i = 0; i < 8; ++i) {
        const RtkSatState& s = *scene.engine.FindSatState(sats[i]);
        EXPECT_DOUBLE_EQ(amb[i], s.ambWL - refWide) << "satellite " << int(sats[i]);
        EXPECT_EQ(s.wlFixed, 1);
    }
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.05);
    EXPECT_NE(scene.Log().find("LW check, Sat= 8, Sys=4, Bad= 0, Error= 0,"), std::string::npos) << scene.Log();
}

// An extra-wide-lane ambiguity one cycle off puts the satellite's wide
// lane metres off: it is not kept, the others are.
TEST(CheckLWPlain, AnExtraWideLaneOneCycleOffIsNotKept)
{
    FixCheckScene scene;
    scene.AddGpsSky(10);
    uint8_t sats[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    double amb[10];
    for (int i = 0; i < 10; ++i)
        amb[i] = scene.engine.FindSatState(sats[i])->ambEWL;
    amb[3] += 1.0;
    Vec3 pos;
    double rms = 0.0;
    const int kept = scene.engine.CheckLWPlain(10, sats, amb, pos, rms);
    ASSERT_EQ(kept, 9) << scene.Log();
    for (int i = 0; i < kept; ++i) {
        EXPECT_NE(sats[i], 4);
    }
    EXPECT_EQ(scene.engine.FindSatState(4)->wlFixed, 0);
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.05);
}

// ---- extra-wide lane from ranges -----------------------------------------------

TEST(ChooseEWReferenceByRange, FrequencyGateAndSatellitesWithoutARange)
{
    FixCheckScene scene;
    scene.AddGpsSky(6);
    double ranges[6];
    uint8_t index[kinra::kSatTableSize];
    std::memset(index, 255, sizeof index);
    for (int i = 0; i < 6; ++i) {
        ranges[i] = RangeAt(*scene.engine.FindSatState(i + 1), scene.predicted, scene.Truth());
        index[i + 1] = static_cast<uint8_t>(i);
    }
    uint8_t sats[6] = {1, 2, 3, 4, 5, 6};
    uint8_t flags[6] = {};
    EXPECT_EQ(scene.engine.ChooseEWReferenceByRange(6, 0.0, ranges, index, sats, flags), 0);
    EXPECT_EQ(scene.engine.ChooseEWReferenceByRange(6, 398970000.0, ranges, index, sats, flags), 0);
    EXPECT_EQ(scene.engine.ChooseEWReferenceByRange(6, 51150000.0, ranges, index, sats, flags), 6);
    EXPECT_EQ(sats[0], 1) << "all agree: the first stays the reference";

    // Without a range the first satellite cannot vote or lead: the second
    // takes its place at the front.
    index[1] = 255;
    EXPECT_EQ(scene.engine.ChooseEWReferenceByRange(6, 51150000.0, ranges, index, sats, flags), 6);
    EXPECT_EQ(sats[0], 2);
    EXPECT_EQ(sats[1], 1);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[0], 0);
}

// At the true position the extra-wide lanes come out whole from the ranges
// alone; a satellite whose range is half a lane off is left out.
TEST(CheckEWAtOffset, ExtraWideLanesFromTheRangesAtTheTestPoint)
{
    for (const double off : {0.0, 0.5 * kLambdaE}) {
        FixCheckScene scene;
        scene.AddGpsSky(8);
        uint8_t sats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        double ranges[8];
        for (int i = 0; i < 8; ++i)
            ranges[i] = RangeAt(*scene.engine.FindSatState(i + 1), scene.predicted, scene.Truth());
        ranges[5] += off;
        double amb[8] = {};
        Vec3 pos;
        double rms = 0.0;
        const int kept = scene.engine.CheckEWAtOffset(0, 0, scene.Truth(), 8, sats, ranges, amb, pos, rms);
        ASSERT_EQ(kept, off == 0.0 ? 8 : 7) << scene.Log();
        EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.05);
        const RtkSatState& first = *scene.engine.FindSatState(sats[0]);
        for (int i = 0; i < kept; ++i) {
            const RtkSatState& s = *scene.engine.FindSatState(sats[i]);
            EXPECT_DOUBLE_EQ(amb[i] - amb[0], s.ambEWL - first.ambEWL) << int(sats[i]);
            if (off != 0.0) {
                EXPECT_NE(sats[i], 6);
            }
        }
        const std::string log = scene.Log();
        EXPECT_NE(log.find(off == 0.0 ? "LE check, Sat: 8, Sys:4, Bad: 0, Error: 0," : "LE check, Sat: 7, Sys:4,"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(", Offset:  0,  0, Amb[ 5.861]:   1(0)"), std::string::npos) << log;
    }
}

// ---- the search at the saved fixed position --------------------------------------

// From the saved fixed position the extra-wide and wide lanes are fixed
// ("LW fixed!!"); a result that holds less than 80 % of the locked
// satellites is not kept. Either way the known-baseline request ends.
TEST(SearchWideFixAtSaved, FixesTheLanesAtTheSavedPosition)
{
    for (const int cut : {0, 2}) {
        FixCheckScene scene;
        scene.AddGpsSky(8);
        kinra::CRtkContext& ctx = ktest::Ctx(scene.solver);
        kinra::RtkSendCommand(scene.solver.get(), 48, 1);
        ASSERT_EQ(ctx.GetSetting(48), 1);
        Vec3 base;
        base = Vec3{scene.predicted.x + 800.0, scene.predicted.y - 600.0, scene.predicted.z + 300.0};
        scene.engine.SetSavedFixedBaseline(scene.Truth().Minus(base));
        // Satellites with a large ionosphere estimate stay out of the
        // extra-wide lane but count as locked.
        for (int i = 0; i < cut; ++i)
            scene.engine.FindSatState(7 + i)->ionoL1 = 0.5;
        const int found = scene.engine.SearchWideFixAtSaved();
        const std::string log = scene.Log();
        EXPECT_EQ(found, cut == 0 ? 1 : 0) << log;
        EXPECT_EQ(log.find("LW fixed!!\n") != std::string::npos, cut == 0) << log;
        EXPECT_EQ(ctx.GetSetting(48), 0);
        if (cut == 0) {
            for (int i = 1; i <= 8; ++i) {
                EXPECT_EQ(scene.engine.FindSatState(i)->wlFixed, 1) << i;
            }
        }
    }
}

// The extra-wide lane's locked satellites: unmarked, in the double
// differences, third carrier and its partner valid with enough lock and
// the lock markers unchanged.
TEST(CountLockedSats, EachConditionLeavesOneOut)
{
    struct Case {
        const char* name;
        std::function<void(FixCheckScene&, RtkSatState&)> spoil;
    } cases[] = {
        {"nothing", [](FixCheckScene&, RtkSatState&) {}},
        {"marked", [](FixCheckScene& sc, RtkSatState& s) { sc.engine.SatMarks()[s.satId] = 1; }},
        {"not in the differences", [](FixCheckScene&, RtkSatState& s) { s.inUse = 0; }},
        {"no third carrier", [](FixCheckScene&, RtkSatState& s) { s.hasFreq[2] = 0; }},
        {"third carrier lock 27", [](FixCheckScene&, RtkSatState& s) { s.obs.lock[2] = s.obs.prevLock[2] = 27; }},
        {"partner lock 27", [](FixCheckScene&, RtkSatState& s) { s.obs.lock[1] = s.obs.prevLock[1] = 27; }},
        {"first lock marker changed", [](FixCheckScene&, RtkSatState& s) { s.obs.prevLock[0] = 59; }},
    };
    for (const Case& c : cases) {
        FixCheckScene scene;
        scene.AddGpsSky(8);
        c.spoil(scene, *scene.engine.FindSatState(5));
        const uint8_t sats[9] = {1, 2, 3, 4, 5, 6, 7, 8, 30};   // 30 has no state
        EXPECT_EQ(scene.engine.CountLockedSats(9, sats, 28), std::strcmp(c.name, "nothing") == 0 ? 8 : 7) << c.name;
    }
}

// ---- wide-lane consistency -----------------------------------------------------------

// Four of the seven rows half a wide-lane cycle off: the share 4/7 gives 6
// tenths and, in a Fix with more than six rows, raises the score by
// round((4/7 - 0.3) x 10) = 3; a consistent epoch lowers it by one, never
// below 0; outside a Fix the score stays.
TEST(WideConsistencyAt, ShareOfMissingRowsAndTheScore)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    scene.engine.SetSolutionType(4);
    EXPECT_EQ(scene.engine.WideConsistencyAt(scene.Truth()), 0);
    EXPECT_EQ(scene.engine.GetWideConsistencyScore(), 0);
    for (int i = 2; i <= 5; ++i)
        scene.engine.FindSatState(i)->carrier[0] += 0.5;
    EXPECT_EQ(scene.engine.WideConsistencyAt(scene.Truth()), 6);
    EXPECT_EQ(scene.engine.GetWideConsistencyScore(), 3);
    scene.engine.SetSolutionType(5);
    EXPECT_EQ(scene.engine.WideConsistencyAt(scene.Truth()), 6);
    EXPECT_EQ(scene.engine.GetWideConsistencyScore(), 3);
    scene.engine.SetSolutionType(4);
    for (int i = 2; i <= 5; ++i)
        scene.engine.FindSatState(i)->carrier[0] -= 0.5;
    EXPECT_EQ(scene.engine.WideConsistencyAt(scene.Truth()), 0);
    EXPECT_EQ(scene.engine.GetWideConsistencyScore(), 2);
    // Rows whose carriers have not held lock for 28 epochs do not count:
    // with two rows left the share is not judged in the score.
    for (int i = 4; i <= 8; ++i)
        scene.engine.FindSatState(i)->obs.lock[0] = scene.engine.FindSatState(i)->obs.prevLock[0] = 27;
    scene.engine.FindSatState(2)->carrier[0] += 0.5;
    EXPECT_EQ(scene.engine.WideConsistencyAt(scene.Truth()), 5);
    EXPECT_EQ(scene.engine.GetWideConsistencyScore(), 2);
}

}  // namespace
