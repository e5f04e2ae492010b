// The kinematic baseline driver: its decisions one by one (the Fix rule,
// the ephemeris windows, the single point fallback), and whole runs of the
// simulated Spirent pair through the processing dialog's protocol, the
// processing road and the baseline's solve, checked against the rover's
// truth trajectory; real pairs (a u-blox L1 walk, a GPS+GLONASS static
// pair) against the peer's answers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "model/RouteDisplay.h"
#include "model/VestrelConfig.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/BlProcessConfig.h"
#include "processing/KinematicDriver.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"

namespace {

// ------------------------------------------------------- single decisions

TEST(KinematicResult, AFixNeedsTenCentimetresOfHorizontalPrecision) {
    struct Case {
        int type;
        float s;
        int stored;
        double precision;
    } cases[] = {
        {4, 0.075f, 4, 0.0721}, {4, 0.11f, 5, 0.1058}, {5, 0.02f, 5, 0.0192}, {2, 0.5f, 2, 0.4808},
    };
    __M919MesTotal rover{};
    rover.week = 2244;
    for (const Case& c : cases) {
        __RTK_RESULT r{};
        r.solutionType = static_cast<uint8_t>(c.type);
        r.satCount = 9;
        r.timeS = 36000.0;
        r.precisionM = r.precision2M = c.s;
        r.positionM[0] = 4157161.126;
        r.positionM[1] = 671329.198;
        r.positionM[2] = 4774767.031;
        KinematicEpochSolution s;
        WOnTheFly::BuildSolution(r, rover, s);
        EXPECT_EQ(s.typeAndCount & 0xFFFF, c.stored) << "type " << c.type << " s " << c.s;
        EXPECT_EQ(s.typeAndCount >> 16, 9);
        EXPECT_NEAR(s.rms, c.precision, 5e-5);
        EXPECT_EQ(s.week, 2244);
    }
}

TEST(KinematicResult, SatellitesTakeSignalElevationAndAzimuthFromTheRoverMessage) {
    __M919MesTotal rover{};
    rover.count = 2;
    rover.sat[0].satIndex = 12;
    rover.sat[0].elevationDeg = 33;
    rover.sat[0].azimuthDeg = 301;
    rover.sat[0].signal[0].cn0 = 45;
    rover.sat[0].signal[1].cn0 = 41;
    rover.sat[1].satIndex = 75;
    rover.sat[1].elevationDeg = 60;
    rover.sat[1].azimuthDeg = 12;

    tag_StepModel step{};
    const int32_t mmPerS[3] = {1500, -250, 3};
    std::memcpy(reinterpret_cast<uint8_t*>(&step) + 192, mmPerS, sizeof mmPerS);
    tag_RtkResult solved{};
    solved.solutionType = 2;
    solved.satCount = 2;
    solved.timeS = 36001.0;
    solved.satIndex[0] = 75;
    solved.satIndex[1] = 12;
    solved.satIndex[2] = 250;  // no satellite of the library
    solved.covariance[0] = solved.covariance[1] = solved.covariance[2] = 0.0003f;
    solved.carrierListCount[0] = 2;
    solved.carrierList[0][0] = 12;
    solved.carrierList[0][1] = 75;
    __RTK_RESULT r;
    WOnTheFly::ConvertStepResult(step, solved, r);
    EXPECT_EQ(r.entryCount, 2);
    EXPECT_DOUBLE_EQ(r.velocity[0], 1.5);
    EXPECT_NEAR(r.precisionM, 0.03, 1e-6);

    KinematicEpochSolution s;
    WOnTheFly::BuildSolution(r, rover, s);
    ASSERT_EQ(s.entryCount, 2);
    EXPECT_EQ(s.satelliteIds[1], 12);
    EXPECT_EQ(s.elevations[1], 33);
    EXPECT_EQ(s.azimuths[1], 301);
    EXPECT_EQ(s.signalStrength[0][1], 45);
    EXPECT_EQ(s.signalStrength[1][1], 41);
    EXPECT_EQ(s.elevations[0], 60);
    EXPECT_EQ(s.usedCounts[0], 2);
    EXPECT_EQ(s.usedCounts[1], 0);
    EXPECT_EQ(s.speed[0], 1500);
    EXPECT_EQ(s.speed[1], -250);
    EXPECT_EQ(s.residuals[0][0], -32768) << "the library reports no carrier residuals";

    solved.solutionType = 1;
    WOnTheFly::ConvertStepResult(step, solved, r);
    WOnTheFly::BuildSolution(r, rover, s);
    EXPECT_NEAR(s.rms, 0.03, 1e-6) << "the library's own single point solution keeps its precision";
}

// The single point's precision is its unit-weight sigma carried through
// its cofactors into the local horizontal plane, its PDOP the root of the
// cofactors' trace: at the equator on the prime meridian east is Y and
// north is Z.
TEST(KinematicResult, TheSinglePointFallbackIsTypeOneWithItsGeometrysPrecision) {
    struct Case {
        double qXX, qYY, qZZ, qYZ;
        double rms, pdop;
    } cases[] = {
        {1.0, 1.0, 1.0, 0.0, 1.25 * std::sqrt(2.0), std::sqrt(3.0)},   // even geometry
        {100.0, 4.0, 5.0, 0.0, 1.25 * 3.0, std::sqrt(109.0)},          // weak only vertically
        {1.0, 400.0, 500.0, 300.0, 1.25 * 30.0, std::sqrt(901.0)},     // five satellites in a row
    };
    for (const Case& c : cases) {
        tag_SinglePosition o{};
        o.satsUsed = 8;
        o.secondOfWeek = 36005.0;
        o.sigma0M = 1.25;
        o.qXX = c.qXX;
        o.qYY = c.qYY;
        o.qZZ = c.qZZ;
        o.qYZ = c.qYZ;
        o.xyzM[0] = 6378137.0;
        __RTK_RESULT r;
        WOnTheFly::FillFromSinglePoint(o, r);
        __M919MesTotal rover{};
        KinematicEpochSolution s;
        WOnTheFly::BuildSolution(r, rover, s);
        EXPECT_EQ(s.typeAndCount & 0xFFFF, 1);
        EXPECT_EQ(s.typeAndCount >> 16, 8);
        EXPECT_NEAR(s.rms, c.rms, 1e-5 * c.rms) << c.qXX << " " << c.qYY << " " << c.qZZ;
        EXPECT_NEAR(s.pdop, c.pdop, 1e-5 * c.pdop);
        EXPECT_DOUBLE_EQ(s.secondOfWeek, 36005.0);
    }
}

TEST(KinematicEphemerides, EachSystemHasItsOwnWindow) {
    struct Case {
        int sat;
        double window;
    } cases[] = {{1, 7200}, {32, 7200}, {135, 7200}, {141, 3600}, {190, 3600}, {71, 3600}, {106, 3600}, {45, 3600}};
    for (const Case& c : cases) EXPECT_EQ(EphemerisWindowS(c.sat), c.window) << c.sat;
}

// The broadcast records of the Spirent base file, offered at times around
// one GPS and one Galileo record.
class SpirentEphemerides : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Base-static_MO_Spirent.obs");
        ASSERT_TRUE(ptest::OpenSpirentFile(base, "Base-static_MO_Spirent.obs"));
        ASSERT_GT(base.LoadEphemerides(false, nullptr), 0);
        // The earliest record of the first GPS and the first Galileo
        // satellite: no other record of theirs lies before it.
        tag_ServerEphemeris eph;
        for (bool ok = base.GetFirstEphemeris(&eph); ok; ok = base.GetNextEphemeris(&eph)) {
            for (tag_ServerEphemeris* pick : {&gps, &galileo}) {
                const int system = pick == &gps ? kSysGps : kSysGalileo;
                if (GetSatSystem(eph.satIndex) != system) continue;
                if (pick->satIndex == 0 || (eph.satIndex == pick->satIndex && Time(eph) < Time(*pick))) *pick = eph;
            }
        }
        ASSERT_NE(gps.satIndex, 0);
        ASSERT_NE(galileo.satIndex, 0);
    }

    // Offers the file's records at dt seconds after the record's reference
    // time to a rover epoch holding the given satellites; the number sent.
    size_t SentAt(const tag_ServerEphemeris& record, double dt, std::initializer_list<int> sats) {
        WOnTheFly driver(settings, solver);
        driver.CollectEphemerides(base);
        const size_t before = driver.PendingEphemerides();
        tag_StaticEpoch epoch{};
        for (int sat : sats) epoch.satIndex[epoch.satCount++] = static_cast<uint16_t>(sat);
        driver.SendDueEphemerides(nullptr, record.week, record.toe + dt, epoch);
        return before - driver.PendingEphemerides();
    }

    static double Time(const tag_ServerEphemeris& e) { return e.week * 604800.0 + e.toe; }

    CObsFile base;
    CBlProcessConfig settings;
    CStaticSolverWrapper solver;
    tag_ServerEphemeris gps{};
    tag_ServerEphemeris galileo{};
};

