// Decisions of the heading engine's epoch path, case by case: which set-ups
// and separations reach the direction search, what an epoch without time
// and a switched-off engine do, the observation intake's gates and the
// clock jumps that move the per-system offsets.
#include "HeadingSimulation.h"
#include "SolverHandle.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/StepFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using ktest::HeadingRun;
using ktest::HeadingSimulator;

struct Heading {
    ktest::Solver solver = ktest::NewSolver();
    int32_t slotMap[kinra::kSatTableSize] = {};
    std::string log = std::string(1 << 20, '\0');

    Heading(int lengthMm, int setupCode)
    {
        for (int s = 0; s < kinra::kSatTableSize; ++s)
            slotMap[s] = (s >= 1 && s <= 32) ? s - 1 : -1;
        slotMap[141] = 32;
        Ctx().EngineB().SetSatIndexMap(slotMap);
        for (int s = 1; s <= 32; ++s)
            Ctx().SetBaselineFreqB(s, 1575420000, 1227600000, 0);
        Ctx().SetBaselineFreqB(141, 1561098000, 1207140000, 0);
        Ctx().SendCommand(45, 1);
        Ctx().SendCommand(18, lengthMm);
        Ctx().SendCommand(19, setupCode);
    }
    kinra::CRtkContext& Ctx() { return ktest::Ctx(solver); }
    int Step(tag_StepModel& step, tag_RtkResult& result)
    {
        return Ctx().AddOneStepEntryB(&step, &result, log.data(), static_cast<int>(log.size()));
    }
};

struct SearchCase {
    double trueLengthM;
    int settingLengthMm;
    int setupCode;
    bool searches;
};

// Names a case by its values (the default printer would read padding).
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.trueLengthM << " m, setting " << c.settingLengthMm << " mm, set-up " << c.setupCode;
}

class HeadingSearchGate : public ::testing::TestWithParam<SearchCase> {};

// Only set-ups 2, 3 and 4 search, and only strictly between 0.1 m and 4 m;
// set-up 3 is the fixed mount of 0.238 m whatever setting 18 says. Where
// the direction search does not run, the integer search of the filter
// fixes the epochs. (A fix blends the measured length into the known one,
// so a 4 m separation may come to search after its first fix.)
TEST_P(HeadingSearchGate, SearchesOnlyInsideTheGateAndFixesEitherWay)
{
    const SearchCase& c = GetParam();
    HeadingRun run;
    run.lengthM = c.trueLengthM;
    run.carrierNoiseM = 0.001;
    run.turnDegPerS = 0.0;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    Heading h(c.settingLengthMm, c.setupCode);
    tag_StepModel step{};
    tag_RtkResult result{};
    bool fixed = false;
    bool searched = false;
    for (int k = 0; k < 20; ++k) {
        sim.Fill(k, step);
        h.Step(step, result);
        if (!fixed)
            searched = searched || std::strstr(h.log.c_str(), "Couple:") != nullptr;
        fixed = fixed || result.solutionType == 4;
    }
    EXPECT_EQ(searched, c.searches);
    EXPECT_TRUE(fixed);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadingSearchGate,
                         ::testing::Values(SearchCase{1.5, 1500, 1, false}, SearchCase{1.5, 1500, 2, true},
                                           SearchCase{3.99, 3990, 2, true}, SearchCase{4.0, 4000, 2, false},
                                           SearchCase{0.238, 1000, 3, true}));

TEST(HeadingEpochCases, EpochWithoutTimeOnlyResetsTheStream)
{
    Heading h(1500, 2);
    tag_StepModel step{};
    tag_RtkResult result{};
    step.satCount = 3;
    EXPECT_EQ(h.Step(step, result), 1);
    EXPECT_NE(h.log.find("t = "), std::string::npos);
    EXPECT_NE(h.log.find("Solve stream reset! Error =   0\n"), std::string::npos);
    EXPECT_EQ(result.solutionType, 0);
    EXPECT_EQ(h.Ctx().EngineB().GetSolutionType(), 2);
}

