// The heading engine's epoch path through the context's heading entry:
// two antennas on one vehicle under real precise orbits, a turning
// direction, carrier noise and a cycle slip; the engine must fix and
// follow the direction and the length.
#include "HeadingContext.h"

#include "RtkContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ktest::HeadingContext;
using ktest::HeadingRun;
using ktest::HeadingSimulator;

struct EpochOutcome {
    int type = 0;
    double azErrDeg = 0.0;
    double lengthErrM = 0.0;
};

std::vector<EpochOutcome> RunEpochs(HeadingSimulator& sim, HeadingContext& hc, int epochs)
{
    std::vector<EpochOutcome> out;
    for (int k = 0; k < epochs; ++k) {
        hc.Feed(sim, k);
        const tag_StepModel& step = hc.step;
        const tag_RtkResult& result = hc.result;
        EpochOutcome o;
        o.type = result.solutionType;
        double v[3] = {result.positionM[0] - step.basePosM[0], result.positionM[1] - step.basePosM[1],
                       result.positionM[2] - step.basePosM[2]};
        double az = 0.0, length = 0.0;
        sim.Direction(v, az, length);
        double d = az - sim.AzimuthAt(k);
        if (d > 180.0)
            d -= 360.0;
        if (d < -180.0)
            d += 360.0;
        o.azErrDeg = d;
        double tv[3];
        sim.VectorAt(k, tv);
        o.lengthErrM = length - std::sqrt(tv[0] * tv[0] + tv[1] * tv[1] + tv[2] * tv[2]);
        out.push_back(o);
    }
    return out;
}

// A satellite in view at the first epoch, for the slip.
int SatInView(HeadingSimulator& sim, int which)
{
    tag_StepModel step{};
    sim.Fill(0, step);
    return step.satCount > which ? step.satIndex[which] : 0;
}

struct TurningCase {
    double lengthM;
    double turnDegPerS;
    int slipEpoch;
};

// Names a case by its values (the default printer would read padding).
void PrintTo(const TurningCase& c, std::ostream* os)
{
    *os << c.lengthM << " m, " << c.turnDegPerS << " deg/s, slip at " << c.slipEpoch;
}

class HeadingTurning : public ::testing::TestWithParam<TurningCase> {};

// After its start-up epochs the engine is fixed and follows the turning
// direction within 0.1 degree and the length within 5 mm, through a cycle
// slip of 7 cycles on one satellite.
TEST_P(HeadingTurning, FixesAndFollowsTheDirection)
{
    const TurningCase& c = GetParam();
    HeadingRun run;
    run.lengthM = c.lengthM;
    run.turnDegPerS = c.turnDegPerS;
    run.carrierNoiseM = 0.001;
    run.slipEpoch = c.slipEpoch;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    sim.SetSlipSat(SatInView(sim, 2));
    HeadingContext hc(run.lengthM);
    const auto out = RunEpochs(sim, hc, 180);
    constexpr int kStartUp = 10;
    int fixed = 0;
    for (size_t k = kStartUp; k < out.size(); ++k) {
        if (out[k].type != 4)
            continue;
        ++fixed;
        EXPECT_LT(std::fabs(out[k].azErrDeg), 0.1) << "epoch " << k;
        EXPECT_LT(std::fabs(out[k].lengthErrM), 0.005) << "epoch " << k;
    }
    EXPECT_GE(fixed, static_cast<int>(out.size()) - kStartUp - 5);
    EXPECT_EQ(out.back().type, 4);
}

INSTANTIATE_TEST_SUITE_P(Runs, HeadingTurning,
                         ::testing::Values(TurningCase{1.5, 0.2, 60}, TurningCase{2.0, -0.5, 90},
                                           TurningCase{3.0, 1.0, 120}, TurningCase{10.0, 0.5, 100}));

// A wrong integer planted into one fixed satellite of a fixed run: the
// fixed-solution check finds the satellite's residual, keeps the vector
// right and gives the satellite up, so the integer does not stand. At
// 1.5 m the run was fixed by the direction search, at 10 m by the integer
// search of the filter.
class HeadingPlanted : public ::testing::TestWithParam<double> {};

TEST_P(HeadingPlanted, FixedCheckRefusesAPlantedWrongInteger)
{
    HeadingRun run;
    run.lengthM = GetParam();
    run.carrierNoiseM = 0.001;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    HeadingContext hc(run.lengthM);
    const tag_StepModel& step = hc.step;
    const tag_RtkResult& result = hc.result;
    for (int k = 0; k < 40; ++k)
        hc.Feed(sim, k);
    ASSERT_EQ(result.solutionType, 4);
    kinra::CHeadingEngine& e = hc.Ctx().EngineB();
    int planted = 0;
    for (int i = 0; i < step.satCount && planted == 0; ++i) {
        kinra::RtkSatState* s = e.FindSatState(step.satIndex[i]);
        if (s != nullptr && s->l1AmbValid != 0 && e.GetRefSat(0) != s->satId)
            planted = s->satId;
    }
    ASSERT_GT(planted, 0);
    kinra::RtkSatState* s = e.FindSatState(planted);
    const double right = s->ambL1;
    s->ambL1 = right + 1.0;
    kinra::Vec3 position, vector;
    double rms = 0.0, pdop = 0.0, clocks[kinra::kSystemCount] = {}, wide[kinra::kSystemCount] = {};
    const int checked = e.CheckFixedSolution(false, position, vector, &rms, &pdop, clocks, wide);
    EXPECT_GT(checked, 0);
    double truth[3];
    sim.VectorAt(39, truth);
    EXPECT_NEAR(vector.x, truth[0], 0.005);
    EXPECT_NEAR(vector.y, truth[1], 0.005);
    EXPECT_NEAR(vector.z, truth[2], 0.005);
    // The satellite is given up: both slip marks wait for the next epoch,
    // whose continuity test drops the wrong integer.
    EXPECT_EQ(s->l1CheckDue, 1);
    EXPECT_EQ(s->wlCheckDue, 1);
    hc.Feed(sim, 40);
    // (The integer search leaves its integers to within rounding.)
    EXPECT_TRUE(s->l1AmbValid == 0 || std::fabs(s->ambL1 - right) < 1e-6) << s->ambL1;
    EXPECT_EQ(result.solutionType, 4);
}