TEST_F(SpirentEphemerides, AGpsRecordTwoHoursAheadIsSentOneSecondMoreWaits) {
    EXPECT_GE(SentAt(gps, -7200.0, {gps.satIndex}), 1u);
    EXPECT_EQ(SentAt(gps, -7201.0, {gps.satIndex}), 0u);
    EXPECT_GE(SentAt(gps, 0.0, {gps.satIndex}), 1u);
    EXPECT_EQ(SentAt(gps, 0.0, {}), 0u) << "only satellites the rover sees";
}

TEST_F(SpirentEphemerides, AGalileoRecordIsSentWithinItsHour) {
    EXPECT_GE(SentAt(galileo, -3600.0, {galileo.satIndex}), 1u);
    EXPECT_EQ(SentAt(galileo, -3601.0, {galileo.satIndex}), 0u);
    // A GPS record examined first does not lend the Galileo record its
    // two hours.
    EXPECT_EQ(SentAt(galileo, -5400.0, {gps.satIndex, galileo.satIndex}),
              SentAt(galileo, -5400.0, {gps.satIndex}));
}

TEST_F(SpirentEphemerides, SystemsSwitchedOffAreNotCollected) {
    settings.systemMask = kSystemBitGps;
    WOnTheFly driver(settings, solver);
    driver.CollectEphemerides(base);
    const size_t gpsOnly = driver.PendingEphemerides();
    settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    WOnTheFly both(settings, solver);
    both.CollectEphemerides(base);
    EXPECT_GT(gpsOnly, 0u);
    EXPECT_GT(both.PendingEphemerides(), gpsOnly);
}

