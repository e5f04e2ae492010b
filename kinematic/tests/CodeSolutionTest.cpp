// The code solution of engine A: rover epochs without base corrections go
// through AddOneStep to a checked pseudorange position. The Spirent
// simulation's truth trajectory is the oracle.
#include "Kinradll.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "SolverHandle.h"
#include "engine/RtkEngine.h"
#include "engine/StepFields.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kSingleType = 1;
constexpr uint8_t kDiffType = 2;

class CodeSolution : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = ktest::Simulation();
        if (sim == nullptr)
            GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
        // A receiver that reports its own data on every system it tracks.
        encoder.systemStatus = {1, 1, 0, 1};
    }

    kinra::Vec3 Truth(const ktest::ObsEpoch& e) const { return sim->truth.at(static_cast<int>(std::lround(e.tow))); }

    // The step packages of the first epochs, offered to the context
    // directly (ephemerides loaded) with the truth as approximate position.
    std::vector<tag_StepModel> Packages(ktest::Solver& solver, kinra::CRtkContext& ctx, size_t epochs)
    {
        ktest::LoadEphemerides(ctx, *sim);
        tag_StepModel* step = ctx.StepHandle();
        std::vector<tag_StepModel> packages;
        for (size_t k = 0; k < epochs; ++k) {
            const std::vector<uint8_t> frame = encoder.Frame(sim->epochs[k], Truth(sim->epochs[k]));
            kinra::RtkAddMessage(solver.get(), step, frame.data(), static_cast<int>(frame.size()), log.data(),
                                 static_cast<int>(log.size()));
            if (step->epochReady != 0)
                packages.push_back(*step);
        }
        return packages;
    }

    const ktest::SimData* sim = nullptr;
    ktest::RoverEncoder encoder;
    std::vector<char> log = std::vector<char>(80960);
};

// The main program's road: ephemerides, rover messages with an approximate
// position tens of metres off, AddOneStep when the ready byte is set.
TEST_F(CodeSolution, RoverEpochsGiveSinglePositionsOnTheTrajectory)
{
    CKinradll kinra;
    for (kinra::BroadcastEphemeris e : sim->nav)
        kinra.SendOneEphemerisToKinra(reinterpret_cast<tag_ServerEphemeris*>(&e));
    tag_StepModel* step = kinra.QGetStepHandle();
    tag_RtkResult* result = kinra.QGetResultHandle();
    const kinra::Vec3 offset{30.0, -20.0, 25.0};
    int solved = 0;
    int offered = 0;
    double worstM = 0.0;
    for (size_t k = 0; k < sim->epochs.size() && k < 400; ++k) {
        const ktest::ObsEpoch& e = sim->epochs[k];
        const kinra::Vec3 truth = Truth(e);
        const kinra::Vec3 approx{truth.x + offset.x, truth.y + offset.y, truth.z + offset.z};
        const std::vector<uint8_t> frame = encoder.Frame(e, approx);
        kinra.AddOneMsg(step, const_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size()), log.data(),
                        static_cast<int>(log.size()));
        if (step->epochReady == 0)
            continue;
        ++offered;
        log[0] = 0;
        kinra.AddOneStep(step, result, log.data(), static_cast<int>(log.size()));
        if (result->solutionType != kSingleType)
            continue;
        ++solved;
        const kinra::Vec3 p{result->positionM[0], result->positionM[1], result->positionM[2]};
        const double error = p.Minus(truth).Norm();
        worstM = std::max(worstM, error);
        EXPECT_LT(error, 5.0) << "t = " << e.tow << "\n" << log.data();
        EXPECT_DOUBLE_EQ(result->timeS, e.tow);
        EXPECT_GE(result->satCount, 5);
        EXPECT_GT(result->pdop, 0.0f);
        EXPECT_LT(result->pdop, 10.0f);
    }
    ASSERT_GT(offered, 50);
    EXPECT_GT(solved, offered * 9 / 10);
    RecordProperty("worst_code_error_cm", static_cast<int>(worstM * 100.0));
}

// Rover epochs whose systems carry differential code corrections: after
// the first code epoch they are solved as Diff, with the troposphere model
// added to the ranges (the simulation has none).
TEST_F(CodeSolution, DifferentialCodeEpochsGiveDiffPositions)
{
    encoder.systemStatus = {3, 3, 0, 3};
    CKinradll kinra;
    for (kinra::BroadcastEphemeris e : sim->nav)
        kinra.SendOneEphemerisToKinra(reinterpret_cast<tag_ServerEphemeris*>(&e));
    tag_StepModel* step = kinra.QGetStepHandle();
    tag_RtkResult* result = kinra.QGetResultHandle();
    int diff = 0;
    int offered = 0;
    double worstM = 0.0;
    for (size_t k = 0; k < sim->epochs.size() && k < 200; ++k) {
        const ktest::ObsEpoch& e = sim->epochs[k];
        const std::vector<uint8_t> frame = encoder.Frame(e, Truth(e));
        kinra.AddOneMsg(step, const_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size()), log.data(),
                        static_cast<int>(log.size()));
        if (step->epochReady == 0)
            continue;
        ++offered;
        kinra.AddOneStep(step, result, log.data(), static_cast<int>(log.size()));
        if (result->solutionType != kDiffType)
            continue;
        ++diff;
        const kinra::Vec3 p{result->positionM[0], result->positionM[1], result->positionM[2]};
        // Split the error into its vertical and horizontal parts.
        const kinra::Vec3 d = p.Minus(Truth(e));
        const kinra::Vec3 t = Truth(e);
        const double up = (d.x * t.x + d.y * t.y + d.z * t.z) / t.Norm();
        const double horizontal = std::sqrt(std::max(0.0, d.Norm() * d.Norm() - up * up));
        worstM = std::max(worstM, horizontal);
        EXPECT_LT(horizontal, 3.0) << "t = " << e.tow;
        // The modelled troposphere (2.4 m at the zenith) that the data
        // lack pulls the position down, by several zenith delays with a
        // low elevation mask.
        EXPECT_LT(up, -2.4) << "t = " << e.tow;
        EXPECT_GT(up, -30.0) << "t = " << e.tow;
    }
    ASSERT_GT(offered, 50);
    EXPECT_GT(diff, offered * 9 / 10);
    RecordProperty("worst_diff_horizontal_cm", static_cast<int>(worstM * 100.0));
}

