// The carrier step solution on simulated data with known truth: rover
// epochs of a Spirent simulation are encoded as the main program's rover
// messages (919) and offered to the solver with the simulator's GPS
// ephemerides; every accepted step must match the truth trajectory's
// displacement between the two epochs.
#include "IntakeFrames.h"
#include "RtkHandle.h"
#include "SolverHandle.h"
#include "engine/StepFields.h"
#include "platform/testing/TestData.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ktest::RoverEncoder;

class RoverStepSolution : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = ktest::Simulation();
        if (sim == nullptr)
            GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
        ktest::LoadEphemerides(ctx, *sim);
    }

    kinra::Vec3 Truth(const ktest::ObsEpoch& e) const { return sim->truth.at(static_cast<int>(std::lround(e.tow))); }

    // Offers one epoch as a rover message; approx defaults to the truth.
    void Offer(const ktest::ObsEpoch& e, const kinra::Vec3* approx = nullptr)
    {
        const std::vector<uint8_t> frame = encoder.Frame(e, approx != nullptr ? *approx : Truth(e));
        log[0] = 0;
        ASSERT_EQ(kinra::RtkAddMessage(solver.get(), step, frame.data(), static_cast<int>(frame.size()), log,
                                       sizeof log),
                  919);
    }

    bool Accepted() const { return (step->epochReady & 2) != 0 && ctx.StepFilterA().Step().StepValid(); }

    // The epoch as a receiver under the sky sees it (the simulation has no
    // atmosphere): each code and carrier delayed by a troposphere of 2.3 m
    // at the zenith, mapped by the satellite's elevation at the truth.
    ktest::ObsEpoch UnderTheSky(const ktest::ObsEpoch& e)
    {
        constexpr double kC = 299792458.0;
        constexpr double kFreq[2] = {1575420000.0, 1227600000.0};
        ktest::ObsEpoch out = e;
        const kinra::Vec3 p = Truth(e);
        kinra::Blh g;
        g.FromXyz(p.x, p.y, p.z);
        const kinra::Vec3 up{std::cos(g.latRad) * std::cos(g.lonRad), std::cos(g.latRad) * std::sin(g.lonRad),
                             std::sin(g.latRad)};
        for (ktest::GpsObs& o : out.sats) {
            kinra::Vec3 toReceiver;
            double range = 0.0;
            if (!ctx.GetEphemerisStore().ComputeSatPosition(o.prn, p, e.tow, 0.0, toReceiver, range))
                continue;
            const double sinE = -(toReceiver.x * up.x + toReceiver.y * up.y + toReceiver.z * up.z);
            const double tropo = 2.3 * 1.001 / std::sqrt(0.002001 + sinE * sinE);
            for (int f = 0; f < 2; ++f) {
                if (o.code[f] != 0.0)
                    o.code[f] += tropo;
                if (o.phase[f] != 0.0)
                    o.phase[f] += tropo * kFreq[f] / kC;
            }
        }
        return out;
    }
    kinra::Vec3 StepPosition() const { return ctx.StepFilterA().GetStepPosition(); }

    const ktest::SimData* sim = nullptr;
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    tag_StepModel* step = ctx.StepHandle();
    RoverEncoder encoder;
    char log[8192] = {};
};

TEST_F(RoverStepSolution, StepsFollowTheSimulatedTrajectory)
{
    ASSERT_GT(sim->epochs.size(), 500u);
    int solved = 0;
    double worstM = 0.0;
    kinra::Vec3 before;
    for (size_t k = 0; k < sim->epochs.size(); ++k) {
        const ktest::ObsEpoch& e = sim->epochs[k];
        Offer(e);
        const kinra::Vec3 after = StepPosition();
        EXPECT_DOUBLE_EQ(step->epochTimeS, e.tow);
        if (k > 0 && Accepted()) {
            ++solved;
            const kinra::Vec3 moved = after.Minus(before);
            const kinra::Vec3 expected = Truth(e).Minus(Truth(sim->epochs[k - 1]));
            const double error = moved.Minus(expected).Norm();
            worstM = std::max(worstM, error);
            EXPECT_LT(error, 0.02) << "t = " << e.tow << "\n" << log;
            // The step record carries the step's length and the two epoch times.
            EXPECT_NEAR(step->stepSigmaM, moved.Norm(), 0.02);
            EXPECT_DOUBLE_EQ(step->codeTimeOffsetS, e.tow - 1.0);
        }
        before = after;
    }
    EXPECT_GT(solved, static_cast<int>(sim->epochs.size()) * 9 / 10);
    RecordProperty("worst_step_error_mm", static_cast<int>(worstM * 1000.0));
}

