// The solution driver: the mean vector and the epoch interval, the order of
// the solution steps, progress messages, aborts and errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "ArcTestSupport.h"
#include "SolverCallback.h"

namespace basalt {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::Return;

struct Message {
    int kind;
    uintptr_t a;
    int status;   // the report's status code and the settings' status word at the call
    int word;
};

std::vector<Message>& Messages()
{
    static std::vector<Message> m;
    return m;
}

XVectorSolve* g_solver = nullptr;

int Record(void*, int kind, uintptr_t a, uintptr_t)
{
    Messages().push_back({kind, a, g_solver->report.statusCode, g_solver->settings.statusWord});
    return 0;
}

class MockPasses : public SolutionPasses {
public:
    MOCK_METHOD(int, TrimArcs, (SatelliteGroup&), (override));
    MOCK_METHOD(void, RepairPhaseByGeometry, (int), (override));
    MOCK_METHOD(int, ScreenArcs, (), (override));
    MOCK_METHOD(int, WideLaneFixPass, (double&), (override));
    MOCK_METHOD(int, FinalFixPass, (double), (override));
};

class SolutionDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        solver = arctest::MakeSolver(5, 400);
        g_solver = solver.get();
        Messages().clear();
        SetSolveCallback(&Record);
        solver->basePosition[0] = 6378137.0;
    }
    void TearDown() override { SetSolveCallback(nullptr); }

    // n epochs with the given times and epoch vectors (1, 2, 3) m.
    void Epochs(int n, double start, double step)
    {
        arctest::FillTimes(*solver, 400, start, step);
        for (int k = 0; k < n; ++k) {
            if (solver->Row(k)->time >= 604800.0) solver->Row(k)->time -= 604800.0;
            solver->vectorSum[0] += 1.0;
            solver->vectorSum[1] += 2.0;
            solver->vectorSum[2] += 3.0;
        }
        solver->vectorCount = n;
    }

    std::unique_ptr<XVectorSolve> solver;
    MockPasses passes;
};

TEST_F(SolutionDriver, NoVectorsAndTooFewEpochsSendNoMessage)
{
    EXPECT_EQ(solver->RunSolution(passes), -1);
    Epochs(4, 1000.0, 30.0);
    EXPECT_EQ(solver->RunSolution(passes), -2);
    EXPECT_EQ(solver->report.errorCode, -3);
    EXPECT_EQ(solver->report.errorValue, 4);
    EXPECT_TRUE(Messages().empty());
    // The mean is taken before the epoch count is refused.
    EXPECT_EQ(solver->roverPosition[0], 6378137.0 + 1.0);
    EXPECT_EQ(solver->roverPosition[2], 3.0);
}

TEST_F(SolutionDriver, StepsRunInOrderBetweenTheTwoMessages)
{
    Epochs(10, 1000.2, 30.0);
    for (int sat : {1, 2, 3, 4}) arctest::FillArc(*solver, sat, 0, 9, arctest::Plain);
    {
        InSequence order;
        EXPECT_CALL(passes, TrimArcs(_)).Times(4).WillRepeatedly(Return(1));
        EXPECT_CALL(passes, RepairPhaseByGeometry(1));
        EXPECT_CALL(passes, RepairPhaseByGeometry(2));
        EXPECT_CALL(passes, RepairPhaseByGeometry(5));
        EXPECT_CALL(passes, ScreenArcs()).WillOnce(Return(7));
        EXPECT_CALL(passes, WideLaneFixPass(_)).WillOnce(Invoke([](double& v) {
            v = 2.5;
            return 3;
        }));
        EXPECT_CALL(passes, FinalFixPass(2.5)).WillOnce(Return(9));
    }
    EXPECT_EQ(solver->RunSolution(passes), 9);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].kind, 3);
    EXPECT_EQ(Messages()[0].a, 50300u);
    EXPECT_EQ(Messages()[0].word, 30300);
    EXPECT_EQ(Messages()[1].kind, 3);
    EXPECT_EQ(Messages()[1].status, 30300);
    EXPECT_EQ(Messages()[1].word, 33000);
    EXPECT_EQ(solver->settings.firstTime, 1000);
    EXPECT_EQ(solver->settings.lastTime, 1270);
    EXPECT_EQ(solver->settings.intervalMs, 30000);
    EXPECT_EQ(solver->report.interval, 30.0);
    EXPECT_EQ(solver->weightScale, 3.5);
    EXPECT_EQ(solver->solutionEpochs, 10);
    EXPECT_EQ(solver->vectorSum[1], 2.0);
}