// ---------------------------------------------------------- whole runs

class RecordingView : public RouteSolveView {
public:
    void SetProgressRange(int maxMinutes) override { range = maxMinutes; }
    void SetProgressPos(int minutes) override { positions.push_back(minutes); }
    void SetLineText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void EnableStopButton(bool) override {}
    void EnableCloseButton(bool) override {}
    void EndDialog(int result) override { ended = result; }
    void AddOutputMessage(const std::string& text, int kind) override { output.push_back({text, kind}); }
    std::string AskLargeResultFile() override {
        ++asked;
        return largeResultFile;
    }
    bool Said(const std::string& text) const {
        for (const auto& o : output)
            if (o.first == text) return true;
        return false;
    }

    int range = -1;
    std::vector<int> positions;
    int ended = 0;
    int asked = 0;
    std::string largeResultFile;
    std::vector<std::pair<std::string, int>> output;
};

class RecordingDocument : public RouteSolveDocument {
public:
    explicit RecordingDocument(StaticSolveRoad* road) : road(road) {}
    void SetModifiedFlag() override {}
    CVestrelDoc* GetDocument() override { return nullptr; }
    StaticSolveRoad* GetStaticRoad() override { return road; }
    void UpdateAllViews(int, CMyObject*) override {}
    void OnObjectChanged(CMyObject*, int, int) override {}
    StaticSolveRoad* road;
};

// The dynamic rover against the static base, processed as the processing
// dialog does: the controller's worker runs the baseline's solve.
class SpirentRun : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs");
        ASSERT_TRUE(ptest::OpenSpirentFile(base, "Base-static_MO_Spirent.obs"));
        ASSERT_TRUE(ptest::OpenSpirentFile(rover, roverName));
        settings.sampleIntervalMs = 1000;
        settings.elevationMaskDeg = 10;
        settings.systemMask = kSystemBitGps | kSystemBitGalileo;
        settings.minEpochs = 5;
        // The simulation has no atmosphere: no model of it either.
        settings.tropoModel = 0;
        settings.ionoModel = 0;
        ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, &config));
        controller.SetMessageTarget(&target);
    }

    void RunDialog() {
        controller.AddLine(&baseline);
        controller.Start();
        for (int i = 0; i < 100000 && !view.ended && !controller.IsFinished(); ++i)
            target.WaitAndProcess(std::chrono::milliseconds(50));
    }

    // Base position plus the record's vector: the rover's solved ECEF.
    XYZ Solved(const CRecord& r) const { return base.GetXyz() + r.GetVector(); }

    const char* roverName = "Rover-dynamic_MO_Spirent.obs";
    CObsFile base, rover;
    CVestrelConfig config;
    CBaseline baseline;
    CBlProcessConfig settings;
    CStaticSolverWrapper solver;
    ProcessingRoad road{settings, solver};
    RecordingView view;
    RecordingDocument document{&road};
    RouteSolveController controller{view, document};
    int epochMessages = 0;
    int stopAfterEpochs = 0;
    // Looks at the files before each message is handled.
    std::function<void(const platform::Message&)> beforeHandling;
    platform::QueuedMessageTarget target{[this](const platform::Message& m) -> intptr_t {
        if (beforeHandling) beforeHandling(m);
        const intptr_t r = controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
        if (m.wParam == kNotifyEpoch && ++epochMessages == stopAfterEpochs) controller.OnStop();
        return r;
    }};
};

