// The epoch solve's road for float epochs: the filter is judged against a
// code position that the code residual check solves from the step
// position. The rig's single differences are exact: codes of the true
// rover with a common receiver clock, ranges modelled at a step position a
// few metres off, so the checked code position is the truth.
#include "EngineFixture.h"
#include "RtkContext.h"
#include "engine/RtkEngine.h"
#include "engine/RtkSatState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using kinra::CRtkEngine;
using kinra::RtkSatState;
using kinra::Vec3;

constexpr double kT = 5000.0;
constexpr double kClockM = 35.0;

using ktest::Sky;
constexpr const Sky (&kSky)[7] = ktest::kSevenGpsSky;

struct RoadRig : ktest::ContextEngine {
    RoadRig()
    {
        Bind();
        base.FromBlh(35.0 * M_PI / 180.0, 135.0 * M_PI / 180.0, 50.0);
        truth = Vec3{base.x + 300.0, base.y - 200.0, base.z + 150.0};
        step = Vec3{truth.x + 4.0, truth.y - 3.0, truth.z + 2.0};
        engine->SetBasePos(base);
        engine->SetStepPosition(step);
        engine->SetDynamics(2);
        engine->InitKalman(kT - 1.0, 400, 20, 0);
        engine->SetSolutionType(5);
        engine->SetEpochTime(kT);
        engine->SetDataAgeMs(1000);
    }

    // The first count satellites of the sky, as the epoch intake leaves
    // them (not registered with a builder: no rows, only the code check).
    void Observe(int count)
    {
        for (int i = 0; i < count; ++i) {
            const Sky& k = kSky[i];
            double los[3];
            ktest::EngineFixture::LineOfSight(k.az, k.el, 35.0, 135.0, los);
            const Vec3 p{base.x - 2.2e7 * los[0], base.y - 2.2e7 * los[1], base.z - 2.2e7 * los[2]};
            const double toStep = p.Minus(step).Norm();
            const double u[3] = {(step.x - p.x) / toStep, (step.y - p.y) / toStep, (step.z - p.z) / toStep};
            if (map[k.index] < 0)
                map[k.index] = nextSlot++;
            RtkSatState& s = *engine->GetOrCreateSatState(k.index);
            s.timed.Set(kT, toStep - p.Minus(base).Norm(), 0.0, u, 1.0);
            s.code[0] = p.Minus(truth).Norm() - p.Minus(base).Norm() + kClockM;
            s.carrier[0] = 1.0;
            s.hasFreq[0] = 1;
            s.snrWeight = 1.0;
            s.inUse = 1;
            s.updated = 1;
        }
    }

    // The filter's rover position a distance away from the truth along x.
    void FilterAt(double offsetX, bool rtdArmed)
    {
        const Vec3 rover{truth.x + offsetX, truth.y, truth.z};
        engine->SetRoverPosition(rover);
        engine->GetKalman().SetStartState(rover.Minus(base), Vec3{});
        if (rtdArmed)
            engine->TakeStartBaseline();
        engine->SetRoverPosition(rover);
    }

    int Solve(uint8_t modelFlag, tag_RtkResult& result)
    {
        int checkCount = 0;
        uint8_t checkSats[40] = {};
        double checkRms = 9.999;
        return engine->SolveEpoch(modelFlag, 0, checkSats, 0.5, &checkCount, checkSats, &checkRms, result);
    }

    std::string Log() const { return log.get(); }

    int nextSlot = 0;
    Vec3 base, truth, step;
};

Vec3 ResultPosition(const tag_RtkResult& r)
{
    return Vec3{r.positionM[0], r.positionM[1], r.positionM[2]};
}

// The check against the filter, case by case: its outcome, the position
// the epoch reports and what the RTD offset keeps for the next start.
TEST(RoadCCodeCheck, TheFilterIsJudgedAgainstTheCheckedCodePosition)
{
    struct Case {
        const char* name;
        int satellites;
        bool rtdArmed;
        double filterOffsetM;
        int expected;
        const char* logged;       // a line the epoch must log, or nullptr
        bool reportsCode;         // the result carries the code position
        bool offsetTaken;         // the RTD offset holds code - filter
    };
    const Case cases[] = {
        {"too few satellites for the check", 4, true, 0.0, -3, "E0510, Range check fail! t =    5000.00", false,
         false},
        {"a filter 60 m off fails quietly and keeps the offset", 7, true, 60.0, -3, nullptr, true, true},
        {"a filter beyond the RTD limit fails with E0511", 7, true, 150.0, -3, "E0511, RTD check, dis:    150.000",
         true, false},
        {"a filter that agrees with the code position goes on", 7, true, 0.5, 0, nullptr, false, false},
        {"a disarmed check lets a distant filter through", 7, false, 150.0, 0, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadRig rig;
        rig.Observe(c.satellites);
        rig.FilterAt(c.filterOffsetM, c.rtdArmed);
        tag_RtkResult result{};
        EXPECT_EQ(rig.Solve(0, result), c.expected);
        const std::string log = rig.Log();
        if (c.logged != nullptr)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("E05"), std::string::npos) << log;
        if (c.reportsCode) {
            // The checked code position is the truth, not the step position.
            EXPECT_LT(ResultPosition(result).Minus(rig.truth).Norm(), 1e-3);
            EXPECT_EQ(result.flags & 8, 8);
            EXPECT_GT(result.pdop, 0.0f);
            EXPECT_LT(result.pdop, 10.0f);
        }
        if (c.expected == -3 && !c.reportsCode) {
            EXPECT_EQ(ResultPosition(result).Norm(), 0.0) << "a failed check writes no position";
            EXPECT_EQ(rig.engine->GetSolutionType(), 2) << "the stream starts over";
        }
        const Vec3 offset = rig.engine->GetRtdOffset();
        if (c.offsetTaken)
            EXPECT_NEAR(offset.x, -c.filterOffsetM, 1e-3);
        else
            EXPECT_EQ(offset.Norm(), 0.0);
    }
}