TEST_F(SolutionDriver, IntervalAcrossTheWeekAndForOneEpoch)
{
    Epochs(11, 604800.0 - 150.0, 30.0);
    solver->settings.minEpochs = 1;
    EXPECT_CALL(passes, TrimArcs(_)).WillRepeatedly(Return(0));
    EXPECT_CALL(passes, ScreenArcs()).WillRepeatedly(Return(0));
    solver->RunSolution(passes);
    EXPECT_EQ(solver->settings.firstTime, 604650);
    EXPECT_EQ(solver->settings.lastTime, 150);
    EXPECT_EQ(solver->settings.intervalMs, 30000);

    auto one = arctest::MakeSolver(1, 400);
    g_solver = one.get();
    arctest::FillTimes(*one, 400, 500.0, 30.0);
    one->vectorCount = 1;
    one->RunSolution(passes);
    EXPECT_EQ(one->settings.intervalMs, 1000);
    EXPECT_EQ(one->report.interval, 1.0);
}

TEST_F(SolutionDriver, FailedStepsEndTheSolutionAndNegativeCodesAreReported)
{
    // A step that ends the solution before any result row is named by its
    // code; after a row the vector has its float solution and nothing is said.
    struct Case {
        int screen;
        int wideLane;
        int wideLaneThrows;
        bool wideLaneRow;   // the wide-lane pass writes a result row
        int final;          // the final pass's result where it runs
        int result;
        int told;           // the code of kind 2, 0 for none
    };
    const Case cases[] = {
        {0, 1, 0, false, 0, 0, -1001},            // screening finds nothing: no fixing pass
        {-1001, 1, 0, false, 0, -1001, -1001},    // screening leaves too few satellites
        {4, -1, 0, false, 0, -1, -1002},          // wide-lane pass fails
        {4, 0, 0, false, 0, 0, -1002},            // wide-lane pass keeps too few arcs
        {4, 0, 0, true, 0, 0, 0},                 // wide-lane ratio too low: its float row stands
        {4, 1, -1002, false, 0, 4, -1002},        // a pass throws its negative code
        {4, 1, 5, false, 0, 4, 0},                // a positive int ends it silently
        {4, 1, 0, false, -1003, -1003, -1003},    // final pass fails before its first row
        {4, 1, 0, true, -1003, -1003, 0},         // final pass fails after a row
        {4, 1, 0, false, 1, 1, 0},                // solved
    };
    for (const Case& c : cases) {
        SetUp();
        Epochs(10, 1000.0, 30.0);
        MockPasses p;
        EXPECT_CALL(p, TrimArcs(_)).WillRepeatedly(Return(0));
        EXPECT_CALL(p, ScreenArcs()).WillOnce(Return(c.screen));
        if (c.screen > 0) {
            EXPECT_CALL(p, WideLaneFixPass(_)).WillOnce(Invoke([&c, this](double&) {
                if (c.wideLaneRow) solver->results.push_back(tag_ServerResult{});
                if (c.wideLaneThrows) throw c.wideLaneThrows;
                return c.wideLane;
            }));
        }
        const bool finalRuns = c.screen > 0 && c.wideLane > 0 && c.wideLaneThrows == 0;
        if (finalRuns)
            EXPECT_CALL(p, FinalFixPass(_)).WillOnce(Return(c.final));
        else
            EXPECT_CALL(p, FinalFixPass(_)).Times(0);
        const std::string name = std::to_string(c.screen) + " " + std::to_string(c.wideLane) + " " +
                                 std::to_string(c.wideLaneThrows) + " " + std::to_string(c.final);
        EXPECT_EQ(solver->RunSolution(p), c.result) << name;
        ASSERT_EQ(Messages().size(), c.told ? 3u : 2u) << name;
        if (c.told) {
            EXPECT_EQ(Messages()[1].kind, 2) << name;
            EXPECT_EQ(intptr_t(Messages()[1].a), c.told) << name;
        }
        EXPECT_EQ(Messages().back().word, 33000) << name;
    }
}