TEST_F(SpirentRun, EveryEpochIsSolvedAndFollowsTheTruth) {
    ptest::SpirentTruth truth;
    ASSERT_TRUE(truth.Load());
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    ASSERT_TRUE(baseline.IsSolved());

    // 10:00:00 to 10:10:00 at 1 s, the last epoch included.
    ASSERT_EQ(baseline.GetRecordCount(), 601);
    for (int i = 0; i < baseline.GetRecordCount(); ++i)
        ASSERT_DOUBLE_EQ(baseline.GetRecord(i)->GetTime(), 36000.0 + i) << "no epoch is skipped";
    EXPECT_EQ(baseline.GetTotalCount(), baseline.GetRecordCount());
    int fixed = 0;
    int types[32] = {};
    double worstCodeH = 0.0, worstCodeV = 0.0;
    for (int i = 0; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        ++types[r.GetSolutionType() & 31];
        ASSERT_NE(r.GetSolutionType(), kSolutionNone) << "epoch " << i;
        XYZ t;
        ASSERT_TRUE(truth.At(r.GetTime(), t)) << r.GetTime();
        double h = 0.0, v = 0.0;
        ptest::SplitOffset(t, Solved(r) - t, h, v);
        if (r.GetSolutionType() == kSolutionFix) {
            ++fixed;
            EXPECT_LT(h, 0.02) << "fixed epoch " << r.GetTime();
            EXPECT_LT(std::fabs(v), 0.04) << "fixed epoch " << r.GetTime();
            EXPECT_LT(std::sqrt(h * h + v * v), 0.10) << "fixed epoch " << r.GetTime();
        } else {
            worstCodeH = std::max(worstCodeH, h);
            worstCodeV = std::max(worstCodeV, std::fabs(v));
        }
    }
    // Code epochs lie within metres of the truth. (The static library's
    // single point heights run about 11 m low on this set without
    // atmosphere, where the peer's are exact.)
    EXPECT_LT(worstCodeH, 3.0);
    EXPECT_LT(worstCodeV, 15.0);
    std::printf("types:");
    for (int k = 0; k < 32; ++k)
        if (types[k] != 0)
            std::printf(" %d:%d", k, types[k]);
    std::printf(" worst non-fix H %.3f V %.3f\n", worstCodeH, worstCodeV);
    // The peer fixes 600 of 601; this run floats its first seconds.
    EXPECT_GE(fixed, 596) << "the peer fixes 600 of 601";

    // The progress bar walked the whole ten minutes.
    ASSERT_FALSE(view.positions.empty());
    EXPECT_EQ(view.range, 10);
    EXPECT_GE(view.positions.back(), 9);
    EXPECT_TRUE(view.Said("载入基线处理数据..."));
    EXPECT_FALSE(view.Said("Time span is not enough!"));
    EXPECT_EQ(view.asked, 0) << "600 epochs stay in memory";
}

TEST_F(SpirentRun, StopEndsTheRunAfterTheCurrentEpoch) {
    stopAfterEpochs = 100;
    RunDialog();
    EXPECT_EQ(view.ended, kIdCancel);
    ASSERT_TRUE(baseline.IsSolved()) << "what was solved before the stop is kept";
    EXPECT_GT(baseline.GetRecordCount(), 90);
    EXPECT_LT(baseline.GetRecordCount(), 110);
    bool timeLine = false;
    for (const auto& o : view.output) timeLine |= o.first.rfind("Time: ", 0) == 0;
    EXPECT_FALSE(timeLine) << "a stopped run does not finish";
}

// The worker reads the base's ephemerides and positions the rover on its
// own: both files hold them, loaded on the dialog's thread, before the
// worker's first message; the run stopped at its first epoch says so.
TEST_F(SpirentRun, TheWorkerFindsBothFilesEphemeridesLoaded) {
    ASSERT_EQ(base.GetEphemerisCount(), 0) << "opened, not loaded";
    ASSERT_EQ(rover.GetEphemerisCount(), 0);
    int baseAtStart = -1, roverAtStart = -1;
    beforeHandling = [&](const platform::Message& m) {
        if (m.wParam != kNotifyRunStart) return;
        baseAtStart = base.GetEphemerisCount();
        roverAtStart = rover.GetEphemerisCount();
    };
    stopAfterEpochs = 1;
    RunDialog();
    EXPECT_EQ(view.ended, kIdCancel);
    EXPECT_GT(baseAtStart, 0);
    EXPECT_GT(roverAtStart, 0);
    EXPECT_TRUE(view.Said("用户停止了解算"));
}

TEST_F(SpirentRun, ALargeRunGoesToTheChosenFileOrElseToTheTrack) {
    const std::filesystem::path dir = vtest::TestScratchFolder("kindriver");
    ASSERT_FALSE(dir.empty());
    // 5 ms would give 120000 epochs over ten minutes: more than memory takes.
    settings.sampleIntervalMs = 5;
    const std::filesystem::path file = dir / "large.csv";
    view.largeResultFile = file.string();
    RouteDisplay everything;
    everything.showFloat = everything.showCode = 1;
    baseline.SetDisplayStyle(&everything);
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    EXPECT_EQ(view.asked, 1);
    EXPECT_EQ(baseline.GetRecordCount(), 0) << "the epochs went to the file";
    EXPECT_GE(baseline.GetExportedCount(), 600);
    std::ifstream in(file);
    std::string header, line, last;
    ASSERT_TRUE(std::getline(in, header));
    int rows = 0;
    for (; std::getline(in, line); ++rows) last = line;
    EXPECT_EQ(rows, baseline.GetExportedCount());
    int names = 1, values = 1;
    for (char c : header) names += c == ',';
    for (char c : last) values += c == ',';
    EXPECT_EQ(names, values) << "every value has its column name";
}

