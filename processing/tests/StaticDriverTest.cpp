// The static driver: the solver wrapper's guards and packing, the BDS
// signal-slot exchange, and whole runs of the real GEONET pair through the
// processing road, watched through the messages the progress dialog gets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/Vector.h"
#include "processing/BlProcessConfig.h"
#include "processing/LineEphemerides.h"
#include "processing/SolverNotify.h"
#include "processing/StaticBaselineRun.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/GeonetFiles.h"
#include "platform/testing/ScratchFolder.h"

namespace {

TEST(StaticSolverWrapper, PacksTheSignalThresholdsIntoFourParameters) {
    tagSOLVEINFO info{};
    const int thresholds[11] = {35, 15, 32, 35, 35, 32, 35, 35, 35, 35, 35};
    for (int i = 0; i < 11; ++i) info.signalThresholds[i] = thresholds[i];
    info.signalThresholds[2] |= 0x100;  // only the low byte counts
    EXPECT_EQ(PackSignalThresholds(info, 10), 0x200F23u);
    EXPECT_EQ(PackSignalThresholds(info, 11), 0x202323u);
    EXPECT_EQ(PackSignalThresholds(info, 12), 0x2323u);
    EXPECT_EQ(PackSignalThresholds(info, 13), 0x232323u);
    EXPECT_EQ(PackSignalThresholds(info, 9), 0u);
}

TEST(StaticSolverWrapper, AcceptsEphemeridesOnlyOfSwitchedOnSystems) {
    struct Case {
        int sat;
        uint32_t mask;
        bool accepted;
    } cases[] = {
        {1, 0x80000000u, true},   {37, 0x80000000u, true},   {12, 0x00808080u, false},
        {141, 0x00800000u, true}, {150, 0x80008080u, false}, {203, 0x00800000u, true},
        {38, 0x00008000u, true},  {61, 0x80800080u, false},  {71, 0x00000080u, true},
        {106, 0x80808000u, false}, {0, 0x80808080u, false},  {62, 0x80808080u, false},
        {107, 0x80808080u, false}, {204, 0x80808080u, false},
    };
    for (const Case& c : cases) {
        CStaticSolverWrapper wrapper;
        tagSOLVEINFO info{};
        info.systemMask = c.mask;
        ASSERT_EQ(wrapper.OpenForPositioning(&info), 1);
        tag_ServerEphemeris eph{};
        eph.satIndex = static_cast<uint8_t>(c.sat);
        EXPECT_EQ(wrapper.AcceptsEphemeris(eph), c.accepted) << "satellite " << c.sat;
    }
}

TEST(StaticSolverWrapper, WithoutASolverEveryCallIsHarmless) {
    CStaticSolverWrapper wrapper;
    tag_StaticEpoch a{}, b{};
    tag_ServerResult result{};
    CEpoch epoch;
    tag_SinglePosition position{};
    double xyz[3] = {};
    EXPECT_FALSE(wrapper.HasSolver());
    EXPECT_EQ(wrapper.AddEpoch(11, &a, &b), 0);
    EXPECT_EQ(wrapper.AnalyseTwoEpoch(12, &a, &b), 0);
    EXPECT_EQ(wrapper.SolveBaseline(11), 0);
    EXPECT_EQ(wrapper.GetResult(0, &result), 0);
    EXPECT_EQ(wrapper.GetSatellitePos(5, 1316, 518400.0, xyz), 0);
    EXPECT_EQ(wrapper.SinglePosition(&epoch, &position), -2010);
    EXPECT_EQ(wrapper.SinglePositionForAnalyse(&epoch, &position), -2010);
    wrapper.RemoveBaseline();
    tag_ServerEphemeris eph{};
    wrapper.AddEphemeris(&eph);
}

TEST(StaticSolverWrapper, InitAndOpenSetTheRunFields) {
    CStaticSolverWrapper wrapper;
    tagSOLVEINFO info;
    std::memset(&info, 0x5A, sizeof info);
    wrapper.InitSolveInfo(&info);
    EXPECT_EQ(info.maxEpochs, 9999);
    EXPECT_EQ(info.sampleIntervalMs, 1000);
    EXPECT_EQ(info.baseFileKind, 1);
    EXPECT_EQ(info.roverFileKind, 1);
    EXPECT_EQ(info.systemMask, 0x80808080u);
    EXPECT_EQ(info.cancelWord, 0);

    info.maxEpochs = 86401;
    info.systemMask = 0x80000000u;
    ASSERT_EQ(wrapper.OpenForPositioning(&info), 1);
    EXPECT_EQ(info.runFlags, 1);
    EXPECT_EQ(info.maxEpochs, 9999);
    EXPECT_EQ(wrapper.GetSystemMask(), 0x80000000u);

    info.systemMask = 0x00800000u;
    ASSERT_EQ(wrapper.OpenForSolve(&info, 7), 1);
    EXPECT_EQ(info.runFlags, 0x800002);
    EXPECT_EQ(wrapper.GetOwnerWindow(), 7u);
    EXPECT_EQ(wrapper.GetSystemMask(), 0x00800000u);
}

// The processing dialog's stop sets the cancel word of the run's record from
// its own thread, also while a worker opens the library, which copies the
// record. The run takes the word as it was written (a race that
// ThreadSanitizer reports in scripts/sanitize.sh otherwise).
TEST(StaticSolverWrapper, TheStopMayComeWhileTheLibraryTakesTheRecord) {
    CStaticSolverWrapper wrapper;
    auto info = std::make_unique<tagSOLVEINFO>();
    wrapper.InitSolveInfo(info.get());
    std::atomic<bool> opening{true};
    std::thread stop([&] {
        while (opening) std::atomic_ref<int32_t>(info->cancelWord).store(0);
    });
    for (int i = 0; i < 20; ++i) EXPECT_EQ(wrapper.OpenForSolve(info.get(), 7), 1);
    opening = false;
    stop.join();
    wrapper.RemoveBaseline();
}

// Marks each slot of a satellite's signal with its slot number.
tag_StaticEpoch SlotMarkedEpoch(const std::vector<int>& sats) {
    tag_StaticEpoch e{};
    e.satCount = static_cast<int>(sats.size());
    for (size_t i = 0; i < sats.size(); ++i) {
        e.satIndex[i] = static_cast<uint16_t>(sats[i]);
        for (int s = 0; s < 9; ++s) {
            e.signalFlag[s][i] = static_cast<uint8_t>(s);
            e.codeM[s][i] = 100.0 + s;
            e.phaseCycles[s][i] = 200.0 + s;
            e.modelValue[s][i] = 300.0 + s;
            e.cn0DbHz[s][i] = static_cast<uint8_t>(40 + s);
            e.lockCount[s][i] = 500 + s;
        }
    }
    return e;
}

// The slot whose values now sit in slot s of position i (-1 when mixed).
int SlotAt(const tag_StaticEpoch& e, int s, int i) {
    const int k = e.signalFlag[s][i];
    const bool same = e.codeM[s][i] == 100.0 + k && e.phaseCycles[s][i] == 200.0 + k &&
                      e.modelValue[s][i] == 300.0 + k && e.cn0DbHz[s][i] == 40 + k && e.lockCount[s][i] == 500 + k;
    return same ? k : -1;
}

TEST(BdsSignalSlots, StrategiesNineAndElevenBringTheirSignalsForward) {
    struct Case {
        int strategy;
        int slot0, slot1;  // the slots found in 0 and 1 afterwards
    } cases[] = {{9, 3, 4}, {11, 6, 7}, {10, 0, 1}, {1, 0, 1}};
    for (const Case& c : cases) {
        tag_StaticEpoch e = SlotMarkedEpoch({12, 150});
        ExchangeBdsSignalSlots(e, c.strategy);
        EXPECT_EQ(SlotAt(e, 0, 1), c.slot0) << "strategy " << c.strategy;
        EXPECT_EQ(SlotAt(e, 1, 1), c.slot1);
        EXPECT_EQ(SlotAt(e, c.slot0, 1), 0) << "the exchange goes both ways";
        EXPECT_EQ(SlotAt(e, c.slot1, 1), 1);
        for (int s = 0; s < 9; ++s) EXPECT_EQ(SlotAt(e, s, 0), s) << "GPS 12 stays as it was";
    }
}

// ---- runs of the real pair ----

struct Seen {
    int code;
    int state;
    intptr_t lParam;
    std::string text;
};

class GeonetRun : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(ptest::GeonetDir() / "07590920.05o");
        const std::filesystem::path folder = DataFolder();
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(ptest::OpenGeonetFile(base, "30400920.05o", folder));
        ASSERT_TRUE(ptest::OpenGeonetFile(rover, "07590920.05o", folder));
        ASSERT_TRUE(vector.Attach(&base, &rover, 10, 100, nullptr));
        // The run only sends what the files hold; this thread owns them, as
        // the dialog's does.
        LoadLineEphemerides(vector);

