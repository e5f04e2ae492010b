// Station clocks, the single-difference code position of the rover and the
// between-epoch phase checks on a real 3.3 km baseline (GEONET 3040 -> 0759).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "TimeDifference.h"
#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/ObsReader.h"

namespace basalt {
namespace {

constexpr double kBase[3] = {-3976219.0 - 2022.958, 3382840.234, 3649900.853};   // 3040, RTKLIB's test base
constexpr double kRover[3] = {-3976219.1454, 3382371.6073, 3652511.1964};         // 0759, published

double Distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct Baseline {
    std::unique_ptr<XVectorSolve> solver;
    vtest::ObsFile base, rover;
};

Baseline Load()
{
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    Baseline b;
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    b.solver.reset(XVectorSolve::Create(*info, nullptr));
    for (const auto& e : vtest::ReadNav(dir / "30400920.05n", 13).broadcast) b.solver->AddBroadcastEphemeris(e);
    b.base = vtest::ReadObs(dir / "30400920.05o");
    b.rover = vtest::ReadObs(dir / "07590920.05o");
    return b;
}

// Rover minus base for the satellites both stations observed, as the epoch
// intake pairs them.
std::unique_ptr<CEpoch> Difference(const tag_StaticEpoch& b, const tag_StaticEpoch& r)
{
    auto d = std::make_unique<CEpoch>();
    ClearEpoch(*d);
    d->epoch.secondOfWeek = b.secondOfWeek;
    d->epoch.satCount = b.satCount;
    d->baseClock = b.clockOffsetS;
    d->roverClock = r.clockOffsetS;
    d->roverTagOffset = r.secondOfWeek - b.secondOfWeek;
    for (int i = 0; i < b.satCount; ++i)
        for (int j = 0; j < r.satCount; ++j) {
            if (b.satIndex[i] == 0 || r.satIndex[j] != b.satIndex[i]) continue;
            d->epoch.satIndex[i] = b.satIndex[i];
            for (int s = 0; s < 2; ++s) {
                if (b.codeM[s][i] != 0.0 && r.codeM[s][j] != 0.0) d->epoch.codeM[s][i] = r.codeM[s][j] - b.codeM[s][i];
                if (b.phaseCycles[s][i] != 0.0 && r.phaseCycles[s][j] != 0.0)
                    d->epoch.phaseCycles[s][i] = r.phaseCycles[s][j] - b.phaseCycles[s][i];
                d->epoch.cn0DbHz[s][i] = std::min(b.cn0DbHz[s][i], r.cn0DbHz[s][j]);
                d->epoch.lockCount[s][i] = b.lockCount[s][i] + r.lockCount[s][j];
            }
            break;
        }
    return d;
}

TEST(EpochCodeSolution, RoverFromSingleDifferencesAndTheBetweenEpochCheck)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    Baseline bl = Load();
    ASSERT_EQ(bl.base.epochs.size(), bl.rover.epochs.size());
    // Start the rover 40 m away from where it is.
    const double start[3] = {kRover[0] + 30.0, kRover[1] - 20.0, kRover[2] + 17.0};
    auto previous = std::make_unique<CEpoch>();
    auto delta = std::make_unique<CEpoch>();
    ClearEpoch(*previous);
    int accepted = 0, checked = 0, checkPassed = 0;
    double mean[3] = {};
    for (size_t k = 0; k < bl.base.epochs.size(); ++k) {
        tag_StaticEpoch& b = *bl.base.epochs[k];
        tag_StaticEpoch& r = *bl.rover.epochs[k];
        ASSERT_NEAR(b.secondOfWeek, r.secondOfWeek, 0.01);   // receiver time tags, a millisecond apart
        ASSERT_GE(bl.solver->EstimateStationClock(kBase[0], kBase[1], kBase[2], &b), 2);
        ASSERT_GE(bl.solver->EstimateStationClock(start[0], start[1], start[2], &r), 2);
        auto d = Difference(b, r);
        double sigma = 0, position[3] = {};
        int used = 0, rejected = 0;
        const int result = bl.solver->SolveDifferentialCode(d.get(), &sigma, &used, &rejected, kBase[0], kBase[1],
                                                            kBase[2], start[0], start[1], start[2], position);
        if (result != 1) continue;
        ++accepted;
        // The two receivers tag their epochs up to 9 ms apart: taken at one
        // time tag, the rover would land up to 8 m off.
        EXPECT_LT(Distance(position, kRover), 2.5) << b.secondOfWeek;
        EXPECT_LE(sigma, 3.5);
        EXPECT_GE(used, 5);
        for (int c = 0; c < 3; ++c) mean[c] += position[c];

        DifferenceInTime(previous.get(), d.get(), delta.get());
        if (k == 0) continue;
        double common = 0;
        const int u = bl.solver->CheckTimeDifferences(delta.get(), &rejected, &sigma, &common);
        ++checked;
        if (u >= 1 && sigma <= 0.1) ++checkPassed;
    }
    EXPECT_GE(accepted, 115);
    for (double& m : mean) m /= accepted;
    // RTKLIB's fixed solution of this pair puts 0759 at -3976219.1880, 3382371.6059, 3652511.1427.
    const double peer[3] = {-3976219.1880, 3382371.6059, 3652511.1427};
    EXPECT_LT(Distance(mean, peer), 0.5);
    EXPECT_GE(checkPassed, checked * 9 / 10);
}

TEST(EpochCodeSolution, BlunderIsExcludedAndItsSatelliteCleared)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    Baseline bl = Load();
    tag_StaticEpoch& b = *bl.base.epochs[10];
    tag_StaticEpoch& r = *bl.rover.epochs[10];
    ASSERT_GE(bl.solver->EstimateStationClock(kBase[0], kBase[1], kBase[2], &b), 2);
    ASSERT_GE(bl.solver->EstimateStationClock(kRover[0], kRover[1], kRover[2], &r), 2);
    auto d = Difference(b, r);
    int blunder = -1;
    for (int i = 0; i < 60 && blunder < 0; ++i)
        if (d->epoch.satIndex[i] != 0 && d->epoch.codeM[0][i] != 0.0) blunder = i;
    ASSERT_GE(blunder, 0);
    d->epoch.codeM[0][blunder] += 4000000.0;
    double sigma = 0, position[3] = {};
    int used = 0, rejected = 0;
    ASSERT_EQ(bl.solver->SolveDifferentialCode(d.get(), &sigma, &used, &rejected, kBase[0], kBase[1], kBase[2],
                                               kRover[0], kRover[1], kRover[2], position),
              1);
    EXPECT_EQ(d->epoch.satIndex[blunder], 0);
    EXPECT_EQ(rejected, 1);
    EXPECT_LT(Distance(position, kRover), 3.0);
    // Refusals: a clock over 100 s, and an epoch with fewer than three satellites.
    d->roverClock = 101.0;
    EXPECT_EQ(bl.solver->SolveDifferentialCode(d.get(), &sigma, &used, &rejected, kBase[0], kBase[1], kBase[2],
                                               kRover[0], kRover[1], kRover[2], position),
              -1);
    auto few = std::make_unique<CEpoch>();
    ClearEpoch(*few);
    few->epoch = d->epoch;
    for (int i = 0, kept = 0; i < 60; ++i)
        if (few->epoch.satIndex[i] != 0 && ++kept > 2) few->epoch.satIndex[i] = 0;
    EXPECT_EQ(bl.solver->SolveDifferentialCode(few.get(), &sigma, &used, &rejected, kBase[0], kBase[1], kBase[2],
                                               kRover[0], kRover[1], kRover[2], position),
              -1);
}