TEST_F(SpirentRun, ALargeRunWithoutAFileStaysInTheTrack) {
    settings.sampleIntervalMs = 5;
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    EXPECT_EQ(view.asked, 1);
    EXPECT_EQ(baseline.GetRecordCount(), 601);
}

// With the message copy switched on, the run writes every message it sends
// and the library's log into the project folder.
TEST_F(SpirentRun, TheMessageCopyGoesIntoTheProjectFolder) {
    const std::filesystem::path dir = vtest::TestScratchFolder("kindriver");
    ASSERT_FALSE(dir.empty());
    config.SetProjectFolder(dir.string() + "/");
    settings.kinDiffFile = 1;
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    const auto name = baseline.GetDiffFileName(config.GetProjectFolder());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->parent_path(), dir);
    ASSERT_TRUE(std::filesystem::exists(*name));
    EXPECT_GT(std::filesystem::file_size(*name), 600u * 100u) << "600 rover epochs and more";
    std::ifstream log(name->string() + ".txt");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("RTK Initial FREQ:"), std::string::npos);
    EXPECT_NE(text.find("$GPGGA"), std::string::npos);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2);

    // The copy is a single-difference file: post-processing replays its
    // messages, every rover epoch with its progress message.
    CObsFile copy;
    const int status = copy.OpenFile(name->string(), kReaderSingleDifference, true);
    ASSERT_TRUE(status == kHeaderPositionKnown || status == kHeaderNeedsPosition) << status;
    copy.ScanEpochs();
    CBaseline replay;
    ASSERT_TRUE(replay.AttachFile(&copy, 0, 100, nullptr));
    std::vector<std::string> texts;
    int epochs = 0;
    platform::DirectMessageTarget direct{[&](const platform::Message& m) -> intptr_t {
        epochs += m.wParam == kNotifyEpoch;
        if ((m.wParam == kNotifyWarning || m.wParam == kNotifyText) && m.lParam)
            texts.emplace_back(reinterpret_cast<const char*>(m.lParam));
        return 0;
    }};
    settings.kinDiffFile = 0;
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->hNotifyWindow = notify_targets::Register(&direct);
    replay.Solve(&road, nullptr, info.get());
    notify_targets::Unregister(info->hNotifyWindow);
    EXPECT_EQ(info->processingKind, 1);
    EXPECT_EQ(epochs, baseline.GetRecordCount()) << "one per rover epoch sent";
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("Time: ", 0), 0u) << "enough epochs: " << texts.back();
}

// The rover standing exactly 2 km east of the base.
class SpirentStaticRun : public SpirentRun {
protected:
    SpirentStaticRun() { roverName = "Rover-static-2km-east_MO_Spirent.obs"; }
};

TEST_F(SpirentStaticRun, EveryEpochLiesAtTheKnownPoint) {
    const XYZ truth(4156857.1195929, 673209.028774142, 4774767.03105544);
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    ASSERT_EQ(baseline.GetRecordCount(), 601);
    int fixed = 0;
    for (int i = 0; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        ASSERT_NE(r.GetSolutionType(), kSolutionNone) << "epoch " << i;
        double h = 0.0, v = 0.0;
        ptest::SplitOffset(truth, Solved(r) - truth, h, v);
        if (r.GetSolutionType() == kSolutionFix) {
            ++fixed;
            EXPECT_LT(h, 0.02) << "fixed epoch " << r.GetTime();
            EXPECT_LT(std::fabs(v), 0.04) << "fixed epoch " << r.GetTime();
        } else {
            EXPECT_LT(h, 3.0) << r.GetTime();
            EXPECT_LT(std::fabs(v), 15.0) << r.GetTime();
        }
    }
    // Float for its first three seconds (the filter starts on the second
    // epoch, the ionosphere model wants three seconds of base data, a first
    // fix waits for the next to confirm it), fixed from then on. The
    // ephemerides reach the library before the first base epoch, which
    // counts towards those three seconds.
    EXPECT_GE(fixed, 596);
}

// A single-file baseline replays a single-difference file; a file of any
// other type has no messages, and the run says it had too few epochs.
TEST(KinematicRunFailures, PostProcessingOfAFileWithoutMessagesEndsWithTooFewEpochs) {
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs");
    CObsFile file;
    ASSERT_TRUE(ptest::OpenSpirentFile(file, "Rover-dynamic_MO_Spirent.obs"));
    CBaseline baseline;
    ASSERT_TRUE(baseline.AttachFile(&file, 0, 100, nullptr));
    EXPECT_EQ(baseline.ReadStartSdMessage(), -1);
    CBlProcessConfig settings;
    CStaticSolverWrapper solver;
    ProcessingRoad road{settings, solver};
    std::vector<std::string> texts;
    platform::DirectMessageTarget target{[&](const platform::Message& m) -> intptr_t {
        if ((m.wParam == kNotifyWarning || m.wParam == kNotifyText) && m.lParam)
            texts.emplace_back(reinterpret_cast<const char*>(m.lParam));
        return 0;
    }};
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->hNotifyWindow = notify_targets::Register(&target);
    baseline.Solve(&road, nullptr, info.get());
    notify_targets::Unregister(info->hNotifyWindow);
    EXPECT_EQ(info->processingKind, 1);
    EXPECT_EQ(baseline.GetRecordCount(), 0);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Time span is not enough!");
}