// Below five loaded satellites no position is tried: -3, no result; five
// (four unknowns) are solved.
TEST_F(CodeSolution, FourSatellitesAreTooFewFiveAreSolved)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    const std::vector<tag_StepModel> packages = Packages(solver, ctx, 4);
    std::vector<char> text(80960);
    ASSERT_GE(packages.size(), 2u);

    // Only the first `wanted` entries with geometry stay valid.
    auto keep = [](tag_StepModel& copy, int wanted) {
        int kept = 0;
        for (int i = 0; i < kinra::step::SatCount(copy); ++i) {
            if (kinra::step::Byte(copy, kinra::step::kValid, i) == 0)
                continue;
            if (kept < wanted)
                ++kept;
            else
                kinra::step::Put<uint8_t>(copy, kinra::step::kValid + i, 0);
        }
        return kept;
    };
    kinra::CRtkEngine& engine = ctx.EngineA();
    tag_RtkResult result{};
    tag_StepModel four = packages[0];
    ASSERT_EQ(keep(four, 4), 4);
    engine.LogSink().Open(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(engine.CodeSolution(four, result), -3);
    engine.LogSink().Close();
    EXPECT_EQ(result.solutionType, 0);
    // Too few satellites is no range check: nothing is logged.
    EXPECT_STREQ(text.data(), "");
    // The next epoch: each satellite state takes one epoch once.
    tag_StepModel five = packages[1];
    ASSERT_EQ(keep(five, 5), 5);
    // The epoch entry's satellite weights come first.
    engine.SetSatWeights(five, ctx.GetSetting(62), ctx.GetSetting(53) != 0);
    engine.LogSink().Open(text.data(), static_cast<int>(text.size()));
    const int solvedFive = engine.CodeSolution(five, result);
    engine.LogSink().Close();
    ASSERT_EQ(solvedFive, 1) << text.data();
    EXPECT_EQ(result.solutionType, kSingleType);
    const kinra::Vec3 p{result.positionM[0], result.positionM[1], result.positionM[2]};
    EXPECT_LT(p.Minus(sim->truth.at(static_cast<int>(std::lround(five.epochTimeS)))).Norm(), 10.0);
}

// Codes that no position fits fail the range check: -3, the failure line
// in the engine log and no result.
TEST_F(CodeSolution, InconsistentCodesFailTheRangeCheck)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    const std::vector<tag_StepModel> packages = Packages(solver, ctx, 3);
    ASSERT_FALSE(packages.empty());
    std::vector<char> text(80960);
    tag_StepModel bad = packages.front();
    // Every other code off by kilometres of different sizes.
    for (int i = 0; i < kinra::step::SatCount(bad); i += 2)
        kinra::step::PutDouble(bad, kinra::step::kCode1, i, kinra::step::Code(bad, 0, i) + 3000.0 * (i + 1));
    kinra::CRtkEngine& engine = ctx.EngineA();
    engine.SetSatWeights(bad, ctx.GetSetting(62), ctx.GetSetting(53) != 0);
    tag_RtkResult result{};
    engine.LogSink().Open(text.data(), static_cast<int>(text.size()));
    const int outcome = engine.CodeSolution(bad, result);
    engine.LogSink().Close();
    EXPECT_EQ(outcome, -3);
    EXPECT_EQ(result.solutionType, 0);
    EXPECT_NE(std::string(text.data()).find("Range check fail!"), std::string::npos) << text.data();
}

// The system of a satellite follows its system's status byte; BDS-2 and
// BDS-3 read the BDS byte, GLONASS its own.
TEST(CodeSolutionSystems, SystemOfSignalReadsTheSystemsStatusByte)
{
    tag_StepModel step{};
    step.systemStatus[0] = 1;   // GPS
    step.systemStatus[1] = 3;   // BDS
    step.systemStatus[2] = 1;   // GLONASS
    step.systemStatus[3] = 0;   // Galileo
    struct Case {
        int system;
        int set;
        int expected;
    };
    const Case cases[] = {{0, 1, 0}, {0, 3, -1}, {1, 3, 1}, {2, 3, 2}, {1, 1, -1}, {4, 1, 4}, {3, 1, -1}, {3, 0, 3}};
    for (const Case& c : cases) {
        int index = 0;
        for (int i = 1; i <= kinra::kMaxSatIndex && index == 0; ++i)
            if (kinra::SatSystemOf(i) == c.system)
                index = i;
        ASSERT_NE(index, 0) << c.system;
        EXPECT_EQ(kinra::CRtkEngine::SystemOfSignal(step, index, c.set), c.expected)
            << "system " << c.system << " set " << c.set;
    }
    EXPECT_EQ(kinra::CRtkEngine::SystemOfSignal(step, 0, 1), -1);
}

}  // namespace
