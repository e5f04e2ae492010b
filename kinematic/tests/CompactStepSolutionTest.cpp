// The heading engine's carrier step from compact epochs (924). Their
// carriers arrive with the satellite motion removed, so the test builds
// them as the sender would: the simulated rover's true displacement seen
// along each satellite's line of sight from the epochs' fixed reference
// position, in cycles of each carrier.
#include "IntakeFrames.h"
#include "RtkHandle.h"
#include "SolverHandle.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <map>

namespace {

// Feeds the step filter synthetic compact epochs and compares the positions it reports with the
// simulated truth. Frame() turns epoch k into a complete message and advances the carriers kept in
// the fixture, Offer() hands it to RtkAddMessage, and the outcome is read from the step record and
// the filter's position. Because the carriers are running sums, a test has to build its epochs in
// order from 0 and build each one once.
constexpr double kC = 299792458.0;
constexpr double kL1Hz = 1575420000.0;
constexpr double kL2Hz = 1227600000.0;

class CompactStepSolution : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = ktest::Simulation();
        if (sim == nullptr)
            GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
        ktest::LoadEphemerides(ctx, *sim);
        reference = Truth(0);
        // The frame carries the reference in int32 fields, so the fraction is dropped here;
        // otherwise the lines of sight would start from another point than the one sent.
        reference = kinra::Vec3{std::trunc(reference.x), std::trunc(reference.y), std::trunc(reference.z)};
    }

    kinra::Vec3 Truth(size_t k) const { return sim->truth.at(static_cast<int>(std::lround(sim->epochs[k].tow))); }

    // The compact epoch k: carriers accumulate the true displacement along
    // the lines of sight; extraCycles is added to one satellite's L1.
    std::vector<uint8_t> Frame(size_t k, int jumpPrn = 0, double extraCycles = 0.0)
    {
        const ktest::ObsEpoch& e = sim->epochs[k];
        const kinra::Vec3 move = k == 0 ? kinra::Vec3{} : Truth(k).Minus(Truth(k - 1));
        intake_test::Body b;
        b.U8(static_cast<uint32_t>(e.sats.size())).U8(0x03).U8(0).U8(0x02);   // step flag
        b.U8(1).U8(0).U8(0).U8(0);
        b.Zeros(16 + 2).U8(0).I32(0);
        b.F64(0.0).F64(0.0).F64(0.0);
        b.Zeros(12 + 12);
        b.I32(static_cast<int32_t>(reference.x)).I32(static_cast<int32_t>(reference.y));
        b.I32(static_cast<int32_t>(reference.z));
        for (const ktest::GpsObs& o : e.sats) {
            kinra::Vec3 los;
            double range = 0.0;
            ctx.GetEphemerisStore().ComputeSatPosition(o.prn, reference, e.tow, 0.0, los, range);
            const double along = los.x * move.x + los.y * move.y + los.z * move.z;
            std::array<double, 2>& cycles = carrier[o.prn];
            // The map creates a new satellite with zeros, so zero means not seen yet and both
            // carriers start at 1000. After that a move of 0.19 m along the line of sight adds
            // about 1 cycle on L1 and 0.78 on L2.
            if (k == 0 || cycles[0] == 0.0) {
                cycles[0] = 1000.0;
                cycles[1] = 1000.0;
            } else {
                cycles[0] += along / (kC / kL1Hz);
                cycles[1] += along / (kC / kL2Hz);
            }
            if (o.prn == jumpPrn)
                cycles[0] += extraCycles;
            b.U8(static_cast<uint32_t>(o.prn)).U8(45).U16(0).F64(range);
            for (int f = 0; f < 2; ++f) {
                b.U8(1).U8(50).U8(0).U8(0);
                // The sign flips on the way out: a move along the line of sight lowers the carrier
                // that is sent.
                b.F64(-cycles[f]);
                b.Raw(0.0f);
            }
        }
        intake_test::FrameOptions opt;
        opt.week = 2244;
        opt.msOfWeek = static_cast<uint32_t>(std::lround(e.tow * 1000.0));
        return intake_test::Frame(924, b.bytes, opt);
    }

    void Offer(const std::vector<uint8_t>& frame)
    {
        // A failed ASSERT leaves only this method; the calling test carries on with its next
        // statement.
        ASSERT_EQ(kinra::RtkAddMessage(solver.get(), step, frame.data(), static_cast<int>(frame.size()), log,
                                       sizeof log),
                  924);
    }

    kinra::Vec3 Moved() const { return ctx.StepFilterB().GetStepPosition().Minus(reference); }

    const ktest::SimData* sim = nullptr;
    // The next two members are initialised from this one, so the declaration order has to stay.
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    tag_StepModel* step = ctx.StepHandle();
    kinra::Vec3 reference;
    std::map<int, std::array<double, 2>> carrier;
    char log[8192] = {};
};