TEST(HeadingEpochCases, SwitchedOffEngineLeavesTheResultAlone)
{
    for (const int value : {0, 2}) {
        Heading h(1500, 2);
        h.Ctx().SendCommand(45, value);
        tag_StepModel step{};
        step.epochTimeS = 100.0;
        tag_RtkResult result;
        std::memset(&result, 0x5A, sizeof result);
        EXPECT_EQ(h.Step(step, result), 0) << value;
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&result)[0], 0x5A) << value;
        EXPECT_EQ(h.Ctx().AddOneStepEntryB(nullptr, &result, nullptr, 0), 0);
    }
}

// One satellite in a step record of its own, every gate open.
void OneSat(tag_StepModel& step, int sat, int snr1)
{
    namespace f = kinra::step;
    std::memset(&step, 0, sizeof step);
    step.epochTimeS = 1000.0;
    step.satCount = 1;
    step.satIndex[0] = static_cast<uint8_t>(sat);
    step.elevationDeg[0] = 45;
    f::Put<uint8_t>(step, f::kValid, 1);
    for (int q = 0; q < 2; ++q) {
        f::Put<uint8_t>(step, f::kStatus1 + f::kByteFreqStride * q, 1);
        f::Put<uint8_t>(step, f::kSnr1 + f::kByteFreqStride * q, 45);
    }
    f::Put<uint8_t>(step, f::kSnr1, static_cast<uint8_t>(snr1));
    f::Put<uint8_t>(step, f::kSignalByteA, 10);
    f::Put<uint8_t>(step, f::kSignalByteB, 1);
    f::PutDouble(step, f::kLosZ, 0, -1.0);
    f::PutDouble(step, f::kCode1, 0, 1.2);
    f::PutDouble(step, f::kCode1 + f::kFreqStride, 0, 1.3);
    f::PutDouble(step, f::kCarrier1, 0, 10.25);
    f::PutDouble(step, f::kCarrier1 + f::kFreqStride, 0, 8.5);
}

struct IntakeCase {
    const char* what;
    int sat;
    int snr1;
    int status1;
    int quality1;
    int taken;
    bool firstCarrier;
    bool firstCodeKept;   // in the step record (only a weak signal clears it there)
};

void PrintTo(const IntakeCase& c, std::ostream* os)
{
    *os << c.what;
}

class HeadingIntake : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(HeadingIntake, Gates)
{
    const IntakeCase& c = GetParam();
    ASSERT_EQ(kinra::SatSystemOf(141), 1);
    Heading h(1500, 2);
    h.Ctx().SendCommand(27, 28);
    tag_StepModel step{};
    OneSat(step, c.sat, c.snr1);
    kinra::step::Put<uint8_t>(step, kinra::step::kStatus1, static_cast<uint8_t>(c.status1));
    kinra::step::Put<uint8_t>(step, 584, static_cast<uint8_t>(c.quality1));
    kinra::CHeadingEngine& e = h.Ctx().EngineB();
    e.LogSink().Open(h.log.data(), static_cast<int>(h.log.size()));
    EXPECT_EQ(e.TakeEpochObs(step), c.taken) << c.what;
    const kinra::RtkSatState* s = e.FindSatState(c.sat);
    if (c.taken > 0) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->hasFreq[0] != 0, c.firstCarrier) << c.what;
        EXPECT_EQ(s->hasFreq[1], 1) << c.what;
        // A first carrier that is not taken takes its code along.
        EXPECT_EQ(s->code[0] != 0.0, c.firstCarrier) << c.what;
    }
    EXPECT_EQ(kinra::step::Code(step, 0, 0) != 0.0, c.firstCodeKept) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadingIntake,
                         ::testing::Values(IntakeCase{"GPS, all good", 5, 45, 1, 0, 1, true, true},
                                           IntakeCase{"GPS at the signal minimum", 5, 28, 1, 0, 0, false, true},
                                           IntakeCase{"BDS at the signal minimum", 141, 28, 1, 0, 1, false, false},
                                           IntakeCase{"new lock (status 3)", 5, 45, 3, 0, 1, false, true},
                                           IntakeCase{"quality 12", 5, 45, 1, 12, 1, true, true},
                                           IntakeCase{"quality 13", 5, 45, 1, 13, 1, false, true}));