// The main program's road: ephemerides and rover messages through the
// exported class, the ready byte tested after each message, then
// AddOneStep on the step record.
TEST_F(RoverStepSolution, ExportedClassCarriesTheStepIntoTheResult)
{
    CKinradll kinra;
    for (kinra::BroadcastEphemeris e : sim->nav)
        kinra.SendOneEphemerisToKinra(reinterpret_cast<tag_ServerEphemeris*>(&e));
    tag_StepModel* record = kinra.QGetStepHandle();
    tag_RtkResult* result = kinra.QGetResultHandle();
    int ready = 0;
    for (size_t k = 0; k < 20; ++k) {
        std::vector<uint8_t> frame = encoder.Frame(sim->epochs[k], Truth(sim->epochs[k]));
        kinra.AddOneMsg(record, frame.data(), static_cast<int>(frame.size()), log, sizeof log);
        if (record->epochReady == 0)
            continue;
        ++ready;
        kinra.AddOneStep(record, result, log, sizeof log);
        EXPECT_EQ(result->stepCountA, record->stepCountA);
        for (int a = 0; a < 3; ++a)
            EXPECT_DOUBLE_EQ(result->roverApproxPosM[a], record->roverApproxPosM[a]);
    }
    EXPECT_GE(ready, 18);
    EXPECT_GT(result->stepCountA, 10);   // steps counted since the first
}

TEST_F(RoverStepSolution, InconsistentCarriersFailTheStepCheck)
{
    for (size_t k = 0; k < 3; ++k)
        Offer(sim->epochs[k]);
    ASSERT_TRUE(Accepted());
    const kinra::Vec3 kept = StepPosition();
    // Half the satellites 0.3 m long, half 0.3 m short on both carriers:
    // no slip shows in the geometry-free value, but no step fits them.
    ktest::ObsEpoch bad = sim->epochs[3];
    for (size_t i = 0; i < bad.sats.size(); ++i) {
        const double m = (i % 2 == 0 ? 0.3 : -0.3) * (1.0 + 0.2 * static_cast<double>(i));
        bad.sats[i].phase[0] += m / (299792458.0 / 1575420000.0);
        bad.sats[i].phase[1] += m / (299792458.0 / 1227600000.0);
    }
    Offer(bad);
    EXPECT_NE(std::string(log).find("E0531, Step Check"), std::string::npos) << log;
    EXPECT_EQ(step->epochReady & 2, 0);
    EXPECT_FALSE(ctx.StepFilterA().Step().StepValid());
    EXPECT_NEAR(StepPosition().Minus(kept).Norm(), 0.0, 1e-9);
}

TEST_F(RoverStepSolution, EpochsBeforeTheStartTimeMakeNoStep)
{
    ctx.SendCommand(81, static_cast<int>(sim->epochs[2].tow));
    step->epochReady = 7;
    step->epochTimeS = 1.5;
    Offer(sim->epochs[0]);
    Offer(sim->epochs[1]);
    EXPECT_EQ(step->epochReady, 7);
    EXPECT_DOUBLE_EQ(step->epochTimeS, 1.5);
    EXPECT_DOUBLE_EQ(ctx.EpochHandle()->timeOfWeekS, sim->epochs[1].tow);   // decoded all the same
    Offer(sim->epochs[2]);
    EXPECT_DOUBLE_EQ(step->epochTimeS, sim->epochs[2].tow);
}

// A step spans every sampling interval the settings offer (up to a
// minute); beyond it the epoch has no step but still waits for the engine,
// with its satellites' geometry. The rover drove 118 m over the 62 s: the
// step position restarts at the receiver's own position (given to the
// metre), farther than 30 m from the one kept.
TEST_F(RoverStepSolution, IntervalOverAMinuteWritesNoStepButTheEpochWaits)
{
    Offer(sim->epochs[0]);
    Offer(sim->epochs[1]);
    ASSERT_TRUE(Accepted());
    Offer(sim->epochs[4]);   // 3 s later
    EXPECT_TRUE(Accepted());
    const kinra::Vec3 kept = StepPosition();
    Offer(sim->epochs[66]);  // 62 s later
    EXPECT_EQ(step->epochReady, 1);
    EXPECT_FALSE(ctx.StepFilterA().Step().StepValid());
    EXPECT_EQ(step->stepCountA, 0);
    EXPECT_EQ(step->stepMode, 0);
    EXPECT_GT(StepPosition().Minus(kept).Norm(), 100.0);
    EXPECT_LT(StepPosition().Minus(Truth(sim->epochs[66])).Norm(), 2.0);
    int withGeometry = 0;
    for (int i = 0; i < kinra::step::SatCount(*step); ++i)
        withGeometry += kinra::step::Byte(*step, kinra::step::kValid, i) != 0;
    EXPECT_GT(withGeometry, 4);
    Offer(sim->epochs[67]);
    EXPECT_TRUE(Accepted());
}

