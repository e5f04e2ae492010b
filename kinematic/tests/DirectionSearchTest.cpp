// The heading engine's direction search: on real GPS geometry (precise
// orbits of 2015-07-19 over ARLM) a vector of known length and direction
// must come back as double-difference ranges that round the carriers onto
// the ambiguities put into them; and the search's own limits.
#include "HeadingGeometry.h"
#include "engine/heading/DirectionVoteList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kinra::DirectionVoteList;

using ktest::kArlm;

struct CarrierTables {
    int32_t f1[204] = {}, f2[204] = {}, f3[204] = {};
    CarrierTables()
    {
        for (int s = 1; s <= 32; ++s) {
            f1[s] = static_cast<int32_t>(ktest::kHeadingF1);
            f2[s] = static_cast<int32_t>(ktest::kHeadingF2);
        }
    }
};

// A log sink over a buffer of its own.
struct LogBuffer {
    LogBuffer()
    {
        sink.Init();
        sink.Open(text, sizeof text);
    }
    char text[16384] = {};
    kinra::CLogSink sink;
};

void Fill(DirectionVoteList& list, const std::vector<ktest::HeadingPair>& pairs)
{
    for (const ktest::HeadingPair& p : pairs)
        list.AddSat(p.sat, p.scale, p.azimuth, p.elevation, p.ddL1, p.ddWide);
}

struct SearchCase {
    const char* name;
    int epoch;          // SP3 epoch index (5-minute steps)
    double lengthM;
    double azDeg;
    double elDeg;
    bool wideLane;
};

// By name: the raw bytes would include the padding.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class DirectionSearch : public ::testing::TestWithParam<SearchCase> {};

// Every predicted range must leave the carrier within a quarter cycle of
// the ambiguity that was put into it.
TEST_P(DirectionSearch, RangesRoundOntoTheTrueAmbiguities)
{
    const SearchCase& c = GetParam();
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    ASSERT_GT(ktest::ArlmOrbits().size(), static_cast<size_t>(c.epoch));
    const ktest::HeadingGeometry geo(ktest::ArlmOrbits()[c.epoch], kArlm, c.lengthM, c.azDeg, c.elDeg);
    const std::vector<ktest::HeadingPair> pairs = geo.Pairs();
    ASSERT_GE(pairs.size(), 5u);

    static CarrierTables tables;
    static DirectionVoteList list;
    list.Init(30, tables.f1, tables.f2, tables.f3);
    Fill(list, pairs);
    LogBuffer log;
    const char* buffer = log.text;
    uint8_t sats[40] = {};
    double ranges[40] = {};
    const int n = list.Search(c.wideLane, c.lengthM, sats, ranges, &log.sink);
    ASSERT_EQ(n, static_cast<int>(pairs.size())) << buffer;
    const double lambda = ktest::kHeadingC / ktest::kHeadingF1;
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(sats[i], pairs[i].sat);
        const double x = pairs[i].ddL1 - ranges[i] / lambda;
        EXPECT_LT(std::fabs(x - pairs[i].ddN1), 0.25) << "sat " << pairs[i].sat << "\n" << buffer;
    }
    EXPECT_NE(std::string(buffer).find("[Max:  "), std::string::npos) << buffer;
}

INSTANTIATE_TEST_SUITE_P(
    RealOrbits, DirectionSearch,
    ::testing::Values(SearchCase{"OneMetreL1", 0, 1.000, 60.0, 5.0, false},
                      SearchCase{"HalfMetreL1", 12, 0.500, 300.0, -12.0, false},
                      SearchCase{"TwoMetresWideLane", 40, 2.000, 135.0, 8.0, true},
                      SearchCase{"ThreeMetresWideLane", 100, 3.000, 220.0, -3.0, true}),
    [](const ::testing::TestParamInfo<SearchCase>& i) { return std::string(i.param.name); });

// A whole-cycle slip in one pair changes nothing in the ambiguity
// function: the search predicts the same range and the rounding takes the
// slip into the integer, which is why the engine relies on its lock
// counters and fixed checks to catch slips, not on the search.
TEST(DirectionSearchSlip, WholeCycleSlipMovesTheRoundedInteger)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    const ktest::HeadingGeometry geo(ktest::ArlmOrbits()[0], kArlm, 1.0, 60.0, 5.0);
    std::vector<ktest::HeadingPair> pairs = geo.Pairs();
    pairs[2].ddL1 += 1.0;
    static CarrierTables tables;
    static DirectionVoteList list;
    list.Init(30, tables.f1, tables.f2, tables.f3);
    Fill(list, pairs);
    uint8_t sats[40];
    double ranges[40];
    ASSERT_EQ(list.Search(false, 1.0, sats, ranges, nullptr), static_cast<int>(pairs.size()));
    const double lambda = ktest::kHeadingC / ktest::kHeadingF1;
    EXPECT_EQ(std::lround(pairs[2].ddL1 - ranges[2] / lambda), pairs[2].ddN1 + 1);
    EXPECT_EQ(std::lround(pairs[1].ddL1 - ranges[1] / lambda), pairs[1].ddN1);
}

