// What an observation file feeds to the static solver: ephemerides and
// precise orbits, its station record, single point positions and tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/Angle.h"
#include "core/Satellites.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/Archive.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"

namespace fs = std::filesystem;
using obsfile_test::Opened;
using obsfile_test::ByteWriter;
using obsfile_test::NoSettings;
using obsfile_test::RecordingSolver;

namespace {


// Runs an observation file against solvers that only record or script their answers, and checks
// what reaches them and what comes back into the file. The fixture opens one RINEX file and scans
// its epochs before each test body, but adds no navigation file, so a test that needs ephemerides
// adds them itself. Loading then sends broadcast records and precise orbit blocks to the solver,
// and the position and track runs ask that solver for answers and close or reuse what they built.
// One test outside the fixture reads its file object from hand-written archive bytes instead.
class ArlmFile : public ::testing::Test {
protected:
    void SetUp() override {
        obsPath = vtest::TestDataFile("sp3/arlm_2015_200/arlm200b.15o");
        navPath = vtest::TestDataFile("sp3/arlm_2015_200/arlm2000.15n");
        sp3Path = vtest::TestDataFile("sp3/arlm_2015_200/test_input_sp3_nav_2015_200.sp3");
        VTEST_REQUIRE_DATA(obsPath);
        VTEST_REQUIRE_DATA(navPath);
        VTEST_REQUIRE_DATA(sp3Path);
        // A fatal assertion in SetUp keeps the test body from running, so no test works on a file
        // that did not open.
        ASSERT_TRUE(Opened(obs.OpenFile(obsPath.string(), kReaderRinex, false)));
        obs.ScanEpochs();
    }
    // Loaded with the navigation file and `orbitFile`, the run gets the
    // broadcast records and no precise orbit block.
    void ExpectBroadcastOnlyWith(const fs::path& orbitFile) {
        // A fatal assertion leaves only this helper; the calling test carries on with its next
        // line.
        ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
        // Adding succeeds even for an orbit file that yields no block; the outcome shows only when
        // the ephemerides are loaded.
        ASSERT_TRUE(obs.AddNavigationFile(orbitFile.string()));
        RecordingSolver solver;
        EXPECT_GT(obs.LoadEphemerides(true, &solver), 0);
        EXPECT_TRUE(solver.orbitBlocks.empty());
        EXPECT_FALSE(solver.ephemerides.empty()) << "broadcast ephemerides are still sent";
    }

