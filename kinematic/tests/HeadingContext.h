// A solver context with the heading switch on, the GPS carriers and a slot
// map of its own for GPS 1..32, fed epoch by epoch from a HeadingSimulator
// through the context's heading entry, with the step position that the
// step filter would hand it.
#pragma once

#include "HeadingSimulation.h"
#include "SolverHandle.h"

#include "RtkContext.h"

#include <cmath>
#include <cstring>
#include <string>

namespace ktest {

struct HeadingContext {
    Solver solver = NewSolver();
    int32_t slotMap[kinra::kSatTableSize] = {};
    std::string log = std::string(1 << 20, '\0');
    StepPositionFeed feed;
    tag_StepModel step{};
    tag_RtkResult result{};

    explicit HeadingContext(double lengthM, int setupCode = 2)
    {
        kinra::CRtkContext& c = Ctx();
        for (int s = 0; s < kinra::kSatTableSize; ++s)
            slotMap[s] = (s >= 1 && s <= 32) ? s - 1 : -1;
        c.EngineB().SetSatIndexMap(slotMap);
        for (int s = 1; s <= 32; ++s)
            c.SetBaselineFreqB(s, static_cast<int32_t>(kHeadingF1), static_cast<int32_t>(kHeadingF2), 0);
        c.SendCommand(45, 1);
        c.SendCommand(18, static_cast<int>(std::lround(lengthM * 1000.0)));
        c.SendCommand(19, setupCode);
    }
    kinra::CRtkContext& Ctx() { return ktest::Ctx(solver); }
    kinra::CHeadingEngine& Engine() { return Ctx().EngineB(); }

    int Step(tag_StepModel& s, tag_RtkResult& r)
    {
        return Ctx().AddOneStepEntryB(&s, &r, log.data(), static_cast<int>(log.size()));
    }
    // Epoch k of the simulation into step and result.
    void Feed(HeadingSimulator& sim, int k)
    {
        sim.Fill(k, step);
        feed.Apply(step);
        Step(step, result);
        feed.Take(result);
    }
    // Whether the last epoch's log holds the text.
    bool Logged(const char* text) const { return std::strstr(log.c_str(), text) != nullptr; }
};

}  // namespace ktest