// A carrier that jumps by one cycle with no change of its lock counter
// makes the integer held for that satellite wrong from then on: the
// engine must refuse it (drop it or take the new one), so no fixed epoch
// leaves 0.1 degree and 5 mm of the truth.
TEST_P(HeadingPlanted, UndetectedCycleJumpDoesNotMoveTheFix)
{
    HeadingRun run;
    run.lengthM = GetParam();
    run.carrierNoiseM = 0.001;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    const int jumped = SatInView(sim, 3);
    HeadingContext hc(run.lengthM);
    const tag_StepModel& step = hc.step;
    const tag_RtkResult& result = hc.result;
    constexpr int kJumpEpoch = 50;
    double before = 0.0;
    int fixedAfter = 0;
    for (int k = 0; k < 120; ++k) {
        if (k == kJumpEpoch) {
            const kinra::RtkSatState* s = hc.Ctx().EngineB().FindSatState(jumped);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->l1AmbValid, 1);
            before = s->ambL1;
            sim.PlantCycles(jumped, 1);
        }
        hc.Feed(sim, k);
        if (k < kJumpEpoch || result.solutionType != 4)
            continue;
        ++fixedAfter;
        const double v[3] = {result.positionM[0] - step.basePosM[0], result.positionM[1] - step.basePosM[1],
                             result.positionM[2] - step.basePosM[2]};
        double az = 0.0, length = 0.0;
        sim.Direction(v, az, length);
        double d = az - sim.AzimuthAt(k);
        d -= d > 180.0 ? 360.0 : (d < -180.0 ? -360.0 : 0.0);
        EXPECT_LT(std::fabs(d), 0.1) << "epoch " << k;
        EXPECT_LT(std::fabs(length - run.lengthM), 0.005) << "epoch " << k;
    }
    EXPECT_GE(fixedAfter, 120 - kJumpEpoch - 5);
    const kinra::RtkSatState* s = hc.Ctx().EngineB().FindSatState(jumped);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->l1AmbValid == 0 || std::fabs(s->ambL1 - before) > 0.5) << s->ambL1;
}

INSTANTIATE_TEST_SUITE_P(Lengths, HeadingPlanted, ::testing::Values(1.5, 10.0));

// The direction-search grid alone is some 2.8 k of text, and the integer
// search of a 10 m pair writes its selection and its errors: every append
// of the epoch stays inside the caller's buffer and leaves it terminated.
TEST(HeadingEpoch, LogStaysInsideTheCallersBuffer)
{
    for (const double length : {1.5, 10.0}) {
        HeadingRun run;
        run.lengthM = length;
        HeadingSimulator sim(run);
        if (!sim.HasOrbits())
            GTEST_SKIP() << "no precise orbits";
        for (const int size : {1100, 2000, 4000}) {
            HeadingContext hc(run.lengthM);
            constexpr int kGuard = 256;
            std::string buffer(static_cast<size_t>(size + kGuard), 'Z');
            tag_StepModel step{};
            tag_RtkResult result{};
            for (int k = 0; k < 12; ++k) {
                sim.Fill(k, step);
                hc.Ctx().AddOneStepEntryB(&step, &result, buffer.data(), size);
                const size_t used = strnlen(buffer.data(), static_cast<size_t>(size));
                EXPECT_LT(used, static_cast<size_t>(size)) << length << " m, size " << size << ", epoch " << k;
                EXPECT_EQ(buffer.substr(static_cast<size_t>(size)), std::string(kGuard, 'Z')) << "size " << size;
                if (k == 0) {
                    EXPECT_GT(used, 0u);
                }
            }
        }
    }
}

// The wide-lane fixed solve of a Wide-Fix epoch: from the fixed wide lanes
// alone the vector comes out within a few centimetres at the base; outside
// Fix and Wide-Fix it does not run.
TEST(HeadingEpoch, WideLaneFixedSolveAtTheBase)
{
    HeadingRun run;
    run.carrierNoiseM = 0.001;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    HeadingContext hc(run.lengthM);
    const auto out = RunEpochs(sim, hc, 30);
    ASSERT_EQ(out.back().type, 4);
    kinra::CHeadingEngine& e = hc.Ctx().EngineB();
    double truth[3];
    sim.VectorAt(29, truth);
    struct {
        int type;
        bool runs;
    } const cases[] = {{3, true}, {4, true}, {5, false}, {2, false}};
    for (const auto& c : cases) {
        e.SetSolutionType(c.type);
        kinra::Vec3 position, correction;
        double rms = 0.0, pdop = 0.0, clocks[kinra::kSystemCount] = {};
        const int r = e.FixWideIono(1, position, correction, &rms, &pdop, clocks);
        EXPECT_EQ(r > 0, c.runs) << c.type;
        if (!c.runs)
            continue;
        EXPECT_NEAR(correction.x, truth[0], 0.05) << c.type;
        EXPECT_NEAR(correction.y, truth[1], 0.05) << c.type;
        EXPECT_NEAR(correction.z, truth[2], 0.05) << c.type;
        EXPECT_NEAR(position.Minus(e.GetBasePos()).Norm(), run.lengthM, 0.05) << c.type;
    }
}

}  // namespace