// A carrier 1000.5 m from its code is anchored again and stays usable,
// with both fixes of the satellite withdrawn. A carrier whose 32-bit count
// of 1/256 cycle turned over lies 2^24 cycles away: the whole cycles take
// the turn, and the fixes stay.
TEST(HeadingEpochCases, FarCarrierIsAnchoredAgainAndKept)
{
    constexpr double kTurn = 16777216.0;
    const double lambda1 = 299792458.0 / 1575420000.0;
    struct Case {
        double gapCycles;
        int offset;
        bool kept;
    } cases[] = {
        {1000.5 / lambda1, -kinra::RoundToInt(1000.5 / lambda1), false},
        {kTurn + 0.3, -static_cast<int>(kTurn), true},
        {-kTurn - 0.7, static_cast<int>(kTurn), true},
        {kTurn + 1000.5 / lambda1, -kinra::RoundToInt(kTurn + 1000.5 / lambda1), false},
    };
    for (const Case& c : cases) {
        Heading h(1500, 2);
        tag_StepModel step{};
        OneSat(step, 5, 45);
        const double carrier = 1.2 / lambda1 + c.gapCycles;
        kinra::step::PutDouble(step, kinra::step::kCarrier1, 0, carrier);
        kinra::CHeadingEngine& e = h.Ctx().EngineB();
        kinra::RtkSatState* s = e.GetOrCreateSatState(5);
        ASSERT_NE(s, nullptr);
        s->l1AmbValid = s->wlAmbValid = 1;
        e.SetSolutionType(4);   // a fixed engine: its integers are held
        EXPECT_EQ(e.TakeEpochObs(step), 1) << c.gapCycles;
        EXPECT_EQ(s->hasFreq[0], 1) << c.gapCycles;
        EXPECT_EQ(s->carrierOffset[0], c.offset) << c.gapCycles;
        EXPECT_EQ(s->l1AmbValid, c.kept ? 1 : 0) << c.gapCycles;
        EXPECT_EQ(s->wlAmbValid, c.kept ? 1 : 0) << c.gapCycles;
        EXPECT_NEAR(s->carrier[0], carrier + c.offset, 1e-6) << c.gapCycles;
        EXPECT_NEAR(s->carrier[0] * lambda1, 1.2, lambda1) << c.gapCycles;
    }
}

// A clock-jump counter from 255 to 1 is two units forward: every active
// offset moves by 2 x 299792458 / 25e6 m.
TEST(HeadingEpochCases, ClockJumpCounterWrapsForward)
{
    Heading h(1500, 2);
    tag_StepModel step{};
    tag_RtkResult result{};
    OneSat(step, 5, 45);
    step.clockJumpCounter = 255;
    h.Step(step, result);
    kinra::CHeadingEngine& e = h.Ctx().EngineB();
    const double seed[kinra::kSystemCount] = {1.0, 0.0, 0.0, 2.0, 0.0};
    e.SeedOffsets(seed);
    e.AverageOffsets(seed);
    step.clockJumpCounter = 1;
    step.epochTimeS += 1.0;
    h.Step(step, result);
    EXPECT_NEAR(e.GetSeededOffset(0), 1.0 + 23.98339664, 1e-8);
    EXPECT_NEAR(e.GetAveragedOffset(3), 2.0 + 23.98339664, 1e-8);
    EXPECT_EQ(e.GetSeededOffset(1), 0.0);
}

struct CountCase {
    const char* what;
    int type;
    int fixedL1[4];      // per builder of systems 0..3
    int fixedWide[4];
    int rowsL1;
    int rowsL2;
    bool singleFrequency;
    int result;
    int typeAfter;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.what;
}

class HeadingAmbCounts : public ::testing::TestWithParam<CountCase> {};