// A baseline whose observation files went missing (the project was opened
// without them): the run clears its results and the dialog goes on.
TEST_F(SpirentRun, ABaselineWithoutItsFilesEndsQuietly) {
    baseline.SetEndsAndConfig(nullptr, nullptr, nullptr);
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    EXPECT_EQ(baseline.GetRecordCount(), 0);
    EXPECT_TRUE(baseline.IsSolved());
}

// An observation file whose epochs cannot be read any more: the run names
// the file and why, and that alone (the span its lost epochs leave says
// nothing of the data), and refuses the line.
TEST(KinematicRunFailures, AnUnreadableRoverIsNamedAndRefusesTheRun) {
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs");
    const std::filesystem::path dir = vtest::TestScratchFolder("kindriver");
    const std::filesystem::path copy = dir / "Rover-dynamic_MO_Spirent.obs";
    std::filesystem::copy_file(ptest::SpirentDir() / "Rover-dynamic_MO_Spirent.obs", copy);
    CObsFile base, rover;
    ASSERT_TRUE(ptest::OpenSpirentFile(base, "Base-static_MO_Spirent.obs"));
    ASSERT_EQ(rover.OpenFile(copy.string(), kReaderRinex, false), kHeaderPositionKnown);
    rover.ScanEpochs();
    CBaseline baseline;
    ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, nullptr));
    // The file is emptied after the import, as a failing disk or another
    // program would leave it.
    std::ofstream(copy, std::ios::trunc).close();

    CBlProcessConfig settings;
    settings.sampleIntervalMs = 1000;
    CStaticSolverWrapper solver;
    ProcessingRoad road{settings, solver};
    std::vector<std::string> texts;
    platform::DirectMessageTarget target{[&](const platform::Message& m) -> intptr_t {
        if ((m.wParam == kNotifyWarning || m.wParam == kNotifyText) && m.lParam)
            texts.emplace_back(reinterpret_cast<const char*>(m.lParam));
        return 0;
    }};
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->hNotifyWindow = notify_targets::Register(&target);
    baseline.Solve(&road, nullptr, info.get());
    notify_targets::Unregister(info->hNotifyWindow);
    EXPECT_EQ(baseline.GetRecordCount(), 0);
    EXPECT_TRUE(baseline.IsRunRefused());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "观测文件无法读取: " + copy.string() + " (读不出观测历元, 文件已改变或损坏)");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Time span is not enough!"), 0);
}

using ptest::OpenWithNavigation;

// The real u-blox L1 walk of Yamatogawa against its master station (the
// header position, as the peer took it): the fixed epochs agree with the
// peer's fixed answers.
class YamatogawaRun : public SpirentRun {
protected:
    static std::filesystem::path Dir() { return vtest::TestDataFile("kinematic/yamatogawa_2010"); }

    static bool Open(CObsFile& file, const char* name) {
        return OpenWithNavigation(file, Dir() / name, {Dir() / "yamatogawa_rover.nav"});
    }

    void SetUp() override {
        VTEST_REQUIRE_DATA(Dir() / "yamatogawa_rover.obs");
        ASSERT_TRUE(Open(base, "yamatogawa_master.obs"));
        ASSERT_TRUE(Open(rover, "yamatogawa_rover.obs"));
        settings.sampleIntervalMs = 1000;
        settings.elevationMaskDeg = 15;
        settings.systemMask = kSystemBitGps;
        settings.minEpochs = 5;
        ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, &config));
        controller.SetMessageTarget(&target);
    }

    // The peer's fixed epochs: GPS second of week and ECEF position.
    static std::map<int, XYZ> PeerFixes() {
        std::map<int, XYZ> fixes;
        std::ifstream in(Dir() / "reference" / "rnx2rtkp_kinematic_L1_ecef.pos");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '%') continue;
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, q = 0;
            double sec = 0.0, x = 0.0, yy = 0.0, z = 0.0;
            if (std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%lf %lf %lf %lf %d", &y, &mo, &d, &h, &mi, &sec, &x, &yy,
                            &z, &q) != 10 || q != 1)
                continue;
            // 2010-01-06 is a Wednesday: day 3 of GPS week 1565.
            const int sow = 3 * 86400 + h * 3600 + mi * 60 + static_cast<int>(std::lround(sec));
            fixes[sow] = XYZ(x, yy, z);
        }
        return fixes;
    }
};

