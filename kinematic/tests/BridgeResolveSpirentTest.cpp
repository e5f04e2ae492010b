// The bridge's re-solve route across a gap cut into the simulated Spirent
// static rover, 2 km east of its base, with the engine's own satellite
// states: the solver runs the rover and base messages epoch by epoch, saves
// the fixed epochs before the gap, matches the first epoch after it (whose
// carriers came back with whole cycles lost), and the chained
// extra-wide-lane, wide-lane and L1 re-solves must recover the lost cycles
// and put the rover within 2 cm of its known place.
#include "RtkContext.h"
#include "RtkHandle.h"
#include "RtkStepHandle.h"
#include "SatIndex.h"
#include "ambiguity/BridgeSolver.h"
#include "platform/testing/TestData.h"
#include "support/SpirentBaseFrames.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kinra::Vec3;

const Vec3 kBase{4157177.06580187, 671230.476590636, 4774767.03105544};
const Vec3 kStatic2km{4156857.1195929, 673209.028774142, 4774767.03105544};
// Dynamics of command 1 for a rover that stands still.
constexpr int kStaticDynamics = 1;
constexpr double kGapStart = 36360.0;

// Whole cycles a satellite loses on frequency k while the rover is out of
// lock.
int Slip(int prn, int k)
{
    static constexpr int kSlips[5][2] = {{3, 2}, {-4, -1}, {0, 0}, {7, 5}, {-2, 3}};
    return kSlips[prn % 5][k];
}

class BridgeResolveSpirent : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = ktest::Simulation();
        if (sim == nullptr)
            GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
        ktest::ReadStaticPair(*sim, base, rover);
        for (kinra::BroadcastEphemeris e : sim->nav) {
            kinra::RtkAddEphemeris(solver, reinterpret_cast<const uint8_t*>(&e));
            kinra::RtkAddEphemeris(single, reinterpret_cast<const uint8_t*>(&e));
        }
        kinra::RtkSendCommand(solver, 1, kStaticDynamics);
        roverEncoder.systemStatus = {4, 4, 0, 4};
        singleEncoder.systemStatus = {1, 1, 0, 1};
    }
    void TearDown() override
    {
        kinra::RtkRelease(solver);
        kinra::RtkRelease(single);
    }

    kinra::CRtkContext& Ctx() { return *kinra::CRtkContext::FromHandle(solver); }

    // Runs the messages of every rover epoch up to and including `until`
    // through the solver, as the kinematic driver sends them; the rover
    // message carries the receiver's own code position from a second
    // context. Epochs inside a cut are lost, and after each cut every
    // carrier has lost its cycles once more. Returns the last epoch's
    // result type.
    int RunUntil(double until)
    {
        tag_StepModel* step = kinra::RtkGetStepHandle(solver);
        tag_RtkResult* result = kinra::RtkGetResultHandle(solver);
        int type = 0;
        for (; next < rover.size() && rover[next].tow <= until + 1e-6; ++next) {
            ktest::ObsEpoch e = rover[next];
            int passed = 0;
            bool lost = false;
            for (const Cut& c : cuts) {
                lost = lost || (e.tow >= c.from && e.tow < c.to);
                passed += e.tow >= c.to;
            }
            if (lost)
                continue;
            for (ktest::GpsObs& o : e.sats)
                for (int k = 0; k < 2; ++k)
                    o.phase[k] += passed * Slip(o.prn, k);
            while (b < base.size() && base[b].tow <= e.tow + 1e-6) {
                std::vector<uint8_t> frame = baseEncoder.Frame(base[b++], ktest::kWeek);
                kinra::RtkAddMessage(solver, step, frame.data(), static_cast<int>(frame.size()), log.data(), kLog);
            }
            std::vector<uint8_t> own = singleEncoder.Frame(e, approx);
            tag_StepModel* sstep = kinra::RtkGetStepHandle(single);
            kinra::RtkAddMessage(single, sstep, own.data(), static_cast<int>(own.size()), log.data(), kLog);
            if (sstep->epochReady != 0) {
                tag_RtkResult* sresult = kinra::RtkGetResultHandle(single);
                kinra::RtkAddStep(single, sstep, sresult, log.data(), kLog);
                if (sresult->solutionType == 1)
                    approx = Vec3{sresult->positionM[0], sresult->positionM[1], sresult->positionM[2]};
            }
            std::vector<uint8_t> frame = roverEncoder.Frame(e, approx);
            kinra::RtkAddMessage(solver, step, frame.data(), static_cast<int>(frame.size()), log.data(), kLog);
            if (step->epochReady == 0)
                continue;
            log[0] = 0;
            kinra::RtkAddStep(solver, step, result, log.data(), kLog);
            type = result->solutionType;
        }
        return type;
    }

    static constexpr int kLog = 1 << 18;
    const ktest::SimData* sim = nullptr;
    kinra::RtkHandle solver = kinra::RtkCreate();
    kinra::RtkHandle single = kinra::RtkCreate();
    std::vector<ktest::ObsEpoch> base, rover;
    size_t next = 0, b = 0;
    ktest::RoverEncoder roverEncoder;
    ktest::RoverEncoder singleEncoder;
    struct Cut {
        double from, to;
    };
    std::vector<Cut> cuts;
    ktest::BaseEncoder baseEncoder{kBase};
    Vec3 approx = kBase;
    std::vector<char> log = std::vector<char>(kLog);
    char text[16384] = {};
};