// Carriers made up of noise place no direction.
TEST(DirectionSearchSlip, HalfCycleNoiseIsNotAccepted)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    const ktest::HeadingGeometry geo(ktest::ArlmOrbits()[0], kArlm, 1.0, 60.0, 5.0);
    std::vector<ktest::HeadingPair> pairs = geo.Pairs();
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i].ddL1 += (i % 2 == 0) ? 0.5 : 0.25;
    static CarrierTables tables;
    static DirectionVoteList list;
    list.Init(30, tables.f1, tables.f2, tables.f3);
    Fill(list, pairs);
    uint8_t sats[40];
    double ranges[40];
    EXPECT_EQ(list.Search(false, 1.0, sats, ranges, nullptr), 0);
}

// Whether the search ran shows in its first log line.
bool SearchRuns(double lengthM, int entries)
{
    static CarrierTables tables;
    static DirectionVoteList list;
    list.Init(30, tables.f1, tables.f2, tables.f3);
    for (int i = 0; i < entries; ++i)
        list.AddSat(i + 1, 1.0, 0.7 * i, 0.1 * i, 0.1 * i, 0.0);
    LogBuffer log;
    const char* buffer = log.text;
    uint8_t sats[40];
    double ranges[40];
    list.Search(false, lengthM, sats, ranges, &log.sink);
    return std::strstr(buffer, "Couple:") != nullptr;
}

TEST(DirectionSearchLimits, LengthAndEntryBounds)
{
    EXPECT_TRUE(SearchRuns(0.1, 5));
    EXPECT_TRUE(SearchRuns(5.0, 5));
    EXPECT_FALSE(SearchRuns(0.0999, 5));
    EXPECT_FALSE(SearchRuns(5.0001, 5));
    EXPECT_FALSE(SearchRuns(1.0, 4));
}

TEST(DirectionSearchLimits, AcceptanceLevelsByEntryCount)
{
    EXPECT_DOUBLE_EQ(DirectionVoteList::RankLevel(7), 0.8);
    EXPECT_DOUBLE_EQ(DirectionVoteList::AcceptLevel(7), 0.9);
    EXPECT_DOUBLE_EQ(DirectionVoteList::RankLevel(8), 0.7);
    EXPECT_DOUBLE_EQ(DirectionVoteList::AcceptLevel(8), 0.8);
    EXPECT_DOUBLE_EQ(DirectionVoteList::AcceptLevel(40), 0.6);
}

TEST(DirectionSearchLimits, CouplesMustBeMoreThanTwentyDegreesApart)
{
    static DirectionVoteList list;
    for (const auto& [deg, expected] : {std::pair{19.99, 0}, std::pair{20.1, 1}}) {
        list.Init(30, nullptr, nullptr, nullptr);
        list.AddSat(1, 1.0, 0.0, 0.0, 0.0, 0.0);
        list.AddSat(2, 1.0, deg * M_PI / 180.0, 0.0, 0.0, 0.0);
        int first[5], second[5];
        EXPECT_EQ(list.SelectCouples(5, first, second), expected) << deg;
    }
}

TEST(DirectionSearchLimits, CouplesKeepTheBestSeparated)
{
    static DirectionVoteList list;
    list.Init(30, nullptr, nullptr, nullptr);
    // Azimuths 0, 30, 60, 90 degrees on the horizon: of the six couples the
    // two 90-degree-class ones (0-90 and the 60-degree ones) lead.
    for (int i = 0; i < 4; ++i)
        list.AddSat(i + 1, 1.0, i * 30.0 * M_PI / 180.0, 0.0, 0.0, 0.0);
    int first[5], second[5];
    ASSERT_EQ(list.SelectCouples(2, first, second), 2);
    bool hasRightAngle = false;
    for (int k = 0; k < 2; ++k)
        hasRightAngle |= first[k] == 0 && second[k] == 3;
    EXPECT_TRUE(hasRightAngle);
}

