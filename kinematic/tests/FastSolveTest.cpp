// Fixing from what the filter already holds, on scenes of satellites whose
// carriers a rover at a known position would observe: L1 ambiguities from
// the fixed wide lanes (no epoch step runs it), the fast solves over the
// held ambiguities (no epoch step runs them), and the extension of L1 fixes
// from a fixed neighbour that the fix validation runs.
#include "FixCheckScene.h"

#include "RtkContext.h"
#include "RtkHandle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kinra::RtkSatState;
using kinra::Vec3;
using ktest::FixCheckScene;

constexpr double kL1 = 1575420000.0;
constexpr double kL2 = 1227600000.0;

// Satellite i of AddGpsSky has the first-frequency integer 100 + 7 (i - 1).
int N1(int sat)
{
    return 100 + 7 * (sat - 1);
}

// Adds a first-frequency delay to a satellite's carriers.
void AddIono(RtkSatState& s, double ionoM)
{
    const double g = kL1 / kL2;
    s.carrier[0] -= ionoM / (kinra::kSpeedOfLight / kL1);
    s.carrier[1] -= g * g * ionoM / (kinra::kSpeedOfLight / kL2);
}

// ---- L1 from the wide lane -----------------------------------------------------

// Every wide-lane-fixed satellite gets its L1 ambiguity against its
// reference's; satellites without a fixed wide lane, with a removal mark or
// with a weak signal are left alone. The call always returns 0.
TEST(FastFixL1FromWideLane, FixesTheWideLaneFixedSatellites)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    for (int i = 1; i <= 8; ++i) {
        RtkSatState& s = *scene.engine.FindSatState(i);
        s.wlAmbValid = 1;
        s.l1AmbValid = 0;
        s.ambL1 = 0.0;
    }
    scene.engine.FindSatState(4)->wlAmbValid = 0;
    scene.engine.FindSatState(5)->l1Removed = 1;
    scene.engine.FindSatState(6)->snr[0] = 20;
    EXPECT_EQ(scene.engine.FastFixL1FromWideLane(0, 0), 0);
    for (int i = 2; i <= 8; ++i) {
        const RtkSatState& s = *scene.engine.FindSatState(i);
        const bool fixed = i != 4 && i != 5 && i != 6;
        EXPECT_EQ(s.l1AmbValid, fixed ? 1 : 0) << i;
        EXPECT_EQ(s.wlRemoved, fixed ? 1 : 0) << i;
        if (fixed) {
            EXPECT_DOUBLE_EQ(s.ambL1, N1(i) - N1(1)) << i;
        }
    }
}

// A satellite 0.12 m deeper in the ionosphere than its reference misses its
// integer by 0.44 cycles without the corrections; with them (which both
// satellites then need) it is fixed.
TEST(FastFixL1FromWideLane, TheCorrectionsTakeOutTheIonosphere)
{
    struct Case {
        const char* name;
        int useCorrections;
        bool correctReference;
        bool fixed;
    } cases[] = {
        {"without corrections", 0, true, false},
        {"with corrections", 1, true, true},
        {"the reference has none", 1, false, false},
    };
    for (const Case& c : cases) {
        FixCheckScene scene;
        scene.AddGpsSky(8);
        kinra::CRtkContext& ctx = ktest::Ctx(scene.solver);
        for (int i = 1; i <= 8; ++i) {
            scene.engine.FindSatState(i)->wlAmbValid = 1;
            scene.engine.FindSatState(i)->l1AmbValid = 0;
            if (i > 1 || c.correctReference) {
                ASSERT_TRUE(ctx.SetSatCorrection(i, FixCheckScene::kT, i == 3 ? 120.0 : 0.0));
            }
        }
        AddIono(*scene.engine.FindSatState(3), 0.12);
        scene.engine.FastFixL1FromWideLane(0, static_cast<uint8_t>(c.useCorrections));
        const RtkSatState& s = *scene.engine.FindSatState(3);
        EXPECT_EQ(s.l1AmbValid, c.fixed ? 1 : 0) << c.name;
        if (c.fixed) {
            EXPECT_DOUBLE_EQ(s.ambL1, N1(3) - N1(1)) << c.name;
        }
    }
}

// ---- fast solves -------------------------------------------------------------------

// Scene whose satellites all hold their wide-lane and L1 ambiguities.
void HoldAll(FixCheckScene& scene, int count)
{
    for (int i = 1; i <= count; ++i) {
        scene.engine.FindSatState(i)->wlAmbValid = 1;
        scene.engine.FindSatState(i)->l1AmbValid = 1;
    }
}

TEST(FastSolve, EachSolveFindsTheRoverFromItsLane)
{
    struct Case {
        const char* header;
        int (*solve)(kinra::CRtkEngine&, Vec3&, double&);
        double tolerance;
    } cases[] = {
        {"Fast Sovle LW#:", [](kinra::CRtkEngine& e, Vec3& p, double& r) { return e.FastSolveLW(p, r); }, 0.01},
        {"Fast Sovle L1:", [](kinra::CRtkEngine& e, Vec3& p, double& r) { return e.FastSolveL1(p, r); }, 0.002},
        {"Fast Sovle L1#:", [](kinra::CRtkEngine& e, Vec3& p, double& r) { return e.FastSolveL1Weighted(p, r); },
         0.002},
    };
    for (const Case& c : cases) {
        FixCheckScene scene;
        scene.AddGpsSky(8);
        HoldAll(scene, 8);
        Vec3 pos;
        double rms = 99.0;
        EXPECT_EQ(c.solve(scene.engine, pos, rms), 8) << c.header << scene.Log();
        EXPECT_LT(pos.Minus(scene.Truth()).Norm(), c.tolerance) << c.header;
        EXPECT_LT(rms, 0.01) << c.header;
        const std::string log = scene.Log();
        EXPECT_EQ(log.rfind(c.header, 0), 0u) << log;
        EXPECT_NE(log.find(" 1  2  3  4  5  6  7  8  (xyz:"), std::string::npos) << log;
        EXPECT_NE(log.find(" nSat=8, nBad=0, nSystem=4\n"), std::string::npos) << log;
    }
}