        // The settings of RTKLIB's reference run: 30 s, 15 degrees.
        settings.sampleIntervalMs = 30000;
        settings.elevationMaskDeg = 15;
        settings.strategy = kStrategyAutomatic;
        info = std::make_unique<tagSOLVEINFO>();
        std::memset(info.get(), 0, sizeof *info);
        info->leapSeconds = 18;
        handle = notify_targets::Register(&target);
        info->hNotifyWindow = handle;
    }
    void TearDown() override { notify_targets::Unregister(handle); }
    // Where the pair is read from.
    virtual std::filesystem::path DataFolder() { return ptest::GeonetDir(); }

    int Count(int code) const {
        int n = 0;
        for (const Seen& s : seen) n += s.code == code;
        return n;
    }
    int CountText(const std::string& text) const {
        int n = 0;
        for (const Seen& s : seen) n += s.text == text;
        return n;
    }

    CObsFile base, rover;
    CVector vector;
    CBlProcessConfig settings;
    std::unique_ptr<tagSOLVEINFO> info;
    std::vector<Seen> seen;
    int cancelAtEpoch = -1;
    platform::DirectMessageTarget target{[this](const platform::Message& m) -> intptr_t {
        EXPECT_EQ(m.code, kWmSolverNotify);
        Seen s{static_cast<int>(m.wParam), info->statusWord, m.lParam, {}};
        const bool text = s.code == kNotifyText || s.code == kNotifyWarning || s.code == kNotifySolverText;
        if (text && m.lParam) s.text = reinterpret_cast<const char*>(m.lParam);
        seen.push_back(s);
        if (s.code == kNotifyEpoch && Count(kNotifyEpoch) == cancelAtEpoch) info->cancelWord = 1;
        return 0;
    }};
    uint32_t handle = 0;
    CStaticSolverWrapper solver;
};