TEST_F(YamatogawaRun, FixedEpochsAgreeWithThePeersFixes) {
    const std::map<int, XYZ> peer = PeerFixes();
    ASSERT_FALSE(peer.empty());
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    ASSERT_GT(baseline.GetRecordCount(), 150);
    int fixed = 0, compared = 0;
    double worst = 0.0;
    for (int i = 0; i < baseline.GetRecordCount(); ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++fixed;
        const auto it = peer.find(static_cast<int>(std::lround(r.GetTime())));
        if (it == peer.end()) continue;
        ++compared;
        const XYZ d = Solved(r) - it->second;
        const double dist = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
        worst = std::max(worst, dist);
        EXPECT_LT(dist, 0.05) << "fixed epoch " << r.GetTime();
    }
    std::printf("yamatogawa: ours %d fixed of %d, peer %zu fixed of 203; %d compared, worst %.3f m\n", fixed,
                baseline.GetRecordCount(), peer.size(), compared, worst);
}

using ptest::PairDir;
using ptest::PeerStaticBaseline;

using ptest::OpenPairFile;

// What a run gave: epochs, fixed epochs, fixed epochs whose solution used
// more satellites than GPS had in view (so GLONASS ones), the most such
// satellites in one epoch, and the fixed epochs' deviation from the answer.
struct RunStats {
    int epochs = 0, fixed = 0, glonassEpochs = 0, glonassSats = 0, fixedOff = 0;
    double worst = 0.0, rms = 0.0;
};

RunStats Evaluate(const CBaseline& baseline, const XYZ& answer, int maskDeg) {
    RunStats st;
    double sum2 = 0.0;
    st.epochs = baseline.GetRecordCount();
    for (int i = 0; i < st.epochs; ++i) {
        const CRecord& r = *baseline.GetRecord(i);
        EXPECT_NE(r.GetSolutionType(), kSolutionNone) << "epoch " << i;
        const XYZ d = r.GetVector() - answer;
        const double dist = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
        if (r.GetSolutionType() != kSolutionFix) {
            EXPECT_LT(dist, 5.0) << "code or float epoch " << r.GetTime();
            continue;
        }
        ++st.fixed;
        st.fixedOff += dist >= 0.02 ? 1 : 0;
        st.worst = std::max(st.worst, dist);
        sum2 += dist * dist;
        int gpsInView = 0;
        for (int k = 0; k < r.GetEntryCount(); ++k)
            gpsInView += GetSatSystem(r.GetSatelliteId(k)) == kSysGps && r.GetElevation(k) >= maskDeg;
        const int beyondGps = r.GetSatellitesUsed() - gpsInView;
        st.glonassEpochs += beyondGps > 0 ? 1 : 0;
        st.glonassSats = std::max(st.glonassSats, beyondGps);
    }
    st.rms = st.fixed > 0 ? std::sqrt(sum2 / st.fixed) : 0.0;
    std::printf("%d epochs, %d fixed (%d of them 2 cm or more off), %d fixed with GLONASS, up to %d GLONASS "
                "satellites, fixed max %.4f m, rms %.4f m\n",
                st.epochs, st.fixed, st.fixedOff, st.glonassEpochs, st.glonassSats, st.worst, st.rms);
    return st;
}

// A real GPS+GLONASS pair (Septentrio receivers 1.2 m apart, five minutes
// at 1 Hz) processed as a kinematic baseline: every epoch stays at the
// pair's static answer.
class GlonassPairRun : public SpirentRun {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(PairDir() / "rover.obs");
        ASSERT_TRUE(OpenPairFile(base, "base.obs"));
        ASSERT_TRUE(OpenPairFile(rover, "rover.obs"));
        settings.sampleIntervalMs = 1000;
        settings.elevationMaskDeg = 15;
        settings.systemMask = kSystemBitGps | kSystemBitGlonass;
        settings.minEpochs = 5;
        ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, &config));
        controller.SetMessageTarget(&target);
    }

    // Solves the pair with the given systems and measures the run against
    // the static answer.
    RunStats Solve(uint32_t systems) {
        XYZ answer;
        EXPECT_TRUE(PeerStaticBaseline(answer));
        EXPECT_NEAR(std::sqrt(answer.X * answer.X + answer.Y * answer.Y + answer.Z * answer.Z), 0.99, 0.01);
        settings.systemMask = systems;
        RunDialog();
        EXPECT_TRUE(controller.IsFinished());
        EXPECT_TRUE(baseline.IsSolved());
        // 08:20:00 to 08:25:00 at 1 s, the last epoch included.
        EXPECT_EQ(baseline.GetRecordCount(), 301);
        return Evaluate(baseline, answer, settings.elevationMaskDeg);
    }
};


// The mixed navigation file of the pair (RINEX 3, named ".nav") gives its
// GLONASS records too, their UTC epochs turned into GPS time: R01 of
// 2024-06-24 08:15:00 UTC is Monday 08:15:18 GPST, second 116118 of week
// 2320, with tb 11:15:00 Moscow time.
TEST(GlonassPairFiles, TheMixedNavigationFileGivesGlonassRecordsInGpsTime) {
    VTEST_REQUIRE_DATA(PairDir() / "base.nav");
    CObsFile base;
    ASSERT_TRUE(OpenPairFile(base, "base.obs"));
    ASSERT_GT(base.LoadEphemerides(false, nullptr), 0);
    tag_TeshGloEphemeris glo;
    int records = 0;
    bool r01 = false;
    for (bool ok = base.GetFirstGloEphemeris(&glo); ok; ok = base.GetNextGloEphemeris(&glo)) {
        ++records;
        if (glo.satIndex != 38 || glo.tbS != 40500) continue;
        r01 = true;
        EXPECT_EQ(glo.week, 2320);
        EXPECT_DOUBLE_EQ(glo.refTime, 116118.0);
        EXPECT_EQ(glo.channelPlus7, 8) << "R01 on channel +1";
    }
    EXPECT_GE(records, 10);
    EXPECT_TRUE(r01);
}

