// Ionosphere of the fixed satellites (outliers, rms into the model) and
// the smoothing of the per-satellite correction table.
#include "EngineFixture.h"
#include "CarrierMath.h"
#include "engine/SatCorrectionSmoothing.h"
#include "EphemerisFixtures.h"
#include "RtkContext.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kinra::RtkSatState;

constexpr double kC = 299792458.0;
constexpr int kF1 = 1575420000;
constexpr int kF2 = 1227600000;

// Fixed GPS satellites whose double-difference ionosphere is value (m):
// with both ambiguities and the second carrier zero the combination is
// the first carrier alone.
struct IonoSats {
    ktest::EngineFixture f;
    kinra::CSatModel model;
    uint8_t sats[40] = {};
    int n = 0;

    IonoSats()
    {
        model.FullReset(nullptr);
        f.engine->Reset(nullptr, 0, &model, nullptr);
        f.engine->SetSatIndexMap(f.map);
    }
    void Add(int sat, double value, int elevationDeg = 45)
    {
        f.engine->SetCarriers(sat, kF1, kF2, 0);
        RtkSatState& s = f.Sat(sat);
        s.l1AmbValid = s.wlAmbValid = 1;
        s.elevationDeg = static_cast<uint8_t>(elevationDeg);
        s.carrier[0] = value * kF1 / (kC * kinra::IonoFactor(kF1, kF2));
        sats[n++] = static_cast<uint8_t>(sat);
    }
    int Run(double sigma, uint8_t mode = 0) { return f.engine->EstimateSatIono(mode, sigma, 0, n, sats, nullptr); }
};

TEST(SatIono, OutliersAgainstTheSystemMean)
{
    IonoSats in;
    const double values[] = {0.0, 0.05, -0.05, 0.3};
    for (int k = 0; k < 4; ++k)
        in.Add(k + 1, values[k]);
    EXPECT_EQ(in.Run(0.0501), 0);
    EXPECT_EQ(in.model.GetIonoA(), 0.0);
    EXPECT_EQ(in.Run(0.05), 2);  // deviations -0.075, -0.025, -0.125, 0.225 against 0.1
    EXPECT_EQ(in.f.Sat(3).l1CheckDue, 1);
    EXPECT_EQ(in.f.Sat(4).wlCheckDue, 1);
    EXPECT_EQ(in.f.Sat(1).l1CheckDue, 0);
    const double rms = std::sqrt((0.075 * 0.075 + 0.025 * 0.025 + 0.125 * 0.125 + 0.225 * 0.225) / 3.0);
    EXPECT_NEAR(in.model.GetIonoA(), rms, 1e-9);
}

TEST(SatIono, LimitsBySolutionRun)
{
    struct Case {
        uint8_t mode;
        int streak;
        int outliers;
    };
    // Deviations +-0.15 m.
    const Case cases[] = {{0, 0, 2}, {1, 0, 0}, {0, 3, 0}};
    for (const Case& c : cases) {
        IonoSats in;
        in.Add(1, 0.15);
        in.Add(2, -0.15);
        in.f.engine->SetFixStreak(c.streak);
        EXPECT_EQ(in.Run(0.01, c.mode), c.outliers) << int(c.mode) << " " << c.streak;
    }
}

TEST(SatIono, OneSatelliteOfASystemGivesNothing)
{
    IonoSats in;
    in.Add(1, 0.0);
    in.Add(40, 5.0);  // one GLONASS satellite (without carriers in the plan anyway)
    in.Add(80, 5.0);  // one Galileo satellite
    EXPECT_EQ(in.Run(0.01), 0);
    EXPECT_EQ(in.model.GetIonoA(), 0.0);
}

struct Table {
    int32_t timeMs[kinra::kSatTableSize] = {};
    float valueMm[kinra::kSatTableSize] = {};
    int32_t systemMs[5] = {};
    kinra::SatCorrectionTable View() { return kinra::SatCorrectionTable{timeMs, valueMm, systemMs}; }
};

TEST(SatCorrections, NewValuesLevelledByTheirMidpoint)
{
    Table t;
    const uint8_t sats[] = {1, 2, 3};
    const double values[] = {0.125, 0.375, 0.25};
    EXPECT_EQ(kinra::SmoothSatCorrections(t.View(), 0, 100000, 0, 3, sats, values), 3);
    EXPECT_EQ(t.valueMm[1], -125.0f);
    EXPECT_EQ(t.valueMm[2], 125.0f);
    EXPECT_EQ(t.valueMm[3], 0.0f);
    EXPECT_EQ(t.timeMs[2], 100000);
    EXPECT_EQ(t.systemMs[0], 100000);
    const double wide[] = {0.0, 0.4, 0.1};
    EXPECT_EQ(kinra::SmoothSatCorrections(t.View(), 0, 101000, 0, 3, sats, wide), -1);
}