// The known-position solve starts at the given position and writes no log;
// without held ambiguities there is nothing to solve.
TEST(FastSolve, KnownPositionSolveIsSilent)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    HoldAll(scene, 8);
    Vec3 pos;
    double rms = 99.0;
    EXPECT_EQ(scene.engine.FastSolveL1Known(scene.Truth(), pos, rms), 8);
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.002);
    EXPECT_EQ(scene.Log(), "");
    for (int i = 1; i <= 8; ++i)
        scene.engine.FindSatState(i)->l1AmbValid = 0;
    EXPECT_EQ(scene.engine.FastSolveL1(pos, rms), 0);
    EXPECT_EQ(scene.Log(), "");
}

// A held L1 integer one cycle off is marked '!' and not counted; the
// weighted solve is refused past the PDOP limit of setting 10.
TEST(FastSolve, AWrongIntegerIsMarkedAndAWeakSolveRefused)
{
    FixCheckScene scene;
    scene.AddGpsSky(10);
    HoldAll(scene, 10);
    scene.engine.FindSatState(5)->ambL1 += 1.0;
    Vec3 pos;
    double rms = 99.0;
    EXPECT_EQ(scene.engine.FastSolveL1(pos, rms), 9) << scene.Log();
    EXPECT_NE(scene.Log().find(" 5!"), std::string::npos) << scene.Log();
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.005);

    scene.ClearLog();
    kinra::RtkSendCommand(scene.solver.get(), 10, 1);
    EXPECT_EQ(scene.engine.FastSolveL1Weighted(pos, rms), 0);
    EXPECT_NE(scene.Log().find(" Sat:10, System:4, Slip:"), std::string::npos) << scene.Log();
    EXPECT_EQ(scene.Log().find("(xyz:"), std::string::npos) << scene.Log();
}

// ---- L1 fixes from a fixed neighbour ------------------------------------------------

// Satellites whose wide lane is fixed but not their L1 take the L1 integer
// that both predictions from the closest fixed satellite give; one whose L1
// lock count is 30 waits, a wide lane a cycle off makes the predictions
// differ, and a quality worse than 0.2 stops it all.
TEST(ExtendFixFromNeighbours, TakesTheIntegerBothPredictionsGive)
{
    struct Case {
        const char* name;
        double quality;
        uint8_t thresholdReached;
        bool spoilWideLane;
        bool fixed6;
    } cases[] = {
        {"both agree", 0.01, 0, false, true},
        {"quality 0.25", 0.25, 0, false, false},
        {"wide lane a cycle off", 0.01, 0, true, false},
        // Far from the base both satellites need a correction: none given.
        {"corrections needed", 0.01, 1, false, false},
    };
    for (const Case& c : cases) {
        FixCheckScene scene;
        scene.AddGpsSky(8);
        HoldAll(scene, 8);
        for (int i : {5, 6}) {
            RtkSatState& s = *scene.engine.FindSatState(i);
            s.l1AmbValid = 0;
            s.ambL1 = 0.0;
        }
        scene.engine.FindSatState(5)->obs.lock[0] = scene.engine.FindSatState(5)->obs.prevLock[0] = 30;
        if (c.spoilWideLane)
            scene.engine.FindSatState(6)->ambWL += 1.0;
        EXPECT_EQ(scene.engine.ExtendFixFromNeighbours(0, c.thresholdReached, c.quality, scene.offset.x,
                                                       scene.offset.y, scene.offset.z),
                  0);
        const RtkSatState& s5 = *scene.engine.FindSatState(5);
        const RtkSatState& s6 = *scene.engine.FindSatState(6);
        EXPECT_EQ(s5.l1AmbValid, 0) << c.name;
        EXPECT_EQ(s6.l1AmbValid, c.fixed6 ? 1 : 0) << c.name;
        EXPECT_EQ(s6.wlRestartFlag, c.fixed6 ? 1 : 0) << c.name;
        EXPECT_DOUBLE_EQ(s6.ambL1, c.fixed6 ? N1(6) : 0.0) << c.name;
    }
}

// Sixth satellite 0.1 m deeper in the ionosphere than the others: without
// corrections its predictions miss by half a cycle and it is left alone;
// far from the base, with the corrections, both predictions give its
// integer (the delay difference is added back to its carrier once).
TEST(ExtendFixFromNeighbours, TheCorrectionsTakeOutTheIonosphere)
{
    for (const uint8_t far : {0, 1}) {
        FixCheckScene scene;
        scene.AddGpsSky(8);
        HoldAll(scene, 8);
        kinra::CRtkContext& ctx = ktest::Ctx(scene.solver);
        for (int i = 1; i <= 8; ++i)
            ASSERT_TRUE(ctx.SetSatCorrection(i, FixCheckScene::kT, i == 6 ? 100.0 : 0.0));
        RtkSatState& s6 = *scene.engine.FindSatState(6);
        AddIono(s6, 0.1);
        s6.l1AmbValid = 0;
        s6.ambL1 = 0.0;
        scene.engine.ExtendFixFromNeighbours(0, far, 0.01, scene.offset.x, scene.offset.y, scene.offset.z);
        EXPECT_EQ(s6.l1AmbValid, far) << int(far);
        EXPECT_DOUBLE_EQ(s6.ambL1, far != 0 ? N1(6) : 0.0) << int(far);
    }
}

}  // namespace
