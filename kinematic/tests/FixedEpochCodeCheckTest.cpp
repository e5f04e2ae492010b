// A kinematic run of the Spirent dynamic rover through the handle entry
// points: once the epochs are fixed, each one checks its codes against the
// fixed ranges (the quality list holds the last fixed epoch's satellites),
// and the result records name the satellites of their carrier rows.
#include "Kinradll.h"
#include "RtkContext.h"
#include "RtkHandle.h"
#include "RtkStepHandle.h"
#include "SolverHandle.h"
#include "support/SpirentBaseFrames.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kFixType = 4;
const kinra::Vec3 kSpirentBase{4157177.06580187, 671230.476590636, 4774767.03105544};

// Runs the first epochs of the dynamic rover through the handle entry
// points; change may alter an epoch's rover observations, and each fixed
// epoch's result goes to onFixed. The number of fixed epochs.
int RunFixedEpochs(ktest::Solver& solver, size_t epochs, const std::function<void(size_t, ktest::ObsEpoch&)>& change,
                   const std::function<void(size_t, const tag_RtkResult&)>& onFixed)
{
    const ktest::SimData* sim = ktest::Simulation();
    const std::vector<ktest::ObsEpoch> base =
        ktest::ReadGpsObs(vtest::TestDataFile(std::string(ktest::kSpirentSet) + "Base-static_MO_Spirent.obs"));
    kinra::RtkReset(solver.get(), 0);
    for (kinra::BroadcastEphemeris e : sim->nav)
        kinra::RtkAddEphemeris(solver.get(), reinterpret_cast<const uint8_t*>(&e));
    tag_StepModel* step = kinra::RtkGetStepHandle(solver.get());
    tag_RtkResult* result = kinra::RtkGetResultHandle(solver.get());
    ktest::RoverEncoder roverEncoder;
    roverEncoder.systemStatus = {4, 4, 0, 4};
    ktest::BaseEncoder baseEncoder(kSpirentBase);
    std::vector<char> log(1 << 18);
    int fixed = 0;
    size_t b = 0;
    for (size_t k = 0; k < sim->epochs.size() && k < epochs; ++k) {
        ktest::ObsEpoch e = sim->epochs[k];
        while (b < base.size() && base[b].tow <= e.tow + 1e-6) {
            const std::vector<uint8_t> frame = baseEncoder.Frame(base[b], ktest::kWeek);
            kinra::RtkAddMessage(solver.get(), step, frame.data(), static_cast<int>(frame.size()), log.data(),
                                 static_cast<int>(log.size()));
            ++b;
        }
        if (change)
            change(k, e);
        // The rover reports the simulator's position as its own.
        const std::vector<uint8_t> frame =
            roverEncoder.Frame(e, sim->truth.at(static_cast<int>(std::lround(e.tow))));
        kinra::RtkAddMessage(solver.get(), step, frame.data(), static_cast<int>(frame.size()), log.data(),
                             static_cast<int>(log.size()));
        if (step->epochReady == 0)
            continue;
        kinra::RtkAddStep(solver.get(), step, result, log.data(), static_cast<int>(log.size()));
        if (result->solutionType != kFixType)
            continue;
        ++fixed;
        onFixed(k, *result);
    }
    return fixed;
}

TEST(FixedEpochCodeCheck, FixedEpochsCheckTheirCodesAndListTheirCarrierRows)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    int listedFixed = 0;
    const int fixed = RunFixedEpochs(solver, 240, {}, [&](size_t, const tag_RtkResult& r) {
        const uint8_t* sats = r.satIndex;
        const int n = r.satCount;
        bool allInSolution = r.carrierListCount[0] >= 4;
        for (int i = 0; i < r.carrierListCount[0]; ++i)
            allInSolution = allInSolution && std::find(sats, sats + n, r.carrierList[0][i]) != sats + n;
        listedFixed += allInSolution ? 1 : 0;
    });
    ASSERT_GT(fixed, 100);
    // Every fixed epoch names at least four first-carrier row satellites,
    // all of them among its solution satellites.
    EXPECT_EQ(listedFixed, fixed);

    // The simulation has no atmosphere and no multipath: the last fixed
    // epoch's codes all lie within a metre of the fixed ranges.
    const kinra::CSatQualityList& q = ctx.QualityList();
    ASSERT_GE(q.Count(), 4);
    for (int i = 0; i < q.Count(); ++i) {
        const int v = q.ValueAt(i, 0);
        EXPECT_TRUE(v == kinra::CSatQualityList::kNoValue || std::abs(v) <= 1) << q.SatAt(i) << " " << v;
    }
}

// A fixed epoch in which one satellite's first-frequency code lies 10 m
// off its range: the epoch's code check against the fixed ranges (one
// clock) leaves it 9 m or so off, lists it in the quality list with that
// residual and drops the code for the epoch.
TEST(FixedEpochCodeCheck, ACodeTenMetresOffInAFixedEpochIsListedWithItsResidual)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    constexpr size_t kBadEpoch = 200;
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    int prn = 0;
    bool checked = false;
    RunFixedEpochs(
        solver, kBadEpoch + 1,
        [&](size_t k, ktest::ObsEpoch& e) {
            if (k == kBadEpoch && !e.sats.empty()) {
                prn = e.sats.back().prn;
                e.sats.back().code[0] += 10.0;
            }
        },
        [&](size_t k, const tag_RtkResult&) {
            if (k != kBadEpoch)
                return;
            checked = true;
            const kinra::CSatQualityList& q = ctx.QualityList();
            bool listed = false;
            for (int i = 0; i < q.Count(); ++i) {
                const int v = q.ValueAt(i, 0);
                if (q.SatAt(i) == prn) {
                    listed = true;
                    EXPECT_GE(v, 6) << "satellite " << prn;
                } else {
                    EXPECT_TRUE(v == kinra::CSatQualityList::kNoValue || std::abs(v) <= 2) << q.SatAt(i) << " " << v;
                }
            }
            EXPECT_TRUE(listed) << "satellite " << prn;
            const kinra::RtkSatState* s = ctx.EngineA().FindSatState(prn);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->code[0], 0.0);
        });
    EXPECT_TRUE(checked) << "the changed epoch is fixed";
}

}  // namespace