TEST(EpochCodeSolution, StationClockNeedsConsistentRanges)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    Baseline bl = Load();
    tag_StaticEpoch& r = *bl.rover.epochs[0];
    tag_SinglePosition sp;
    std::memset(&sp, 0, sizeof sp);
    tag_StaticEpoch copy = r;
    ASSERT_EQ(bl.solver->SinglePosition(copy, sp), 1);
    r.codeM[0][0] = 2e10;   // out of range: cleared
    ASSERT_GE(bl.solver->EstimateStationClock(kRover[0], kRover[1], kRover[2], &r), 2);
    EXPECT_EQ(r.codeM[0][0], 0.0);
    // The same receiver clock as the full single-point solution, to the few
    // metres of path delay this estimate leaves out.
    EXPECT_NEAR(r.clockOffsetS * kSpeedOfLight, sp.clockS[0] * kSpeedOfLight, 20.0);

    // Without orbits no satellite takes part: the epoch is emptied.
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    std::unique_ptr<XVectorSolve> bare(XVectorSolve::Create(*info, nullptr));
    tag_StaticEpoch& b = *bl.base.epochs[0];
    EXPECT_EQ(bare->EstimateStationClock(kBase[0], kBase[1], kBase[2], &b), 0);
    EXPECT_EQ(b.satCount, 0);
    EXPECT_EQ(b.clockOffsetS, 0.0);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(b.satIndex[i], 0);
}

