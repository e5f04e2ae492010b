// The observation quality check: expected against observed signals, with
// the share of epochs the receiver missed and the satellites left out.
#include <gtest/gtest.h>

#include "core/Angle.h"

#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/testing/TestData.h"

namespace fs = std::filesystem;
using obsfile_test::GenEpoch;
using obsfile_test::NoSettings;
using obsfile_test::Opened;
using obsfile_test::RecordingSolver;

namespace {

// Every epoch: G07 (and G09, never observed) above the mask by the orbits,
// G07 observed.
class CountingSolver : public RecordingSolver {
public:
    // Gives the same counts and flags for each epoch, with the flag arrays indexed by satellite
    // number. All expected totals in these tests follow from these values and the number of
    // epochs.
    int SinglePositionForAnalyse(CEpoch*, tag_SinglePosition* result) override {
        ++calls;
        result->gpsWithOrbit = 2;
        result->gpsObserved = 1;
        result->aboveCutoff[7] = 1;
        result->aboveCutoff[9] = 1;
        result->observed[7] = 1;
        return 1;
    }
    int calls = 0;
};

// Plays the caller of the check: it cancels once progress reaches cancelAfter, with a negative
// value for never, and leaves out one satellite. The default of 0 matches neither 7 nor 9, so
// nothing is excluded unless a test sets it.
class Context : public QualityCheckContext {
public:
    bool IsCancelled() const override { return cancelAfter >= 0 && progress >= cancelAfter; }
    void SetProgress(int epochs) override { progress = epochs; }
    bool IsExcluded(int sat) const override { return sat == excluded; }
    int cancelAfter = -1;
    int progress = 0;
    int excluded = 0;
};

// Each test gets a freshly written five-epoch file with a one-second gap, a navigation file and
// its own counting solver.
class ObsFileQuality : public ::testing::Test {
protected:
    void SetUp() override {
        nav = vtest::TestDataFile("rinex/v2/14601736.18n");
        VTEST_REQUIRE_DATA(nav);
        // One-second epochs with the epoch at 3 s missing.
        const std::vector<GenEpoch> epochs = {{2021, 1, 1, 0, 0, 0.0}, {2021, 1, 1, 0, 0, 1.0},
                                              {2021, 1, 1, 0, 0, 2.0}, {2021, 1, 1, 0, 0, 4.0},
                                              {2021, 1, 1, 0, 0, 5.0}};
        const fs::path path = obsfile_test::WriteRinex2(obsfile_test::TempFolder("obsfile_quality") / "q.21o",
                                                        epochs, {"L1", "L2", "C1", "P2"});
        ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
        obs.ScanEpochs();
        // The interval must come out as 1000 ms in spite of the 2 s step from 2 s to 4 s; only
        // then does that step count as one missed epoch.
        ASSERT_EQ(obs.GetInterval(), 1000);
        ASSERT_TRUE(obs.AddNavigationFile(nav.string()));
    }
    fs::path nav;
    CObsFile obs;
    CountingSolver solver;
    NoSettings settings;
    Context context;
};

TEST_F(ObsFileQuality, MissedEpochIsExpectedLikeTheOneBefore) {
    EXPECT_EQ(obs.AnalyseObservations(context, settings, &solver, 15.0f), 0);
    EXPECT_EQ(solver.calls, 5);
    EXPECT_EQ(context.progress, 5);
    ASSERT_EQ(solver.opened.size(), 1u);
    // The cutoff is passed in degrees and reaches the solver in radians: 15 degrees is about
    // 0.2618.
    EXPECT_DOUBLE_EQ(solver.opened[0].elevationCutoffRad, 15.0f * kPi / 180);
    EXPECT_EQ(solver.removed, 1);
    // Five epochs with two satellites each give 10, and the missed epoch at 3 s adds the two of
    // the epoch before it, 12 in all.
    EXPECT_EQ(obs.GetExpectedCount(kQualityGps), 5 * 2 + 2);
    EXPECT_EQ(obs.GetObservedCount(kQualityGps), 5);
    // Five epochs in the file plus the missed one; the observed count below stays at 5, since
    // nothing was received at 3 s.
    EXPECT_EQ(obs.GetExpectedBySatellite(7), 6);
    EXPECT_EQ(obs.GetObservedBySatellite(7), 5);
    EXPECT_EQ(obs.GetExpectedBySatellite(9), 6);
    EXPECT_EQ(obs.GetObservedBySatellite(9), 0);
    EXPECT_EQ(obs.GetExpectedCount(kQualityGlonass), 0);
    // Each satellite keeps one phase record per epoch of the file.
    EXPECT_EQ(obs.GetSatellite(0)->PhaseRecords().size(), 5u);
}

TEST_F(ObsFileQuality, ExcludedSatellitesLeaveTheTotals) {
    context.excluded = 9;
    EXPECT_EQ(obs.AnalyseObservations(context, settings, &solver, 10.0f), 0);
    // Satellite 9 would add 5 + 1 = 6 of the 12 expected signals, which leaves the 6 of satellite
    // 7.
    EXPECT_EQ(obs.GetExpectedCount(kQualityGps), 12 - 6);
    EXPECT_EQ(obs.GetExpectedBySatellite(9), 0);
    // Unchanged by the exclusion, because satellite 9 was never observed.
    EXPECT_EQ(obs.GetObservedCount(kQualityGps), 5);
}

TEST_F(ObsFileQuality, CancelKeepsTheCountsSoFar) {
    // The cancel test comes before each epoch: three epochs are analysed.
    context.cancelAfter = 3;
    // A cancelled check answers 0 just like a complete one, so the answer alone does not tell them
    // apart.
    EXPECT_EQ(obs.AnalyseObservations(context, settings, &solver, 10.0f), 0);
    EXPECT_EQ(solver.calls, 3);
    EXPECT_EQ(obs.GetObservedCount(kQualityGps), 3);
    EXPECT_EQ(solver.removed, 1) << "the solver run is closed on cancel too";
}

// The file was never opened and has no interval to measure gaps with, so the check answers -1
// before it opens a solver run.
TEST(ObsFileQualityNoInterval, AnswersMinusOne) {
    CObsFile obs;
    Context context;
    CountingSolver solver;
    NoSettings settings;
    EXPECT_EQ(obs.AnalyseObservations(context, settings, &solver, 10.0f), -1);
    EXPECT_TRUE(solver.opened.empty());
}

}  // namespace