TEST_F(CompactStepSolution, UnsmoothedStepsAddUpToTheTrueDisplacement)
{
    ctx.SendCommand(80, 0);
    for (size_t k = 0; k < 120; ++k) {
        Offer(Frame(k));
        if (k == 0)
            continue;
        ASSERT_EQ(step->epochReady, 3) << "epoch " << k << "\n" << log;
        // The sum of up to 119 steps must stay within 1 mm, so errors of single steps may not
        // build up.
        EXPECT_LT(Moved().Minus(Truth(k).Minus(Truth(0))).Norm(), 0.001) << "epoch " << k;
        // stepSigmaM is compared with the length of the true step.
        EXPECT_NEAR(step->stepSigmaM, (Truth(k).Minus(Truth(k - 1))).Norm(), 0.001);
        // The record's base position is the epochs' reference.
        EXPECT_DOUBLE_EQ(step->basePosM[0], reference.x);
    }
}

TEST_F(CompactStepSolution, SmoothedStepsStayCloseToEachTrueStep)
{
    kinra::Vec3 before = ctx.StepFilterB().GetStepPosition();
    for (size_t k = 0; k < 120; ++k) {
        Offer(Frame(k));
        const kinra::Vec3 after = ctx.StepFilterB().GetStepPosition();
        if (k > 0) {
            ASSERT_EQ(step->epochReady, 3) << "epoch " << k;
            // Here each step is judged alone, and with 1 cm instead of the 1 mm allowed without
            // smoothing.
            EXPECT_LT(after.Minus(before).Minus(Truth(k).Minus(Truth(k - 1))).Norm(), 0.01) << "epoch " << k;
        }
        before = after;
    }
}

TEST_F(CompactStepSolution, GeometryFreeJumpIsLeftOutAndLogged)
{
    ctx.SendCommand(80, 0);
    for (size_t k = 0; k < 5; ++k)
        Offer(Frame(k));
    const int prn = sim->epochs[5].sats[2].prn;
    ctx.StepFilterB().Step().LogSink().SetMask(8);
    // Half a cycle on L1 alone is about 0.095 m between the two carriers, far more than the 5 mm
    // allowed below, so the satellite must not pull the step.
    Offer(Frame(5, prn, 0.5));
    ASSERT_EQ(step->epochReady, 3);
    EXPECT_LT(Moved().Minus(Truth(5).Minus(Truth(0))).Norm(), 0.005);
    EXPECT_NE(std::string(log).find("V1 Step(xyzh):"), std::string::npos) << log;
    const tag_RtkEpoch_V3& diff = ctx.EpochRecord().epoch;
    for (int i = 0; i < diff.satCount; ++i)
        if (diff.satId[i] == prn) {
            // Both frequencies are marked although only the first one jumped.
            EXPECT_EQ(diff.lockCount[0][i], 1);
            EXPECT_EQ(diff.lockCount[1][i], 1);
        }
}

TEST_F(CompactStepSolution, EpochWithoutTheStepFlagMakesNoStep)
{
    Offer(Frame(0));
    std::vector<uint8_t> frame = Frame(1);
    frame[28 + 3] = 0;   // epoch flags without the step bit
    // The checksum covers everything before its own four bytes, so it is computed after the flag
    // byte is changed; a stale one would no longer match the frame.
    const uint32_t crc = intake_test::BitwiseCrc(frame.data(), frame.size() - 4);
    std::memcpy(&frame[frame.size() - 4], &crc, 4);
    // An arbitrary marker value: if the frame produced a step, this field would be expected to
    // change.
    step->epochTimeS = 12.5;
    Offer(frame);
    EXPECT_DOUBLE_EQ(step->epochTimeS, 12.5);   // the step record is untouched
}

}  // namespace
