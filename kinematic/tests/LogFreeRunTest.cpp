// A run without a log buffer formats no log text; it must solve exactly as a
// run with one: every result record of the simulated dynamic rover the same
// to the last byte, and the text helpers silent only while a sink without a
// buffer is open.
#include "Kinradll.h"
#include "LogSink.h"
#include "engine/SystemDDBuilder.h"
#include "support/SpirentBaseFrames.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const kinra::Vec3 kSpirentBase{4157177.06580187, 671230.476590636, 4774767.03105544};

// The first `epochs` rover epochs through the public entry points, with a
// log buffer or without one; the raw result record of every solved epoch.
std::vector<tag_RtkResult> Replay(const ktest::SimData& sim, const std::vector<ktest::ObsEpoch>& base, size_t epochs,
                               bool withLog)
{
    CKinradll kinra;
    for (kinra::BroadcastEphemeris e : sim.nav)
        kinra.SendOneEphemerisToKinra(reinterpret_cast<tag_ServerEphemeris*>(&e));
    tag_StepModel* step = kinra.QGetStepHandle();
    tag_RtkResult* result = kinra.QGetResultHandle();
    ktest::RoverEncoder roverEncoder;
    roverEncoder.systemStatus = {4, 4, 0, 4};
    ktest::BaseEncoder baseEncoder(kSpirentBase);
    std::vector<char> buffer(1 << 18);
    char* log = withLog ? buffer.data() : nullptr;
    const int logSize = withLog ? static_cast<int>(buffer.size()) : 0;
    std::vector<tag_RtkResult> out;
    size_t b = 0;
    for (size_t k = 0; k < epochs && k < sim.epochs.size(); ++k) {
        const ktest::ObsEpoch& e = sim.epochs[k];
        while (b < base.size() && base[b].tow <= e.tow + 1e-6) {
            std::vector<uint8_t> frame = baseEncoder.Frame(base[b], ktest::kWeek);
            kinra.AddOneMsg(step, frame.data(), static_cast<int>(frame.size()), log, logSize);
            ++b;
        }
        std::vector<uint8_t> frame = roverEncoder.Frame(e, kSpirentBase);
        kinra.AddOneMsg(step, frame.data(), static_cast<int>(frame.size()), log, logSize);
        if (step->epochReady == 0)
            continue;
        kinra.AddOneStep(step, result, log, logSize);
        if (withLog) {
            EXPECT_NE(buffer[0], '\0') << "a run with a buffer logs every step";
        }
        out.push_back(*result);
    }
    return out;
}

TEST(LogFreeRun, SolvesTheDynamicRoverExactlyAsARunWithALog)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    const std::vector<ktest::ObsEpoch> base =
        ktest::ReadGpsObs(vtest::TestDataFile(std::string(ktest::kSpirentSet) + "Base-static_MO_Spirent.obs"));
    // Float at the start, then fixed: both roads of the engine are crossed.
    const std::vector<tag_RtkResult> logged = Replay(*sim, base, 120, true);
    const std::vector<tag_RtkResult> silent = Replay(*sim, base, 120, false);
    ASSERT_EQ(logged.size(), silent.size());
    ASSERT_GT(logged.size(), 100u);
    for (size_t k = 0; k < logged.size(); ++k)
        ASSERT_EQ(std::memcmp(&logged[k], &silent[k], sizeof logged[k]), 0) << "epoch " << k;
}

TEST(LogFreeRun, RowTextsAreSkippedOnlyWhileASinkWithoutBufferIsOpen)
{
    using kinra::CLogSink;
    using kinra::CSystemDDBuilder;
    char text[CSystemDDBuilder::kTextCapacity] = "";
    CSystemDDBuilder::AppendObsText(text, 0, -1, nullptr, 0, 1.234, -5.5);
    EXPECT_STREQ(text, "F1,!  1.23,  -5.50; ") << "no sink open: the helper writes";

    char buffer[4096];
    CLogSink kept, silent;
    kept.Init();
    silent.Init();
    kept.Open(buffer, sizeof buffer);
    silent.Open(nullptr, 0);
    text[0] = '\0';
    CSystemDDBuilder::AppendObsText(text, 0, -1, nullptr, 0, 1.0, 2.0);
    CSystemDDBuilder::AppendMark(text, "R1 !", 0.5);
    EXPECT_STREQ(text, "") << "the innermost sink keeps nothing";
    silent.Close();
    CSystemDDBuilder::AppendMark(text, "R1 !", 0.5);
    EXPECT_STREQ(text, " <R1 !, T:     0.500> ") << "back in the sink with a buffer";
    kept.Close();
    EXPECT_FALSE(CLogSink::TextDropped());
}

}  // namespace