TEST_F(GeonetRun, SolvesThePairAtRtklibsFixedAnswer) {
    StaticProcessingRoad road(settings, solver);
    vector.Solve(&road, nullptr, info.get());

    // RTKLIB's fixed solution of 0759 from 3040 at its published position
    // (rnx2rtkp -p 3 -f 2 -m 15 -sys G); the baseline hardly depends on
    // the metres by which 3040's header position may differ.
    const XYZ rtklibBase(-3978241.958, 3382840.234, 3649900.853);
    const XYZ rtklibRover(-3976219.1880, 3382371.6059, 3652511.1427);
    int type = -1;
    VectorSolution s;
    ASSERT_TRUE(vector.GetResultRowEx(type, s));
    EXPECT_EQ(type, 5) << "a fixed solution";
    EXPECT_NEAR(s.dX, rtklibRover.X - rtklibBase.X, 0.03);
    EXPECT_NEAR(s.dY, rtklibRover.Y - rtklibBase.Y, 0.03);
    EXPECT_NEAR(s.dZ, rtklibRover.Z - rtklibBase.Z, 0.03);
    EXPECT_GE(vector.GetPositionErrors().size(), 100u);

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().code, kNotifyRunStart);
    EXPECT_EQ(seen.front().state, kStateRunStarted);
    const int epochs = Count(kNotifyEpoch);
    EXPECT_EQ(epochs, 120) << "every epoch of the hour at 30 s";
    for (const Seen& m : seen) {
        if (m.code != kNotifyEpoch) continue;
        EXPECT_EQ(m.state, kStateEpoch);
        EXPECT_GE(m.lParam, 518400);
        EXPECT_LT(m.lParam, 522000);
    }
    int timeLines = 0;
    for (const Seen& m : seen)
        if (m.code == kNotifyText && m.text.rfind("Time: ", 0) == 0) {
            ++timeLines;
            EXPECT_EQ(m.state, kStateRunFinished);
        }
    EXPECT_EQ(timeLines, 1);
    EXPECT_EQ(Count(kNotifyWarning), 0);
    EXPECT_GE(Count(kNotifyReportBlock), 1) << "the solver's report reaches the dialog";
}

