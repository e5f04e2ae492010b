// Precise-orbit blocks: interpolation between the nodes, spans of any number
// of blocks the store accepts, and the store's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Basaltdll.h"
#include "BroadcastOrbit.h"
#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/Sp3Reader.h"

namespace basalt {
namespace {

std::unique_ptr<XVectorSolve> Solver()
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->bdsTimeOffsetS = 14.0;
    return std::unique_ptr<XVectorSolve>(XVectorSolve::Create(*info, nullptr));
}

// Sends `count` epochs of `epochs`, every `step`-th one from the first, as blocks 0..count-1.
void SendBlocks(XVectorSolve& solver, const std::vector<vtest::Sp3Epoch>& epochs, size_t step, int count)
{
    const std::vector<uint16_t> list = vtest::Sp3SatelliteList(epochs);
    for (int b = 0; b < count; ++b) {
        const auto block = vtest::ToBlock(epochs[size_t(b) * step], list);
        ASSERT_EQ(solver.SendEpochOrbit(b, uint16_t(list.size()), list.data(), block.get()), 1) << "block " << b;
    }
}

double Gap(const Xyz& a, const vtest::Sp3Position& p)
{
    return std::sqrt((a.x - p.x) * (a.x - p.x) + (a.y - p.y) * (a.y - p.y) + (a.z - p.z) * (a.z - p.z));
}

// A 5-minute SP3 day sent at 15 minutes: the two epochs between each pair of
// blocks were left out and are predicted by the interpolation.
TEST(PreciseOrbit, PredictsTheEpochsLeftOutBetweenBlocks)
{
    const auto path = vtest::TestDataFile("sp3/arlm_2015_200/test_input_sp3_nav_2015_200.sp3");
    VTEST_REQUIRE_DATA(path);
    const auto epochs = vtest::ReadSp3(path);
    ASSERT_EQ(epochs.size(), 288u);
    auto solver = Solver();
    SendBlocks(*solver, epochs, 3, 96);
    ASSERT_TRUE(solver->orbit.precise.On());

    double worstPos = 0.0, worstClock = 0.0;
    int predicted = 0;
    // The last block is at 23:45; the two epochs after it lie outside the span.
    for (size_t k = 0; k < 285; ++k) {
        if (k % 3 == 0) continue;   // a node: nothing left out
        for (const auto& [index, truth] : epochs[k].sats) {
            double x = 0, y = 0, z = 0;
            ASSERT_EQ(solver->GetSatellitePos(uint8_t(index), epochs[k].sow, &x, &y, &z), 1);
            worstPos = std::max(worstPos, Gap({x, y, z}, truth));
            const double clock = solver->orbit.precise.Clock(index, epochs[k].sow);
            worstClock = std::max(worstClock, std::fabs(clock - truth.clockUs * 1e-6 * kSpeedOfLight));
            ++predicted;
        }
    }
    EXPECT_GT(predicted, 5000);
    EXPECT_LT(worstPos, 0.10);     // centimetres, also at the two ends of the day
    EXPECT_LT(worstClock, 1.5);    // a few nanoseconds: clocks wander more between nodes than orbits
}

// Two days of 15-minute blocks sent as 96, 150, 192 and 160 blocks: every time
// within the span received, on either day, lands near the broadcast orbit; a
// time past the span is held at its last block.
TEST(PreciseOrbit, AnyBlockCountSpansItsOwnTimes)
{
    const auto day1 = vtest::TestDataFile("sp3/igs_2010_182/igs15904.sp3");
    const auto day2 = vtest::TestDataFile("sp3/igs_2010_182/igs15905.sp3");
    const auto nav1 = vtest::TestDataFile("sp3/igs_2010_182/brdc1820.10n");
    const auto nav2 = vtest::TestDataFile("sp3/igs_2010_182/brdc1830.10n");
    for (const auto& p : {day1, day2, nav1, nav2}) VTEST_REQUIRE_DATA(p);
    std::vector<vtest::Sp3Epoch> epochs = vtest::ReadSp3(day1);
    for (auto& e : vtest::ReadSp3(day2)) epochs.push_back(std::move(e));
    ASSERT_EQ(epochs.size(), 192u);

    for (const int count : {96, 150, 160, 192}) {
        auto solver = Solver();
        std::set<int> unhealthy;   // satellites the message sets unusable on either day
        for (const auto& nav : {nav1, nav2})
            for (const auto& e : vtest::ReadNav(nav, 15).broadcast) {
                solver->AddBroadcastEphemeris(e);
                if (e.health != 0) unhealthy.insert(e.satIndex);
            }
        SendBlocks(*solver, epochs, 1, count);
        const double last = epochs[size_t(count) - 1].sow;
        double worst = 0.0;
        int checked = 0;
        for (int b = 0; b + 1 < count; b += 7) {
            const double t = epochs[size_t(b)].sow + 450.0;   // between two blocks
            for (const auto& [index, p] : epochs[size_t(b)].sats) {
                if (unhealthy.count(index) || !solver->orbit.PreciseCovers(index, t)) continue;
                const tag_OrbitEntry* e = solver->orbit.FindBroadcast(index, t);
                if (!e || e->eph.health != 0) continue;
                Xyz precise;
                ASSERT_TRUE(solver->orbit.PrecisePos(index, t, precise));
                worst = std::max(worst, Norm(Minus(precise, SatPosBroadcast(*e, t))));
                ++checked;
            }
        }
        EXPECT_GT(checked, 200) << count << " blocks";
        EXPECT_LT(worst, 10.0) << count << " blocks";

        // 600 s past the last block: covered, and held at that block, for
        // every satellite clocked in every block sent.
        const auto& lastEpoch = epochs[size_t(count) - 1];
        for (const auto& [index, p] : lastEpoch.sats) {
            bool clocked = true;
            for (int b = 0; b < count; ++b) {
                const auto it = epochs[size_t(b)].sats.find(index);
                clocked = clocked && it != epochs[size_t(b)].sats.end() && it->second.clockUs < 999999.0;
            }
            ASSERT_EQ(solver->orbit.PreciseCovers(index, last + 600.0), clocked) << index;
            if (!clocked) continue;
            Xyz held;
            ASSERT_TRUE(solver->orbit.PrecisePos(index, last + 600.0, held));
            EXPECT_LT(Gap(held, p), 1e-6) << count << " blocks, satellite " << index;
            EXPECT_FALSE(solver->orbit.PreciseCovers(index, last + 901.0));
        }
    }
}

// Blocks carry the orbit file's GPS time for every system: a BDS satellite
// is looked up at that time like any other (a 14 s shift would move a BDS
// orbit by some 40 km).
TEST(PreciseOrbit, BdsIsLookedUpInTheBlocksTime)
{
    const auto path = vtest::TestDataFile("sp3/igs_2010_182/igs15904.sp3");
    VTEST_REQUIRE_DATA(path);
    std::vector<vtest::Sp3Epoch> epochs = vtest::ReadSp3(path);
    // The orbit of GPS PRN 5 listed as BDS satellite 160.
    for (auto& e : epochs) e.sats[160] = e.sats.at(5);
    auto solver = Solver();
    SendBlocks(*solver, epochs, 1, 96);
    for (int b = 10; b < 90; b += 13) {
        const double t = epochs[size_t(b)].sow;
        Xyz bds, gps;
        ASSERT_TRUE(solver->orbit.PrecisePos(160, t, bds));
        ASSERT_TRUE(solver->orbit.PrecisePos(5, t, gps));
        EXPECT_EQ(Norm(Minus(bds, gps)), 0.0);
        EXPECT_LT(Gap(bds, epochs[size_t(b)].sats.at(5)), 1e-6);
        const TransmitResult a = solver->orbit.SatPosAtTransmit(160, true, t, {-3976219.0, 3382371.0, 3652511.0},
                                                                solver->SqrtGm(), 18.0);
        const TransmitResult g = solver->orbit.SatPosAtTransmit(5, true, t, {-3976219.0, 3382371.0, 3652511.0},
                                                                solver->SqrtGm(), 18.0);
        ASSERT_TRUE(a.ok && g.ok);
        // The same orbit, rotated with the BDS earth rate: millimetres apart.
        EXPECT_NEAR(a.range, g.range, 0.01);
    }
}

TEST(PreciseOrbit, StoreLimitsAndSwitchOn)
{
    auto solver = Solver();
    static tagEpochOrbit block;
    std::memset(&block, 0, sizeof block);
    uint16_t sats[3] = {5, 801, 12};
    block.clockUs[0] = block.clockUs[1] = block.clockUs[2] = 1.0;
    block.x[0] = 2e7;
    EXPECT_EQ(solver->SendEpochOrbit(1, 0, nullptr, &block), 0) << "no set started";
    EXPECT_EQ(solver->SendEpochOrbit(0, 3, sats, &block), 1);
    EXPECT_EQ(solver->orbitSatFlags[5], 1);
    EXPECT_EQ(solver->orbitSatFlags[12], 1);   // 801 has no table row and is skipped
    EXPECT_EQ(solver->SendEpochOrbit(288, 0, nullptr, &block), 0);
    EXPECT_EQ(solver->SendEpochOrbit(0, 289, sats, &block), 0);
    for (int b = 1; b < 95; ++b) {
        block.time = 900.0 * b;
        ASSERT_EQ(solver->SendEpochOrbit(b, 0, nullptr, &block), 1);
    }
    EXPECT_FALSE(solver->orbit.precise.On());
    block.time = 900.0 * 95;
    ASSERT_EQ(solver->SendEpochOrbit(95, 0, nullptr, &block), 1);
    EXPECT_TRUE(solver->orbit.precise.On());
    EXPECT_TRUE(solver->orbit.PreciseCovers(5, 4000.0));
    // A block sent again is not counted again.
    ASSERT_EQ(solver->SendEpochOrbit(95, 0, nullptr, &block), 1);
    EXPECT_EQ(solver->orbit.precise.BlockCount(), 96);
    // GLONASS is never served from precise blocks, nor an unlisted satellite.
    EXPECT_FALSE(solver->orbit.PreciseCovers(40, 4000.0));
    EXPECT_FALSE(solver->orbit.PreciseCovers(6, 4000.0));
    // A listed satellite with a zero clock in any block is not covered.
    block.clockUs[2] = 0.0;
    ASSERT_EQ(solver->SendEpochOrbit(50, 0, nullptr, &block), 1);
    EXPECT_FALSE(solver->orbit.PreciseCovers(12, 4000.0));
    // So is one whose clock is marked absent.
    block.clockUs[0] = 999999.999999;
    ASSERT_EQ(solver->SendEpochOrbit(51, 0, nullptr, &block), 1);
    EXPECT_FALSE(solver->orbit.PreciseCovers(5, 4000.0));
    block.clockUs[0] = 1.0;
    ASSERT_EQ(solver->SendEpochOrbit(51, 0, nullptr, &block), 1);

    double x = 7, y = 7, z = 7;
    EXPECT_EQ(solver->GetSatellitePos(6, 4000.0, &x, &y, &z), 0);   // no orbit at all
    EXPECT_EQ(solver->GetSatellitePos(5, 4000.0, &x, &y, &z), 1);
    EXPECT_DOUBLE_EQ(x, 2e7);
}

}  // namespace
}  // namespace basalt
