// A line between two occupations: its window and limits, its satellites, the
// walk over the common epochs, its part of the solver record and the
// satellite-band list the panes browse. The static vector stands in for the
// line, since a line is always one kind or the other.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "LineTestSupport.h"
#include "model/Satellite.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/ui/MemoryPropertyGrid.h"

namespace {

using mtest::MemoryLineEndFile;

// Day numbers in these tests are week * 7 + day of week, so week 1316 covers days 9212 to 9218 and
// 9214 is its third day.
constexpr int kWeek = 1316;

// Sets the times directly instead of through Scan, so a file needs no epochs where a test is about
// the window alone.
void SetTimes(MemoryLineEndFile& f, int day, int first, int last) {
    f.firstDay = day;
    f.firstSecond = first;
    f.lastSecond = last;
}

TEST(LineCreate, ChecksDaysWindowAndLength) {
    struct Case {
        const char* what;
        int endDay;
        int endLast;        // the start file runs 1000-5000
        double distanceM;   // 0: positions unknown
        int minMinutes;
        double maxKm;
        bool created;
    };
    // Days 9217 and 9218 still lie in the week of 9214, so no time is shifted by a week and the
    // first two rows turn on the day gap alone. In the next two the window runs from 1000 to the
    // earlier end: 1299 gives 299 s, just short of 5 * 60, and 1300 gives exactly 300, which is
    // enough.
    const Case cases[] = {
        {"days four apart", 9214 + 4, 5000, 0, 0, 100, false},
        {"days three apart", 9214 + 3, 5000, 0, 0, 100, true},
        {"299 s against 5 min", 9214, 1299, 0, 5, 100, false},
        {"300 s against 5 min", 9214, 1300, 0, 5, 100, true},
        {"10 km against 5 km", 9214, 5000, 10000, 0, 5, false},
        {"10 km against 11 km", 9214, 5000, 10000, 0, 11, true},
    };
    for (const Case& c : cases) {
        MemoryLineEndFile a("a", "A"), b("b", "B");
        SetTimes(a, 9214, 1000, 5000);
        SetTimes(b, c.endDay, 1000, c.endLast);
        if (c.distanceM > 0) {
            a.xyz = XYZ(-3978241.0, 3382840.0, 3649900.0);
            b.xyz = a.xyz + XYZ(c.distanceM, 0, 0);
        }
        CVector v;
        EXPECT_EQ(v.Create(&a, &b, c.minMinutes, c.maxKm, nullptr), c.created) << c.what;
    }
}

// The start file keeps its default position. Measured from the origin, the end would be 6378 km
// away against a limit of 1 m, so the line is created only if the length check is passed over when
// one position is unknown.
TEST(LineCreate, FilesWithoutKnownPositionsAreNeverRejectedForLength) {
    MemoryLineEndFile a("a", "A"), b("b", "B");
    SetTimes(a, 9214, 1000, 5000);
    SetTimes(b, 9214, 1000, 5000);
    b.xyz = XYZ(6378137.0, 0, 0);
    CVector v;
    EXPECT_TRUE(v.Create(&a, &b, 0, 0.001, nullptr));
}

// The end file's times are moved up by one week of 604800 s, as is the start file's last second,
// which is smaller than its first. The start file then runs 600000 to 607800 and the end file
// 605800 to 609800; the overlap is 605800 to 607800, or 2000 s.
TEST(LineCreate, AWindowAcrossTheWeekChangeLiesOnTheStartFilesScale) {
    MemoryLineEndFile a("a", "A"), b("b", "B");
    SetTimes(a, kWeek * 7 + 6, 600000, 3000);  // runs into the next week
    SetTimes(b, (kWeek + 1) * 7, 1000, 5000);  // recorded after the change
    CVector v;
    ASSERT_TRUE(v.Create(&a, &b, 0, 100, nullptr));
    EXPECT_EQ(v.GetStartTime(), 604800 + 1000);
    EXPECT_EQ(v.GetEndTime(), 604800 + 3000);
    EXPECT_EQ(v.GetDuration(), 2000);
}

// File titles make up the line's name and its report's file name, while marker names make up the
// pair and the message, so the two ends are given titles and markers that differ.
TEST(LineCreate, NamesAndTextsComeFromBothEnds) {
    MemoryLineEndFile a("30400920", "3040"), b("07590920", "0759");
    SetTimes(a, 9214, 0, 3600);
    SetTimes(b, 9214, 0, 3600);
    CVector v;
    ASSERT_TRUE(v.Create(&a, &b, 0, 100, nullptr));
    EXPECT_EQ(v.GetName(), "30400920-07590920");
    EXPECT_EQ(v.GetMarkerPair(), "3040->0759");
    EXPECT_EQ(v.GetInvalidMessage(), "3040->0759 该基线无效，忽略......");
    EXPECT_EQ(v.GetReportPath("/proj/"), "/proj/Report/30400920-07590920.htm");
    EXPECT_EQ(v.GetStartFilePath(), "/data/30400920.05o");
    EXPECT_EQ(v.IsShown(), 1);
}

TEST(LineStartWeek, ATenBitWeekIsPlacedByTheFilesOwnDate) {
    struct Case {
        int storedWeek;
        int firstDay;
        int expected;
    };
    // A 10-bit week repeats every 1024 weeks, and the file's day tells how many rounds to add. Day
    // 9214 is in week 1316, so 292 gains one round; day 16100 is in week 2300, so 250 gains two
    // and becomes 2298. Without a date, 300 gains a single round.
    const Case cases[] = {
        {-1, 9214, 0},              // no ephemeris
        {292, 9214, 1316},          // 2005 data, week in the 10-bit form
        {1316, 9214, 1316},         // a full week stays, though below 2048
        {250, 16100, 2298},         // 2024 data, second rollover
        {300, 0, 1324},             // no date to go by: the old rule
    };
    for (const Case& c : cases) {
        MemoryLineEndFile a("a", "A"), b("b", "B");
        a.ephemerisWeek = c.storedWeek;
        a.firstDay = c.firstDay;
        CVector v;
        v.SetEnds(&a, &b);
        EXPECT_EQ(v.GetStartWeek(), c.expected) << c.storedWeek << " on day " << c.firstDay;
    }
}

// With no files at either end there is nothing to share and the call reports false. Here the end
// file supplies the start file, so sharing does not depend on the start having them.
TEST(LineNavigation, OneEndWithNavigationFilesSharesThem) {
    MemoryLineEndFile a("a", "A"), b("b", "B");
    CVector v;
    v.SetEnds(&a, &b);
    EXPECT_FALSE(v.ShareNavigationFiles());
    b.navFiles = {"b.05n"};
    EXPECT_TRUE(v.ShareNavigationFiles());
    EXPECT_EQ(a.navFiles, b.navFiles);
}

// Two files recording the same satellites every second from 100 s to 130 s.
class LineWalk : public ::testing::Test {
protected:
    // Scan has to follow the last AddEpoch and precede Attach, which needs the times and satellite
    // lists it derives. The two files list the same satellites in different orders, so that
    // sorting and the matching of columns show in the results.
    void SetUp() override {
        for (int s = 100; s <= 130; ++s) {
            start.AddEpoch(kWeek, s, {38, 5, 12, 180});
            end.AddEpoch(kWeek, s, {5, 12, 38, 180});
        }
        start.Scan();
        end.Scan();
        ASSERT_TRUE(v.Attach(&start, &end, 0, 100, nullptr));
    }