// The fixed epochs' rms bound of the pair's runs. The fix check's
// multipath step (on by default) gives the fixed positions: it weighs the
// second-frequency differences like the first, and the pair's low G29
// misses the true baseline by up to 14 mm on L2, so the fixed epochs lie
// some 5.3 mm rms from the static answer (2.7 mm with the step off).
constexpr double kPairFixedRmsM = 0.01;

// The GPS+GLONASS pair through the driver: GLONASS satellites join the
// fixed solution and every fixed epoch stays within 2 cm of the static
// answer. Once the float filter has settled (its first seconds) every epoch
// is fixed, GPS G07 too while it rises with a weak signal.
TEST_F(GlonassPairRun, GlonassSatellitesJoinTheFixedSolution) {
    const RunStats st = Solve(kSystemBitGps | kSystemBitGlonass);
    EXPECT_GE(st.fixed, st.epochs - 11);
    EXPECT_GE(st.glonassEpochs, st.fixed - 5) << "the fixed epochs use GLONASS satellites";
    EXPECT_GE(st.glonassSats, 4);
    EXPECT_EQ(st.fixedOff, 0);
    EXPECT_LT(st.rms, kPairFixedRmsM);
}

// The same pair on the GPS road alone: no fixed epoch leaves the static
// answer by 2 cm.
TEST_F(GlonassPairRun, TheGpsRoadAloneTakesNoWrongFix) {
    const RunStats st = Solve(kSystemBitGps);
    EXPECT_GE(st.fixed, st.epochs - 11);
    EXPECT_EQ(st.glonassEpochs, 0);
    EXPECT_EQ(st.fixedOff, 0);
    EXPECT_LT(st.rms, kPairFixedRmsM);
}

}  // namespace

namespace {

// The walk's float run, read from the library's log of the run: the
// single-frequency system keeps its reference, its builders are not reset
// by the ambiguity-count check every epoch, and the ambiguity search runs
// on the epochs with enough first-frequency rows. With six satellites the
// code check of an epoch may find its geometry too weak (E0510); the
// filter then starts over on the next epoch, and only those restarts and
// the references chosen at them are expected.
TEST_F(YamatogawaRun, TheSingleFrequencyFloatRunKeepsItsReference) {
    const std::filesystem::path dir = vtest::TestScratchFolder("kindriver");
    ASSERT_FALSE(dir.empty());
    config.SetProjectFolder(dir.string() + "/");
    settings.kinDiffFile = 1;
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    const auto name = baseline.GetDiffFileName(config.GetProjectFolder());
    ASSERT_TRUE(name);
    std::ifstream log(name->string() + ".txt");
    int epochs = 0, countErrors = 0, starts = 0, searches = 0, rangeFailures = 0;
    int otherStarts = 0, referenceChanges = 0;
    int reference = -1;
    bool afterRangeFailure = false, startedSinceReference = false;
    std::string line;
    while (std::getline(log, line)) {
        epochs += line.rfind("L1 Step-", 0) == 0;
        countErrors += line.rfind("=== E029", 0) == 0;
        searches += line.rfind("Amb Resolution, N:", 0) == 0;
        if (line.rfind("E0510, Range check fail!", 0) == 0) {
            ++rangeFailures;
            afterRangeFailure = true;
        }
        if (line.find(">>> Init. Kalman") != std::string::npos) {
            ++starts;
            otherStarts += afterRangeFailure ? 0 : 1;
            afterRangeFailure = false;
            startedSinceReference = true;
        }
        int id = 0;
        if (std::sscanf(line.c_str(), "> REF: id = %d", &id) == 1) {
            referenceChanges += (id != reference && reference >= 0 && !startedSinceReference) ? 1 : 0;
            reference = id;
            startedSinceReference = false;
        }
    }
    std::printf("yamatogawa float: %d epochs, %d filter starts (%d after E0510), %d reference changes within a run, "
                "%d E029, %d searches\n",
                epochs, starts, starts - otherStarts, referenceChanges, countErrors, searches);
    ASSERT_GT(epochs, 150);
    EXPECT_LE(countErrors, 2) << "the builders start over only while the run has no rows";
    EXPECT_LE(referenceChanges, 4);
    EXPECT_LE(otherStarts, 3);
    EXPECT_LE(rangeFailures, epochs / 10) << "the code check refuses only the epochs of weak geometry";
    EXPECT_GT(searches, 50);
}

}  // namespace