    // SetUp fills all three paths, but only obsPath is opened there.
    fs::path obsPath, navPath, sp3Path;
    CObsFile obs;
};

TEST_F(ArlmFile, EphemeridesAreReadOnceAndHeldAfterwards) {
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    // The first load answers what the readers read (duplicates included),
    // later loads the records held.
    const int read = obs.LoadEphemerides(false, nullptr);
    // The records are held under two counts, and the answer of a load covers both, so they are
    // summed before comparing.
    const int held = obs.GetEphemerisCount() + obs.GetGloEphemerisCount();
    ASSERT_GT(held, 0);
    EXPECT_GE(read, held);
    // With nothing added since, the second load answers exactly the held count, which shows that
    // the records are not appended again.
    EXPECT_EQ(obs.LoadEphemerides(false, nullptr), held);
    EXPECT_EQ(obs.GetEphemerisCount() + obs.GetGloEphemerisCount(), held);

    // The walk sees them sorted by satellite and time.
    tag_ServerEphemeris e{}, previous{};
    int walked = 0;
    for (bool ok = obs.GetFirstEphemeris(&e); ok; ok = obs.GetNextEphemeris(&e), ++walked) {
        if (walked > 0) {
            // Week and toe are joined into one count of seconds so that a week change keeps the
            // order: toe 601200 of one week lies 3600 s before toe 0 of the next. The comparison
            // is strict, so two held records of one satellite with the same time would fail here.
            const bool ordered = previous.satIndex < e.satIndex ||
                                 (previous.satIndex == e.satIndex && previous.week * 604800.0 + previous.toe <
                                                                         e.week * 604800.0 + e.toe);
            EXPECT_TRUE(ordered) << walked;
        }
        previous = e;
    }
    // This walk covers only the first of the two counts; the Glo records are not part of it.
    EXPECT_EQ(walked, obs.GetEphemerisCount());

    // New navigation files are read on the next load.
    obs.ClearNavigationFiles();
    EXPECT_FALSE(obs.HasPreciseOrbitFile());
    // Clearing the files also ends the use of the held records: the load answers 0, not the
    // earlier count.
    EXPECT_EQ(obs.LoadEphemerides(false, nullptr), 0) << "the RINEX file has no navigation file of its own";
}

// Both kinds of file are added, so one load must serve the solver twice: orbit blocks thinned to
// quarter hours, and the broadcast records marked valid.
TEST_F(ArlmFile, SendsOrbitBlocksAtQuarterHoursAndValidBroadcastRecords) {
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    ASSERT_TRUE(obs.AddNavigationFile(sp3Path.string()));
    EXPECT_TRUE(obs.HasPreciseOrbitFile());
    RecordingSolver solver;
    const int loaded = obs.LoadEphemerides(true, &solver);
    ASSERT_GT(loaded, 0);
    // A day of five-minute epochs: 96 at multiples of 900 s.
    ASSERT_EQ(solver.orbitBlocks.size(), 96u);
    for (size_t i = 0; i < solver.orbitBlocks.size(); ++i) {
        // The index counts the blocks sent, from 0 to 95, and not the five-minute epochs of the
        // orbit file, where the second block would be number 3.
        EXPECT_EQ(solver.orbitBlocks[i].index, static_cast<int>(i));
        EXPECT_EQ(static_cast<int>(solver.orbitBlocks[i].time) % 900, 0);
        EXPECT_EQ(solver.orbitBlocks[i].satCount, 31);
    }
    int valid = 0;
    // Keeps the last valid record in walk order, which is the one the reference time is compared
    // with below.
    tag_ServerEphemeris e{}, lastValid{};
    for (bool ok = obs.GetFirstEphemeris(&e); ok; ok = obs.GetNextEphemeris(&e))
        if (e.valid != 0) {
            ++valid;
            lastValid = e;
        }
    // Records with valid equal to 0 stay in the file's list but are not sent, so the solver's
    // count is matched against the valid ones alone.
    EXPECT_EQ(static_cast<int>(solver.ephemerides.size()), valid);
    // The frequency table is one shared instance, and loading for a solver changes it: it takes
    // week and toe of the last valid record, with toe cut to whole seconds.
    EXPECT_EQ(SatFrequencyTable::Instance().ReferenceWeek(), lastValid.week);
    EXPECT_EQ(SatFrequencyTable::Instance().ReferenceSeconds(), static_cast<int>(lastValid.toe));
}

TEST_F(ArlmFile, OrbitThatDoesNotCoverTheFileSendsNoBlock) {
    const fs::path otherDay = vtest::TestDataFile("sp3/igs_2010_182/igs15904.sp3");
    VTEST_REQUIRE_DATA(otherDay);
    ExpectBroadcastOnlyWith(otherDay);
}

// A day of five-minute epochs plus one (289) is more than the orbit holds:
// the file is refused, the run stays on broadcast orbits, and the refusal
// names the file and the reason for the user to read.
TEST_F(ArlmFile, RefusedOrbitFileIsNamedWithItsReason) {
    const fs::path scratch = vtest::TestScratchFolder("refused-sp3");
    const fs::path tooLong = scratch / "nga_289.sp3";
    // The copy is made from the same orbit file that the second half of this test loads with
    // success, so the count of 289 is what sets the two apart.
    ASSERT_TRUE(obsfile_test::WriteSp3Announcing(sp3Path, tooLong, 289));
    ExpectBroadcastOnlyWith(tooLong);
    const std::string refusal = obs.GetPreciseOrbitRefusal();
    EXPECT_NE(refusal.find(tooLong.string()), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("289"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("288"), std::string::npos) << refusal;
    // The Chinese words mean broadcast ephemeris: the message also tells the user which orbits the
    // run uses instead.
    EXPECT_NE(refusal.find("广播星历"), std::string::npos) << refusal;

    // The file's own day of 288 epochs is taken, and nothing is said.
    obs.ClearNavigationFiles();
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    ASSERT_TRUE(obs.AddNavigationFile(sp3Path.string()));
    RecordingSolver again;
    obs.LoadEphemerides(true, &again);
    EXPECT_EQ(again.orbitBlocks.size(), 96u);
    // A load that takes its orbit file leaves the text empty, so the refusal from the earlier load
    // does not linger.
    EXPECT_EQ(obs.GetPreciseOrbitRefusal(), "");
}

TEST_F(ArlmFile, NavigationFilesAreSharedBetweenTheEndsOfALine) {
    CObsFile other;
    // With no name to copy the call answers false, which a caller can tell from a copy that was
    // made.
    EXPECT_FALSE(obs.CopyNavigationFilesFrom(other)) << "the other file has no navigation file name";
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    ASSERT_TRUE(obs.AddNavigationFile(sp3Path.string()));
    ASSERT_TRUE(other.CopyNavigationFilesFrom(obs));
    std::string a, b;
    ASSERT_TRUE(other.GetFirstNavFileName(&a));
    EXPECT_EQ(a, navPath.string());
    // The names come back in the order they were added, the navigation file before the orbit file.
    ASSERT_TRUE(other.GetNextNavFileName(&b));
    EXPECT_EQ(b, sp3Path.string());
    EXPECT_FALSE(other.GetNextNavFileName(&b));
    // Source and target are the same list here, so a copy that emptied its target first would lose
    // the names.
    EXPECT_TRUE(obs.CopyNavigationFilesFrom(obs)) << "copying from itself keeps its files";
    EXPECT_TRUE(obs.HasPreciseOrbitFile());
}

TEST_F(ArlmFile, StationRecordCarriesTheFileFacts) {
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    tag_SolveStation st;
    // The record starts full of non-zero bytes, so a field that FillStationInfo did not write
    // would show up as garbage instead of passing as zero.
    std::memset(&st, 0x5A, sizeof st);
    obs.FillStationInfo(&st);
    EXPECT_EQ(st.readerType, kReaderRinex);
    EXPECT_EQ(st.receiverCode, obs.GetHeaderCode());
    EXPECT_EQ(st.receiverCode2, obs.GetHeaderCode());
    EXPECT_EQ(st.frequencyClass, 1);
    EXPECT_EQ(st.one64, 1);
    EXPECT_EQ(st.one68, 1);
    EXPECT_EQ(st.zero4180, 0);
    EXPECT_EQ(st.firstWeek, obs.GetFirstDay());
    EXPECT_EQ(st.firstSecond, 3600);
    // The last epoch, not the end of the hour: with the 30 s interval checked below, 3600 to 7170
    // spans 3570 / 30 = 119 steps.
    EXPECT_EQ(st.lastSecond, 7170);
    EXPECT_EQ(st.navFileCount, 1);
    EXPECT_STREQ(st.navFiles[0], navPath.string().c_str());
    EXPECT_STREQ(st.obsPath, obsPath.string().c_str());
    EXPECT_STREQ(st.markerName, "ARL1");
    EXPECT_EQ(st.intervalMs, 30000);
    // Despite its name this field carries the number of epochs, not of satellites.
    EXPECT_EQ(st.satCountValue, obs.GetEpochCount());
    EXPECT_EQ(st.epochsL1, obs.GetBandCount(0));
    EXPECT_EQ(st.reserved4248[0], 0) << "the record is cleared first";
    const XYZ xyz = obs.GetXyz();
    EXPECT_EQ(st.markerXyzM[0], xyz.X);
}

// The object is built from archive bytes because the text and the list must be longer than the
// station record can take.
TEST(ObsFileStationRecord, LongNamesAreCutAndOnlyEightNavigationFilesFit) {
    RegisterObsFileClasses();
    ByteWriter w;
    w.ClassTag("CObsFile", 1);
    const std::string longText(300, 'M');
    // The values are written in the order the object reads them; one left out or moved would shift
    // everything after it.
    w.Str("a.21o").U32(0).Str(longText).F64(0).F64(1000).F64(0).U32(0).Str("ANT").U32(1).U32(1).Str("");
    for (uint32_t v : {0u, 1u, 0u, 1u, 1u}) w.U32(v);
    w.U32(0).Str("").U32(0).I32(1).I32(0).I32(0).I32(0).F64(0).F64(0).F64(0).U32(2).U32(0).U32(0).U32(0).Str("");
    w.U32(1).Str("/nonexistent/a.21o").U32(211).Str("M").Str("").I32(0).I32(0).I32(0);
    w.F64(0).F64(0).F64(0).F64(0).Put<uint16_t>(0).Put<uint16_t>(0);
    // A list is written as its count followed by its items, so this 10 must match the loop below.
    w.Count(10);
    for (int i = 0; i < 10; ++i) w.Str("/nonexistent/n" + std::to_string(i) + ".21n");
    w.Count(0).Count(0).Count(0);
    platform::Archive in(w.bytes);
    std::unique_ptr<CObsFile> obs = in.ReadObject<CObsFile>();
    ASSERT_TRUE(obs);
    // The object itself keeps all 300 characters; the cut happens only when the station record is
    // filled.
    ASSERT_EQ(obs->GetReceiverId(), longText);

    tag_SolveStation st{};
    obs->FillStationInfo(&st);
    EXPECT_EQ(st.navFileCount, 8);
    // Of n0 to n9 the first eight are kept in order, so the last slot holds n7, and n8 and n9 are
    // dropped.
    EXPECT_STREQ(st.navFiles[7], "/nonexistent/n7.21n");
    EXPECT_STREQ(st.obsPath, "/nonexistent/a.21o");
    // The 300 characters are cut to 255 and still end with a zero, without which strlen would run
    // on into the next field.
    EXPECT_EQ(std::strlen(st.receiverId), 255u);
}

// ---- solver runs ----

// A solver whose single point positions and satellite positions come from
// functions of the test.
class ScriptedSolver : public RecordingSolver {
public:
    int SinglePosition(CEpoch*, tag_SinglePosition* result) override {
        // Counted before the check below, so calls that give no solution count as well.
        ++positionCalls;
        if (!position) return 0;
        const XYZ p = position();
        result->xyzM[0] = p.X;
        result->xyzM[1] = p.Y;
        result->xyzM[2] = p.Z;
        return 1;
    }
    int GetSatellitePos(int sat, int week, double second, double xyz[3]) override {
        // Without a function the answer is -1, which the track run takes as no position from then
        // on.
        return satellite ? satellite(sat, week, second, xyz) : -1;
    }
    // Left empty, it makes every SinglePosition call fail, which is how a run without any solution
    // is staged.
    std::function<XYZ()> position;
    std::function<int(int, int, double, double[3])> satellite;
    int positionCalls = 0;
};

TEST_F(ArlmFile, ImportPositionRunStopsAfterTwentySolutionsAndKeepsANearPosition) {
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    const BLH before = obs.GetPosition();
    ScriptedSolver solver;
    const XYZ antenna = obs.GetAntennaXyz();
    // Shifts every solution by 30 m from the antenna, well inside the 100 m within which the file
    // keeps its own position.
    solver.position = [&] { return antenna + XYZ(30, 0, 0); };
    NoSettings settings;
    EXPECT_EQ(obs.ComputeSinglePointPositions(settings, &solver), 1);
    // Every call succeeds, so twenty solutions take exactly twenty calls and the remaining epochs
    // are not tried.
    EXPECT_EQ(solver.positionCalls, 20);
    EXPECT_EQ(solver.removed, 1);
    ASSERT_EQ(solver.opened.size(), 1u);
    EXPECT_EQ(solver.opened[0].systemMask, 0x80800000u);
    EXPECT_EQ(solver.opened[0].maxEpochs, 0);
    // Compared exactly: a position written back after a conversion could differ in its last
    // digits.
    EXPECT_EQ(obs.GetPosition().B, before.B) << "within 100 m the header position stays";
    EXPECT_EQ(obs.GetPosition().H, before.H);
}

TEST_F(ArlmFile, ImportPositionRunReplacesAFarPosition) {
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    ScriptedSolver solver;
    const XYZ antenna = obs.GetAntennaXyz();
    // The shift is sqrt(300² + 200² + 100²), about 374 m, and so beyond the 100 m limit.
    const XYZ solution = antenna + XYZ(300, -200, 100);
    solver.position = [&] { return solution; };
    NoSettings settings;
    EXPECT_EQ(obs.ComputeSinglePointPositions(settings, &solver), 1);
    // The solution is the antenna; the object keeps the marker below it.
    const XYZ antennaAfter = obs.GetAntennaXyz();
    EXPECT_NEAR((antennaAfter - solution).Length(), 0.0, 1e-6);
}

// Tells the two failures apart: 0 when there are no ephemerides to work with, -1 when epochs were
// tried and none gave a solution.
TEST_F(ArlmFile, ImportPositionRunWithoutSolutionOrEphemerides) {
    ScriptedSolver noEphemerides;
    NoSettings settings;
    const BLH before = obs.GetPosition();
    EXPECT_EQ(obs.ComputeSinglePointPositions(settings, &noEphemerides), 0);
    EXPECT_EQ(noEphemerides.positionCalls, 0);
    // The solver is cleaned up once even though no position was ever asked for.
    EXPECT_EQ(noEphemerides.removed, 1);
    EXPECT_EQ(obs.GetPosition().B, before.B);

    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    ScriptedSolver failing;
    EXPECT_EQ(obs.ComputeSinglePointPositions(settings, &failing), -1);
    // The stop after twenty counts solutions, not attempts, so a solver that always fails is asked
    // for every epoch.
    EXPECT_EQ(failing.positionCalls, obs.GetEpochCount());
}

// Stands in for the averaging window: it stores what it is given and asks to cancel once the
// reported progress reaches cancelAfter.
class RecordingPage : public AveragingPage {
public:
    bool IsCancelled() const override { return cancelAfter >= 0 && progress >= cancelAfter; }
    void SetProgress(int epochs) override { progress = epochs; }
    void AddEpoch(const AveragedEpoch& epoch) override { epochs.push_back(epoch); }
    void SetResult(const XYZ& mean, double antennaHeight) override {
        results.push_back(mean);
        antennaHeightM = antennaHeight;
    }
    // Negative means never cancel.
    int cancelAfter = -1;
    int progress = 0;
    std::vector<AveragedEpoch> epochs;
    std::vector<XYZ> results;
    // Starts at -1 so that a height never handed over is not mistaken for a real one of 0.
    double antennaHeightM = -1;
};

TEST_F(ArlmFile, AveragingPageGetsEveryEpochAndTheMean) {
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    const BLH before = obs.GetPosition();
    ScriptedSolver solver;
    const XYZ antenna = obs.GetAntennaXyz();
    solver.position = [&] { return antenna + XYZ(300, 0, 0); };
    RecordingPage page;
    NoSettings settings;
    EXPECT_EQ(obs.ComputeSinglePointPositions(settings, &solver, &page), 1);
    EXPECT_EQ(solver.opened[0].systemMask, 0x80808080u) << "the page keeps the settings' systems";
    // With a page the run does not stop after twenty solutions but goes through the whole file.
    EXPECT_EQ(page.progress, obs.GetEpochCount());
    ASSERT_EQ(static_cast<int>(page.epochs.size()), obs.GetEpochCount());
    ASSERT_EQ(page.results.size(), 1u);
    // Every epoch gets the same solution, so the mean must equal any single epoch's marker
    // position.
    EXPECT_NEAR((page.results[0] - page.epochs[0].markerXyz).Length(), 0.0, 1e-6);
    EXPECT_EQ(page.antennaHeightM, obs.GetAntennaHeight());
    // The solutions lie 300 m away, which would replace the position in a run without a page.
    EXPECT_EQ(obs.GetPosition().B, before.B) << "the page takes the mean, not the file";

    RecordingPage cancelling;
    cancelling.cancelAfter = 5;
    ScriptedSolver again;
    again.position = solver.position;
    // Cancelling is no failure: the answer is 1, with the five epochs handed over before progress
    // reached 5.
    EXPECT_EQ(obs.ComputeSinglePointPositions(settings, &again, &cancelling), 1);
    EXPECT_EQ(cancelling.epochs.size(), 5u);
}

TEST_F(ArlmFile, TracksSampleEveryMinuteAboveTheHorizon) {
    ASSERT_TRUE(obs.AddNavigationFile(navPath.string()));
    ASSERT_GE(obs.GetSatelliteCount(), 2);
    const int first = obs.GetSatellite(0)->GetId();
    const int second = obs.GetSatellite(1)->GetId();
    const XYZ marker = obs.GetXyz();
    const BLH at = obs.GetPosition();
    // The unit vector of the vertical at the marker, from latitude and longitude in radians; at
    // the pole it is (0, 0, 1).
    const XYZ up(std::cos(at.B) * std::cos(at.L), std::cos(at.B) * std::sin(at.L), std::sin(at.B));
    ScriptedSolver solver;
    // The answers are 1 for a position, 0 for none at this time, where sampling goes on, and -1,
    // which ends that satellite's track.
    solver.satellite = [&](int sat, int, double t, double xyz[3]) {
        if (sat == second && t >= 3600 + 600) return -1;  // no position at all from then on
        if (sat == first && static_cast<int>(t) % 120 != 0) return 0;  // none at that time
        // Straight up for the first satellite, below the horizon for the rest after 30 minutes.
        const double rangeM = (sat != first && t >= 3600 + 1800) ? -2e7 : 2e7;
        // Places the satellite on the marker's vertical, so a negative range puts it under the
        // horizon.
        xyz[0] = marker.X + up.X * rangeM;
        xyz[1] = marker.Y + up.Y * rangeM;
        xyz[2] = marker.Z + up.Z * rangeM;
        return 1;
    };
    NoSettings settings;
    // The call that builds the tracks answers null; only a later call that finds them answers a
    // satellite.
    EXPECT_EQ(obs.BuildSatelliteTracks(settings, &solver), nullptr);
    ASSERT_EQ(solver.opened.size(), 1u);
    EXPECT_EQ(solver.opened[0].maxEpochs, 10);
    const std::vector<RAET>& overhead = obs.GetSatellite(0)->Track();
    // 3600 to 7170 in minutes: 60 steps, every other one answered.
    ASSERT_EQ(overhead.size(), 30u);
    EXPECT_EQ(overhead.front().time, 3600.0);
    EXPECT_NEAR(overhead.front().elevation, kPi / 2, 1e-9);
    EXPECT_NEAR(overhead.front().range, 2e7, 1e-3);
    // Samples from 3600 to 4140 s in steps of 60 give 10; at 4200 s the answer is -1.
    EXPECT_EQ(obs.GetSatellite(1)->Track().size(), 10u) << "ends with the first negative answer";
    // Built once: the next call finds the tracks.
    EXPECT_EQ(obs.BuildSatelliteTracks(settings, &solver), obs.GetSatellite(0));
    // No second solver run was opened, so the tracks came from the first call.
    EXPECT_EQ(solver.opened.size(), 1u);
}

}  // namespace