    // The interval is given once, to FirstCommonEpoch, and NextCommonEpoch carries on from there.
    // Both ends are tagged on whole seconds here, so the times must agree exactly and the cast to
    // int loses nothing.
    std::vector<int> WalkSeconds(int intervalMs) {
        std::vector<int> seconds;
        auto a = std::make_unique<tag_StaticEpoch>();
        auto b = std::make_unique<tag_StaticEpoch>();
        for (bool ok = v.FirstCommonEpoch(intervalMs, *a, *b); ok; ok = v.NextCommonEpoch(*a, *b)) {
            EXPECT_EQ(a->secondOfWeek, b->secondOfWeek);
            seconds.push_back(static_cast<int>(b->secondOfWeek));
        }
        return seconds;
    }

    // The files are declared before the line that is given their addresses, so they are destroyed
    // after it.
    MemoryLineEndFile start{"s", "S"}, end{"e", "E"};
    CVector v;
};

TEST_F(LineWalk, BuildsTheCommonSatellites) {
    ASSERT_EQ(v.GetSatelliteCount(), 4);
    uint16_t ids[8] = {};
    EXPECT_EQ(v.GetSatelliteIds(ids, 8), 4);
    // The second argument caps the ids written, and the result is the number written, not the
    // line's total of 4.
    EXPECT_EQ(v.GetSatelliteIds(ids, 2), 2);
}

TEST_F(LineWalk, TakesEpochsOnTheIntervalAndThoseEndingACollectedPoint) {
    // 107 is off the 5 s grid and only 2 s after 105, yet it is taken, and spacing then counts
    // from it: 110 is 3 s later and dropped, 115 is 8 s later and taken.
    end.pointEnds = {107.0};
    // 110 follows the point's epoch within the interval and is not taken;
    // 130, both files' last epoch, is.
    EXPECT_EQ(WalkSeconds(5000), (std::vector<int>{100, 105, 107, 115, 120, 125, 130}));
}

TEST_F(LineWalk, AnIntervalOfZeroTakesEveryEpochRatherThanDivideByIt) {
    // From 100 to 130 with both ends included there are 31 epochs.
    EXPECT_EQ(WalkSeconds(0).size(), 31u);
}

TEST_F(LineWalk, TheWindowFilterLimitsTheWalk) {
    v.SetWindowFilter(true, 110, 120);
    // Both limits of the filter are inclusive: 110 and 120 are themselves walked.
    EXPECT_EQ(WalkSeconds(5000), (std::vector<int>{110, 115, 120}));
}

TEST_F(LineWalk, StartEpochsAtOtherTimesAreNeverPaired) {
    MemoryLineEndFile shifted("s2", "S2");
    // Half a second is far beyond the few milliseconds by which two receivers may tag one instant.
    // A vector then has no pair, where a baseline would fall back on the older start epoch.
    for (int s = 100; s <= 130; ++s) shifted.AddEpoch(kWeek, s + 0.5, {5});
    v.SetEnds(&shifted, &end);
    EXPECT_TRUE(WalkSeconds(1000).empty());
}

TEST_F(LineWalk, PairsComeOutFilteredSortedAndWithoutTheGlonassBias) {
    auto a = std::make_unique<tag_StaticEpoch>();
    auto b = std::make_unique<tag_StaticEpoch>();
    ASSERT_TRUE(v.FirstCommonEpoch(1000, *a, *b));
    // GPS first, then BDS-3, then GLONASS, as the epoch record orders them.
    EXPECT_EQ(std::vector<int>(a->satIndex, a->satIndex + 4), (std::vector<int>{5, 12, 180, 38}));
    // Observations move with their satellite when the pair is sorted: 38 goes from column 0 to 3,
    // and 5 from column 1 to 0. The walk hands out copies, so the file's epoch still holds the
    // unbiased reference. The bias is a float and is widened here as it is, since 19.06 written as
    // a double would differ slightly.
    const double original = start.epochs[0].codeM[0][0];  // satellite 38 sits first in the start file
    EXPECT_DOUBLE_EQ(a->codeM[0][3], original - double(start.glonassBias));
    EXPECT_DOUBLE_EQ(a->codeM[0][0], start.epochs[0].codeM[0][1]) << "GPS keeps its code";
}

TEST_F(LineWalk, TheSatelliteFilterKeepsWhatTheLineAndTheMaskAllow) {
    struct Case {
        uint32_t mask;
        bool excludeFive;
        std::vector<int> kept;
    };
    // The rows share one line, and the span added for the last row stays on it, so the excluding
    // row has to come last.
    const Case cases[] = {
        {kMaskAllSystems, false, {5, 12, 180, 38}},
        {kMaskGps | kMaskGlonass, false, {5, 12, 38}},
        {kMaskAllSystems, true, {12, 180, 38}},
    };
    for (const Case& c : cases) {
        // The span 90 to 200 covers the epoch at 100 s, which is why satellite 5, the line's
        // first, drops out.
        if (c.excludeFive) v.GetSatellite(0)->AddBandSpan(4, 90, 200);
        tag_StaticEpoch e = end.epochs[0];
        e.satIndex[4] = 0;
        e.satCount = 6;
        e.satIndex[4] = 7;    // tracked by neither file
        e.satIndex[5] = 140;  // BDS-2 without a record
        v.FilterEpochSatellites(e, c.mask, end);
        std::vector<int> kept;
        // A dropped satellite can leave a 0 in its slot, so zeros are passed over instead of
        // relying on satCount. The rest come out in record order, 180 ahead of 38, although the
        // end file lists 38 first.
        for (int i = 0; i < e.satCount; ++i)
            if (e.satIndex[i]) kept.push_back(e.satIndex[i]);
        EXPECT_EQ(kept, c.kept) << std::hex << c.mask;
    }
}

TEST_F(LineWalk, ABdsThreeSatelliteIsKeptWithoutARecordOfTheLine) {
    CVector bare;  // no common satellites at all
    tag_StaticEpoch e{};
    e.satCount = 2;
    e.satIndex[0] = 180;
    e.satIndex[1] = 5;
    // Both satellites get a code, so the missing record of the line is what separates them, not a
    // missing observation.
    e.codeM[0][0] = e.codeM[0][1] = 2e7;
    bare.FilterEpochSatellites(e, kMaskAllSystems, end);
    EXPECT_EQ(e.satIndex[0], 180);
    EXPECT_EQ(e.satIndex[1], 0);
}

TEST_F(LineWalk, TheSolverRecordCarriesBothEndsAndTheLine) {
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->processingMode = 4;
    // Filled with a value other than zero, so the checks below prove that FillSolveInfo writes
    // these fields and does not merely inherit the memset.
    info->base.zero16 = info->rover.zero20 = 9;
    start.brand = 3;
    end.brand = 4;
    ASSERT_TRUE(v.FillSolveInfo(*info, "/proj/"));
    EXPECT_EQ(info->base.role, 0);
    EXPECT_EQ(info->rover.role, 1);
    for (const tag_SolveStation* s : {&info->base, &info->rover}) {
        EXPECT_EQ(s->zero16, 0);
        EXPECT_EQ(s->zero20, 0);
        EXPECT_EQ(s->one56, 1);
        EXPECT_EQ(s->minusOne, -1.0);
    }
    EXPECT_STREQ(info->base.markerName, "S");
    EXPECT_EQ(info->baseFileKind, 3);
    EXPECT_EQ(info->roverFileKind, 4);
    EXPECT_EQ(info->firstTime, 100);
    EXPECT_EQ(info->lastTime, 130);
    // The record carries a handle, not a pointer, and the line is found again through FromHandle.
    EXPECT_EQ(CMyLine::FromHandle(info->hLine), &v);
    EXPECT_STREQ(info->reportPath, "/proj/Report/s-e.htm");
    EXPECT_EQ(info->processingMode, 4) << "a strategy the settings chose stays";
}

TEST_F(LineWalk, ALongReportPathIsCutToItsFieldInsteadOfOverrunningTheRecord) {
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->baseAntennaXyzM[0] = 42.0;  // the field right behind the path
    // The folder alone is 1002 characters long. The text kept is one less than the field's size,
    // as the last byte must hold the terminator; without it strlen would run on into the antenna
    // position.
    const std::string folder = "/" + std::string(1000, 'p') + "/";
    v.FillSolveInfo(*info, folder);
    EXPECT_EQ(std::strlen(info->reportPath), sizeof(info->reportPath) - 1);
    EXPECT_EQ(info->baseAntennaXyzM[0], 42.0);
}

// The handle outlives the block on purpose: once the line is destroyed, looking it up must give
// null and not a dangling pointer.
TEST(LineHandles, AreUniqueAndDieWithTheirLine) {
    uint32_t handle = 0;
    {
        CVector a, b;
        EXPECT_NE(a.GetHandle(), b.GetHandle());
        handle = a.GetHandle();
        EXPECT_EQ(CMyLine::FromHandle(handle), &a);
    }
    EXPECT_EQ(CMyLine::FromHandle(handle), nullptr);
}

// The satellite-band list the quality pane pages through.
class ShownBands : public ::testing::Test {
protected:
    void SetUp() override {
        // GPS 5, GLONASS 40, GPS 9 (sorted: 5, 9, 40)
        for (int sat : {40, 5, 9}) v.AddSatelliteBand(SatelliteBandWord(sat, 106));
        v.AddSatelliteBand(SatelliteBandWord(9, 106));  // a duplicate is not added
        v.SetConfig(&config);
    }
    // Declared before the line, which is given its address, so it is destroyed after it.
    CVestrelConfig config;
    CVector v;
};

// Positions count from 1, with 0 for the "all" entry: 1 is GPS 5, 2 is GPS 9 and 3 is GLONASS 40.
// Stepping back from 1 reaches 0, and from 0 gives -1. When no shown satellite is left in the
// direction asked, the answer is 0, as after position 2 once GLONASS is hidden.
TEST_F(ShownBands, NextAndPreviousSkipHiddenSystems) {
    ASSERT_EQ(v.GetSatelliteBands().size(), 3u);
    EXPECT_EQ(v.NextShownSatellite(0), 1);
    EXPECT_EQ(v.NextShownSatellite(2), 3);
    EXPECT_EQ(v.PrevShownSatellite(1), 0);
    EXPECT_EQ(v.PrevShownSatellite(0), -1);
    EXPECT_EQ(v.PrevShownSatellite(3), 2);
    config.SetSystemShown(3, 0);  // GLONASS hidden
    EXPECT_EQ(v.NextShownSatellite(2), 0);
    config.SetSystemShown(1, 0);
    EXPECT_EQ(v.PrevShownSatellite(3), 0);
}

TEST_F(ShownBands, TheListStartsWithTheAllEntry) {
    std::vector<SatBandPair> pairs;
    std::vector<int> positions;
    config.SetSystemShown(1, 0);
    ASSERT_EQ(v.ListShownSatellites(pairs, positions), 2);
    EXPECT_EQ(pairs[0].satellite, 0);
    EXPECT_EQ(pairs[1].satellite, 40);
    EXPECT_EQ(pairs[1].band, 106);
    // Positions refer to the full list, not to the shown part: with both GPS entries hidden, 40
    // still stands at 3.
    EXPECT_EQ(positions, (std::vector<int>{0, 3}));
    config.SetSystemShown(3, 0);
    // With both systems hidden the "all" entry goes too, so the list is empty and does not hold a
    // lone heading.
    EXPECT_EQ(v.ListShownSatellites(pairs, positions), 0);
    CVector withoutProject;
    withoutProject.AddSatelliteBand(SatelliteBandWord(5, 106));
    EXPECT_EQ(withoutProject.NextShownSatellite(0), 0) << "without a project nothing is shown";
}

TEST(LinePropertyGrid, ShowsBothPathsUnderGeneral) {
    MemoryLineEndFile a("a", "A"), b("b", "B");
    CVector v;
    // Both files keep their default times, so the window is 0 s long; a minimum of 0 minutes lets
    // that through.
    ASSERT_TRUE(v.Create(&a, &b, 0, 100, nullptr));
    platform::MemoryPropertyGrid grid;
    EXPECT_EQ(v.AddEndsToPropertyGrid(&grid), 1);
    const auto items = grid.PropertiesOf("常规");
    // Stops the test on a wrong count, since the checks below index both items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "起始");
    EXPECT_EQ(std::get<std::string>(items[0].value), "/data/a.05o");
    EXPECT_EQ(items[0].dataId, 60102u);
    EXPECT_FALSE(items[0].editable);
    EXPECT_EQ(items[1].name, "终止");
    EXPECT_EQ(items[1].dataId, 0u);
}

}  // namespace