TEST_F(SolutionDriver, MemoryExhaustionInAStepEndsItQuietly)
{
    Epochs(10, 1000.0, 30.0);
    EXPECT_CALL(passes, TrimArcs(_)).WillRepeatedly(Return(0));
    EXPECT_CALL(passes, ScreenArcs()).WillOnce(Invoke([]() -> int { throw std::bad_alloc(); }));
    EXPECT_EQ(solver->RunSolution(passes), 0);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].word, 33000);
}

TEST_F(SolutionDriver, AbortWordStopsAtTheNextMessage)
{
    Epochs(10, 1000.0, 30.0);
    solver->settings.cancelWord = 1;
    EXPECT_CALL(passes, TrimArcs(_)).Times(0);
    EXPECT_THROW(solver->RunSolution(passes), int);
    EXPECT_EQ(Messages().size(), 1u);

    // Set during a step: the step's own message ends the steps, the final
    // message still goes out and its abort check leaves the solve.
    SetUp();
    Epochs(10, 1000.0, 30.0);
    MockPasses p;
    EXPECT_CALL(p, TrimArcs(_)).WillRepeatedly(Return(0));
    EXPECT_CALL(p, ScreenArcs()).WillOnce(Invoke([this]() {
        solver->settings.cancelWord = 1;
        solver->report.statusCode = 30500;
        solver->PostProgress(30500, 50300, &solver->report);
        return 1;
    }));
    EXPECT_CALL(p, WideLaneFixPass(_)).Times(0);
    try {
        solver->RunSolution(p);
        ADD_FAILURE() << "the final message must throw";
    } catch (int code) {
        EXPECT_EQ(code, 30001);
    }
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[1].word, 30500);
    EXPECT_EQ(Messages()[2].word, 33000);
}

TEST_F(SolutionDriver, ReleasingTheWorkFreesTheEpochTable)
{
    Epochs(10, 1000.0, 30.0);
    EXPECT_EQ(solver->FreeWork(), 0);
    EXPECT_EQ(solver->EpochCapacity(), 0);
    EXPECT_EQ(solver->Row(0), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].kind, 1);
    EXPECT_EQ(Messages()[0].a, 0u);
}

TEST_F(SolutionDriver, ArcTableAndTooFewArcs)
{
    arctest::FillTimes(*solver, 400, 100.4, 30.0);
    const uint16_t sats[] = {1, 2, 3};
    solver->CreateSatArray(3, sats);
    arctest::FillArc(*solver, 1, 0, 9, arctest::Plain);
    arctest::FillArc(*solver, 2, 5, 9, arctest::Plain)->disabled = 1;
    arctest::FillArc(*solver, 3, 2, 9, arctest::Plain);
    EXPECT_CALL(passes, TrimArcs(_)).WillOnce(Return(2)).WillRepeatedly(Return(0));
    EXPECT_EQ(solver->ListArcs(passes), 0);
    EXPECT_EQ(solver->settings.statusWord, -5);
    EXPECT_EQ(solver->report.errorCode, -7005);
    EXPECT_EQ(solver->report.errorValue, 2);
    ASSERT_EQ(solver->report.arcRows, 2);
    EXPECT_EQ(solver->report.arcSat[1], 3);
    EXPECT_EQ(solver->report.arcFirst[1], 2);
    EXPECT_EQ(solver->report.arcCount[1], 8);
    EXPECT_EQ(solver->report.arcFirstTime[1], 160);
    EXPECT_EQ(solver->report.arcLastTime[1], 370);
    EXPECT_TRUE(solver->FindSatelliteMarker(1)->codes.empty());

    MockPasses enough;
    EXPECT_CALL(enough, TrimArcs(_)).WillOnce(Return(3)).WillRepeatedly(Return(0));
    solver->report.arcRows = 0;
    EXPECT_EQ(solver->ListArcs(enough), 1);
    EXPECT_EQ(solver->settings.statusWord, 30300);
    // The usage spans are recorded once the arcs pass.
    EXPECT_EQ(solver->FindSatelliteMarker(1)->values.size(), 2u);
}

}  // namespace
}  // namespace basalt
