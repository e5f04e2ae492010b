// The code road's satellites in the double-difference builders: each loaded
// satellite is registered with its system's builder together with the
// signal byte it came with, and the Single/Diff choice and the per-system
// counts are read back from the builders. The Spirent simulation's GPS
// epochs are the data.
#include "RtkContext.h"
#include "SatIndex.h"
#include "SolverHandle.h"
#include "engine/RtkEngine.h"
#include "engine/StepFields.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kGps = 0;
constexpr int kGalileo = 3;

class CodeRoadBuilders : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = ktest::Simulation();
        if (sim == nullptr)
            GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    }

    // The step packages of the first epochs with the given GPS status byte.
    std::vector<tag_StepModel> Packages(ktest::Solver& solver, kinra::CRtkContext& ctx, uint8_t gpsStatus,
                                        size_t epochs)
    {
        ktest::RoverEncoder encoder;
        encoder.systemStatus = {gpsStatus, 0, 0, 0};
        ktest::LoadEphemerides(ctx, *sim);
        tag_StepModel* step = ctx.StepHandle();
        std::vector<char> log(80960);
        std::vector<tag_StepModel> packages;
        for (size_t k = 0; k < epochs; ++k) {
            const ktest::ObsEpoch& e = sim->epochs[k];
            const kinra::Vec3 truth = sim->truth.at(static_cast<int>(std::lround(e.tow)));
            const std::vector<uint8_t> frame = encoder.Frame(e, truth);
            kinra::RtkAddMessage(solver.get(), step, frame.data(), static_cast<int>(frame.size()), log.data(),
                                 static_cast<int>(log.size()));
            if (step->epochReady != 0)
                packages.push_back(*step);
        }
        return packages;
    }

    const ktest::SimData* sim = nullptr;
};

// Which solution a code epoch gets from the signal its satellites came
// with, and what the builders hold afterwards. The first code epoch of an
// engine is always Single.
TEST_F(CodeRoadBuilders, SignalOfTheLoadedSatellitesChoosesSingleOrDiff)
{
    struct Case {
        uint8_t gpsStatus;
        int firstType;
        int laterType;
    };
    const Case cases[] = {{1, 1, 1}, {3, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "GPS status " << int(c.gpsStatus));
        ktest::Solver solver = ktest::NewSolver();
        kinra::CRtkContext& ctx = ktest::Ctx(solver);
        std::vector<tag_StepModel> packages = Packages(solver, ctx, c.gpsStatus, 12);
        ASSERT_GE(packages.size(), 6u);
        kinra::CRtkEngine& engine = ctx.EngineA();
        std::vector<int> types;
        for (tag_StepModel& step : packages) {
            tag_RtkResult result{};
            engine.SetSatWeights(step, ctx.GetSetting(62), ctx.GetSetting(53) != 0);
            ASSERT_EQ(engine.CodeSolution(step, result), 1) << "t = " << step.epochTimeS;
            types.push_back(result.solutionType);

            const int loaded = engine.CodeSatCount(kGps);
            EXPECT_GE(loaded, 5);
            for (int s = 1; s < kinra::kSystemCount; ++s)
                EXPECT_EQ(engine.CodeSatCount(s), 0) << "system " << s;
            const kinra::CSystemDDBuilder& gps = *engine.BuilderOfSystem(kGps);
            EXPECT_EQ(gps.GetSignalState(), c.gpsStatus);
            EXPECT_EQ(engine.BuilderOfSystem(kGalileo)->GetSignalState(), 0);
            EXPECT_GE(engine.CountDDSats(), loaded);
            // The system statistics see the loaded satellites as present:
            // all with a first code, all with code and carrier on L1.
            EXPECT_EQ(gps.GetEpochCount(0), loaded);
            EXPECT_EQ(gps.GetEpochCount(3), loaded);
        }
        EXPECT_EQ(types.front(), c.firstType);
        EXPECT_EQ(types.back(), c.laterType);
    }
}

// A system whose differential satellites are gone no longer makes the epoch
// Diff: the builders hold the signal of this epoch's satellites only. (A
// kept Diff choice would look for differential satellites that are not
// there and fail the range check.)
TEST_F(CodeRoadBuilders, SignalOfAnEarlierEpochDoesNotChooseDiff)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    std::vector<tag_StepModel> packages = Packages(solver, ctx, 1, 8);
    ASSERT_GE(packages.size(), 4u);
    kinra::CRtkEngine& engine = ctx.EngineA();
    std::vector<char> text(80960);
    for (size_t k = 0; k < packages.size(); ++k) {
        tag_StepModel& step = packages[k];
        // Galileo came with differential code at the epoch before.
        engine.BuilderOfSystem(kGalileo)->SetSignalState(3);
        engine.SetSatWeights(step, ctx.GetSetting(62), ctx.GetSetting(53) != 0);
        tag_RtkResult result{};
        engine.LogSink().Open(text.data(), static_cast<int>(text.size()));
        const int outcome = engine.CodeSolution(step, result);
        engine.LogSink().Close();
        ASSERT_EQ(outcome, 1) << text.data();
        EXPECT_EQ(result.solutionType, 1) << "t = " << step.epochTimeS;
        EXPECT_EQ(engine.BuilderOfSystem(kGalileo)->GetSignalState(), 0);
    }
}

// A single-frequency rover: the statistics of the loaded satellites mark
// the epoch single-frequency, so satellites without a second code are
// listed and the epoch is solved.
TEST_F(CodeRoadBuilders, SingleFrequencyRoverIsSolved)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    std::vector<tag_StepModel> packages = Packages(solver, ctx, 1, 6);
    ASSERT_GE(packages.size(), 3u);
    kinra::CRtkEngine& engine = ctx.EngineA();
    std::vector<char> text(80960);
    for (tag_StepModel& step : packages) {
        for (int i = 0; i < kinra::step::SatCount(step); ++i) {
            kinra::step::PutDouble(step, kinra::step::kCode1 + 640, i, 0.0);
            kinra::step::PutDouble(step, kinra::step::kCarrier1 + 640, i, 0.0);
        }
        engine.SetSatWeights(step, ctx.GetSetting(62), ctx.GetSetting(53) != 0);
        tag_RtkResult result{};
        engine.LogSink().Open(text.data(), static_cast<int>(text.size()));
        const int outcome = engine.CodeSolution(step, result);
        engine.LogSink().Close();
        ASSERT_EQ(outcome, 1) << text.data();
        EXPECT_EQ(result.solutionType, 1);
        const kinra::Vec3 p{result.positionM[0], result.positionM[1], result.positionM[2]};
        EXPECT_LT(p.Minus(sim->truth.at(static_cast<int>(std::lround(step.epochTimeS)))).Norm(), 10.0);
        EXPECT_EQ(engine.BuilderOfSystem(kGps)->GetEpochCount(1), 0);
    }
}

}  // namespace