TEST(TimeDifferences, GapsAndTies)
{
    auto previous = std::make_unique<CEpoch>();
    auto current = std::make_unique<CEpoch>();
    auto delta = std::make_unique<CEpoch>();
    ClearEpoch(*previous);
    ClearEpoch(*current);
    for (CEpoch* e : {previous.get(), current.get()}) {
        e->epoch.satCount = 1;
        e->epoch.satIndex[0] = 7;
        e->geometryReady[0] = 1;
        for (int s = 0; s < 3; ++s) {
            e->epoch.phaseCycles[s][0] = 1000.0;
            e->epoch.cn0DbHz[s][0] = 45;
        }
    }
    previous->epoch.secondOfWeek = 1000.0;
    current->epoch.secondOfWeek = 1301.0;   // more than 300 s later
    auto before = std::make_unique<CEpoch>(*previous);
    ASSERT_EQ(DifferenceInTime(previous.get(), current.get(), delta.get()), 1);
    EXPECT_EQ(delta->epoch.epochSpacingS, 301.0);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(delta->epoch.lockCount[s][0], 1);
        EXPECT_EQ(delta->epoch.phaseCycles[s][0], 0.0);
    }
    EXPECT_EQ(previous->epoch.secondOfWeek, 1301.0);   // the current epoch is the next previous one

    // 30 s apart with identical phases: tiny distinct changes, not suspect.
    *previous = *before;
    current->epoch.secondOfWeek = 1030.0;
    ASSERT_EQ(DifferenceInTime(previous.get(), current.get(), delta.get()), 1);
    double changes[3];
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(delta->epoch.lockCount[s][0], 0u);
        changes[s] = delta->epoch.phaseCycles[s][0];
        EXPECT_GT(changes[s], 0.0);
        EXPECT_LT(changes[s], 60e-10);
    }
    EXPECT_NEAR(changes[1] - changes[0], 1e-10, 1e-15);
    // The tie counter runs 1..59, 0 and never stops.
    double change = 0.0;
    int zeros = 0;
    for (int k = 0; k < 60; ++k) {
        EXPECT_EQ(TimeDiffValue(30, 5.0, 45, 1, 5.0, 45, 1, &change), 0);
        zeros += change == 0.0;
    }
    EXPECT_EQ(zeros, 1);
    // A changed lock counter or a weak signal makes a change suspect; an absent value gives none.
    EXPECT_EQ(TimeDiffValue(30, 5.0, 45, 1, 6.5, 45, 2, &change), 1);
    EXPECT_EQ(change, 1.5);
    EXPECT_EQ(TimeDiffValue(30, 5.0, 30, 1, 6.5, 45, 1, &change), 1);
    EXPECT_EQ(TimeDiffValue(30, 0.0, 45, 1, 6.5, 45, 1, &change), 1);
    EXPECT_EQ(change, 0.0);
}

}  // namespace
}  // namespace basalt