// The fixed counts against the number the solution needs: one per system
// with a fixed first frequency, plus 3 (at least 3 with one frequency).
TEST_P(HeadingAmbCounts, Decide)
{
    const CountCase& c = GetParam();
    Heading h(1500, 2);
    kinra::CHeadingEngine& e = h.Ctx().EngineB();
    for (int system = 0; system < kinra::kSystemCount; ++system)
        e.BuilderOfSystem(system)->BeginEpoch(0, 0, 6);
    for (int system = 0; system < 4; ++system) {
        kinra::CSystemDDBuilder* b = e.BuilderOfSystem(system);
        for (int k = 0; k < c.fixedL1[system]; ++k)
            b->AddFixedRow(1);
        for (int k = 0; k < c.fixedWide[system]; ++k)
            b->AddFixedRow(0);
    }
    for (int k = 0; k < c.rowsL1; ++k)
        e.BuilderOfSystem(0)->IncrementRowCount(2);
    for (int k = 0; k < c.rowsL2; ++k)
        e.BuilderOfSystem(0)->IncrementRowCount(3);
    e.SetSolutionType(c.type);
    int l1 = 0, wide = 0;
    EXPECT_EQ(e.CheckAmbCounts(c.singleFrequency, 1000.0, &l1, &wide), c.result) << c.what;
    EXPECT_EQ(e.GetSolutionType(), c.typeAfter) << c.what;
    EXPECT_EQ(l1, c.fixedL1[0] + c.fixedL1[1] + c.fixedL1[2] + c.fixedL1[3]) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadingAmbCounts,
    ::testing::Values(CountCase{"float, 5 fixed of one system: fix", 5, {5, 0, 0, 0}, {0, 0, 0, 0}, 8, 8, false, 1, 4},
                      CountCase{"float, 4 fixed of one system: not enough", 5, {4, 0, 0, 0}, {0, 0, 0, 0}, 8, 8, false,
                                1, 5},
                      CountCase{"float, 5 fixed over two systems: not enough", 5, {3, 2, 0, 0}, {0, 0, 0, 0}, 8, 8,
                                false, 1, 5},
                      CountCase{"float, 5 wide lanes: wide fix", 5, {0, 0, 0, 0}, {5, 0, 0, 0}, 8, 8, false, 1, 3},
                      CountCase{"single frequency, 4 fixed: fix", 5, {4, 0, 0, 0}, {0, 0, 0, 0}, 8, 0, true, 1, 4},
                      CountCase{"fix, too few of both: float", 4, {3, 0, 0, 0}, {3, 0, 0, 0}, 8, 8, false, 0, 5},
                      CountCase{"fix, wide lanes hold: wide fix", 4, {3, 0, 0, 0}, {5, 0, 0, 0}, 8, 8, false, 1, 3},
                      CountCase{"wide fix, too few wide lanes: float", 3, {0, 0, 0, 0}, {2, 0, 0, 0}, 8, 8, false, 0,
                                5},
                      CountCase{"too few rows of both kinds", 5, {5, 0, 0, 0}, {0, 0, 0, 0}, 2, 2, false, -3, 4},
                      CountCase{"no first-frequency rows", 5, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 8, false, -3, 5}));

// Set-up 4 (a rigid mount shorter than 0.5 m) with a length confidence of
// 95: a vector 0.08 m off the known separation still passes the fixed
// check, 0.11 m fails it with E0763 and costs one point of confidence.
TEST(HeadingEpochCases, RigidMountLengthConfidence)
{
    HeadingRun run;
    run.lengthM = 0.3;
    run.carrierNoiseM = 0.001;
    run.turnDegPerS = 0.0;
    HeadingSimulator sim(run);
    if (!sim.HasOrbits())
        GTEST_SKIP() << "no precise orbits";
    Heading h(300, 4);
    kinra::CHeadingEngine& e = h.Ctx().EngineB();
    ASSERT_EQ(e.GetSetupCode(), 4);
    tag_StepModel step{};
    tag_RtkResult result{};
    int k = 0;
    ktest::StepPositionFeed feed;
    auto epoch = [&]() {
        sim.Fill(k++, step);
        feed.Apply(step);
        h.Step(step, result);
        feed.Take(result);
    };
    while (k < 20)
        epoch();
    ASSERT_EQ(result.solutionType, 4);
    struct {
        int lengthMm;
        bool passes;
        int confidenceAfter;
    } const cases[] = {{380, true, 95}, {410, false, 94}};
    for (const auto& c : cases) {
        e.SetIcheck(95);
        h.Ctx().SendCommand(18, c.lengthMm);
        epoch();
        EXPECT_EQ(std::strstr(h.log.c_str(), "E0763, V1 Check, Vector length is error") == nullptr, c.passes)
            << c.lengthMm;
        EXPECT_EQ(e.GetIcheck(), c.confidenceAfter) << c.lengthMm;
        EXPECT_EQ(result.solutionType == 4, c.passes) << c.lengthMm;
    }
}

}  // namespace