TEST(SatCorrections, AgreeingOldValuesAreClearedFirst)
{
    Table t;
    for (int sat : {1, 2, 7}) {
        t.timeMs[sat] = 90000;
        t.valueMm[sat] = 12.0f;
    }
    const uint8_t sats[] = {1, 2};
    const double values[] = {0.0625, 0.125};  // 62 and 125 mm, midpoint 93
    EXPECT_EQ(kinra::SmoothSatCorrections(t.View(), 0, 100000, 0, 2, sats, values), 2);
    EXPECT_EQ(t.timeMs[7], 0);  // cleared with its system
    EXPECT_EQ(t.valueMm[1], -31.0f);
    EXPECT_EQ(t.valueMm[2], 32.0f);
}

TEST(SatCorrections, BlendOrReplaceByTheStep)
{
    Table t;
    const uint8_t sats[] = {1, 2, 3};
    const double first[] = {-0.020, 0.020, 0.0};
    ASSERT_EQ(kinra::SmoothSatCorrections(t.View(), 2, 100000, 0, 3, sats, first), 3);
    // One second later: satellite 3 moved by 29 mm, the others agree.
    const double second[] = {-0.020, 0.020, 0.029};
    ASSERT_EQ(kinra::SmoothSatCorrections(t.View(), 2, 101000, 0, 3, sats, second), 3);
    // Old -20, 20, 0 levelled (mean 0); new midpoint 4 (-24, 16, 25);
    // differences -4, -4, 25: spread 29 < 100, offset 5.
    const double h = 1000.0 / 60000.0;
    EXPECT_NEAR(t.valueMm[1], (1.0 - h) * -20.0 + h * -29.0, 1e-4);
    EXPECT_NEAR(t.valueMm[3], (1.0 - h) * 0.0 + h * 20.0, 1e-4);
    // A step of 30 mm or more replaces the value.
    const double third[] = {-0.020, 0.020, 0.070};
    ASSERT_EQ(kinra::SmoothSatCorrections(t.View(), 2, 102000, 0, 3, sats, third), 3);
    EXPECT_GT(t.valueMm[3], 30.0f);
}

}  // namespace

namespace {

// While a fix run lasts, the fixed satellites' ionosphere values reach the
// context's correction table, which the ionosphere constraint reads later.
TEST(SatIono, AFixRunKeepsTheValuesInTheCorrectionTable)
{
    constexpr double kToe = 388800.0;
    const double t = kToe + 60.0;
    for (int streak : {0, 1}) {
        ktest::Solver solver = ktest::NewSolver();
        kinra::CRtkContext& ctx = ktest::Ctx(solver);
        kinra::CRtkEngine& engine = ctx.EngineA();
        const int sats[3] = {5, 9, 12};
        const double values[3] = {0.0, 0.02, -0.02};
        uint8_t list[3];
        for (int k = 0; k < 3; ++k) {
            const kinra::BroadcastEphemeris e = ktest::KeplerRecord(sats[k], kToe);
            ASSERT_EQ(ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e)), 1);
            engine.SetCarriers(sats[k], kF1, kF2, 0);
            RtkSatState& s = *engine.GetOrCreateSatState(sats[k]);
            s.inUse = 1;
            s.l1AmbValid = s.wlAmbValid = 1;
            s.elevationDeg = 45;
            s.carrier[0] = values[k] * kF1 / (kC * kinra::IonoFactor(kF1, kF2));
            list[k] = static_cast<uint8_t>(sats[k]);
        }
        engine.SetFixStreak(streak);
        engine.EstimateSatIono(0, 0.01, static_cast<int>(t * 1000.0), 3, list, nullptr);
        double c5 = 0.0, c9 = 0.0, c12 = 0.0;
        const bool stored = ctx.GetSatCorrection(static_cast<int>(t), 5, c5);
        EXPECT_EQ(stored, streak > 0);
        if (streak > 0) {
            ASSERT_TRUE(ctx.GetSatCorrection(static_cast<int>(t), 9, c9));
            ASSERT_TRUE(ctx.GetSatCorrection(static_cast<int>(t), 12, c12));
            EXPECT_NEAR(c9 - c12, 0.04, 0.002);
        }
    }
}

}  // namespace

namespace {

// The activity level moves one step only after a hundred quiet (or noisy)
// residuals in a row beyond the counter's turn, and never past the ceiling.
TEST(SatIono, ActivityLevelFollowsTheResidualTrend)
{
    struct Case {
        const char* name;
        int maxLevel;
        double value;
        int calls;
        int expected;
    };
    const Case cases[] = {
        {"noisy residuals below the turn keep level 0", 2, 0.05, 100, 0},
        {"the 101st noisy residual raises the level", 2, 0.05, 101, 1},
        {"the level stops at the ceiling", 1, 0.05, 1000, 1},
        {"quiet residuals never go below 0", 2, 0.01, 500, 0},
        {"0.025 m is quiet on a short baseline", 0, 0.025, 300, 0},
        {"0.025 m is noisy on a long one", 2, 0.025, 101, 1},
    };
    for (const Case& c : cases) {
        ktest::EngineFixture f;
        int level = -1;
        for (int k = 0; k < c.calls; ++k)
            level = f.engine->UpdateIonoTrend(c.maxLevel, c.value);
        EXPECT_EQ(level, c.expected) << c.name;
        EXPECT_EQ(f.engine->GetIonoActivity(), c.expected) << c.name;
    }
}

}  // namespace