// The rows and the fix checks move every satellite's range from the step
// position: the check may re-model them at the code position for its own
// use but must give them back.
TEST(RoadCCodeCheck, TheModelledRangesStayAtTheStepPosition)
{
    RoadRig rig;
    rig.Observe(7);
    rig.FilterAt(60.0, true);
    std::vector<double> before;
    for (const Sky& k : kSky)
        before.push_back(rig.engine->FindSatState(k.index)->timed.modelRange);
    tag_RtkResult result{};
    EXPECT_EQ(rig.Solve(0, result), -3);
    ASSERT_NE(rig.Log().find("Range check [0]"), std::string::npos) << "the check ran";
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(rig.engine->FindSatState(kSky[i].index)->timed.modelRange, before[i]) << kSky[i].index;
}

// The model flag of the pipeline (a virtual base) chooses the check's
// kind: 1 with its own noise limits, 0 otherwise.
TEST(RoadCCodeCheck, TheModelFlagChoosesTheCheckKind)
{
    for (uint8_t flag : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(flag));
        RoadRig rig;
        rig.Observe(7);
        rig.FilterAt(60.0, true);
        tag_RtkResult result{};
        rig.Solve(flag, result);
        const std::string expected = flag == 1 ? "Range check [1]" : "Range check [0]";
        EXPECT_NE(rig.Log().find(expected), std::string::npos) << rig.Log();
    }
}

// The known base (setting 48) is tested against the rover vector before
// its switch is read: the code position on the float road, the step
// position on the short-gap road. A vector 10 m or more from the known
// one switches it off; otherwise the known-base fix check runs (and, being
// a one-off, switches it off itself after clearing the fixes).
TEST(RoadCKnownBase, TheKnownBaseIsTestedBeforeItsSwitchIsRead)
{
    struct Case {
        const char* name;
        bool shortGapRoad;
        double knownOffsetM;    // known vector minus the road's vector, along z
        bool knownCheckRuns;
    };
    const Case cases[] = {
        {"float road: the code vector within 10 m keeps it", false, 9.0, true},
        {"float road: the code vector 10 m away drops it", false, 10.0, false},
        {"short-gap road: the step vector within 10 m keeps it", true, 9.0, true},
        {"short-gap road: the step vector far away drops it", true, 30.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadRig rig;
        rig.Observe(7);
        rig.FilterAt(0.5, false);
        if (c.shortGapRoad) {
            // A steady step solution shortly after a fix.
            tag_StepModel step{};
            step.stepCountA = 5;
            step.stepCountB = 5;
            step.roverApproxPosM[0] = rig.step.x;
            step.roverApproxPosM[1] = rig.step.y;
            step.roverApproxPosM[2] = rig.step.z;
            step.stepCovariance[0] = step.stepCovariance[1] = step.stepCovariance[2] = 1e-4f;
            rig.engine->TakeStepModel(step);
            rig.engine->SetLastFixTime(static_cast<int>(kT) - 2);
        }
        const Vec3 road = (c.shortGapRoad ? rig.step : rig.truth).Minus(rig.base);
        rig.context->Settings().KnownBasePosition().Set(1, road.x, road.y, road.z + c.knownOffsetM);
        RtkSatState& marked = *rig.engine->FindSatState(kSky[0].index);
        marked.fixCount = 7;
        int checkCount = 0;
        uint8_t checkSats[40] = {};
        double checkRms = 9.999;
        tag_RtkResult result{};
        rig.engine->SolveEpoch(0, 0, checkSats, 0.01, &checkCount, checkSats, &checkRms, result);
        EXPECT_EQ(rig.context->GetSetting(48), 0);
        EXPECT_EQ(marked.fixCount == 0, c.knownCheckRuns);
        EXPECT_EQ(rig.Log().find("Range check [") != std::string::npos, !c.shortGapRoad)
            << "only the float road runs the code check";
    }
}

}  // namespace
