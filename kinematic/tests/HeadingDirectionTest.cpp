// The heading engine from carriers to integers: on real GPS geometry two
// antennas of known separation give double-difference candidates, the
// direction search predicts their ranges, and the rounding check confirms
// the integers that were put into the carriers, recovering the vector's
// length; wrong ranges and inconsistent carriers are caught.
#include "HeadingBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using ktest::kArlm;
using ktest::Bench;
using ktest::kEpochT;
using ktest::TestHeading;

// The reference the engine picks in a system rotates with the seconds.
int ReferenceOf(const TestHeading& e, const std::vector<uint8_t>& sats)
{
    for (uint8_t s : sats)
        if (e.GetReferenceOf(s) > 0)
            return e.GetReferenceOf(s);
    return 0;
}

int InjectedN1(const ktest::HeadingGeometry& geo, int sat)
{
    for (const ktest::HeadingSat& h : geo.Sats())
        if (h.sat == sat)
            return h.n1;
    return 0;
}

// Geometry, engine and direction-search candidates of one epoch.
struct Searched {
    Searched(int epoch, double lengthM, double azDeg, double elDeg, bool wideLane)
        : geo(ktest::ArlmOrbits()[epoch], kArlm, lengthM, azDeg, elDeg), bench(geo, lengthM)
    {
        TestHeading& e = *bench.engine;
        search.Init(30, e.CarrierTableF1(), e.CarrierTableF2(), e.CarrierTableF3());
        pairs = e.CollectDirectionPairs(search, wideLane, bench.latitude, bench.longitude, kEpochT,
                                        static_cast<int>(bench.sats.size()), bench.sats.data());
    }
    TestHeading& Engine() { return *bench.engine; }

    ktest::HeadingGeometry geo;
    Bench bench;
    kinra::DirectionVoteList search;
    int pairs = 0;
    uint8_t list[40] = {};
    double ranges[40] = {};
};

struct Case {
    const char* name;
    int epoch;
    double lengthM, azDeg, elDeg;
    bool wideLane;
};

// By name: the raw bytes would include the padding.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class HeadingDirectionFix : public ::testing::TestWithParam<Case> {};

TEST_P(HeadingDirectionFix, SearchAndRoundingRecoverTheIntegersAndLength)
{
    const Case& c = GetParam();
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    auto w = std::make_unique<Searched>(c.epoch, c.lengthM, c.azDeg, c.elDeg, c.wideLane);
    TestHeading& e = w->Engine();
    ASSERT_GE(w->pairs, 6);
    int count = w->search.Search(c.wideLane, c.lengthM, w->list, w->ranges, &e.LogSink());
    ASSERT_EQ(count, w->pairs) << w->bench.Text();
    double rms = 0.0;
    ASSERT_EQ(e.CheckDirectionFix(&count, w->list, w->ranges, &rms), 3) << w->bench.Text();
    EXPECT_LT(rms, 0.03);
    EXPECT_EQ(count, w->pairs + 1);   // the reference leads
    EXPECT_EQ(e.GetL1CheckCount(), count);
    const int ref = ReferenceOf(e, w->bench.sats);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(w->list[0], ref);
    for (int i = 1; i < count; ++i) {
        const int sat = w->list[i];
        ASSERT_TRUE(e.IsL1Rounded(sat));
        EXPECT_EQ(e.GetL1RoundedInt(sat), InjectedN1(w->geo, sat) - InjectedN1(w->geo, ref)) << sat;
    }
    const std::string text = w->bench.Text();
    // The search found the vector's heading and elevation (degrees).
    const size_t max = text.find("[Max:  ");
    ASSERT_NE(max, std::string::npos) << text;
    const size_t close = text.find("]", max);
    const size_t comma = text.rfind(',', close);
    const size_t before = text.rfind(',', comma - 1);
    EXPECT_NEAR(std::stod(text.substr(before + 1, comma - before - 1)), c.azDeg, 2.0) << text;
    EXPECT_NEAR(std::stod(text.substr(comma + 1, close - comma - 1)), c.elDeg, 2.0) << text;
    // The solved vector has the known length.
    const size_t at = text.find("V1 Check. (Sat");
    ASSERT_NE(at, std::string::npos) << text;
    const double d = std::stod(text.substr(text.find_last_of(',', text.find(")\n", at)) + 1));
    EXPECT_NEAR(d, c.lengthM, 0.005) << text;
}

