// The integer search of the heading engine's Kalman step, case by case:
// when it is due (satellites, processing mode, position sigma, the
// direction search's seconds), what it leaves as the epoch's ratio, and
// the lines it writes when the search cannot run.
#include "HeadingContext.h"

#include "RtkContext.h"
#include "engine/heading/HeadingEngine.h"
#include "math/DMatrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ktest::HeadingContext;
using ktest::HeadingRun;
using ktest::HeadingSimulator;

// The search writes its selection, or its error when it cannot start.
bool Searched(const HeadingContext& h)
{
    return h.Logged("Amb Select:") || h.Logged("Amb. Resolution Error");
}

struct DueCase {
    const char* name;
    int satellites;
    int mode;              // setting 4
    double varianceM2;     // x variance of the position before each epoch (0: as the engine has it)
    bool searches;
    bool fixes;
};

void PrintTo(const DueCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadingSearchDue : public ::testing::TestWithParam<DueCase> {};

// A 10 m pair, beyond the direction search: the integer search is the only
// way to a fix. It runs with four carrier rows of one kind (five satellites
// of one system), a processing mode other than 4 and a position sigma of at
// most 5 m; where it does not run nothing fixes. A float search also needs
// five integers of one kind besides one per system (six satellites of one
// system): five satellites search but never fix (E206).
TEST_P(HeadingSearchDue, SearchesAndFixesOnlyWhenDue)
{
    const DueCase& c = GetParam();
    HeadingRun run;
    run.lengthM = 10.0;
    run.carrierNoiseM = 0.001;
    run.turnDegPerS = 0.3;
    run.maxSats = c.satellites;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    HeadingContext h(run.lengthM);
    if (c.mode != 0)
        h.Ctx().SendCommand(4, c.mode);
    const tag_StepModel& step = h.step;
    const tag_RtkResult& result = h.result;
    int searched = 0;
    bool fixed = false;
    int searchInteger = 0;   // what the last search left for the next result
    for (int k = 0; k < 60; ++k) {
        if (c.varianceM2 > 0.0) {
            double q[9] = {c.varianceM2, 0, 0, 0, 0, 0, 0, 0, 0};
            double buffer[9];
            kinra::CDMatrix m(buffer, 3, 3, true);
            for (int i = 0; i < 9; ++i)
                m.At(i / 3, i % 3) = q[i];
            h.Engine().SetPositionCovariance(1.0, m);
        }
        h.Feed(sim, k);
        EXPECT_EQ(result.searchInteger, searchInteger) << "epoch " << k;
        if (h.Logged("Amb. Resolution Error"))
            searchInteger = 0;
        else if (h.Logged("Amb Select:"))
            searchInteger = static_cast<int>(h.Engine().GetSearchResult().successPercent);
        searched += Searched(h) ? 1 : 0;
        fixed = fixed || result.solutionType == 4;
        // A float epoch keeps the ratio of its own search, and a second
        // without a search leaves none behind (a fixed epoch's solve puts
        // its own value there).
        if (result.solutionType == 5) {
            // The filter's vector is the engine's step vector (mode 4 holds
            // the rover at the known vector instead of the filter's).
            const kinra::Vec3 v = h.Engine().GetStepVector();
            if (c.mode != 4) {
                EXPECT_NEAR(v.x, result.positionM[0] - step.basePosM[0], 1e-6) << "epoch " << k;
                EXPECT_NEAR(v.y, result.positionM[1] - step.basePosM[1], 1e-6) << "epoch " << k;
                EXPECT_NEAR(v.z, result.positionM[2] - step.basePosM[2], 1e-6) << "epoch " << k;
            }
            const bool error = h.Logged("Amb. Resolution Error");
            if (!Searched(h)) {
                EXPECT_EQ(h.Engine().GetResultSigmaValue(), 0.0) << "epoch " << k;
            } else if (!error) {
                EXPECT_EQ(h.Engine().GetResultSigmaValue(), h.Engine().GetSearchResult().ratio) << "epoch " << k;
            }
        }
    }
    EXPECT_EQ(searched > 0, c.searches) << searched;
    EXPECT_EQ(fixed, c.fixes);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadingSearchDue,
                         ::testing::Values(DueCase{"every satellite", 40, 0, 0.0, true, true},
                                           DueCase{"six satellites", 6, 0, 0.0, true, true},
                                           DueCase{"five satellites", 5, 0, 0.0, true, false},
                                           DueCase{"four satellites", 4, 0, 0.0, false, false},
                                           DueCase{"processing mode 4", 40, 4, 0.0, false, false},
                                           DueCase{"position sigma 5 m", 40, 0, 25.0, true, true},
                                           DueCase{"position sigma 5.01 m", 40, 0, 25.11, false, false}));

// On the seconds that belong to the direction search (its toggle at 1) the
// integer search waits; on the others it runs.
TEST(HeadingSearchCases, WaitsOnTheDirectionSearchSeconds)
{
    HeadingRun run;
    run.lengthM = 1.5;
    run.carrierNoiseM = 0.001;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    HeadingContext h(run.lengthM);
    int searchedOnOwnSeconds = 0;
    for (int k = 0; k < 40; ++k) {
        h.Feed(sim, k);
        const bool searched = Searched(h);
        if (h.Engine().GetSearchToggle() == 1) {
            EXPECT_FALSE(searched) << "epoch " << k;
        } else if (searched) {
            ++searchedOnOwnSeconds;
        }
    }
    EXPECT_GT(searchedOnOwnSeconds, 5);
}

// A search that cannot run writes its code: a filter younger than the
// float age of setting 28 (E201), and no new ambiguity left to search once
// every ambiguity is fixed (E205).
TEST(HeadingSearchCases, WritesTheSearchErrorLines)
{
    HeadingRun run;
    run.lengthM = 10.0;
    run.carrierNoiseM = 0.001;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    HeadingContext h(run.lengthM);
    bool young = false, exhausted = false;
    for (int k = 0; k < 40; ++k) {
        h.Feed(sim, k);
        if (k < 2)
            young = young || h.Logged("Amb. Resolution Error: E201\n");
        if (h.result.solutionType == 4)
            exhausted = exhausted || h.Logged("Amb. Resolution Error: E205\n");
    }
    EXPECT_TRUE(young);
    EXPECT_TRUE(exhausted);
}

// A heading engine of the test's own whose hold-back marks it can set,
// fed by the step records as the context's heading entry feeds its own.
class MarkedHeading : public kinra::CHeadingEngine {
public:
    void HoldBack(int sat) { m_holdCounter[sat] = 1000; }
};

// One satellite of five held back leaves three integers of each kind: the
// search list is too weak for a float fix (E206), so the epoch stays Float
// and no fix is ever attempted and undone.
TEST(HeadingSearchCases, AHeldBackSatelliteLeavesTooFewIntegersForAFix)
{
    HeadingRun run;
    run.lengthM = 10.0;
    run.carrierNoiseM = 0.001;
    run.maxSats = 5;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    ktest::Solver solver = ktest::NewSolver();
    std::vector<double> scratch(kinra::CRtkContext::kScratchDoubles);
    auto engine = std::make_unique<MarkedHeading>();
    MarkedHeading& e = *engine;
    e.ResetHeading(&ktest::Ctx(solver), scratch.data());
    int32_t slotMap[kinra::kSatTableSize] = {};
    for (int s = 0; s < kinra::kSatTableSize; ++s)
        slotMap[s] = (s >= 1 && s <= 32) ? s - 1 : -1;
    e.SetSatIndexMap(slotMap);
    for (int s = 1; s <= 32; ++s)
        e.SetCarriers(s, static_cast<int32_t>(ktest::kHeadingF1), static_cast<int32_t>(ktest::kHeadingF2), 0);
    e.SetKnownLengthMm(10000);
    e.SetSetupCode(2);
    std::string log(1 << 20, '\0');
    tag_StepModel step{};
    tag_RtkResult result{};
    sim.Fill(0, step);
    e.HoldBack(step.satIndex[step.satCount - 1]);
    int refused = 0;
    for (int k = 0; k < 30; ++k) {
        sim.Fill(k, step);
        e.LogSink().Open(log.data(), static_cast<int>(log.size()));
        std::memset(&result, 0, sizeof result);
        e.SetSatWeights(step, 0, false);
        e.ProcessEpoch(1, step, result, log.data());
        EXPECT_NE(result.solutionType, 4) << "epoch " << k;
        EXPECT_EQ(std::strstr(log.c_str(), "Fix fail!"), nullptr) << "epoch " << k;
        refused += std::strstr(log.c_str(), "Amb. Resolution Error: E206\n") != nullptr ? 1 : 0;
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