TEST(DirectionSearchLimits, VotesStayStrictlyInsideTheElevationRange)
{
    static DirectionVoteList list;
    list.Init(30, nullptr, nullptr, nullptr);
    list.SetCellSize(false, 1.0);
    ASSERT_EQ(list.Columns(), 72);
    ASSERT_EQ(list.Rows(), 13);
    list.Vote(100, 30);
    list.Vote(100, -30);
    list.Vote(100, 29);
    list.Vote(100, -29);
    int total = 0;
    for (int r = 0; r < list.Rows(); ++r)
        for (int c = 0; c < list.Columns(); ++c)
            total += list.CellCount(r, c);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(list.CellCount(6 + 5, 20), 1);
    EXPECT_EQ(list.CellCount(6 - 5, 20), 1);
}

// A range wider than the grid must not vote past its 936 cells.
TEST(DirectionSearchLimits, WideElevationRangeStaysInsideTheGrid)
{
    static DirectionVoteList list;
    list.Init(60, nullptr, nullptr, nullptr);
    list.SetCellSize(false, 1.0);
    EXPECT_LE(list.Columns() * list.Rows(), DirectionVoteList::kGridCells);
    list.Vote(359, 50);
    list.Vote(359, 33);
    EXPECT_EQ(list.CellCount(list.Rows() - 1, list.Columns() - 1), 1);
}

TEST(DirectionSearchLimits, CellSizeFollowsTheLength)
{
    static DirectionVoteList list;
    list.Init(30, nullptr, nullptr, nullptr);
    const struct {
        bool wide;
        double l;
        int cell;
    } cases[] = {{false, 0.3, 5}, {true, 0.3, 20}, {true, 0.7, 10}, {true, 1.0, 5}};
    for (const auto& c : cases) {
        list.SetCellSize(c.wide, c.l);
        EXPECT_EQ(list.CellSize(), c.cell) << c.l;
        EXPECT_EQ(list.Columns(), 360 / c.cell);
        EXPECT_EQ(list.Rows(), 2 * (30 / c.cell) + 1);
    }
}

// The cone intersections contain the direction they were made from.
TEST(DirectionSearchGeometry, IntersectionsContainTheDirection)
{
    static DirectionVoteList list;
    list.Init(30, nullptr, nullptr, nullptr);
    list.AddSat(1, 1.0, 0.3, 0.4, 0.0, 0.0);
    list.AddSat(2, 1.0, 2.1, -0.2, 0.0, 0.0);
    const double cases[][2] = {{0.5, 0.1}, {3.0, -0.6}, {5.5, 0.7}, {1.2, 0.0}};
    for (const auto& b : cases) {
        auto dot = [&](double az, double el) {
            return std::sin(el) * std::sin(b[1]) + std::cos(el) * std::cos(b[1]) * std::cos(az - b[0]);
        };
        double az[4], el[4];
        const int n = list.Intersect(0, 1, dot(0.3, 0.4), dot(2.1, -0.2), az, el);
        bool found = false;
        for (int k = 0; k < n; ++k)
            found |= std::fabs(az[k] - b[0]) < 1e-6 && std::fabs(el[k] - b[1]) < 1e-6;
        EXPECT_TRUE(found) << b[0] << " " << b[1];
    }
}

// An entry whose scale no two unit sight lines can have takes no part,
// however long its integer range would be.
TEST(DirectionSearchGeometry, ImpossibleScaleIsNotSearched)
{
    static CarrierTables tables;
    static DirectionVoteList list;
    list.Init(30, tables.f1, tables.f2, tables.f3);
    for (int i = 0; i < 6; ++i)
        list.AddSat(i + 1, i == 0 ? 1e9 : 1.0, 1.1 * i, 0.1 * i, 0.0, 0.0);
    LogBuffer log;
    const char* buffer = log.text;
    uint8_t sats[40];
    double ranges[40];
    list.Search(false, 1.0, sats, ranges, &log.sink);
    EXPECT_NE(std::strstr(buffer, "Couple:"), nullptr);
}

TEST(DirectionSearchGeometry, FullListRefusesEntries)
{
    static DirectionVoteList list;
    list.Init(30, nullptr, nullptr, nullptr);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(list.AddSat(i + 1, 1.0, 0.0, 0.0, 0.0, 0.0), i);
    EXPECT_EQ(list.AddSat(41, 1.0, 0.0, 0.0, 0.0, 0.0), -1);
}

}  // namespace