// Read every 30 s the rover moves further between two epochs than the step
// position may lie from a receiver without a step: the position restarts,
// and it must restart where the step starts (the kept epoch), or the step
// is modelled from its own end and fails its check. Under the sky the
// troposphere along a low satellite's line of sight changes by centimetres
// in 30 s: the step takes that change out, or it misses the trajectory.
TEST_F(RoverStepSolution, StepsEveryThirtySecondsFollowTheTrajectory)
{
    constexpr size_t kEvery = 30;
    ASSERT_GT(sim->epochs.size(), 10 * kEvery);
    int accepted = 0;
    kinra::Vec3 before;
    for (size_t k = 0; k <= 10 * kEvery; k += kEvery) {
        const ktest::ObsEpoch& e = sim->epochs[k];
        Offer(UnderTheSky(e));
        const kinra::Vec3 after = StepPosition();
        if (k > 0) {
            EXPECT_TRUE(Accepted()) << "t = " << e.tow << "\n" << log;
            if (Accepted()) {
                ++accepted;
                const kinra::Vec3 travelled = Truth(e).Minus(Truth(sim->epochs[k - kEvery]));
                if (k == kEvery) {
                    EXPECT_GT(travelled.Norm(), 50.0) << "the rover outruns the restart limit";
                }
                EXPECT_LT(after.Minus(Truth(e)).Norm(), 3.0) << "t = " << e.tow;
                if (k > kEvery) {
                    EXPECT_LT(after.Minus(before).Minus(travelled).Norm(), 0.02) << "t = " << e.tow;
                }
            }
        }
        before = after;
    }
    EXPECT_EQ(accepted, 10);
}

TEST_F(RoverStepSolution, FiveUsableSatellitesStartAStepFourDoNot)
{
    auto first = [this](size_t k, size_t n) {
        ktest::ObsEpoch e = sim->epochs[k];
        e.sats.resize(n);
        return e;
    };
    for (size_t k = 0; k < 3; ++k) {
        Offer(first(k, 4));
        EXPECT_EQ(step->epochReady, 0) << k;
    }
    Offer(first(3, 5));
    EXPECT_EQ(step->epochReady & 1, 1);
    Offer(first(4, 5));
    EXPECT_EQ(step->epochReady, 3);
    EXPECT_TRUE(Accepted());
}

TEST_F(RoverStepSolution, GeometryFreeJumpMarksBothCarriersAndTheStepStaysRight)
{
    const int prn = sim->epochs[0].sats[0].prn;
    for (size_t k = 0; k < 3; ++k)
        Offer(sim->epochs[k]);
    ktest::ObsEpoch jumped = sim->epochs[3];
    jumped.sats[0].phase[1] += 0.5;   // half an L2 cycle: 0.12 m geometry-free
    const kinra::Vec3 before = StepPosition();
    Offer(jumped);
    ASSERT_TRUE(Accepted());
    const tag_RtkEpoch_V3& diff = ctx.EpochRecord().epoch;
    int entry = -1;
    for (int i = 0; i < diff.satCount; ++i)
        if (diff.satId[i] == prn)
            entry = i;
    ASSERT_GE(entry, 0);
    EXPECT_EQ(diff.lockCount[0][entry], 1);
    EXPECT_EQ(diff.lockCount[1][entry], 1);
    const kinra::Vec3 expected = Truth(sim->epochs[3]).Minus(Truth(sim->epochs[2]));
    EXPECT_LT(StepPosition().Minus(before).Minus(expected).Norm(), 0.02);
}

TEST_F(RoverStepSolution, FractionalCarrierJumpCountsAWholeCycleAndAMiss)
{
    const int prn = sim->epochs[0].sats[1].prn;
    for (size_t k = 0; k < 3; ++k)
        Offer(sim->epochs[k]);
    EXPECT_EQ(ctx.StepFilterA().Step().CycleSum(0, prn), 0);
    const int missesBefore = ctx.StepFilterA().Step().MissCount(0, prn);
    ktest::ObsEpoch jumped = sim->epochs[3];
    jumped.sats[1].phase[0] += 0.6;   // residual 0.6 cycle: one cycle, 0.4 left over
    Offer(jumped);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(ctx.StepFilterA().Step().CycleSum(0, prn), 1);
    EXPECT_EQ(ctx.StepFilterA().Step().CycleSum(1, prn), 0);
    EXPECT_GT(ctx.StepFilterA().Step().MissCount(0, prn), missesBefore);
}