INSTANTIATE_TEST_SUITE_P(RealOrbits, HeadingDirectionFix,
                         ::testing::Values(Case{"OneMetre", 0, 1.000, 60.0, 5.0, false},
                                           Case{"ThreeMetres", 100, 3.000, 220.0, -3.0, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Ranges of a wrong direction round to wrong integers: the vector solved
// from them misses the known length or fits badly, and nothing is taken.
TEST(HeadingDirectionCheck, WrongDirectionIsRefused)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    auto w = std::make_unique<Searched>(0, 1.0, 60.0, 5.0, false);
    // A quarter turn away from the true direction, whichever way the
    // sight lines point.
    int count = w->search.ComputeRanges(1.0, 150.0, 5.0, w->list, w->ranges);
    ASSERT_EQ(count, w->pairs);
    double rms = 0.0;
    EXPECT_EQ(w->Engine().CheckDirectionFix(&count, w->list, w->ranges, &rms), 0);
    const std::string text = w->bench.Text();
    EXPECT_TRUE(text.find("E0714") != std::string::npos || text.find("E0716") != std::string::npos) << text;
}

// One range off by 0.6 wavelength rounds that satellite to a wrong
// integer; the solve moves it to its second candidate, the right one.
TEST(HeadingDirectionCheck, OneWrongIntegerIsMovedToItsNeighbour)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    auto w = std::make_unique<Searched>(0, 1.0, 60.0, 5.0, false);
    TestHeading& e = w->Engine();
    int count = w->search.Search(false, 1.0, w->list, w->ranges, nullptr);
    ASSERT_GE(count, 7);
    const int wrongSat = w->list[3];
    w->ranges[3] += 0.6 * ktest::kHeadingC / ktest::kHeadingF1;
    double rms = 0.0;
    ASSERT_EQ(e.CheckDirectionFix(&count, w->list, w->ranges, &rms), 3) << w->bench.Text();
    const int ref = ReferenceOf(e, w->bench.sats);
    ASSERT_TRUE(e.IsL1Rounded(wrongSat)) << w->bench.Text();
    EXPECT_EQ(e.GetL1RoundedInt(wrongSat), InjectedN1(w->geo, wrongSat) - InjectedN1(w->geo, ref))
        << w->bench.Text();
}

// A carrier that fits no integer (a half-cycle error) is rejected while
// the others stand.
TEST(HeadingDirectionCheck, HalfCycleErrorIsRejected)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    auto w = std::make_unique<Searched>(0, 1.0, 60.0, 5.0, false);
    TestHeading& e = w->Engine();
    int count = w->search.Search(false, 1.0, w->list, w->ranges, nullptr);
    ASSERT_EQ(count, w->pairs);
    const int badSat = w->list[2];
    e.FindSatState(badSat)->carrier[0] += 0.45;
    double rms = 0.0;
    ASSERT_EQ(e.CheckDirectionFix(&count, w->list, w->ranges, &rms), 3) << w->bench.Text();
    EXPECT_EQ(count, w->pairs);   // the reference in, the bad satellite out
    EXPECT_FALSE(e.IsL1Rounded(badSat)) << w->bench.Text();
}

// Single satellites, once their system has an offset, place the vector
// from between-antenna carriers alone.
TEST(HeadingDirectionSingles, SeededSystemsSearchOnTheirOwn)
{
    if (ktest::ArlmOrbits().empty())
        GTEST_SKIP() << "precise orbit file not found";
    const ktest::HeadingGeometry geo(ktest::ArlmOrbits()[0], kArlm, 1.5, 300.0, -6.0);
    Bench b(geo, 1.5);
    TestHeading& e = *b.engine;
    static kinra::DirectionVoteList search;
    search.Init(30, e.CarrierTableF1(), e.CarrierTableF2(), e.CarrierTableF3());
    const int n = static_cast<int>(b.sats.size());
    EXPECT_EQ(e.CollectDirectionSingles(search, false, b.latitude, b.longitude, kEpochT, n, b.sats.data()), 0);
    const double seeded[5] = {1e-9, 0.0, 0.0, 0.0, 0.0};
    e.SeedOffsets(seeded);
    ASSERT_EQ(e.CollectDirectionSingles(search, false, b.latitude, b.longitude, kEpochT, n, b.sats.data()), n);
    EXPECT_EQ(e.CollectDirectionSingles(search, true, b.latitude, b.longitude, kEpochT, n, b.sats.data()), 0);
    e.CollectDirectionSingles(search, false, b.latitude, b.longitude, kEpochT, n, b.sats.data());
    uint8_t list[40] = {};
    double ranges[40] = {};
    ASSERT_EQ(search.Search(false, 1.5, list, ranges, nullptr), n);
    const double lambda = ktest::kHeadingC / ktest::kHeadingF1;
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(std::lround(geo.Sats()[i].sdL1 - ranges[i] / lambda), InjectedN1(geo, list[i])) << int(list[i]);
}

}  // namespace