TEST_F(GeonetRun, StopsFeedingAtTheEpochLimitWithOneWarning) {
    settings.maxEpochs = 100;
    StaticProcessingRoad road(settings, solver);
    vector.Solve(&road, nullptr, info.get());
    EXPECT_EQ(Count(kNotifyEpoch), 100);
    EXPECT_EQ(CountText("处理的历元数达到了最大值，余下历元不参与解算！"), 1);
    EXPECT_FALSE(vector.GetResults().empty()) << "the epochs fed so far are solved";
}

TEST_F(GeonetRun, TooFewEpochsLeaveTheSolveOut) {
    settings.minEpochs = 999;
    StaticProcessingRoad road(settings, solver);
    vector.Solve(&road, nullptr, info.get());
    EXPECT_EQ(CountText("历元数未满足解算的最低要求！"), 1);
    EXPECT_EQ(Count(kNotifyReportBlock), 0);
    EXPECT_TRUE(vector.GetResults().empty());
}

// The pair with one more epoch at 01:00:00 in both files, the last of
// each, seen by a single satellite: the solver refuses that last pair (no
// receiver clock from one satellite), after the hour's 120 pairs it stored.
class GeonetRunEndingInARefusedPair : public GeonetRun {
protected:
    std::filesystem::path DataFolder() override {
        const std::filesystem::path dir = vtest::TestScratchFolder("refusedlast");
        for (const char* name : {"30400920.05o", "07590920.05o", "30400920.05n", "07590920.05n"})
            std::filesystem::copy_file(ptest::GeonetDir() / name, dir / name);
        const auto append = [&dir](const char* name, const char* time) {
            std::ofstream(dir / name, std::ios::app)
                << " 05  4  2  1  0" << time << "  0  1G 1\n"
                << "   2597714.844    26071359.422     2021463.2314   26071357.3704\n";
        };
        append("07590920.05o", "  0.0000000");
        append("30400920.05o", "  0.0000000");
        return dir;
    }
};

// The count the solver reached stands however the pairs after it fared: a
// refused last pair once counted as no epochs at all and left the vector
// unsolved as too short.
TEST_F(GeonetRunEndingInARefusedPair, ARefusedLastPairKeepsTheEpochsBeforeIt) {
    settings.minEpochs = 100;
    StaticProcessingRoad road(settings, solver);
    vector.Solve(&road, nullptr, info.get());
    EXPECT_EQ(Count(kNotifyEpoch), 121) << "the extra epoch reached the solver";
    EXPECT_EQ(CountText("历元数未满足解算的最低要求！"), 0);
    EXPECT_FALSE(vector.GetResults().empty());
}

TEST_F(GeonetRun, ACancelEndsTheRunSilentlyAfterTheCurrentMessage) {
    cancelAtEpoch = 5;
    StaticProcessingRoad road(settings, solver);
    vector.Solve(&road, nullptr, info.get());
    EXPECT_EQ(Count(kNotifyEpoch), 5);
    EXPECT_EQ(seen.back().code, kNotifyEpoch) << "nothing follows the cancelled message";
    EXPECT_TRUE(vector.GetResults().empty());
}

TEST_F(GeonetRun, TheAnalysisModeFeedsPairsToTheAnalysis) {
    settings.maxEpochs = 20;
    StaticProcessingRoad road(settings, solver);
    settings.FillSolveInfo(*info, false);
    ASSERT_TRUE(road.Open(*info));
    CStaticBaselineRun run(solver);
    run.SetSolveInfo(info.get());
    EXPECT_EQ(run.Run(vector, StaticSolveRoad::kModeAnalyse), 1);
    EXPECT_EQ(Count(kNotifyEpoch), 20) << "the analysis counts the pairs it took";
    road.RemoveBaseline();
}

}  // namespace