// A slip of whole cycles that the carrier step catches reaches the engine
// mended: the carrier handed on in the step record runs on as the
// receiver's would have without it, epoch after epoch.
TEST_F(RoverStepSolution, CaughtWholeCycleSlipIsTakenOutOfTheCarrierHandedOn)
{
    const int prn = sim->epochs[0].sats[1].prn;
    const auto carrierOf = [&](int f) {
        for (int i = 0; i < kinra::step::SatCount(*step); ++i)
            if (step->satIndex[i] == prn)
                return kinra::step::Carrier(*step, f, i);
        ADD_FAILURE() << "G" << prn << " is not in the step record";
        return 0.0;
    };
    for (size_t k = 0; k < 3; ++k)
        Offer(sim->epochs[k]);
    const double before[2] = {carrierOf(0), carrierOf(1)};
    for (size_t k = 3; k < 6; ++k) {
        SCOPED_TRACE(k);
        ktest::ObsEpoch slipped = sim->epochs[k];
        slipped.sats[1].phase[0] += 3.0;   // three cycles from epoch 3 on
        Offer(slipped);
        ASSERT_TRUE(Accepted());
        EXPECT_EQ(ctx.StepFilterA().Step().CycleSum(0, prn), 3);
        for (int f = 0; f < 2; ++f) {
            const double receiverRan = sim->epochs[k].sats[1].phase[f] - sim->epochs[2].sats[1].phase[f];
            EXPECT_NEAR(carrierOf(f) - before[f], receiverRan, 2.0 / 256.0) << "frequency " << f + 1;
        }
    }
}

TEST_F(RoverStepSolution, FarApproximatePositionResetsOnlyAfterAFailedStep)
{
    for (size_t k = 0; k < 3; ++k)
        Offer(sim->epochs[k]);
    ASSERT_TRUE(Accepted());
    // 100 m off after an accepted step: kept (the limit is then 200 m).
    kinra::Vec3 off = Truth(sim->epochs[3]);
    off.x += 100.0;
    Offer(sim->epochs[3], &off);
    EXPECT_GT(StepPosition().Minus(off).Norm(), 90.0);
    // A failed step (a gap over a minute), then 100 m off: beyond the 50 m
    // of a receiver without a step, the step position restarts, at the
    // receiver's position where the step starts (the kept epoch), and the
    // step carries it on to this epoch.
    Offer(sim->epochs[70]);
    ASSERT_FALSE(ctx.StepFilterA().Step().StepValid());
    kinra::Vec3 far = Truth(sim->epochs[71]);
    far.x += 100.0;
    Offer(sim->epochs[71], &far);
    ASSERT_TRUE(Accepted());
    const kinra::Vec3 start = Truth(sim->epochs[70]);
    const kinra::Vec3 restart{std::trunc(start.x), std::trunc(start.y), std::trunc(start.z)};
    const kinra::Vec3 expected = Truth(sim->epochs[71]).Minus(Truth(sim->epochs[70]));
    EXPECT_LT(StepPosition().Minus(restart).Minus(expected).Norm(), 0.05);
}

TEST_F(RoverStepSolution, CorruptedRoverMessagesAreSurvived)
{
    std::mt19937 rng(2023);
    for (size_t k = 0; k < 200; ++k) {
        std::vector<uint8_t> frame = encoder.Frame(sim->epochs[k], Truth(sim->epochs[k]));
        const size_t bodyEnd = frame.size() - 4;
        for (int n = 0; n < 3; ++n) {
            const size_t at = 28 + rng() % (bodyEnd - 28);
            frame[at] = static_cast<uint8_t>(rng());
        }
        if (k % 50 == 7) {
            const uint32_t beyondTheWeek = 2147483000u;   // 2147483 s
            std::memcpy(&frame[16], &beyondTheWeek, 4);
        }
        const uint32_t crc = intake_test::BitwiseCrc(frame.data(), bodyEnd);
        std::memcpy(&frame[bodyEnd], &crc, 4);
        // A corrupted count may make the body too short: then it is refused.
        const int id = kinra::RtkAddMessage(solver.get(), step, frame.data(), static_cast<int>(frame.size()), log,
                                            sizeof log);
        ASSERT_TRUE(id == 919 || id == 0) << id;
        if (k % 50 == 7 && id == 919) {
            EXPECT_EQ(step->epochReady, 0);
        }
        tag_RtkResult result;
        ctx.AddOneStepEntry(step, &result, log, sizeof log);
    }
    // A clean epoch afterwards still steps.
    Offer(sim->epochs[300]);
    Offer(sim->epochs[301]);
    EXPECT_TRUE(Accepted());
}

}  // namespace