TEST_F(BridgeResolveSpirent, GapIsBridgedWithinTwoCentimetres)
{
    struct Gap {
        double from;
        double to;
    };
    // 20, 30 and 10 s, away from the times G13 sets and G08 sets, which
    // would leave fewer than 85 % of the saved satellites to match.
    const Gap gaps[] = {{kGapStart, kGapStart + 20.0}, {kGapStart + 60.0, kGapStart + 90.0},
                        {kGapStart + 160.0, kGapStart + 170.0}};
    for (const Gap& g : gaps) {
        SCOPED_TRACE(g.from);
        // Fixed and saved before the gap.
        cuts.push_back({g.from, g.to});
        EXPECT_EQ(RunUntil(g.from - 1.0), 4);
        kinra::CBridgeSolver& bridge = Ctx().Bridge();
        ASSERT_GT(bridge.SlotA().count, 6) << "the fixed epochs before the gap are saved";
        // The first epoch after the gap is matched against a saved one.
        RunUntil(g.to);
        ASSERT_GT(bridge.SlotD().count, 6);
        bridge.AttachLog(text, sizeof text);
        const int kind = bridge.FixByResolves(0);
        SCOPED_TRACE(text);
        EXPECT_EQ(kind, 3);
        EXPECT_EQ(bridge.GetState(), 4);
        EXPECT_LT(bridge.GetSolvePosition().Minus(kStatic2km).Norm(), 0.02);
        EXPECT_NE(std::strstr(text, "-- Bridge Sovle LE:"), nullptr);
        EXPECT_NE(std::strstr(text, "-- Bridge Sovle LW:"), nullptr);
        EXPECT_NE(std::strstr(text, "-- Bridge Sovle L1:"), nullptr);
        EXPECT_NE(std::strstr(text, "Bridge Fixed!\n"), nullptr);
        bridge.ClearTextBuffer();
        // The cycles lost in the gap come back as the bridged L1 integers,
        // each against its system's reference.
        const kinra::BridgeEpochSlot& d = bridge.SlotD();
        int checked = 0;
        for (int i = 0; i < d.count; ++i) {
            for (int j = 0; j < d.count; ++j) {
                const kinra::BridgeSatEntry& x = d.entries[i];
                const kinra::BridgeSatEntry& y = d.entries[j];
                if (i == j || !x.bridged[kinra::kKindL1] || !y.bridged[kinra::kKindL1])
                    continue;
                EXPECT_EQ(x.bridgedIntegers[kinra::kKindL1] - y.bridgedIntegers[kinra::kKindL1],
                          Slip(x.satellite, 0) - Slip(y.satellite, 0))
                    << int(x.satellite) << " against " << int(y.satellite);
                ++checked;
            }
        }
        EXPECT_GT(checked, 30);
    }
}

}  // namespace
